/*
 * Wires a SynchroEngine to a project, media manager, packet reader and settings owned by the
 * fixture, with a cache folder under a temporary directory. Helpers build sequences of tracks,
 * links and clips. attachEngine installs a counting sleep backend and connects the engine's popup,
 * window-message and finished signals to lists and a counter on the fixture. The wait methods run
 * until that counter reaches a target or the background task stops, with kHungJobMs as the upper
 * bound. Free helpers write a speech-like MP4 and a non-media file, and count the open media
 * files.
 */
#include "engine_fixture.h"

#include "common/media_fixtures.h"
#include "common/test_environment.h"
#include "engine/synchro_sequence.h"
#include "media/media_io_hooks.h"
#include "model/clip.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/sequence.h"
#include "model/track.h"
#include "model/video_format.h"
#include "result_model_builder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace enginetest {

namespace {
// A guard against a hung job, not a time limit: the long events run many
// times slower in the ThreadSanitizer build.
constexpr qint64 kHungJobMs = 300000;

CacheSettings cachesIn(const QString& sFolder, bool bSave)
{
    CacheSettings settings;
    settings.save = bSave;
    // The trailing slash lets the constructor append sub-folder names directly.
    settings.folderPath = sFolder + QStringLiteral("/caches/");
    return settings;
}

const VideoFormat* formatAt(double dFps)
{
    // Only the frame rate is set; every other format field keeps its default.
    VideoFormat format;
    format.frameRate = dFps;
    return internVideoFormat(format);
}
} // namespace

EngineFixture::EngineFixture(bool bSaveCaches, QWidget* pTimelineParent)
    : folder(testenv::makeTempDir(QStringLiteral("engine"))), cacheSettings(cachesIn(folder, bSaveCaches)),
      manager(cacheSettings)
{
    installMediaIOHooks();
    // Every cache sub-folder is created up front, even when caches are not saved.
    for (const CacheSubFolder& sub : cacheSubFolders)
        QDir().mkpath(cacheSettings.folderPath + QLatin1String(sub.folder));
    // The engine's own settings match the fixture's: caches are used only when they are saved, and
    // from the same folder.
    settings.synchroParams.useCaches = bSaveCaches ? 1 : 0;
    settings.synchroParams.cacheFolder = cacheSettings.folderPath;
    // Every pointer passed here refers to a member of the fixture, and the destructor destroys the
    // engine before clearing the project and manager.
    engine = std::make_unique<SynchroEngine>(&settings, &project, &manager, &reader, pTimelineParent);
    attachEngine();
}

void EngineFixture::attachEngine()
{
    // The engine owns the backend and sleep is a raw pointer, so it is valid only while that
    // engine lives; useEngine calls this again to repoint it.
    auto backend = std::make_unique<CountingSleepBackend>();
    sleep = backend.get();
    engine->setSleepInhibitBackend(std::move(backend));
    // Received on this (the GUI) thread, as the controller receives them.
    QObject* pReceiver = engine.get();
    QObject::connect(engine.get(), qOverload<QString, int, int>(&Engine::showPopupMsg), pReceiver,
                     [this](const QString& sText, int, int) { popups << sText; });
    QObject::connect(engine.get(), &Engine::showWindowMsg, pReceiver,
                     [this](const QString& sText, QFlags<QMessageBox::StandardButton>) { windowMessages << sText; });
    QObject::connect(engine.get(), &Engine::finished, pReceiver, [this] { ++finishedCount; });
}

EngineFixture::~EngineFixture()
{
    // The engine is reset and freed while the project and manager it was given still hold their
    // content; drainEvents then runs whatever the teardown queued.
    engine->resetEngine();
    engine.reset();
    testmodel::drainEvents();
    project.clear();
    manager.clear();
}

Sequence* EngineFixture::addSequence(const QString& sName, double dFps)
{
    auto* pSequence = new Sequence();
    pSequence->settings.name = sName;
    if (dFps > 0.0)
        pSequence->settings.videoFormat = formatAt(dFps);
    project.addSequence(pSequence);
    return pSequence;
}

Track* EngineFixture::addTrack(Sequence* pSequence, uint32_t uKind)
{
    // Any kind other than Video gives an audio track.
    Track* pTrack = uKind == TrackKind::Video ? static_cast<Track*>(new VideoTrack()) : new AudioTrack();
    pSequence->addTrack(pTrack);
    return pTrack;
}

MediaLink* EngineFixture::link(const QString& sPath, bool bVideo, int32_t iDurationMs)
{
    // The link's info is set by hand rather than read from the file: audio is always present and
    // the duration is iDurationMs.
    MediaLink* pLink = project.addMediaLink(manager.addFile(sPath));
    pLink->info.hasAudio = 1;
    pLink->info.duration = iDurationMs;
    if (bVideo)
        pLink->info.videoFormat = formatAt(25.0);
    return pLink;
}

Clip* EngineFixture::addClip(Track* pTrack, MediaLink* pLink, int32_t iType, int32_t iStart, int32_t iDuration)
{
    Clip* pClip = Clip::create(iType);
    pClip->setMediaLink(pLink);
    pClip->start = iStart;
    // fullDuration comes from the link when there is one, and from iDuration only for a clip
    // without a link.
    pClip->fullDuration = pLink ? pLink->info.duration : iDuration;
    pClip->duration = iDuration;
    pTrack->insertClipShifted(pClip, 0, InsertMode::Unchecked);
    return pClip;
}

Sequence* EngineFixture::cameraAndRecorders(const QStringList& sCameraPaths, const QStringList& sRecorderPaths)
{
    Sequence* pSequence = addSequence(QStringLiteral("Event"));
    // Each camera takes two tracks and each recorder one, so two cameras and one recorder give
    // five tracks.
    for (const QString& sPath : sCameraPaths) {
        MediaLink* pLink = link(sPath, true);
        Clip* pVideo = addClip(addTrack(pSequence, TrackKind::Video), pLink, ClipType::Video);
        pVideo->linkWith(addClip(addTrack(pSequence, TrackKind::Audio), pLink, ClipType::Audio));
    }
    for (const QString& sPath : sRecorderPaths)
        addClip(addTrack(pSequence, TrackKind::Audio), link(sPath, false), ClipType::Audio);
    return pSequence;
}

bool EngineFixture::runJob()
{
    // The count is read before starting, so the wait aims at exactly one more finished signal than
    // before.
    const int iBefore = finishedCount;
    // If startJob returns a canceled future, the method returns false without waiting.
    if (engine->startJob().isCanceled())
        return false;
    return waitForFinished(iBefore + 1);
}

bool EngineFixture::waitForFinished(int iCount)
{
    QElapsedTimer timer;
    timer.start();
    // Each round processes events for up to 20 ms, so queued finished signals reach the lambda
    // that counts them.
    while (finishedCount < iCount && timer.elapsed() < kHungJobMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    testmodel::drainEvents();
    // The result comes from the counter, so a timeout returns false even after events were
    // drained.
    return finishedCount >= iCount;
}

bool EngineFixture::waitForBackgroundEnd()
{
    QElapsedTimer timer;
    timer.start();
    // Polling sleeps without processing events; the drain afterwards runs whatever the task
    // posted.
    while (engine->backgroundTaskRunning() && timer.elapsed() < kHungJobMs)
        QThread::msleep(10);
    testmodel::drainEvents();
    return !engine->backgroundTaskRunning();
}

QString speechMp4(const QString& sFolder, const QString& sName, int iSeed, double dSeconds)
{
    const QString sSource = fixtures::mp4WithAac(fixtures::speechLikeWav(dSeconds, iSeed));
    const QString sPath = sFolder + QLatin1Char('/') + sName;
    // An earlier copy is removed because QFile::copy does not overwrite.
    QFile::remove(sPath);
    EXPECT_TRUE(QFile::copy(sSource, sPath)) << sSource.toStdString();
    return sPath;
}

QString brokenFile(const QString& sFolder, const QString& sName)
{
    const QString sPath = sFolder + QLatin1Char('/') + sName;
    QFile file(sPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 'x' bytes, with nothing in them that a media reader could recognise.
    file.write(QByteArray(4096, 'x'));
    return sPath;
}

int openFileCount(const MediaCacheManager& manager)
{
    int iOpen = 0;
    // A file counts once, however many users have it open.
    for (const MediaFile* pFile : manager.files())
        iOpen += pFile->ioUseCount() > 0 ? 1 : 0;
    return iOpen;
}

} // namespace enginetest
