/*
 * Builds FCPXML inputs for tests and reduces sequences to comparable keys: a fixed resource block,
 * a whole document nested the way the declared version expects, a multiset of per-clip keys, and a
 * DTD check through an external xmllint. document() relies on parseVersion to pick the nesting,
 * and clipKeys uses clipName both for each clip and for its linked partners, so keys from an
 * exported sequence and from its reimport can be compared directly. The DTD check runs only when
 * its environment variable and the matching file both exist.
 */
#include "fcpx_test_support.h"

#include "model/app_version.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/track.h"
#include "xml/fcpx_timing.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <algorithm>

#include <gtest/gtest.h>

namespace fcpxtest {

QString standardResources()
{
    // Returned without a surrounding resources element; document() adds that wrapper around
    // whatever resource markup it is given.
    return QStringLiteral(
        "<format id=\"r1\" name=\"FFVideoFormat1080p25\" frameDuration=\"100/2500s\" width=\"1920\" height=\"1080\"/>"
        "<asset id=\"r2\" name=\"a\" src=\"file:///m/a.mov\" start=\"0s\" duration=\"60s\" hasVideo=\"1\" "
        "format=\"r1\" hasAudio=\"1\" audioChannels=\"2\" audioRate=\"48k\"/>"
        "<asset id=\"r3\" name=\"b\" src=\"file:///m/b.wav\" start=\"0s\" duration=\"60s\" hasAudio=\"1\" "
        "audioChannels=\"2\" audioRate=\"48k\"/>");
}

QByteArray document(const QString& sVersion, const QString& sResources, const QString& sSequenceAttributes,
                    const QString& sSequenceContent)
{
    // sResources and the sequence content are inserted as raw text, so they must already be
    // well-formed markup.
    const QString sResourcesElement = QStringLiteral("<resources>%1</resources>").arg(sResources);
    const QString sSequence = QStringLiteral("<sequence %1>%2</sequence>").arg(sSequenceAttributes, sSequenceContent);
    QString sBody;
    // From 1.4 on, resources stand at the top and the project sits inside library and event;
    // before that, resources sit inside the project. For example, "1.3" gives project > resources,
    // sequence, while "1.4" gives resources, library > event > project > sequence.
    if (parseVersion(sVersion) >= AppVersion(1, 4, 0)) {
        sBody = sResourcesElement + QStringLiteral("<library><event name=\"E\"><project name=\"P\">") + sSequence +
                QStringLiteral("</project></event></library>");
    } else {
        sBody = QStringLiteral("<project name=\"P\">") + sResourcesElement + sSequence + QStringLiteral("</project>");
    }
    // The version text goes verbatim into the root's version attribute, so the file declares
    // exactly the string parseVersion was given.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"%1\">%2"
                          "</fcpxml>\n")
        .arg(sVersion, sBody)
        .toUtf8();
}

namespace {

// Comparison identity of a clip: the absolute media path, '#', then the numeric clip type; a clip
// without a link or file still yields a key, with an empty path before the '#'.
QString clipName(const Clip* pClip)
{
    const MediaFile* pFile = pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
    return (pFile ? pFile->fileInfo().absoluteFilePath() : QString()) + QLatin1Char('#') + QString::number(pClip->type);
}

} // namespace

std::multiset<ClipKey> clipKeys(const Sequence& sequence)
{
    // All frame conversions use the given sequence's own rate, so an exported sequence and its
    // reimport are measured in their own frames.
    const double dRate = sequence.settings.frameRate();
    const auto frames = [dRate](int32_t iMs) { return framesFromMs(iMs, dRate); };
    std::multiset<ClipKey> keys;
    // A multiset keeps duplicates and ignores order, so identical clips count once each and the
    // order of tracks or clips does not matter.
    for (const Track* pTrack : sequence.allTracks) {
        for (const Clip* pClip : pTrack->clips()) {
            QStringList linked;
            for (const Clip* pLinked : pClip->linkedClips)
                linked << clipName(pLinked);
            // Linked names are sorted before being joined with spaces, so the key does not depend
            // on the order of linkedClips.
            std::sort(linked.begin(), linked.end());
            keys.emplace(clipName(pClip).toStdString(), pClip->type, frames(pClip->start), frames(pClip->inOffset),
                         wholeFramesInMs(pClip->duration, dRate), linked.join(QLatin1Char(' ')).toStdString());
        }
    }
    return keys;
}

void expectValidAgainstDtd(const QString& sPath, const QString& sVersion)
{
    const QString sFolder = qEnvironmentVariable("MORVANTA_FCPXML_DTD_DIR");
    const QString sDtd = sFolder + QStringLiteral("/FCPXMLv%1.dtd").arg(QString(sVersion).replace('.', '_'));
    // A missing variable or a missing DTD file silently skips the check, so machines without the
    // DTDs still pass.
    if (sFolder.isEmpty() || !QFileInfo::exists(sDtd))
        return;
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {"--noout", "--dtdvalid", sDtd, sPath});
    // On a 60 s timeout, ASSERT_TRUE returns only from this helper; the caller keeps running
    // unless it checks for fatal failures.
    ASSERT_TRUE(xmllint.waitForFinished(60000));
    // A nonzero exit code fails the test and prints the file path followed by xmllint's standard
    // error.
    EXPECT_EQ(xmllint.exitCode(), 0) << sPath.toStdString() << xmllint.readAllStandardError().toStdString();
}

} // namespace fcpxtest
