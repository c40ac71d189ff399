#pragma once

#include "ui/fake_main_window_host.h"
#include "ui/main_window.h"

// The main window a dialog is opened from: the dialog takes its theme, as a
// child of its window.
struct ThemedOwner {
    FakeMainWindowHost host;
    uiMainWindow window{&host.record.general, &host};
};
