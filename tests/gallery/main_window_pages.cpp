// Main window pages: empty after start, loaded with a synchronized
// multi-camera result, and in the middle of a run.
#include "gallery_page.h"
#include "timeline_scene.h"

#include "ui/fake_main_window_host.h"
#include "model/logging.h"
#include "ui/main_window.h"

#include <QApplication>

namespace {

// What the window shows and reads, kept alive until the picture is taken.
struct MainWindowScene {
    // The host the window holds pointers into, so it must live as long as the window.
    FakeMainWindowHost host;
    // Set only by loadScene; the empty window leaves it null.
    std::shared_ptr<TimelineScene> timeline;
};

struct MainWindowShot {
    GalleryShot shot;
    MainWindowScene* scene = nullptr;
    uiMainWindow* window = nullptr;
};

MainWindowShot makeWindow()
{
    auto pScene = std::make_shared<MainWindowScene>();
    pScene->host.record.lastImport = QStringLiteral("/media/shoots/Wedding_Ceremony_Multicam.xml");
    pScene->host.names = QStringList{QStringLiteral("Ceremony"), QStringLiteral("Speeches")};
    auto pWindow = std::make_unique<uiMainWindow>(&pScene->host.record.general, &pScene->host);
    pWindow->resize(1400, 720);
    pWindow->show(); // the first show empties the window
    // Lets the first show finish emptying the window before any page loads content into it.
    QApplication::processEvents();
    MainWindowShot made;
    made.scene = pScene.get();
    made.window = pWindow.get();
    made.shot.widget = std::move(pWindow);
    made.shot.keep = pScene;
    return made;
}

// The three cameras and two recorders of the timeline pages, imported and made current.
void loadScene(MainWindowShot& made)
{
    // The timeline is built inside the window's sequence container, then the sequence list is
    // filled from it.
    made.scene->timeline = buildTimelineScene(made.window->seqContainer());
    made.window->fillSequenceList();
    SynchroSequence* pSeq = made.scene->timeline->builder.sequence();
    // Counters start from zero while the user log is kept.
    pSeq->resetCounters(SynchroSequence::UserLogReset::Keep);
    // The host now points at the sequence; the page functions read it back from
    // made.scene->host.sequence.
    made.scene->host.sequence = pSeq;
    made.window->updateSequenceInfo();
}

void addLogLines(SynchroSequence* pSeq, const QStringList& lines)
{
    for (const QString& sLine : lines)
        pSeq->userLog.add(sLine, lcSynch());
}

GalleryShot emptyWindow()
{
    return makeWindow().shot;
}

GalleryShot loadedWindow()
{
    MainWindowShot made = makeWindow();
    loadScene(made);
    SynchroSequence* pSeq = made.scene->host.sequence;
    pSeq->status = SyncStatus::Finished;
    pSeq->syncedClips = 9;
    pSeq->clipsForMatching = 0;
    // analysedAmount equal to totalDuration shows analysis as complete; the running page uses two
    // thirds, e.g. 600000 gives 400000.
    pSeq->analysedAmount = static_cast<qint32>(pSeq->totalDuration);
    addLogLines(pSeq, {QStringLiteral("Synchronization ended. Elapsed time: 42s")});
    made.window->updateSequenceInfo();
    made.window->syncFinished();
    // made.shot holds a unique_ptr, so it must be moved out rather than copied.
    return std::move(made.shot);
}

GalleryShot runningWindow()
{
    MainWindowShot made = makeWindow();
    loadScene(made);
    SynchroSequence* pSeq = made.scene->host.sequence;
    // The window is switched into its running state before the counters and flags are set and
    // updateProgress draws them.
    made.window->updateState(true);
    made.window->setSyncInProgress(true);
    pSeq->syncedClips = 5;
    pSeq->clipsForMatching = 4;
    pSeq->analysedAmount = static_cast<qint32>(pSeq->totalDuration * 2 / 3);
    made.scene->host.readingMedia = true;
    made.scene->host.synchronizing = true;
    addLogLines(pSeq, {QStringLiteral("Rough matching: pass 2 of 3")});
    made.window->updateProgress();
    return std::move(made.shot);
}

} // namespace

void addMainWindowPages(GalleryPages& pages)
{
    pages.push_back({QStringLiteral("main-window-empty"), emptyWindow});
    pages.push_back({QStringLiteral("main-window-loaded"), loadedWindow});
    pages.push_back({QStringLiteral("main-window-running"), runningWindow});
}
