#include "timeline_test_support.h"

#include "common/sync_event.h"
#include "engine/engine_fixture.h"
#include "engine/result_model_ops.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "timeline/clip_widget.h"
#include "timeline/sequence_content.h"
#include "timeline/timeline_view.h"
#include "timeline/track_content.h"
#include "timeline/track_view.h"
#include "xml/xml_interchange.h"

#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace timelinetest;

namespace {

QString fileOf(const SynchroClip* pClip)
{
    return pClip->mediaLink && pClip->mediaLink->file() ? pClip->mediaLink->file()->fileInfo().fileName() : QString();
}

} // namespace

// The job moves clips on its thread while the view follows its signals: once
// it has ended, every widget stands in its clip's row, at its clip's start and
// as long as its clip, whatever the two threads' timing was.
TEST(LiveTimeline, AfterAJobEveryClipWidgetShowsItsClipsFinalTrackStartAndLength)
{
    registerTimelineView();
    QWidget window;
    enginetest::EngineFixture fx(false, &window);
    const fixtures::SyncEvent event = fixtures::syncEvent(QStringLiteral("small"));
    XmlInterchange interchange(&fx.manager, nullptr);
    interchange.setProject(&fx.project);
    ASSERT_GT(interchange.importFile(event.xml), 0);
    ASSERT_TRUE(fx.engine->loadSequence(0));
    fx.engine->setSpeedQuality(1, 0);
    SynchroSequence* pSeq = fx.engine->currentSequence();
    uiSynchroSequence* pView = viewOf(pSeq);
    ASSERT_NE(pView, nullptr);
    showWithViewport(pView, QSize(1003, 400));

    ASSERT_TRUE(fx.runJob());
    uiSynchroSequenceContent* pContent = pView->content();
    ASSERT_TRUE(waitUntil([pContent] { return !pContent->isUpdatePending(); }));

    const double dScale = pContent->scale();
    int iClips = 0;
    pSeq->forEachClip([&](const SynchroTrack* pTrack, const SynchroClip* pClip) {
        SCOPED_TRACE(fileOf(pClip).toStdString());
        ++iClips;
        const uiSynchroClip* pWidget = pClip->widget;
        ASSERT_NE(pWidget, nullptr);
        ASSERT_NE(pTrack->uiTrack, nullptr);
        EXPECT_EQ(pWidget->parentWidget(), pTrack->uiTrack->row());
        EXPECT_EQ(pWidget->geometry().x(), qRound(pClip->start * dScale));
        EXPECT_EQ(pWidget->geometry().width(), std::max(1, qRound(pClip->duration * dScale)));
        EXPECT_EQ(pWidget->colorKey() == ClipColorKey::Synced, pClip->hasState(ClipState::Synced));
    });
    EXPECT_EQ(iClips, pContent->clipWidgets().size());
}

// The job moves a clip on before the widget that its clipAdded asks for
// exists: that move's `changed` finds no receiver, so the new widget shows
// the clip's newest figures, on its newest track.
TEST(LiveTimeline, AWidgetMadeAfterItsClipMovedOnShowsTheClipWhereItIsNow)
{
    registerTimelineView();
    testmodel::ResultModelBuilder builder;
    SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {}}, {1, SourceType::Camera, {}}}, true);
    uiSynchroSequence* pView = viewOf(pSeq);
    showWithViewport(pView, QSize(1003, 200));
    pView->updateContent(1000);
    pView->content()->updateClips();
    SynchroClip* pClip = builder.newClip(QStringLiteral("late.mov"), 100, 200);

    QThread* pWorker = QThread::create([pSeq, pClip] {
        pSeq->trackAtGlobal(0)->insertClipShifted(pClip, 0, InsertMode::Unchecked);
        moveClipOnTrack(pClip, pSeq->trackAtGlobal(1), 300, InsertMode::Unchecked);
    });
    pWorker->start();
    pWorker->wait();
    delete pWorker;
    testmodel::drainEvents();

    ASSERT_NE(pClip->widget, nullptr);
    EXPECT_EQ(pClip->widget->parentWidget(), pSeq->trackAtGlobal(1)->uiTrack->row());
    EXPECT_EQ(pClip->widget->geometry().x(), 300);
    EXPECT_EQ(pClip->widget->geometry().width(), 200);
}
