#pragma once

#include <cstdint>

// How clips are laid out by recording time before any sound is compared.
struct PlacingSettings {
    int32_t span = 43200000; // ms: clips starting closer than this may form one placed group
    // 0 smart automatic (file relations of one template group or chain), 1 as in the imported XML,
    // 2 by date and time only, 3 by file relations of any two files.
    int32_t order = 0;
};

inline void setPlacingSettingsDefaults(PlacingSettings& settings)
{
    settings = PlacingSettings();
}
