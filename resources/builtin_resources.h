#pragma once

#include <QString>

// Registers the icons (":/icons/...") and images (":/images/...") compiled into
// the program. Call once at start-up, before the first widget that shows one.
void initBuiltinResources();

// The style sheets name "Cuprum", "Paragon", "Trebuchet MS" and "Candara";
// they are mapped to the DejaVu families every Debian desktop has.
void installFontSubstitutes();

// The timeline's style rules (":/theme/timeline.qss").
QString timelineStyleSheet();
