/*
 * Tells whether the Qt platform plugin's name starts with "wayland".
 */
#include "ui/system_move_resize.h"

#include <QGuiApplication>

bool compositorMovesWindows()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
