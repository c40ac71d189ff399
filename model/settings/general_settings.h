#pragma once

#include <QRect>

// The settings of the group "general" that the main window and the program entry read.
struct GeneralSettings {
    bool autoScaleHighDpi = false;
    QRect rectMainWindow = QRect(-1, -1, 0, 0); // no saved geometry

    void setDefaults() { *this = GeneralSettings(); }
};
