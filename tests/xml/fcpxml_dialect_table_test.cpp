// Every FCPXML dialect the program reads, over generated cameras and recorders, synchronized
// by the engine and written back: the output must stand on its own and read back the same.
#include "common/media_fixtures.h"
#include "common/test_environment.h"
#include "engine/synchro_engine.h"
#include "engine/synchro_sequence.h"
#include "fcpx_test_support.h"
#include "media/packets_buffer_reader.h"
#include "model/app_version.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/project.h"
#include "model/settings/synchro_settings.h"
#include "model/track.h"
#include "xml/xml_document.h"
#include "xml/xml_interchange.h"
#include "xml_test_support.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// One shoot: a camera that heard part of what a recorder heard, both with these channels.
struct Shoot {
    // FCPXML rational frame length, written as the frameDuration of the source's format element.
    const char* frameDuration;
    const char* rateArgument; // of ffmpeg's test source
    // One channel count shared by the generated recorder, the camera sound cut from it, and the
    // audioChannels of both assets.
    int channels;
};

// Three shoots, each with a different frame rate and with mono, stereo or six-channel sound, so
// every dialect is tried at each combination.
const Shoot kShoots[] = {
    {"1001/24000s", "24000/1001", 1},
    {"100/2500s", "25", 2},
    {"1001/30000s", "30000/1001", 6},
};

// Each version is combined with both recorder placements, which gives 16 jobs per shoot.
const char* const kVersions[] = {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.8"};

struct ShootMedia {
    QString camera;
    QString recorder;
};

// A 6 s recorder and a 4 s camera that starts 2 s into it, in a folder of their own.
ShootMedia makeMedia(const Shoot& shoot)
{
    const QString sRecorder = fixtures::speechLikeWav(6.0, 41, 48000, shoot.channels);
    // sox trim 2 4 keeps the 4 s that start 2 s into the recorder, so the camera's sound truly
    // lies 2000 ms later than the recorder's, and the engine has to find that offset.
    const QString sCameraSound =
        fixtures::sox(QStringLiteral("camera.wav"), {sRecorder, QStringLiteral("%OUT%"), QStringLiteral("trim"),
                                                     QStringLiteral("2"), QStringLiteral("4")});
    // A small synthetic picture at the shoot's rate; the test source never ends, so -shortest in
    // the coding options stops the output with the 4 s sound.
    const QString sVideo =
        QStringLiteral("-f lavfi -i testsrc=size=64x36:rate=%1").arg(QLatin1String(shoot.rateArgument));
    // The option strings are later split on single spaces, so no argument in them may contain a
    // space.
    const QString sCoding = QStringLiteral("-map 0:v -map 1:a -shortest -c:v libx264 -preset ultrafast "
                                           "-pix_fmt yuv420p -threads 1 -c:a pcm_s16le");
    const QString sCamera = fixtures::ffmpeg(QStringLiteral("camera.mov"), sVideo.split(QLatin1Char(' ')) +
                                                                               QStringList{"-i", sCameraSound} +
                                                                               sCoding.split(QLatin1Char(' ')));
    // The fixtures are copied into a fresh folder under new names, one of them containing a space,
    // so the written file URLs must carry it encoded.
    const QString sFolder = testenv::makeTempDir(QStringLiteral("shoot"));
    ShootMedia media{sFolder + QStringLiteral("/cam 1.mov"), sFolder + QStringLiteral("/rec1.wav")};
    // A failed copy is reported, but the function still returns the intended paths.
    EXPECT_TRUE(QFile::copy(sCamera, media.camera));
    EXPECT_TRUE(QFile::copy(sRecorder, media.recorder));
    return media;
}

// The source as an editor would hand it over: the camera on the primary storyline, the
// recorder below it, as a connected clip or in a lane spine; neither in sync yet.
QByteArray sourceDocument(const char* pVersion, bool bLaneSpines, const Shoot& shoot, const ShootMedia& media)
{
    // Fully encoded file URLs, so the space in "cam 1.mov" appears percent-encoded in src.
    const auto url = [](const QString& sPath) { return QUrl::fromLocalFile(sPath).toString(QUrl::FullyEncoded); };
    // The first arg() call fills %1, %2 and %3; %4 is left, appearing twice, and the second arg()
    // fills both occurrences with the channel count.
    const QString sResources =
        QStringLiteral("<format id=\"f1\" frameDuration=\"%1\" width=\"64\" height=\"36\"/>"
                       "<asset id=\"a1\" src=\"%2\" start=\"0s\" duration=\"4s\" hasVideo=\"1\" format=\"f1\" "
                       "hasAudio=\"1\" audioChannels=\"%4\" audioRate=\"48k\"/>"
                       "<asset id=\"a2\" src=\"%3\" start=\"0s\" duration=\"6s\" hasAudio=\"1\" audioChannels=\"%4\" "
                       "audioRate=\"48k\"/>")
            .arg(QLatin1String(shoot.frameDuration), url(media.camera), url(media.recorder))
            .arg(shoot.channels);
    // %1 is left open for an optional lane attribute on the recorder clip.
    const QString sRecorder = QStringLiteral("<asset-clip ref=\"a2\" offset=\"0s\" duration=\"6s\"%1/>");
    // With lane spines, the recorder clip has no lane of its own and sits in a spine with lane -1;
    // otherwise the clip itself carries lane -1. Either way it is nested in the camera's
    // asset-clip.
    const QString sConnected =
        bLaneSpines ? QStringLiteral("<spine lane=\"-1\" offset=\"0s\">%1</spine>").arg(sRecorder.arg(QString()))
                    : sRecorder.arg(QStringLiteral(" lane=\"-1\""));
    const QString sSpine =
        QStringLiteral("<spine><asset-clip ref=\"a1\" offset=\"0s\" duration=\"4s\">%1</asset-clip></spine>")
            .arg(sConnected);
    // Both placements put the recorder at offset 0 of the camera's clip, so the source lines up
    // their starts even though their sounds are 2 s apart; syncing has to move them.
    return fcpxtest::document(QLatin1String(pVersion), sResources, "format=\"f1\" audioLayout=\"stereo\"", sSpine);
}

// The program's import, engine and export over caches kept in a folder, so every job after
// the first on a shoot reads its fingerprints back.
class SyncRun {
public:
    // m_caches, m_settings, m_manager, m_reader and m_project are all declared before m_engine, so
    // each exists before it is handed on; folderPath is only set in the body, after m_manager has
    // been built from m_caches.
    SyncRun() : m_manager(m_caches), m_engine(&m_settings, &m_project, &m_manager, &m_reader, nullptr)
    {
        m_caches.folderPath = testenv::makeTempDir(QStringLiteral("syncrun")) + QStringLiteral("/caches/");
        // Every cache subfolder is created up front under the run's own temporary folder.
        for (const CacheSubFolder& sub : cacheSubFolders)
            QDir().mkpath(m_caches.folderPath + QLatin1String(sub.folder));
        m_settings.backgroundForming = false;
        // Caches are switched on and point at that folder, so later jobs of the same run can find
        // earlier results there.
        m_settings.synchroParams.useCaches = 1;
        m_settings.synchroParams.cacheFolder = m_caches.folderPath;
        m_interchange.setProject(&m_project);
    }
    // The reset in the destructor body runs before any member is destroyed.
    ~SyncRun() { m_engine.resetEngine(); }

    // Imports sSource, synchronizes it and writes the result to sOut: the synchronized
    // sequence, or null (the test has failed then).
    const Sequence* syncAndExport(const QString& sSource, const QString& sOut)
    {
        m_engine.resetEngine();
        // Any import result other than 1, or a failure to load sequence 0, ends the call with a
        // recorded failure and a null result.
        if (m_interchange.importFile(sSource) != 1 || !m_engine.loadSequence(0)) {
            ADD_FAILURE() << "import " << sSource.toStdString();
            return nullptr;
        }
        QEventLoop loop;
        // The loop ends on the engine's finished signal or after 120 s, whichever comes first; a
        // timeout is not reported here, only through the checks that follow.
        QObject::connect(&m_engine, &Engine::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (m_engine.startJob().isCanceled()) {
            ADD_FAILURE() << "job refused";
            return nullptr;
        }
        loop.exec();
        SynchroSequence* pSequence = m_engine.currentSequence();
        EXPECT_EQ(pSequence->syncedClips, 2u) << "camera and recorder";
        // The export sequence is looked up in m_project by index, because exportSequence on the
        // interchange takes an index and not a pointer.
        pSequence->exportToSequence(m_settings.exportOptions);
        const int iIndex = m_project.indexOfSequence(pSequence->exportSequence);
        // If the sequence is not found, the index converts to the all-ones unsigned value, and the
        // export result is then expected to differ from Success.
        EXPECT_EQ(m_interchange.exportSequence(unsigned(iIndex), XmlFormat::FcpX, sOut), ErrorCode::Success);
        // The pointer refers to a sequence held by this run's project, so it is not meant to
        // outlive the SyncRun.
        return pSequence->exportSequence;
    }

private:
    CacheSettings m_caches;
    SynchroSettings m_settings;
    MediaCacheManager m_manager;
    PacketsBufferReader m_reader;
    Project m_project;
    XmlInterchange m_interchange{&m_manager, nullptr};
    SynchroEngine m_engine;
};

// Depth-first in document order, so an id counts as defined only after its element has been
// visited; a ref or format that names a later element is reported just like one that names
// nothing.
void collectIdsAndLinks(const XmlNode* pNode, QSet<QString>& ids, QStringList& problems)
{
    const QString sId = pNode->attributes.value(QStringLiteral("id"));
    if (!sId.isEmpty()) {
        if (ids.contains(sId))
            problems << QStringLiteral("id %1 defined twice").arg(sId);
        ids.insert(sId);
    }
    // Resources stand before everything that names them.
    for (const char* pLink : {"ref", "format"}) {
        const QString sTarget = pNode->attributes.value(QLatin1String(pLink));
        // Only attributes that are present are checked; an empty ref would be reported, because
        // empty ids are never inserted.
        if (pNode->attributes.contains(QLatin1String(pLink)) && !ids.contains(sTarget))
            problems << QStringLiteral("%1 %2=\"%3\" names nothing defined before it").arg(pNode->name, pLink, sTarget);
    }
    // The asset's src URL must map to an existing local file; the problem is reported under the
    // asset's id.
    if (pNode->name == QLatin1String("asset") && !QFileInfo::exists(QUrl(pNode->attributes.value("src")).toLocalFile()))
        problems << QStringLiteral("asset %1 src does not exist").arg(sId);
    // Every sequence and multicam element must carry a format attribute.
    if (pNode->name == QLatin1String("sequence") || pNode->name == QLatin1String("multicam")) {
        if (!pNode->attributes.contains(QStringLiteral("format")))
            problems << QStringLiteral("%1 without format").arg(pNode->name);
    }
    for (const XmlNode* pChild : pNode->children)
        collectIdsAndLinks(pChild, ids, problems);
}

// Well-formed, ids unique, every reference and media path resolves, and, where the DTDs
// are at hand, valid against the DTD of the version it declares.
void expectSound(const QString& sPath)
{
    // Every failure below is tagged with the checked file's path.
    SCOPED_TRACE(sPath.toStdString());
    XmlDocument document;
    ASSERT_EQ(document.load(sPath), 0);
    ASSERT_NE(document.root, nullptr);
    QSet<QString> ids;
    QStringList problems;
    collectIdsAndLinks(document.root, ids, problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();

    // The DTD is chosen by the version the written file declares, which may differ from the
    // source's version.
    fcpxtest::expectValidAgainstDtd(sPath, document.root->attributes.value(QStringLiteral("version")));
}

// Where the camera's first sample lies against the recorder's (ms); every clip of a medium
// must agree.
int32_t cameraLead(const Sequence& sequence, const ShootMedia& media)
{
    // Origin is start minus inOffset, where the medium's first sample would sit on the timeline.
    // For example, a camera clip at start 2000 with inOffset 0 and a recorder at start 0 with
    // inOffset 0 give a lead of 2000.
    QMap<QString, int32_t> origins;
    for (const Track* pTrack : sequence.allTracks) {
        for (const Clip* pClip : pTrack->clips()) {
            const QString sPath = pClip->mediaLink->file()->fileInfo().absoluteFilePath();
            const int32_t iOrigin = pClip->start - pClip->inOffset;
            // For a path's first clip the default equals iOrigin, so the check passes and sets
            // that path's origin; every later clip of the same path must match it.
            EXPECT_EQ(origins.value(sPath, iOrigin), iOrigin) << sPath.toStdString();
            origins.insert(sPath, iOrigin);
        }
    }
    // A medium with no clip counts as origin 0.
    return origins.value(media.camera) - origins.value(media.recorder);
}

// Clears the linked-clips field, element 5, of every key and keeps everything else, so two
// multisets can be compared without their links.
std::multiset<fcpxtest::ClipKey> withoutLinks(const std::multiset<fcpxtest::ClipKey>& keys)
{
    std::multiset<fcpxtest::ClipKey> result;
    for (fcpxtest::ClipKey key : keys) {
        std::get<5>(key).clear();
        result.insert(key);
    }
    return result;
}

} // namespace

TEST(FcpxmlDialectTable, SynchronizedEventsWrittenInEveryDialect)
{
    for (const Shoot& shoot : kShoots) {
        // Media are made once per shoot, and one SyncRun serves all 16 jobs of that shoot, reusing
        // its caches.
        const ShootMedia media = makeMedia(shoot);
        SyncRun run;
        for (const char* pVersion : kVersions) {
            for (const bool bLaneSpines : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 fps, %2 channels, version %3, %4")
                                 .arg(QLatin1String(shoot.frameDuration))
                                 .arg(shoot.channels)
                                 .arg(QLatin1String(pVersion), bLaneSpines ? "lane spines" : "connected clips")
                                 .toStdString());
                // Each job gets a fresh output folder; the source is written through
                // xmltest::writeFile.
                const QString sFolder = testenv::makeTempDir(QStringLiteral("dialect"));
                const QString sSource = xmltest::writeFile(sourceDocument(pVersion, bLaneSpines, shoot, media),
                                                           QStringLiteral("event.fcpxml"));
                const QString sOut = sFolder + QStringLiteral("/event synced.fcpxml");
                const Sequence* pExported = run.syncAndExport(sSource, sOut);
                ASSERT_NE(pExported, nullptr);
                const auto written = fcpxtest::clipKeys(*pExported);
                ASSERT_EQ(written.size(), 3u);
                // The camera's sound starts 2 s into the recorder's, so the camera must lead by
                // 2000 ms; 42 ms is just over one frame at the slowest shoot, where 1001/24000 s
                // is about 41.7 ms.
                EXPECT_NEAR(cameraLead(*pExported, media), 2000, 42);

                expectSound(sOut);
                const QString sMulticam = sFolder + QStringLiteral("/event synced Multicam.fcpxml");
                const AppVersion version = parseVersion(QLatin1String(pVersion));
                // A separate Multicam file is expected only for connected clips in versions 1.1
                // through 1.3; in every other case it must not exist.
                const bool bSecondFile =
                    !bLaneSpines && version >= AppVersion(1, 1, 0) && version < AppVersion(1, 4, 0);
                ASSERT_EQ(QFileInfo::exists(sMulticam), bSecondFile);
                if (bSecondFile)
                    expectSound(sMulticam);

                // The file is reimported into a fresh target, apart from the run's project, so
                // everything compared comes from the written file.
                xmltest::ImportTarget target;
                XmlInterchange reimport(&target.manager, nullptr);
                reimport.setProject(&target.project);
                ASSERT_EQ(reimport.importFile(sOut), 1);
                const auto read = fcpxtest::clipKeys(*target.project.sequenceAt(0));
                // Lane spines hold pictures and sounds as elements of their own, unlinked.
                EXPECT_EQ(bLaneSpines ? withoutLinks(read) : read, bLaneSpines ? withoutLinks(written) : written);
            }
        }
    }
}
