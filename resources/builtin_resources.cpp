/*
 * Registers the compiled-in resource bundle at most once and maps four family names used by the
 * style sheets to DejaVu families. It also reads the timeline style sheet from the resource tree,
 * which needs the bundle registered before the read.
 */
#include "resources/builtin_resources.h"

#include <QFile>
#include <QFont>
#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerMorvantaQrc()
{
    Q_INIT_RESOURCE(morvanta);
}

void initBuiltinResources()
{
    static std::once_flag s_once;
    // With call_once, repeated or concurrent calls register the bundle only the first time.
    std::call_once(s_once, registerMorvantaQrc);
}

void installFontSubstitutes()
{
    QFont::insertSubstitution(QStringLiteral("Cuprum"), QStringLiteral("DejaVu Sans Condensed"));
    QFont::insertSubstitution(QStringLiteral("Paragon"), QStringLiteral("DejaVu Serif"));
    QFont::insertSubstitution(QStringLiteral("Trebuchet MS"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Candara"), QStringLiteral("DejaVu Sans"));
}

QString timelineStyleSheet()
{
    QFile file(QStringLiteral(":/theme/timeline.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
