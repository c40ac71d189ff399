/*
 * Registers the compiled-in resource bundle and reads the timeline style sheet from it, giving an
 * empty string when it cannot be opened.
 */
#include "resources/morvanta_resources.h"

#include <QFile>

// Q_INIT_RESOURCE must stand outside any namespace.
static void initQrc()
{
    Q_INIT_RESOURCE(morvanta);
}

void initMorvantaResources()
{
    initQrc();
}

QString timelineStyleSheet()
{
    QFile file(QStringLiteral(":/theme/timeline.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
