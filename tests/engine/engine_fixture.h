#pragma once

#include "engine/sleep_inhibitor.h"
#include "engine/synchro_engine.h"
#include "media/media_cache_manager.h"
#include "media/packets_buffer_reader.h"
#include "model/project.h"
#include "model/settings/cache_settings.h"
#include "model/settings/synchro_settings.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class Clip;
class MediaLink;
class Sequence;
class Track;
class QWidget;

namespace enginetest {

// Counts how the job keeps the system awake.
class CountingSleepBackend : public SleepInhibitBackend {
public:
    bool acquire() override
    {
        ++acquired;
        return true;
    }
    void release() override { ++released; }
    std::atomic<int> acquired{0};
    std::atomic<int> released{0};
};

// An engine over a project the test fills as an importer would, with the
// reader, media manager and settings the controller gives it. Caches are kept
// in memory unless bSaveCaches (then in a folder of the test). With a
// timeline parent, every result sequence makes its view inside it.
class EngineFixture {
public:
    explicit EngineFixture(bool bSaveCaches = false, QWidget* pTimelineParent = nullptr);
    ~EngineFixture();
    EngineFixture(const EngineFixture&) = delete;
    EngineFixture& operator=(const EngineFixture&) = delete;

    Sequence* addSequence(const QString& sName, double dFps = 25.0);
    Track* addTrack(Sequence* pSequence, uint32_t uKind);
    // A link on the media file at sPath; bVideo gives it a video format as the XML would.
    MediaLink* link(const QString& sPath, bool bVideo, int32_t iDurationMs = 10000);
    Clip* addClip(Track* pTrack, MediaLink* pLink, int32_t iType, int32_t iStart = 0, int32_t iDuration = 10000);
    // A camera clip (video and linked audio) and a recorder clip per path; the
    // paths' link durations are 10 s.
    Sequence* cameraAndRecorders(const QStringList& sCameraPaths, const QStringList& sRecorderPaths);

    // Puts an engine of type E (a test's subclass) in place of the fixture's,
    // connected and awake-counted the same way. Before anything is loaded.
    template <class E> E* useEngine()
    {
        auto replacement = std::make_unique<E>(&settings, &project, &manager, &reader, nullptr);
        E* pEngine = replacement.get();
        engine = std::move(replacement);
        attachEngine();
        return pEngine;
    }

    // Starts the job and runs the event loop until finished (false after 60 s).
    bool runJob();
    // Runs the event loop until `finished` has come iCount times in all.
    bool waitForFinished(int iCount);
    // Runs the event loop until the background forming task has ended.
    bool waitForBackgroundEnd();
    // Messages the engine sent to the GUI while the fixture lived.
    QStringList popups;
    QStringList windowMessages;
    int finishedCount = 0;

    QString folder;
    SynchroSettings settings;
    CacheSettings cacheSettings;
    MediaCacheManager manager;
    Project project;
    PacketsBufferReader reader;
    CountingSleepBackend* sleep = nullptr; // owned by the engine
    std::unique_ptr<SynchroEngine> engine;

private:
    void attachEngine();
};

// A 10 s speech-like recording in an MP4 (seed picks the sound), copied into sFolder.
QString speechMp4(const QString& sFolder, const QString& sName, int iSeed, double dSeconds = 10.0);
// A file that is not media at all.
QString brokenFile(const QString& sFolder, const QString& sName);
// Number of media files of the manager that are open.
int openFileCount(const MediaCacheManager& manager);

} // namespace enginetest
