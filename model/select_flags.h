#pragma once

#include <cstdint>

namespace ui {
// Highlight bits of a media file's clips while the path fixer is open.
enum eSelectFlags : uint8_t {
    SelectNone = 0,
    SelectHovered = 1,  // the file's row is under the mouse
    SelectSelected = 2, // the file's row is selected
};
} // namespace ui
