#pragma once

#include <QString>

// Registers the built-in resources (icons, style rules). A static library's
// resources are not registered by themselves: the linker would drop them.
void initMorvantaResources();

// The timeline's style rules (":/theme/timeline.qss").
QString timelineStyleSheet();
