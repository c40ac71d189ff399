#pragma once

// Wayland compositors ignore a client's own move of its window, so there the
// title-bar drag and the edge resize are handed to the compositor
// (QWindow::startSystemMove / startSystemResize); elsewhere the window moves itself.
bool compositorMovesWindows();
