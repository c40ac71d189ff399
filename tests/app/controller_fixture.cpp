/*
 * Implements the controller fixture and its helpers. Each SetUp builds a fresh CentralEngine whose
 * window factory stores the fake window it creates, turns background forming off and routes import
 * prompts to the fake. TearDown destroys the controller. The fake prompts count path-fixer runs
 * and hand the work to a test-supplied function. NoModalExpected polls for modal widgets and fails
 * the test on any it finds.
 */
#include "controller_fixture.h"

#include "common/sync_event.h"
#include "engine/synchro_engine.h"
#include "engine/synchro_sequence.h"
#include "model/settings/app_settings_record.h"
#include "xml/xml_interchange.h"

#include <QDialog>
#include <QTest>

int FakeImportPrompts::runPathFixer(const QString& sXmlFolder, const std::vector<Clip*>& clips, int& iInvalidCount)
{
    ++runs;
    lastFolder = sXmlFolder;
    // With no fixer it answers like Ignore: it returns 0 and reports every clip still invalid, so
    // three clips give iInvalidCount 3.
    if (fixer)
        return fixer(clips, iInvalidCount);
    iInvalidCount = static_cast<int>(clips.size());
    return 0;
}

NoModalExpected::NoModalExpected()
{
    // Polled every 20 ms; the timeout is delivered by whatever event loop is running, including a
    // modal's own loop.
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (!pModal || !pModal->isVisible())
            return;
        ADD_FAILURE() << "unexpected modal " << pModal->metaObject()->className();
        // Dialogs are rejected so their exec returns; other modal widgets are closed, so the call
        // blocked on them can go on.
        if (auto* pDialog = qobject_cast<QDialog*>(pModal))
            pDialog->reject();
        else
            pModal->close();
    });
    m_timer.start();
}

NoModalExpected::~NoModalExpected() = default;

void ControllerTest::SetUp()
{
    prompts.fixer = nullptr;
    prompts.warnings.clear();
    prompts.runs = 0;
    controller = std::make_unique<CentralEngine>([this](GeneralSettings*, MainWindowHost*) {
        window = new FakeMainWindow();
        return window;
    });
    controller->settingsRecord().sync.backgroundForming = false;
    controller->interchange()->setImportPrompts(&prompts);
}

void ControllerTest::TearDown()
{
    controller.reset();
}

void ControllerTest::loadSmallEvent()
{
    const fixtures::SyncEvent event = fixtures::syncEvent(QStringLiteral("small"));
    ASSERT_FALSE(event.xml.isEmpty());
    controller->loadXml(event.xml);
    ASSERT_NE(controller->currentSequence(), nullptr);
}

SynchroSequence* ControllerTest::loadSmallEventUnformed()
{
    loadSmallEvent();
    SynchroSequence* pSequence = controller->currentSequence();
    if (!pSequence)
        return nullptr;
    pSequence->clearSynchroCaches();
    pSequence->resetCounters(SynchroSequence::UserLogReset::Keep);
    controller->settingsRecord().sync.backgroundForming = true;
    return pSequence;
}

void ControllerTest::waitForJob()
{
    controller->job().waitForFinished();
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->syncFinishedCount > 0; }, 10000));
}
