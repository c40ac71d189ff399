#include "common/message_capture.h"
#include "common/modal_answers.h"
#include "common/test_environment.h"
#include "engine/result_model_builder.h"
#include "model/logging.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "timeline/timeline_view.h"
#include "ui/about_dialog.h"
#include "ui/export_settings_dialog.h"
#include "ui/fake_main_window_host.h"
#include "ui/frame_dummy_dlg.h"
#include "ui/log_list.h"
#include "ui/main_window.h"
#include "ui/site_links.h"
#include "ui/sound_player.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLCDNumber>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace testmodel;


namespace {

// Appends each path it is asked to play to a list held by the test instead of playing it, so a
// test can see which sound a run ended with.
class RecordingSoundPlayer : public SoundPlayer {
public:
    explicit RecordingSoundPlayer(QStringList* pPlayed) : m_played(pPlayed) {}
    void play(const QString& sPath) override { m_played->append(sPath); }

private:
    // This pointer is not owned. It points to the fixture's played list, which is declared after
    // the window and so is destroyed before it, but the window is reset first in TearDown.
    QStringList* m_played;
};

// Reads how many slots a signal has (QObject::receivers is protected).
struct ReceiverCount : QObject {
    static int of(const QObject* pSender, const char* pSignal)
    {
        // The pointer to member is formed through the derived class, where the protected member
        // can be reached, and is then applied to any QObject. The signal argument is a signature
        // as made by SIGNAL().
        return (pSender->*(&ReceiverCount::receivers))(pSignal);
    }
};

void drain()
{
    // Three passes deliver the events posted by show and resize and the queued signals they
    // trigger.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

QStringList badSheetOrConnectLines(const testenv::MessageCapture& capture)
{
    // Collects the two kinds of message that teardown rejects: style sheets that fail to parse and
    // connections whose signal or slot does not exist.
    return capture.matching(QStringLiteral("Could not parse stylesheet")) +
           capture.matching(QStringLiteral("QObject::connect: No such"));
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before any window or sequence is built in the test.
        registerTimelineView();
        m_folder = testenv::makeTempDir(QStringLiteral("window"));
        host.record.lastImport = m_folder + QStringLiteral("/Wedding.xml");
        // Creates the last-import file empty so that the path the window shows exists.
        QFile(host.record.lastImport).open(QIODevice::WriteOnly);
        host.names = QStringList{QStringLiteral("Ceremony"), QStringLiteral("Speeches")};
        host.assets = m_folder;
    }

    void TearDown() override
    {
        // The window goes first, then the built sequence, and the events drained last let any
        // warning from either teardown reach capture before it is read.
        window.reset();
        builder.destroySequence();
        drain();
        EXPECT_TRUE(badSheetOrConnectLines(capture).isEmpty()) << badSheetOrConnectLines(capture).join('\n').toStdString();
    }

    uiMainWindow& makeWindow()
    {
        // The window edits the general part of the host's record directly and sends every command
        // to the host.
        window = std::make_unique<uiMainWindow>(&host.record.general, &host);
        // Replaces the window's sound player so no sound is played and played lists each path
        // instead.
        window->setSoundPlayer(std::make_unique<RecordingSoundPlayer>(&played));
        window->show(); // the first show empties the window
        drain();
        return *window;
    }

    // A result of three cameras and two recorders whose timeline lives in the window.
    SynchroSequence* loadSequence(std::vector<TrackDesc> tracks = {})
    {
        // The default result has five tracks, three cameras and two recorders, each with one 60000
        // ms clip starting at 0.
        if (tracks.empty()) {
            tracks = {{0, SourceType::Camera, {{0, 60000}}},   {1, SourceType::Camera, {{0, 60000}}},
                      {2, SourceType::Camera, {{0, 60000}}},   {3, SourceType::Recorder, {{0, 60000}}},
                      {4, SourceType::Recorder, {{0, 60000}}}};
        }
        // The list is filled before the build because fillSequenceList drops timelines already in
        // the window, as a later test shows.
        window->fillSequenceList();
        SynchroSequence* pSeq = builder.build(tracks, true, window->seqContainer());
        // Zeroes the sequence's counters but keeps its user log.
        pSeq->resetCounters(SynchroSequence::UserLogReset::Keep);
        host.sequence = pSeq;
        // With the host now returning this sequence, updateSequenceInfo shows its figures and
        // binds its log line.
        window->updateSequenceInfo();
        return pSeq;
    }

    testenv::MessageCapture capture;
    FakeMainWindowHost host;
    ResultModelBuilder builder;
    std::unique_ptr<uiMainWindow> window;
    QStringList played;
    QString m_folder;
};

// --- the form --------------------------------------------------------------

TEST_F(MainWindowTest, EveryResourceTheFormNamesLoads)
{
    uiMainWindow& w = makeWindow();
    // Two resource names start the list; the rest are the url(:/...) paths named by any widget's
    // style sheet.
    QStringList names{QStringLiteral(":/icons/logo"), QStringLiteral(":/images/sync-wave")};
    // Captures the resource path inside the parentheses, so "url(:/a/b)" yields ":/a/b".
    const QRegularExpression url(QStringLiteral("url\\((:/[^)]+)\\)"));
    QList<QWidget*> widgets = w.findChildren<QWidget*>();
    widgets.append(&w);
    for (const QWidget* pWidget : widgets) {
        for (auto it = url.globalMatch(pWidget->styleSheet()); it.hasNext();)
            names.append(it.next().captured(1));
    }
    names.removeDuplicates();
    // At least 20 distinct names shows that the search did find the sheets' urls.
    EXPECT_GE(names.size(), 20);
    for (const QString& sName : names)
        EXPECT_FALSE(QImage(sName).isNull()) << sName.toStdString();
    // Rendering the window makes each sheet be parsed and drawn, so a bad sheet shows up in the
    // teardown check.
    w.grab(); // every sheet is parsed and drawn
}

TEST_F(MainWindowTest, FormIdsSizesAndCentredToolBar)
{
    uiMainWindow& w = makeWindow();
    const QList<QRadioButton*> radios{w.ui.radioLevel1, w.ui.radioLevel2, w.ui.radioLevel3, w.ui.radioLevel4,
                                      w.ui.radioLevel5, w.ui.radioLevel6, w.ui.radioLevel7};
    for (int i = 0; i < radios.size(); ++i)
        EXPECT_EQ(w.ui.btnGroupQualityLevel->id(radios[i]), -2 - i);

    w.resize(900, 400);
    // A resize below the minimum is clamped, so the window stays at least 1400 by 600.
    EXPECT_GE(w.width(), 1400);
    EXPECT_GE(w.height(), 600);

    w.resize(1900, 700);
    drain();
    const QRect bar = w.ui.toolBar->geometry();
    EXPECT_GE(bar.width(), 1370);
    // The toolbar is centred in its container to within one pixel.
    EXPECT_NEAR(bar.center().x(), w.ui.toolBarContainer->width() / 2, 1);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Morvanta"));
}

// --- the four state operations ------------------------------------------------

using Snapshot = std::map<std::string, std::string>;

// Reads each control the state operations touch into a map of name to "on"/"off", "shown"/"hidden"
// or its text, so a table row can name only the controls it expects. A menu entry that is not
// found reads "none".
Snapshot controls(const uiMainWindow& w)
{
    auto on = [](const QWidget* p) { return p->isEnabled() ? "on" : "off"; };
    auto shown = [](const QWidget* p) { return p->isHidden() ? "hidden" : "shown"; };
    const QList<QAction*> actions = w.menu()->actions();
    auto action = [&](const QString& sText) {
        for (const QAction* pAction : actions) {
            if (pAction->text() == sText)
                return pAction->isEnabled() ? "on" : "off";
        }
        return "none";
    };
    return {
        {"seqDefault", shown(w.ui.seqDefault)},
        {"saveAs", on(w.ui.btnSaveAs)},
        {"exportSettings", on(w.ui.btnExportSettings)},
        {"sync", on(w.ui.btnSync)},
        {"syncChecked", w.ui.btnSync->isChecked() ? "yes" : "no"},
        {"syncText", w.ui.btnSync->text().toStdString()},
        {"syncMouse", w.ui.btnSync->testAttribute(Qt::WA_TransparentForMouseEvents) ? "ignored" : "taken"},
        {"seqInfo", on(w.ui.seqInfo)},
        {"comboMouse", w.ui.comboSequence->testAttribute(Qt::WA_TransparentForMouseEvents) ? "ignored" : "taken"},
        {"syncPanel", on(w.ui.syncPanel)},
        {"syncSettings", on(w.ui.syncSettings)},
        {"icon", shown(w.ui.iconImportedFile)},
        {"logLast", on(w.ui.logLast)},
        {"fixPaths", shown(w.ui.btnFixPaths)},
        {"open", on(w.ui.btnOpenXML)},
        {"reset", on(w.ui.btnReset)},
        {"close", on(w.ui.btnClose)},
        {"stop", on(w.ui.btnStop)},
        {"menuSettings", action(QStringLiteral("Settings..."))},
        {"menuReport", action(QStringLiteral("Report the problem..."))},
        {"state", w.ui.seqInfo_state->text().toStdString()},
        {"path", w.ui.labelXMLPath->text().toStdString()},
    };
}

TEST_F(MainWindowTest, StateOperationsSetTheirControls)
{
    struct Row {
        const char* name;
        std::function<void(uiMainWindow&, SynchroSequence*)> apply;
        Snapshot expected; // the controls the operation sets
    };
    // The rows run in order on one window, so each starts from the state the row before it left.
    // Only the controls a row names are checked; the others may hold any value.
    const std::vector<Row> rows = {
        {"resetView", [](uiMainWindow& w, SynchroSequence*) { w.resetView(); },
         {{"seqDefault", "shown"}, {"saveAs", "off"}, {"exportSettings", "off"}, {"sync", "off"}, {"seqInfo", "off"},
          {"syncPanel", "off"}, {"syncSettings", "off"}, {"icon", "hidden"}, {"logLast", "off"},
          {"fixPaths", "hidden"}, {"path", ""}}},
        {"fillSequenceList", [](uiMainWindow& w, SynchroSequence*) { w.fillSequenceList(); },
         {{"seqDefault", "shown"}, {"saveAs", "off"}, {"exportSettings", "off"}, {"sync", "on"}, {"seqInfo", "on"},
          {"syncPanel", "off"}, {"syncSettings", "on"}, {"icon", "shown"}, {"logLast", "on"},
          {"path", "Wedding.xml"}}},
        {"updateState(true), not synchronized",
         [](uiMainWindow& w, SynchroSequence* pSeq) {
             pSeq->status = SyncStatus::NotRun;
             w.updateState(true);
         },
         {{"saveAs", "off"}, {"exportSettings", "off"}, {"sync", "on"}, {"syncPanel", "off"},
          {"state", "- NOT SYNCHRONIZED"}}},
        {"updateState(false), finished",
         [](uiMainWindow& w, SynchroSequence* pSeq) {
             pSeq->status = SyncStatus::Finished;
             w.updateState(false);
         },
         {{"saveAs", "on"}, {"exportSettings", "on"}, {"sync", "on"}, {"syncPanel", "on"}, {"state", "- FINISHED"}}},
        {"updateState, unsynchronizable",
         [](uiMainWindow& w, SynchroSequence* pSeq) {
             pSeq->status = SyncStatus::Impossible;
             w.updateState(true);
         },
         {{"sync", "off"}, {"state", "- UNSYNCHRONIZABLE"}}},
        {"setSyncInProgress(true)", [](uiMainWindow& w, SynchroSequence*) { w.setSyncInProgress(true); },
         {{"syncChecked", "yes"}, {"syncText", "SYNCHRONIZING..."}, {"syncMouse", "ignored"}, {"comboMouse", "ignored"},
          {"syncPanel", "on"}, {"fixPaths", "hidden"}, {"open", "off"}, {"reset", "off"}, {"close", "off"},
          {"saveAs", "off"}, {"exportSettings", "off"}, {"stop", "on"}, {"menuSettings", "off"},
          {"menuReport", "off"}}},
        {"setSyncInProgress(false)", [](uiMainWindow& w, SynchroSequence*) { w.setSyncInProgress(false); },
         {{"syncChecked", "no"}, {"syncText", "SYNCHRONIZE"}, {"syncMouse", "taken"}, {"comboMouse", "taken"},
          {"syncPanel", "on"}, {"open", "on"}, {"reset", "on"}, {"close", "on"}, {"saveAs", "on"},
          {"exportSettings", "on"}, {"stop", "off"}, {"menuSettings", "on"}, {"menuReport", "on"}}},
    };
    uiMainWindow& w = makeWindow();
    SynchroSequence* pSeq = loadSequence();
    for (const Row& row : rows) {
        row.apply(w, pSeq);
        const Snapshot now = controls(w);
        for (const auto& [control, value] : row.expected)
            EXPECT_EQ(now.at(control), value) << row.name << ": " << control;
    }
}

TEST_F(MainWindowTest, FillSequenceListQuotesNamesAndDropsOldTimelines)
{
    uiMainWindow& w = makeWindow();
    SynchroSequence* pSeq = loadSequence();
    // The QPointer becomes null once the view is deleted, which shows whether refilling dropped
    // it.
    QPointer<QWidget> pOldView = pSeq->view();
    ASSERT_TRUE(pOldView);
    EXPECT_TRUE(w.ui.seqDefault->isHidden());
    host.sequence = nullptr; // the engine let go of its results before the import
    w.fillSequenceList();
    drain();
    // The old view goes by deleteLater, so deferred deletions must run before it is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pOldView);
    EXPECT_FALSE(w.ui.seqDefault->isHidden());
    ASSERT_EQ(w.ui.comboSequence->count(), 2);
    // Each sequence name is shown wrapped in double quotes.
    EXPECT_EQ(w.ui.comboSequence->itemText(0), QStringLiteral("\"Ceremony\""));
    EXPECT_EQ(w.ui.labelXMLPath->toolTip(), host.record.lastImport);
    // Refilling the combo sends no selection to the controller.
    EXPECT_FALSE(host.calls.contains(QStringLiteral("selectSequence 0"))); // refilling selects nothing
}

// --- figures and progress ------------------------------------------------------

TEST_F(MainWindowTest, DurationTextTable)
{
    struct Row {
        int durationMs;
        const char* text;
    };
    // Durations are shown as hours and two-digit minutes, with the seconds dropped. 3725999 ms is
    // 1 h 2 min 5.999 s, shown as "1h 02m", and 59999 ms is under a minute, shown as "0h 00m".
    const Row rows[] = {{3725999, "1h 02m"}, {59999, "0h 00m"}, {3600000 * 10 + 5 * 60000, "10h 05m"}};
    uiMainWindow& w = makeWindow();
    for (const Row& row : rows) {
        loadSequence({{0, SourceType::Camera, {{0, row.durationMs}}}});
        EXPECT_EQ(w.ui.seqInfo_time->text(), QString::fromLatin1(row.text)) << row.durationMs;
    }
}

TEST_F(MainWindowTest, CountersWidenForLargeSequencesAndNeverShrink)
{
    uiMainWindow& w = makeWindow();
    SynchroSequence* pSeq = loadSequence();
    EXPECT_EQ(w.ui.seqInfo_lcdCameras->intValue(), 3);
    EXPECT_EQ(w.ui.seqInfo_lcdRecorders->intValue(), 2);
    // The clip counter starts at four digits.
    EXPECT_EQ(w.ui.seqInfo_lcdClips->digitCount(), 4);
    pSeq->clipCount = 12345;
    w.updateSequenceInfo();
    // Five digits widen the clip counter and the five job counters together, the background LCDs
    // included.
    for (QLCDNumber* pLcd : {w.ui.seqInfo_lcdClips, w.ui.seqInfo_lcdClipsBack, w.ui.lcdRemain, w.ui.lcdRemainBack,
                             w.ui.lcdSynchronized, w.ui.lcdSynchronizedBack})
        EXPECT_EQ(pLcd->digitCount(), 5) << pLcd->objectName().toStdString();
    EXPECT_EQ(w.ui.seqInfo_lcdClips->intValue(), 12345);
    pSeq->clipCount = 3;
    w.updateSequenceInfo();
    // After the count drops back to 3, the counters keep five digits.
    EXPECT_EQ(w.ui.seqInfo_lcdClips->digitCount(), 5);
    EXPECT_EQ(w.ui.lcdRemain->digitCount(), 5);
}

// What the figures block and the job counters show, one widget a line.
std::string figures(const uiMainWindow& w)
{
    // Writes one line per widget as objectName=value and ends with the combo's count and tooltip,
    // so two window states can be compared as strings.
    QStringList shown;
    for (const QLabel* pLabel : {w.ui.seqInfo_state, w.ui.seqInfo_time, w.ui.seqInfo_labelClips,
                                 w.ui.seqInfo_labelCameras, w.ui.seqInfo_labelRecorders, w.ui.labelXMLPath})
        shown << pLabel->objectName() + QLatin1Char('=') + pLabel->text();
    for (const QLCDNumber* pLcd : {w.ui.seqInfo_lcdClips, w.ui.seqInfo_lcdCameras, w.ui.seqInfo_lcdRecorders,
                                   w.ui.lcdRemain, w.ui.lcdSynchronized})
        shown << pLcd->objectName() + QLatin1Char('=') + QString::number(pLcd->intValue());
    for (const QProgressBar* pBar : {w.ui.progressBarSync, w.ui.progressBarRead})
        shown << pBar->objectName() + QLatin1Char('=') + QString::number(pBar->value());
    shown << QStringLiteral("sequences=%1 tip=%2").arg(w.ui.comboSequence->count()).arg(w.ui.comboSequence->toolTip());
    return shown.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainWindowTest, AFailedImportEmptiesEveryFigureAsAtStart)
{
    // A window that was never given a sequence supplies the baseline figures.
    uiMainWindow fresh(&host.record.general, &host);
    fresh.show();
    drain();
    const std::string atStart = figures(fresh);
    EXPECT_NE(atStart.find("seqInfo_lcdClips=0\n"), std::string::npos) << atStart;
    EXPECT_NE(atStart.find("sequences=0 tip="), std::string::npos) << atStart;

    uiMainWindow& w = makeWindow();
    SynchroSequence* pSeq = loadSequence();
    pSeq->status = SyncStatus::Finished;
    pSeq->syncedClips = 4;
    pSeq->clipsForMatching = 0;
    w.updateSequenceInfo();
    w.syncFinished();
    // The finished run must change something, or the equality below would prove nothing.
    ASSERT_NE(figures(w), atStart);

    // The controller resets the engine (the result goes) and empties the window before the import fails.
    host.sequence = nullptr;
    // The result is destroyed before resetView, so the reset must empty the figures without a
    // sequence to read.
    builder.destroySequence();
    w.resetView();
    EXPECT_EQ(figures(w), atStart);
}

TEST_F(MainWindowTest, FiguresFollowClipsDroppedByTheRun)
{
    uiMainWindow& w = makeWindow();
    // Track 0 holds two clips, which makes four in all.
    SynchroSequence* pSeq = loadSequence({{0, SourceType::Camera, {{0, 60000}, {70000, 60000}}},
                                          {1, SourceType::Camera, {{0, 60000}}},
                                          {2, SourceType::Recorder, {{0, 60000}}}});
    ASSERT_EQ(w.ui.seqInfo_lcdClips->intValue(), 4);
    w.updateState(true);
    w.setSyncInProgress(true);

    // The run drops a clip whose media file is missing, then synchronizes the rest.
    pSeq->allTracks[0]->removeClipAt(1);
    // updateProgress recounts the clips during a run, not only updateSequenceInfo does.
    w.updateProgress();
    EXPECT_EQ(w.ui.seqInfo_lcdClips->intValue(), 3) << "while the run goes on";
    pSeq->syncedClips = 3;
    pSeq->clipsForMatching = 0;
    pSeq->status = SyncStatus::Finished;
    w.syncFinished();
    EXPECT_EQ(w.ui.seqInfo_lcdClips->intValue(), 3);
    EXPECT_EQ(w.ui.lcdSynchronized->intValue(), 3);
    EXPECT_EQ(w.ui.lcdRemain->intValue(), 0);
    // Three 60-second clips remain, so the duration reads three minutes.
    EXPECT_EQ(w.ui.seqInfo_time->text(), QStringLiteral("0h 03m"));
}

TEST_F(MainWindowTest, ProgressBarTable)
{
    struct Row {
        uint32_t remaining, total;
        qint32 readDone;
        uint32_t readTotal;
        int sync, read; // -1: untouched
    };
    // On a 300-pixel bar the sync value is (total − remaining) × 300 / total and the read value is
    // done × 300 / total. With 3 of 10 remaining that gives 210, and 1 of 3 read gives 100. In the
    // last row 2000000000 × 300 exceeds 32 bits, yet the values come out as 0 and 300.
    const Row rows[] = {
        {3, 10, 1, 3, 210, 100},                               // 3 of 10 remaining on 300 px
        {0, 10, 5, 5, 300, 300},                               // done
        {10, 10, 0, 0, 0, 0},                                  // nothing read of nothing: 0
        {5, 0, 5, 10, -1, -1},                                 // no clips: bars untouched
        {3000000000u, 3000000000u, 2000000000, 2000000000u, 0, 300}, // products beyond 32 bits
    };
    uiMainWindow& w = makeWindow();
    for (QProgressBar* pBar : {w.ui.progressBarRead, w.ui.progressBarSync}) {
        // The width is fixed at 300 because the sync bar's maximum comes out equal to it once a
        // sequence is loaded.
        pBar->setMinimumWidth(0);
        pBar->setFixedWidth(300);
    }
    drain();
    ASSERT_EQ(w.ui.progressBarRead->width(), 300);
    SynchroSequence* pSeq = loadSequence();
    ASSERT_EQ(w.ui.progressBarSync->maximum(), 300);
    for (const Row& row : rows) {
        // Both bars are preset to 7 so that a row which leaves a bar untouched reads 7.
        w.ui.progressBarSync->setValue(7);
        w.ui.progressBarRead->setValue(7);
        pSeq->clipsForMatching = row.remaining;
        pSeq->clipCount = row.total;
        pSeq->analysedAmount = row.readDone;
        pSeq->totalDuration = row.readTotal;
        w.updateProgress();
        EXPECT_EQ(w.ui.progressBarSync->value(), row.sync < 0 ? 7 : row.sync) << row.remaining << "/" << row.total;
        EXPECT_EQ(w.ui.progressBarRead->value(), row.read < 0 ? 7 : row.read) << row.readDone << "/" << row.readTotal;
    }
    // While the host reports reading media, the read indicator is lit and the sync indicator is
    // not, judged relative to the panel.
    host.readingMedia = true;
    w.updateProgress();
    EXPECT_TRUE(w.ui.indicatorRead->isEnabledTo(w.ui.syncPanel));
    EXPECT_FALSE(w.ui.indicatorSync->isEnabledTo(w.ui.syncPanel));
}

TEST_F(MainWindowTest, LogLineFollowsOnlyTheShownSequence)
{
    uiMainWindow& w = makeWindow();
    SynchroSequence* pFirst = loadSequence();
    // Before any log line, the button shows the waiting text.
    EXPECT_EQ(w.ui.logLast->text(), QStringLiteral("Waiting for start of synchronization process..."));
    w.updateSequenceInfo(); // the same sequence selected twice
    // Showing the same sequence twice leaves one connection to its log's added signal, not two.
    EXPECT_EQ(ReceiverCount::of(&pFirst->userLog, SIGNAL(added(const LogRecord*))), 1);

    pFirst->userLog.add(QStringLiteral("first"), lcDev());
    const LogRecord* pRecord = pFirst->userLog.lastRecord();
    // The line reads as the record's time in HH:mm:ss, then " - ", then the text, and the tooltip
    // holds the same.
    EXPECT_EQ(w.ui.logLast->text(), pRecord->time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" - first"));
    EXPECT_EQ(w.ui.logLast->toolTip(), w.ui.logLast->text());

    // Another sequence: the first log is let go.
    ResultModelBuilder other;
    SynchroSequence* pSecond = other.build({{0, SourceType::Camera, {{0, 1000}}}}, true, w.seqContainer());
    host.sequence = pSecond;
    w.updateSequenceInfo();
    // Showing another sequence removes the connection to the first log.
    EXPECT_EQ(ReceiverCount::of(&pFirst->userLog, SIGNAL(added(const LogRecord*))), 0);
    pFirst->userLog.add(QStringLiteral("stale"), lcDev());
    EXPECT_FALSE(w.ui.logLast->text().endsWith(QStringLiteral("stale")));
    pSecond->userLog.add(QStringLiteral("second"), lcDev());
    EXPECT_TRUE(w.ui.logLast->text().endsWith(QStringLiteral(" - second")));

    // A line longer than the button is cut at the right only; the tooltip holds all of it.
    const QString sLong = QStringLiteral("The Stop button ends the run; ").repeated(8) + QStringLiteral("end");
    pSecond->userLog.add(sLong, lcDev());
    const QString sShown = w.ui.logLast->text();
    EXPECT_TRUE(w.ui.logLast->toolTip().endsWith(QStringLiteral(" - ") + sLong));
    // The shown text ends in the ellipsis character.
    ASSERT_TRUE(sShown.endsWith(QChar(0x2026))) << sShown.toStdString();
    // Without its ellipsis, the shown text is the start of the full line, so only the right end
    // was cut.
    EXPECT_TRUE(w.ui.logLast->toolTip().startsWith(sShown.chopped(1)));
    EXPECT_LT(w.ui.logLast->fontMetrics().horizontalAdvance(sShown), w.ui.logLast->width());
    host.sequence = nullptr;
    other.destroySequence();
}

TEST_F(MainWindowTest, CompletionSoundTable)
{
    struct Row {
        uint32_t synced;
        QString assets;
        QString expected;
    };
    // The application folder is used when the host gives an empty assets folder.
    const QString sApp = QCoreApplication::applicationDirPath();
    // No synced clips plays finished.wav and any synced clips plays synchronized.wav, each taken
    // from the assets folder or, when that is empty, from the application folder.
    const std::vector<Row> rows = {
        {0, m_folder, m_folder + QStringLiteral("/audio/finished.wav")},
        {3, m_folder, m_folder + QStringLiteral("/audio/synchronized.wav")},
        {1, QString(), sApp + QStringLiteral("/audio/synchronized.wav")},
    };
    uiMainWindow& w = makeWindow();
    SynchroSequence* pSeq = loadSequence();
    for (const Row& row : rows) {
        played.clear();
        host.assets = row.assets;
        pSeq->syncedClips = row.synced;
        pSeq->status = SyncStatus::Finished;
        // Each row starts a run so that syncFinished has one to end, which leaves sync unchecked,
        // the bar full and the state FINISHED.
        w.setSyncInProgress(true);
        w.syncFinished();
        EXPECT_EQ(played, QStringList{row.expected});
        EXPECT_FALSE(w.ui.btnSync->isChecked());
        EXPECT_EQ(w.ui.progressBarSync->value(), w.ui.progressBarSync->maximum());
        EXPECT_EQ(w.ui.seqInfo_state->text(), QStringLiteral("- FINISHED"));
    }
}

// --- choices and commands ------------------------------------------------------

TEST_F(MainWindowTest, QualityLevelMovesTheOrder)
{
    struct Step {
        // A pointer to the radio member of the form, applied to w.ui below.
        QRadioButton* MainWindowUi::*button; // clicked, or null for an order chosen in the combo
        int comboIndex;
        int expectedOrder;
        int expectedLevel;
    };
    // Level 1 moves the order to 2 and leaving it moves the order to 0. After that, an order
    // chosen in the combo survives a change to another level.
    const Step steps[] = {
        {&MainWindowUi::radioLevel1, -1, 2, 0}, // Approximate: by date and time
        {&MainWindowUi::radioLevel3, -1, 0, 2}, // leaving Approximate: smart automatic
        {nullptr, 1, 1, 2},                     // the user picks "as is in the XML"
        {&MainWindowUi::radioLevel7, -1, 1, 6}, // another level keeps it
    };
    // Stored level 4 is shown on radioLevel5 because the record counts levels from 0 and the
    // buttons from 1. AsImported is combo index 1.
    host.record.sync.qualityLevel = 4;
    host.record.sync.placingSettings.order = PlacingOrder::AsImported;
    uiMainWindow& w = makeWindow();
    EXPECT_TRUE(w.ui.radioLevel5->isChecked());
    EXPECT_EQ(w.ui.comboOrder->currentIndex(), 1);
    // Filling the list enables the sync settings, as the state table shows, so the clicks below
    // take effect.
    w.fillSequenceList();
    for (const Step& step : steps) {
        if (step.button)
            (w.ui.*step.button)->click();
        else
            w.ui.comboOrder->setCurrentIndex(step.comboIndex);
        EXPECT_EQ(w.ui.comboOrder->currentIndex(), step.expectedOrder);
        EXPECT_EQ(host.record.sync.qualityLevel, step.expectedLevel);
        // Each change reaches the host at once through setSpeedQuality, which writes both the
        // level and the order into the record.
        EXPECT_EQ(static_cast<int>(host.record.sync.placingSettings.order), step.expectedOrder);
    }
}

TEST_F(MainWindowTest, RefusedCloseAndEscapeKeepTheWindowAndStoreTheChoices)
{
    host.closeAnswer = false;
    uiMainWindow& w = makeWindow();
    w.fillSequenceList();
    w.ui.radioLevel6->click();
    w.ui.comboOrder->setCurrentIndex(3);
    // The values are overwritten here, so whatever appears after close can only come from the
    // close writing them back.
    host.record.sync.qualityLevel = 0; // only the close writes them back now
    host.record.sync.placingSettings.order = PlacingOrder::Automatic;
    host.calls.clear();

    // The host refuses, so close() returns false and the window stays.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    // radioLevel6 is level 5 on the record.
    EXPECT_EQ(host.record.sync.qualityLevel, 5);
    EXPECT_EQ(static_cast<int>(host.record.sync.placingSettings.order), 3);

    // Escape takes the same close path and asks the host again.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("close"), QStringLiteral("close")}));

    // During a run the close control is off, and Escape neither closes nor stops.
    host.closeAnswer = true;
    w.setSyncInProgress(true);
    host.calls.clear();
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    // Neither a close nor a stop reached the host.
    EXPECT_TRUE(host.calls.isEmpty()) << host.calls.join(QLatin1Char(' ')).toStdString();
    w.setSyncInProgress(false);

    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    // Three close attempts were logged: two refused and the last one accepted. Escape during the
    // run logged nothing.
    EXPECT_EQ(capture.matching(QStringLiteral("USER: close")).size(), 3);
}

TEST_F(MainWindowTest, CommandsReachTheControllerAndRestoreTheCursor)
{
    uiMainWindow& w = makeWindow();
    loadSequence();
    w.setSyncInProgress(true);
    // Stop disables itself at once.
    w.onBtnStop();
    EXPECT_FALSE(w.ui.btnStop->isEnabled());
    w.onBtnReset();
    // The reset command shows a wait cursor and removes it before returning.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    w.onBtnOpenXML();
    w.onBtnSaveAs();
    w.onFixPaths();
    w.onSettings();
    w.onReportProblem();
    // Each handler sends one command to the host in call order; onBtnSaveAs sends exportXml.
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("stop"), QStringLiteral("reset"), QStringLiteral("openXml"),
                                       QStringLiteral("exportXml"), QStringLiteral("fixPaths"),
                                       QStringLiteral("showSettingsDialog"), QStringLiteral("showReportDialog")}));
    // Each of these handlers logs its USER line once. onFixPaths has no line checked here.
    for (const char* pLine : {"USER: Stop", "USER: Reset", "USER: open XML", "USER: Export XML",
                              "USER: Open Settings Dialog", "USER: Report problem Dialog"})
        EXPECT_EQ(capture.matching(QString::fromLatin1(pLine)).size(), 1) << pLine;
}

TEST_F(MainWindowTest, RefusedSynchronizeUnchecksAndValidPathsHideFixPaths)
{
    uiMainWindow& w = makeWindow();
    SynchroSequence* pSeq = loadSequence();
    // The fix-paths button shows while a clip's media file is missing.
    EXPECT_FALSE(w.ui.btnFixPaths->isHidden()); // the builder's media files do not exist
    host.synchronizeAnswer = false;
    w.ui.btnSync->click();
    // When the host refuses to synchronize, the button is left unchecked.
    EXPECT_FALSE(w.ui.btnSync->isChecked());
    EXPECT_FALSE(w.ui.btnFixPaths->isHidden());

    // Creating a file named after each clip's media file makes every path valid.
    pSeq->forEachClip([&](SynchroTrack*, SynchroClip* pClip) {
        builder.createFile(pClip->mediaLink->file()->fileInfo().fileName());
    });
    w.ui.btnSync->click();
    // The next click checks the paths again and hides the button.
    EXPECT_TRUE(w.ui.btnFixPaths->isHidden());
}

TEST_F(MainWindowTest, SequenceChangeHidesTheOldTimelineOnlyWhenAnotherIsShown)
{
    uiMainWindow& w = makeWindow();
    SynchroSequence* pFirst = loadSequence();
    QWidget* pFirstView = pFirst->view();
    ASSERT_TRUE(pFirstView);
    ASSERT_FALSE(pFirstView->isHidden());

    // With no onSelect set, the host keeps the first sequence current, so its timeline stays
    // shown.
    w.onSequenceChanged(1); // the controller refuses (a run, say)
    EXPECT_FALSE(pFirstView->isHidden());

    ResultModelBuilder other;
    // The hook makes another result current and refreshes the window, which plays the part of a
    // controller that accepts the selection.
    host.onSelect = [&](unsigned) {
        host.sequence = other.build({{0, SourceType::Camera, {{0, 1000}}}}, true, w.seqContainer());
        w.updateSequenceInfo();
    };
    w.onSequenceChanged(1);
    EXPECT_TRUE(pFirstView->isHidden());
    EXPECT_FALSE(host.sequence->view()->isHidden());
    // The wait cursor shown during the change is gone afterwards.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    host.calls.clear();
    // Index -1, and any index while no sequence is current, send nothing to the host.
    w.onSequenceChanged(-1);
    host.sequence = nullptr;
    w.onSequenceChanged(0);
    EXPECT_TRUE(host.calls.isEmpty());
    other.destroySequence();
}

TEST_F(MainWindowTest, LogPanelTogglesOverTheTimelineAndEmptiesForARun)
{
    uiMainWindow& w = makeWindow();
    // Without a timeline, no log panel is created.
    w.onLogLast(); // no timeline yet: nothing to cover
    EXPECT_EQ(w.logList(), nullptr);

    SynchroSequence* pSeq = loadSequence();
    pSeq->userLog.add(QStringLiteral("loaded"), lcDev());
    // Setting the time to the duration ends the slide at once; the drain lets the panel hide.
    auto finishSlide = [&] {
        auto* pAnimation = w.logList()->findChild<QPropertyAnimation*>();
        pAnimation->setCurrentTime(pAnimation->duration());
        drain();
    };
    w.onLogLast();
    ASSERT_NE(w.logList(), nullptr);
    EXPECT_FALSE(w.logList()->isHidden());
    // The panel binds to the shown sequence's log and shows its one record.
    EXPECT_EQ(w.logList()->rowCount(), 1);
    finishSlide();
    w.onLogLast();
    finishSlide();
    EXPECT_TRUE(w.logList()->isHidden());

    w.onLogLast();
    finishSlide();
    // updateState(true) hides the panel and clears its rows.
    w.updateState(true);
    EXPECT_TRUE(w.logList()->isHidden());
    EXPECT_EQ(w.logList()->rowCount(), 0);
}

// --- file dialogs --------------------------------------------------------------

QLineEdit* fileNameEdit(QWidget* pModal)
{
    // Finds the line edit of Qt's own (non-native) file dialog by its object name.
    return pModal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

TEST_F(MainWindowTest, ExportDialogProposesTheNameAndFollowsTheFilter)
{
    struct Row {
        QString suffix;
        QString proposed;
        int formats;
        int filterIndex;
        int result;
        QString writtenName;
    };
    // Formats 1 offers XML only, 2 offers FCPXML only, and 3 offers both, with filter 0 for XML
    // and 1 for FCPXML. The result names the chosen format, the typed name "cut" gets its
    // extension, and a non-empty suffix is proposed after " - ".
    const std::vector<Row> rows = {
        {QString(), QStringLiteral("Wedding"), 1, 0, 1, QStringLiteral("cut.xml")},
        {QStringLiteral("synced"), QStringLiteral("Wedding - synced"), 3, 1, 2, QStringLiteral("cut.fcpxml")},
        {QStringLiteral("synced"), QStringLiteral("Wedding - synced"), 3, 0, 1, QStringLiteral("cut.xml")},
        {QString(), QStringLiteral("Wedding"), 2, 0, 2, QStringLiteral("cut.fcpxml")},
    };
    uiMainWindow& w = makeWindow();
    for (const Row& row : rows) {
        host.record.sync.exportOptions.seqNameSuffix = row.suffix;
        QString sProposed;
        testmodal::ModalAnswers answers;
        answers.act([&](QWidget* pModal) {
            auto* pDialog = qobject_cast<QFileDialog*>(pModal);
            ASSERT_NE(pDialog, nullptr);
            // The proposed name is read before it is overwritten.
            sProposed = fileNameEdit(pDialog)->text();
            // As the user picks it: the type combo's activation.
            auto* pTypes = pDialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            pTypes->setCurrentIndex(row.filterIndex);
            // Both the int and string forms of activated are sent, so whichever form the dialog
            // listens to picks the filter.
            emit pTypes->activated(row.filterIndex);
            QMetaObject::invokeMethod(pTypes, "activated", Q_ARG(QString, pTypes->currentText()));
            fileNameEdit(pDialog)->setText(QStringLiteral("cut"));
            static_cast<QDialog*>(pDialog)->accept();
        });
        QString sPath;
        EXPECT_EQ(w.pickExportXmlFile(sPath, row.formats), row.result) << row.formats << row.filterIndex;
        EXPECT_EQ(sProposed, row.proposed);
        // The file goes into the folder of the last import.
        EXPECT_EQ(sPath.toStdString(), (m_folder + QLatin1Char('/') + row.writtenName).toStdString()) << row.formats << row.filterIndex;
    }
    testmodal::ModalAnswers cancel;
    cancel.act([](QWidget* pModal) { qobject_cast<QDialog*>(pModal)->reject(); });
    QString sPath = QStringLiteral("kept");
    // Cancelling returns 0 and leaves sPath as it was.
    EXPECT_EQ(w.pickExportXmlFile(sPath, 3), 0);
    EXPECT_EQ(sPath, QStringLiteral("kept"));
}

TEST_F(MainWindowTest, OpenDialogStartsAtTheLastImportAndMatchesBothCases)
{
    uiMainWindow& w = makeWindow();
    // Creates the documents folder so that the fallback directory exists.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QString sChosen = m_folder + QStringLiteral("/NEXT.XML");
    QFile(sChosen).open(QIODevice::WriteOnly);
    for (const bool bLastExists : {true, false}) {
        if (!bLastExists)
            host.record.lastImport = m_folder + QStringLiteral("/gone/old.xml");
        QString sDirectory, sFilter;
        testmodal::ModalAnswers answers;
        answers.act([&](QWidget* pModal) {
            auto* pDialog = qobject_cast<QFileDialog*>(pModal);
            sDirectory = pDialog->directory().absolutePath();
            sFilter = pDialog->nameFilters().join(';');
            pDialog->selectFile(sChosen);
            static_cast<QDialog*>(pDialog)->accept();
        });
        QString sPath;
        EXPECT_EQ(w.pickImportXmlFile(sPath), 1);
        EXPECT_EQ(sPath, sChosen);
        // The dialog starts in the last import's folder while that path exists, and in the
        // documents folder otherwise.
        EXPECT_EQ(sDirectory, bLastExists ? m_folder
                                          : QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                                .absolutePath());
        // The filter lists upper-case patterns too, so NEXT.XML matches.
        EXPECT_TRUE(sFilter.contains(QStringLiteral("*.XML *.FCPXML"))) << sFilter.toStdString();
    }
    testmodal::ModalAnswers cancel;
    cancel.act([](QWidget* pModal) { qobject_cast<QDialog*>(pModal)->reject(); });
    QString sPath = QStringLiteral("kept");
    EXPECT_EQ(w.pickImportXmlFile(sPath), 0);
    EXPECT_EQ(sPath, QStringLiteral("kept"));
}

TEST_F(MainWindowTest, ExportSettingsOpenCompactOnTheButtonAndAboutIsModeless)
{
    uiMainWindow& w = makeWindow();
    host.record.sync.exportOptions.seqNameSuffix = QStringLiteral("synced");
    bool bCompact = false;
    QPoint anchor, closeCorner;
    testmodal::ModalAnswers answers;
    answers.act([&](QWidget* pModal) {
        auto* pFrame = qobject_cast<uiFrameDummyDlg*>(pModal);
        ASSERT_NE(pFrame, nullptr);
        EXPECT_NE(qobject_cast<uiExportSettingsDialog*>(pFrame->content()), nullptr);
        // The compact frame is anchored at the top-right corner of the button, and its close
        // button sits on that corner.
        bCompact = pFrame->compactMode;
        anchor = pFrame->compactAnchor;
        QToolButton* pClose = pFrame->ui.btnClose;
        closeCorner = pClose->parentWidget()->mapToGlobal(pClose->frameGeometry().topRight());
        pFrame->reject();
    });
    w.onExportSettingsDlg();
    EXPECT_TRUE(bCompact);
    QToolButton* pButton = w.ui.btnExportSettings;
    EXPECT_EQ(anchor, pButton->parentWidget()->mapToGlobal(pButton->frameGeometry().topRight()));
    EXPECT_EQ(closeCorner, anchor);
    EXPECT_EQ(capture.matching(QStringLiteral("USER: Export Settings Dialog")).size(), 1);

    w.onAboutDlg();
    drain();
    QPointer<uiAboutDialog> pAbout = w.findChild<uiAboutDialog*>();
    ASSERT_TRUE(pAbout);
    EXPECT_TRUE(pAbout->isVisible());
    // The about dialog is shown without blocking, so no modal widget is active.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    pAbout->frame()->reject();
    drain();
    // Rejecting the frame schedules deletion, so the QPointer is null once deferred deletions run.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pAbout);
}

// --- menu and links --------------------------------------------------------------

TEST_F(MainWindowTest, UpdateEntryOnlyForANewerAnnouncedVersion)
{
    struct Row {
        const char* stored; // null: absent
        bool offered;
    };
    // Only a stored version newer than the running one adds the entry; an equal, older or absent
    // value does not.
    const Row rows[] = {{"2.1.3", true}, {"3.0.0", true}, {"2.1.2", false}, {"2.0.9", false}, {nullptr, false}};
    for (const Row& row : rows) {
        QSettings store;
        if (row.stored)
            store.setValue(QStringLiteral("server/lastestVersion"), QString::fromLatin1(row.stored));
        else
            store.remove(QStringLiteral("server/lastestVersion"));
        store.sync();
        uiMainWindow window(&host.record.general, &host);
        QStringList texts;
        for (const QAction* pAction : window.menu()->actions())
            texts << pAction->text();
        // For the absent row the text becomes "Update to ..." with an empty version, and it must
        // not be present either.
        const QString sEntry = QStringLiteral("Update to %1...").arg(QString::fromLatin1(row.stored));
        EXPECT_EQ(texts.contains(sEntry), row.offered) << (row.stored ? row.stored : "absent");
        EXPECT_EQ(texts.first(), QStringLiteral("Settings..."));
        EXPECT_EQ(texts.last(), QStringLiteral("About Morvanta..."));
    }
    // Removes the stored value so that later tests do not see it.
    QSettings().remove(QStringLiteral("server/lastestVersion"));
}

class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

TEST_F(MainWindowTest, LinksOpenOnlyFullWebAddresses)
{
    LinkCatcher catcher;
    // Both handlers route the opened URLs to the catcher instead of an outside application.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    uiMainWindow& w = makeWindow();
    w.onHelp();
    w.onUpdateApp();
    w.onGoToWebsite();
    // openWebLink refuses a file URL and an address with no scheme, so neither reaches the
    // catcher.
    EXPECT_FALSE(openWebLink(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(openWebLink(QUrl(QStringLiteral("morvanta.example/help"))));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The three menu links open full https addresses, in call order.
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl(QStringLiteral("https://morvanta.example/help/2.x")),
                                           QUrl(QStringLiteral("https://morvanta.example/download")),
                                           QUrl(QStringLiteral("https://morvanta.example"))}));
}

TEST_F(MainWindowTest, SavedRectangleIsTakenOnlyWhenOnScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Row {
        QRect saved;
        bool taken;
    };
    // A rectangle inside the screen is taken. An invalid one and one running past the right edge
    // are not, and the window is then centred on the screen.
    const Row rows[] = {
        {screen.adjusted(10, 10, -10, -10), true},
        {QRect(-1, -1, 0, 0), false},
        {QRect(screen.right() - 100, screen.top(), 1400, 620), false},
    };
    for (const Row& row : rows) {
        host.record.general.rectMainWindow = row.saved;
        uiMainWindow window(&host.record.general, &host);
        if (row.taken) // the offscreen screen is smaller than the window's minimum size
            EXPECT_EQ(window.geometry().topLeft(), row.saved.topLeft());
        else
            EXPECT_NEAR(window.geometry().center().x(), screen.center().x(), 1);
    }
}

} // namespace

#include "main_window_test.moc"
