/*
 * Tests the controller's commands against a fake main window. Covered are closing with and without
 * an unexported result, commands refused while a job runs or with no result, and load failures.
 * Also covered are missing media and the path fixer, the background forming's read figure around
 * resets and exports, re-synchronizing, engine questions from a pool thread and progress
 * throttling. Table tests rebuild the fixture for each row by calling TearDown then SetUp. Modal
 * boxes are answered by ModalAnswers or forbidden by NoModalExpected. The fake window's recorded
 * calls show what the controller asked it to do.
 */
#include "controller_fixture.h"

#include "app/queued_signal_types.h"
#include "common/modal_answers.h"
#include "common/sync_event.h"
#include "common/test_environment.h"
#include "engine/synchro_engine.h"
#include "engine/synchro_sequence.h"
#include "matching/synchro_cache.h"
#include "matching/synchro_fragment_former.h"
#include "media/media_cache_manager.h"
#include "model/media_file.h"
#include "model/settings/app_settings.h"
#include "model/settings/settings_group.h"
#include "model/settings/settings_keys.h"
#include "model/texts.h"
#include "model/constants.h"

#include <QSettings>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <limits>

namespace {

// The result a row starts from: none loaded, one marked exported, or one finished but not
// exported.
enum class ResultState { None, Exported, Unexported };

// Fakes a finished synchronization with one synced clip; here exported is the only field that
// differs between Exported and Unexported.
void setResult(SynchroSequence* pSequence, ResultState eState)
{
    pSequence->status = SyncStatus::Finished;
    pSequence->syncedClips = 1;
    pSequence->exported = eState == ResultState::Exported ? 1 : 0;
}

// Reads back the main window rectangle that the controller stores in settings under the general
// group.
QRect savedWindowRect()
{
    return QSettings().value(storedKey(settingsKeys::general, settingsKeys::rectMainWindow)).toRect();
}

// True when any user log record contains sPart as a substring.
bool userLogHas(const SynchroSequence* pSequence, const QString& sPart)
{
    for (const LogRecord& record : pSequence->userLog.records())
        if (record.text.contains(sPart))
            return true;
    return false;
}

} // namespace

TEST_F(ControllerTest, CloseAsksOnlyBeforeLosingAnUnexportedResult)
{
    struct Row {
        const char* name;
        ResultState state;
        QMessageBox::StandardButton answer; // NoButton: no question expected
        bool closes;
    } rows[] = {
        {"no result", ResultState::None, QMessageBox::NoButton, true},
        {"exported", ResultState::Exported, QMessageBox::NoButton, true},
        {"unexported, No", ResultState::Unexported, QMessageBox::No, false},
        {"unexported, Yes", ResultState::Unexported, QMessageBox::Yes, true},
    };
    // Each row gets a fresh controller, so a previous row's closed or loaded state cannot carry
    // over.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        if (row.state != ResultState::None) {
            loadSmallEvent();
            setResult(controller->currentSequence(), row.state);
        }
        SynchroSequence* pBefore = controller->currentSequence();
        // The x offset follows the state's enum value, 40, 50 and 60 for None, Exported and
        // Unexported, so each row's saved rectangle is new.
        window->widget()->setGeometry(40 + static_cast<int>(row.state) * 10, 50, 700, 420);
        bool bClosed = false;
        // NoButton rows require that close raises no box; the others click the row's answer and
        // check that the one question shown is ResultNotSaved.
        if (row.answer == QMessageBox::NoButton) {
            NoModalExpected noModal;
            bClosed = controller->close();
        } else {
            testmodal::ModalAnswers answers;
            answers.click(row.answer);
            bClosed = controller->close();
            EXPECT_EQ(answers.seen(), QStringList{questionText(QuestionCode::ResultNotSaved)});
        }
        EXPECT_EQ(bClosed, row.closes);
        // A close that succeeds drops the sequence and stores the frame geometry; a refused close
        // keeps the same sequence, still Finished.
        if (row.closes) {
            EXPECT_EQ(controller->currentSequence(), nullptr);
            EXPECT_EQ(savedWindowRect(), window->widget()->frameGeometry());
        } else {
            EXPECT_EQ(controller->currentSequence(), pBefore);
            EXPECT_EQ(pBefore->status, SyncStatus::Finished);
        }
        // Every path through close must restore the cursor, leaving no override cursor set.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(ControllerTest, CloseDuringAJobStopsItAndStaysOpen)
{
    loadSmallEvent();
    ASSERT_TRUE(controller->synchronize());
    // synchronize starts the job asynchronously, so it is still running here and close must
    // refuse.
    ASSERT_TRUE(controller->jobRunning());
    EXPECT_FALSE(controller->close());
    // The refused close asked for a stop: the job ends as Stopped and its user log records the
    // planned stop.
    waitForJob();
    SynchroSequence* pSequence = controller->currentSequence();
    ASSERT_NE(pSequence, nullptr);
    EXPECT_TRUE(userLogHas(pSequence, QStringLiteral("The Stop operation is planned")));
    EXPECT_EQ(pSequence->status, SyncStatus::Stopped);
    // With the job over and the result only stopped, a second close asks nothing.
    NoModalExpected noModal;
    EXPECT_TRUE(controller->close());
}

TEST_F(ControllerTest, CommandsWaitWhileAJobRuns)
{
    loadSmallEvent();
    window->importPath = fixtures::syncEvent(QStringLiteral("small")).xml;
    window->exportPath = testenv::makeTempDir(QStringLiteral("busy")) + QStringLiteral("/out.xml");
    ASSERT_TRUE(controller->synchronize());
    // A snapshot of the window calls, so the refused commands can be shown to add none.
    const QStringList callsBefore = window->calls;
    SynchroSequence* pSequence = controller->currentSequence();
    {
        NoModalExpected noModal;
        EXPECT_FALSE(controller->synchronize());
        controller->openXml();
        controller->loadXml(window->importPath);
        controller->selectSequence(0);
        controller->fixPaths();
        controller->reset();
        controller->exportXml();
    }
    EXPECT_EQ(window->calls, callsBefore);
    EXPECT_EQ(controller->currentSequence(), pSequence);
    EXPECT_FALSE(QFileInfo::exists(window->exportPath));
    // Stops and waits, so the job has ended before the fixture is torn down.
    controller->stop();
    waitForJob();
}

TEST_F(ControllerTest, CommandsWithoutAResultDoNothing)
{
    window->exportPath = testenv::makeTempDir(QStringLiteral("none")) + QStringLiteral("/out.xml");
    // With nothing loaded every command does nothing: no window calls, no path-fixer run, and the
    // job future reports finished.
    NoModalExpected noModal;
    EXPECT_FALSE(controller->synchronize());
    controller->reset();
    controller->fixPaths();
    controller->exportXml();
    controller->stop();
    EXPECT_TRUE(window->calls.isEmpty()) << window->calls.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(prompts.runs, 0);
    EXPECT_TRUE(controller->job().isFinished());
}

TEST_F(ControllerTest, OpenCancelledAfterYesKeepsTheResult)
{
    loadSmallEvent();
    setResult(controller->currentSequence(), ResultState::Unexported);
    SynchroSequence* pBefore = controller->currentSequence();
    window->calls.clear();
    testmodal::ModalAnswers answers;
    // Yes to the unsaved-result question leads on to the file picker; the picker gets no path
    // here, so the open stops there and the loaded sequence stays current.
    answers.click(QMessageBox::Yes);
    controller->openXml();
    EXPECT_EQ(window->calls, QStringList{QStringLiteral("pickImportXmlFile")});
    EXPECT_EQ(controller->currentSequence(), pBefore);
}

TEST_F(ControllerTest, LoadFailuresLeaveTheWindowEmptyWithTheNormalCursor)
{
    struct Row {
        const char* name;
        QByteArray xml;
        int code; // the import's failure, shown in a box
    } rows[] = {
        {"broken XML", "<xmeml version=\"4\"><sequence>", ErrorCode::ErrorsInXml},
        {"no sequences", "<?xml version=\"1.0\"?>\n<xmeml version=\"4\"></xmeml>\n", ErrorCode::NoSequencesInXml},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        // Each row's bad XML goes into a temporary file that the fake picker hands back.
        window->importPath = testenv::writeTempFile(QStringLiteral("in.xml"), row.xml);
        {
            // The failure box is answered with Ok; its text must be the error text of the row's
            // code.
            testmodal::ModalAnswers answers;
            answers.click(QMessageBox::Ok);
            controller->openXml();
            EXPECT_EQ(answers.seen(), QStringList{errorText(row.code)});
        }
        // The view is reset and no sequence info is shown, so the window stays empty.
        EXPECT_TRUE(window->calls.contains(QStringLiteral("resetView")));
        EXPECT_FALSE(window->calls.contains(QStringLiteral("updateSequenceInfo")));
        EXPECT_EQ(controller->currentSequence(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(ControllerTest, SynchronizeWithMissingMedia)
{
    struct Row {
        const char* name;
        QString button;      // the box's button clicked
        bool fixerFixes;     // the path fixer finds the file again
        bool starts;
    } rows[] = {
        {"Cancel", QStringLiteral("Cancel"), false, false},
        {"Fix paths, all fixed", QStringLiteral("Fix paths"), true, true},
        {"Fix paths, one left", QStringLiteral("Fix paths"), false, false},
        {"Yes", QStringLiteral("Yes"), false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        loadSmallEvent();
        // Points the first medium at a path that does not exist, so synchronize finds missing
        // media.
        MediaFile* pFile = controller->mediaManager()->at(0);
        const QString sPath = pFile->fileInfo().absoluteFilePath();
        pFile->setFilePath(sPath + QStringLiteral(".moved"));
        // The row's fixer either restores the path and reports 0 invalid, or reports every clip
        // still invalid.
        prompts.fixer = [&](const std::vector<Clip*>& clips, int& iInvalid) {
            if (!row.fixerFixes) {
                iInvalid = static_cast<int>(clips.size());
                return 0;
            }
            pFile->setFilePath(sPath);
            iInvalid = 0;
            return 1;
        };
        bool bStarted = false;
        {
            // Cancel starts nothing; Fix paths starts only when the fixer leaves none invalid; Yes
            // starts after answering the question about removing clips with invalid paths.
            testmodal::ModalAnswers answers;
            answers.click(row.button);
            bStarted = controller->synchronize();
            EXPECT_EQ(answers.seen(), QStringList{questionText(QuestionCode::RemoveClipsWithInvalidPaths)});
        }
        EXPECT_EQ(bStarted, row.starts);
        // The fixer runs exactly once, and only on the Fix paths rows.
        EXPECT_EQ(prompts.runs, row.button == QStringLiteral("Fix paths") ? 1 : 0);
        EXPECT_EQ(window->calls.contains(QStringLiteral("setSyncInProgress 1")), row.starts);
        // A started job is stopped and awaited before the next row's TearDown.
        if (bStarted) {
            controller->stop();
            waitForJob();
        }
    }
}

// The path fixer rewrites the paths that the background forming reads: the
// forming rests while the fixer runs and goes on after it, through the new path.
// What a forming read is counted once, however often it is started again.
TEST_F(ControllerTest, BackgroundFormingRestsWhileThePathFixerRuns)
{
    SynchroSequence* pSequence = loadSmallEventUnformed();
    ASSERT_NE(pSequence, nullptr);
    SynchroEngine* pEngine = controller->engine();
    SynchroClip* pMoved = pSequence->allTracks.front()->clips().front();
    MediaFile* pFile = pMoved->mediaLink->file();
    const QString sPath = pFile->fileInfo().absoluteFilePath();
    // The first clip's file is moved away before the forming starts, so that clip can be formed
    // only through the path restored later.
    pFile->setFilePath(sPath + QStringLiteral(".moved"));
    pEngine->startBackgroundCacheForming();
    ASSERT_TRUE(pEngine->backgroundTaskRunning());

    // Starts true, so the expectation below also fails if the fixer never runs.
    bool bFormingWhileFixing = true;
    prompts.fixer = [&](const std::vector<Clip*>&, int& iInvalid) {
        bFormingWhileFixing = pEngine->backgroundTaskRunning();
        pFile->setFilePath(sPath);
        iInvalid = 0;
        return 1;
    };
    // fixPaths must rest the forming before calling the fixer and start it again afterwards.
    controller->fixPaths();
    EXPECT_EQ(prompts.runs, 1);
    EXPECT_FALSE(bFormingWhileFixing);
    ASSERT_TRUE(QTest::qWaitFor([pEngine] { return !pEngine->backgroundTaskRunning(); }, 60000));
    // The moved clip was formed after the path was restored.
    EXPECT_GT(pMoved->synchroCache()->formedDuration(), 0);
    // The former reports whole frames: a frame step of difference per clip at most.
    const qint32 iRead = pSequence->analysedAmount.load();
    // Read and formed totals may differ by 20 per clip, as the former reports whole frames; with 5
    // clips the allowed gap is 100.
    EXPECT_NEAR(iRead, pSequence->formedDurationTotal(), 20.0 * pSequence->clipCount);
    EXPECT_LE(iRead, static_cast<qint32>(pSequence->totalDuration));

    // Started again over caches formed whole: nothing more is read.
    controller->fixPaths();
    ASSERT_TRUE(QTest::qWaitFor([pEngine] { return !pEngine->backgroundTaskRunning(); }, 60000));
    // The second fixPaths finds nothing invalid, so the fixer is not run again, and the restarted
    // forming over whole caches adds nothing to the read figure.
    EXPECT_EQ(pSequence->analysedAmount.load(), iRead);
    EXPECT_EQ(prompts.runs, 1);
}

// The read figure of a background forming, watched until the forming ends: its lowest
// value after the watch began and its highest.
struct ReadFigure {
    // Sentinels: the first look replaces both, since any value read is at most max and at least
    // min.
    qint32 lowest = std::numeric_limits<qint32>::max();
    qint32 highest = std::numeric_limits<qint32>::min();
};

ReadFigure watchFormingToItsEnd(SynchroEngine* pEngine, const SynchroSequence* pSequence)
{
    ReadFigure figure;
    // Samples analysedAmount and widens the lowest and highest values seen.
    const auto look = [&] {
        const qint32 iRead = pSequence->analysedAmount.load();
        figure.lowest = std::min(figure.lowest, iRead);
        figure.highest = std::max(figure.highest, iRead);
    };
    // Samples on every poll until the forming stops, within two minutes; the final look catches
    // the value after the end.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            look();
            return !pEngine->backgroundTaskRunning();
        },
        120000));
    look();
    return figure;
}

// A Reset rebuilds the result and counts what is formed already; a forming started after
// it counts only what it forms, and the figure ends at the formed total.
TEST_F(ControllerTest, ReadProgressAfterAResetCountsEveryFormedDurationOnce)
{
    SynchroSequence* pSequence = loadSmallEventUnformed();
    ASSERT_NE(pSequence, nullptr);
    SynchroEngine* pEngine = controller->engine();
    // Past the first medium the forming reads: that one is formed whole.
    const qint32 iFirst = pSequence->allTracks.front()->clips().front()->fullDuration;
    pEngine->startBackgroundCacheForming();
    // Waits until the read figure passes the first clip's full duration, which shows the forming
    // has moved beyond the first medium.
    ASSERT_TRUE(QTest::qWaitFor([pSequence, iFirst] { return pSequence->analysedAmount.load() > iFirst; }, 60000));

    // Reset must stop the forming and keep the caches formed so far, so formedDurationTotal stays
    // above zero.
    controller->reset();
    ASSERT_FALSE(pEngine->backgroundTaskRunning());
    ASSERT_GT(pSequence->formedDurationTotal(), 0);
    pEngine->startBackgroundCacheForming();
    const ReadFigure figure = watchFormingToItsEnd(pEngine, pSequence);
    const auto iTotal = static_cast<qint32>(pSequence->totalDuration);
    // The forming started after the reset must not count already formed duration again: the figure
    // never passes totalDuration and ends near the formed total.
    EXPECT_LE(figure.highest, iTotal);
    // The former reports whole frames: a frame step of difference per clip at most.
    EXPECT_NEAR(pSequence->analysedAmount.load(), pSequence->formedDurationTotal(), 20.0 * pSequence->clipCount);
}

// Save As rests the forming and cuts short the medium it reads; what the figure showed of
// it stays, and the forming that goes on after the export adds only what goes beyond.
TEST_F(ControllerTest, ReadProgressNeverStepsBackAtAnExportDuringTheForming)
{
    SynchroSequence* pSequence = loadSmallEventUnformed();
    ASSERT_NE(pSequence, nullptr);
    SynchroEngine* pEngine = controller->engine();
    window->exportPath = testenv::makeTempDir(QStringLiteral("export")) + QStringLiteral("/during.xml");

    pEngine->startBackgroundCacheForming();
    // Inside the reading of a medium, with part of it shown.
    ASSERT_TRUE(QTest::qWaitFor(
        [pEngine, pSequence] { return pEngine->former()->isBusy() && pSequence->analysedAmount.load() > 0; }, 60000));
    // The figure at the moment the former is part way through a medium and has already counted
    // some reading.
    const qint32 iBefore = pSequence->analysedAmount.load();
    // Export rests the forming and lets it go on; watching from here to the end checks that the
    // figure never drops below what was shown before.
    controller->exportXml();
    const qint32 iAfter = pSequence->analysedAmount.load();
    const ReadFigure figure = watchFormingToItsEnd(pEngine, pSequence);
    // Neither the export itself nor the forming that resumes after it may lower the figure.
    EXPECT_GE(iAfter, iBefore);
    EXPECT_GE(figure.lowest, iBefore);
    EXPECT_LE(figure.highest, static_cast<qint32>(pSequence->totalDuration));
    EXPECT_NEAR(pSequence->analysedAmount.load(), pSequence->formedDurationTotal(), 20.0 * pSequence->clipCount);
}

TEST_F(ControllerTest, SynchronizeAgainRebuildsAfterAStopAndAsksAfterAFinish)
{
    loadSmallEvent();
    SynchroSequence* pSequence = controller->currentSequence();

    // A Finished result makes synchronize ask ResynchronizeSequence; Cancel leaves it Finished and
    // starts no job.
    pSequence->status = SyncStatus::Finished;
    {
        testmodal::ModalAnswers answers;
        answers.click(QMessageBox::Cancel);
        EXPECT_FALSE(controller->synchronize());
        EXPECT_EQ(answers.seen(), QStringList{questionText(QuestionCode::ResynchronizeSequence)});
    }
    EXPECT_FALSE(controller->jobRunning());
    EXPECT_EQ(pSequence->status, SyncStatus::Finished);

    // A Stopped result is rebuilt without asking, and the window gets updateState 1 then
    // setSyncInProgress 1.
    pSequence->status = SyncStatus::Stopped;
    window->calls.clear();
    {
        NoModalExpected noModal;
        EXPECT_TRUE(controller->synchronize());
    }
    EXPECT_EQ(window->calls, (QStringList{QStringLiteral("updateState 1"), QStringLiteral("setSyncInProgress 1")}));
    controller->stop();
    waitForJob();
}

// The engine asks from its job's thread; the box shows on the GUI thread and
// only Yes lets the job go on.
TEST_F(ControllerTest, EngineQuestionFromAPoolThreadIsAnsweredByTheBox)
{
    registerQueuedSignalTypes();
    struct Row {
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton answer;
        bool goesOn;
    } rows[] = {
        {QMessageBox::Ok, QMessageBox::Ok, false},
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, true},
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::No, false},
    };
    SynchroEngine* pEngine = controller->engine();
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.answer));
        // Sets the flag to the opposite of the expected outcome, so the wait below passes only
        // once the box's answer has set it.
        pEngine->continueProcess(!row.goesOn);
        testmodal::ModalAnswers answers;
        answers.click(row.answer);
        // Emits from a pool thread and waits for that thread only; the box then shows on the GUI
        // thread while qWaitFor processes events.
        QtConcurrent::run(QThreadPool::globalInstance(), [pEngine, row] {
            emit pEngine->showWindowMsg(QStringLiteral("Question <b>x</b>"), row.buttons);
        }).waitForFinished();
        // Exactly one box appears, carrying the signal's text; an Ok-only box or No leaves the
        // flag false, and only Yes sets it true.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers.seen().size() == 1; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return pEngine->continueFlag() == row.goesOn; }, 5000));
        EXPECT_EQ(answers.seen().value(0), QStringLiteral("Question <b>x</b>"));
    }
}

// A burst of progress reports from the job's thread reaches the window as a
// few refreshes, the last one before the end of the run.
TEST_F(ControllerTest, ProgressBurstReachesTheWindowAsFewRefreshes)
{
    SynchroEngine* pEngine = controller->engine();
    // Two thousand progress signals and then finished, all emitted from one pool thread.
    QtConcurrent::run(QThreadPool::globalInstance(), [pEngine] {
        for (int i = 0; i < 2000; ++i)
            emit pEngine->progressUpdated();
        emit pEngine->finished();
    }).waitForFinished();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->syncFinishedCount == 1; }, 5000));
    // The throttled refresh must reach the window at least once and fewer than 20 times before the
    // finish does.
    EXPECT_GE(window->progressUpdatesAtFinish, 1);
    EXPECT_LT(window->progressUpdatesAtFinish, 20);
    // Waiting two refresh periods shows that no refresh arrives after the finish.
    QTest::qWait(2 * CentralEngine::kProgressRefreshMs);
    EXPECT_EQ(window->progressUpdates, window->progressUpdatesAtFinish);
}
