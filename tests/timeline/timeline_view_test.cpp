#include "timeline_test_support.h"

#include "model/clip.h"
#include "model/sequence.h"
#include "model/track.h"
#include "model/video_format.h"
#include "timeline/clip_widget.h"
#include "timeline/sequence_content.h"
#include "timeline/timeline_view.h"
#include "timeline/track_content.h"
#include "timeline/track_header.h"
#include "timeline/track_headers_panel.h"
#include "timeline/track_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

using namespace testmodel;
using namespace timelinetest;

namespace {

class TimelineViewTest : public ::testing::Test {
protected:
    void SetUp() override { registerTimelineView(); }

    // A bound view of a sequence of those tracks, shown with that viewport,
    // laid out for a sequence of uDuration ms.
    uiSynchroSequence* showSequence(const std::vector<TrackDesc>& tracks, QSize viewport, uint uDuration)
    {
        SynchroSequence* pSeq = builder.build(tracks, true);
        uiSynchroSequence* pView = viewOf(pSeq);
        showWithViewport(pView, viewport);
        pView->updateContent(uDuration);
        pView->content()->updateClips();
        return pView;
    }

    ResultModelBuilder builder;
};

std::vector<int> openRowHeights(const uiSynchroSequence* pView)
{
    std::vector<int> heights;
    for (const uiSynchroTrack* pTrack : pView->tracks())
        heights.push_back(pTrack->row()->height());
    return heights;
}

TEST_F(TimelineViewTest, RowsShareTheViewportHeightWithinTheirLimits)
{
    struct Case {
        int rows;
        int viewportHeight;
        int contentHeight;
    };
    for (const Case& c : {Case{1, 1400, 1280}, Case{10, 200, 310}, Case{3, 513, 513}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows in " << c.viewportHeight << " px");
        uiSynchroSequence view(nullptr, true);
        showWithViewport(&view, QSize(600, c.viewportHeight));
        for (int i = 0; i < c.rows; ++i)
            view.addTrack(nullptr);
        EXPECT_EQ(view.content()->height(), c.contentHeight);
        EXPECT_EQ(view.headersPanel()->height(), c.contentHeight);
        EXPECT_EQ(view.headersPanel()->width(), 40);
        for (int iHeight : openRowHeights(&view)) {
            EXPECT_GE(iHeight, 30);
            EXPECT_LE(iHeight, 1280);
        }
    }
}

TEST_F(TimelineViewTest, ClosingATrackSharesTheHeightAgain)
{
    uiSynchroSequence* pView =
        showSequence({{0, SourceType::Camera, {{0, 1000}}}, {1, SourceType::Camera, {}}, {2, SourceType::Recorder, {}}},
                     QSize(600, 513), 1000);
    SynchroSequence* pSeq = builder.sequence();
    ASSERT_EQ(pView->tracks().size(), 3);
    QPointer<uiSynchroClip> pClipWidget = pView->content()->clipWidgets().value(0);
    ASSERT_FALSE(pClipWidget.isNull());

    pView->closeTrack(pSeq->trackAtGlobal(0));
    drainEvents();
    EXPECT_TRUE(pClipWidget.isNull()); // deleted with its row
    EXPECT_EQ(builder.clip(0, 0)->refCount(), 1);
    const std::vector<int> heights = openRowHeights(pView);
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_NEAR(heights[0], heights[1], 1);
    EXPECT_EQ(heights[0] + heights[1] + 1, 513);
    EXPECT_EQ(pView->headersPanel()->count(), 2);
    // A clip announced to the closed track makes no widget and gives its reference back.
    SynchroClip* pLate = builder.newClip(QStringLiteral("late.mov"), 0, 10);
    SynchroTrack* pTrack = pSeq->trackAtGlobal(1);
    uiSynchroTrack* pUiTrack = pTrack->uiTrack;
    pUiTrack->close();
    pLate->addRef();
    pUiTrack->addClip(pLate);
    EXPECT_EQ(pLate->refCount(), 1);
    pLate->release();
}

TEST_F(TimelineViewTest, ClipsArePlacedByStartAndDurationAndBurstsCostOneUpdate)
{
    // 1003 px content: 1 px per ms for a sequence of 1000 ms.
    uiSynchroSequence* pView =
        showSequence({{0, SourceType::Camera, {{100, 250}, {400, 1}}}, {1, SourceType::Recorder, {{700, 300}}}},
                     QSize(1003, 300), 1000);
    uiSynchroSequenceContent* pContent = pView->content();
    ASSERT_DOUBLE_EQ(pContent->scale(), 1.0);
    const uiSynchroClip* pFirst = builder.clip(0, 0)->widget;
    const uiSynchroClip* pTiny = builder.clip(0, 1)->widget;
    const uiSynchroClip* pLast = builder.clip(1, 0)->widget;
    EXPECT_EQ(pFirst->geometry(), QRect(100, 2, 250, pFirst->parentWidget()->height() - 4));
    EXPECT_EQ(pLast->geometry().right() + 1, 1000);

    // Three length changes within one tick: one update with the last one.
    SynchroSequence* pSeq = builder.sequence();
    emit pSeq->updateUiContent(4000);
    emit pSeq->updateUiContent(3000);
    emit pSeq->updateUiContent(2000);
    drainEvents();
    EXPECT_TRUE(pContent->isUpdatePending());
    EXPECT_EQ(pContent->duration(), 1000u);
    ASSERT_TRUE(waitUntil([pContent] { return !pContent->isUpdatePending(); }));
    EXPECT_EQ(pContent->duration(), 2000u);
    EXPECT_DOUBLE_EQ(pContent->scale(), 0.5);
    EXPECT_EQ(pFirst->geometry().x(), qRound(100 * 0.5));
    EXPECT_EQ(pFirst->geometry().width(), 125);
    EXPECT_EQ(pTiny->geometry().width(), 1); // half a pixel: 1 px

    // A sequence without length keeps the scale.
    pView->updateContent(0);
    pContent->updateClips();
    EXPECT_DOUBLE_EQ(pContent->scale(), 0.5);
    EXPECT_EQ(pFirst->geometry().x(), 50);
}

// A relayout while an ancestor holds updates back (as Qt does while it renders
// the main window's drop shadow) must not leave the clips without repaints.
TEST_F(TimelineViewTest, ClipsRepaintAgainAfterALayoutUnderAnAncestorsPause)
{
    uiSynchroSequence* pView = showSequence({{0, SourceType::Camera, {{100, 250}}}}, QSize(1003, 300), 1000);
    uiSynchroSequenceContent* pContent = pView->content();
    pView->setUpdatesEnabled(false);
    pContent->updateClips();
    pView->setUpdatesEnabled(true);
    EXPECT_TRUE(pContent->updatesEnabled());
    EXPECT_TRUE(builder.clip(0, 0)->widget->updatesEnabled());
}

TEST_F(TimelineViewTest, TheWheelZoomsWithinItsCapsAndNeverScrolls)
{
    struct Case {
        const char* name;
        uint duration;
        std::vector<int> deltas;
        int width;
    };
    const std::vector<Case> cases = {
        {"one notch in doubles", 600000, {120}, 800},
        {"one notch out halves", 600000, {120, -120}, 400},
        {"a 7 degree step zooms by 7/15", 600000, {56}, 586},
        {"in stops at 1 px per 1/25 s", 20000, {120}, 500},
        {"in stops at 20000 px", 36000000, std::vector<int>(8, 120), 20000},
        {"out stops at the viewport", 20000, {120, -120, -120}, 400},
        {"a short sequence keeps its width", 10000, {120}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiSynchroSequence* pView = showSequence({{0, SourceType::Camera, {{0, 1000}}}}, QSize(400, 200), c.duration);
        uiSynchroSequenceContent* pContent = pView->content();
        ASSERT_EQ(pContent->width(), 400);
        for (int iDelta : c.deltas)
            EXPECT_TRUE(sendWheel(pContent, QPoint(100, 20), iDelta));
        EXPECT_EQ(pContent->width(), c.width);
        EXPECT_EQ(pView->verticalScrollBar()->value(), 0);
        // The clips follow the new scale.
        EXPECT_EQ(builder.clip(0, 0)->widget->geometry().width(), qRound(1000 * pContent->scale()));
    }
}

TEST_F(TimelineViewTest, ZoomKeepsTheTimeUnderTheMouse)
{
    uiSynchroSequence* pView = showSequence({{0, SourceType::Camera, {{0, 1000}}}}, QSize(400, 200), 600000);
    uiSynchroSequenceContent* pContent = pView->content();
    QScrollBar* pBar = pView->horizontalScrollBar();
    // Zooms in at a point iInViewport px into the viewport; the time there stays.
    const auto zoomInAt = [pContent, pBar](int iInViewport) {
        const int iMouseX = pBar->value() + iInViewport;
        const double dTime = iMouseX / pContent->scale();
        sendWheel(pContent, QPoint(iMouseX, 20), 120);
        EXPECT_NEAR((pBar->value() + iInViewport) / pContent->scale(), dTime, 1.0 / pContent->scale());
    };
    zoomInAt(300);
    ASSERT_EQ(pContent->width(), 800);
    zoomInAt(150);
    ASSERT_EQ(pContent->width(), 1600);

    // Zooming out keeps the scroll bar within its range.
    sendWheel(pContent, QPoint(1500, 20), -120);
    EXPECT_EQ(pContent->width(), 800);
    EXPECT_LE(pBar->value(), pBar->maximum());
}

TEST_F(TimelineViewTest, HeadersNameTheTrackKinds)
{
    struct Expected {
        QString name;
        QString icon;
        QString toolTip;
    };
    SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {}},
                                           {1, SourceType::Recorder, {}},
                                           {2, SourceType::Common, {}},
                                           {3, 7, {}},
                                           {4, SourceType::Recorder, {}}},
                                          true);
    // An overflow track of the first camera: the same id, index 1 in its group.
    pSeq->appendTrack(new SynchroTrack(0));
    drainEvents();
    const std::vector<Expected> expected = {
        {"CAM1", "iconCamera", "Camera track"},
        {"REC1", "iconRecorder", "Audiorecorder track"},
        {"#1", "", "Common track"},
        {"", "", ""},
        {"REC2", "iconRecorder", "Audiorecorder track"},
        {"CAM1+", "iconCamera", "Camera track (additional)"},
    };
    const QList<uiSynchroTrack*> tracks = viewOf(pSeq)->tracks();
    ASSERT_EQ(tracks.size(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const uiSynchroTrackHeader* pHeader = tracks[int(i)]->header();
        EXPECT_EQ(pHeader->nameLabel()->text(), expected[i].name);
        EXPECT_EQ(pHeader->nameLabel()->toolTip(), expected[i].toolTip);
        EXPECT_EQ(pHeader->iconLabel()->objectName(), expected[i].icon);
        EXPECT_EQ(pHeader->iconLabel()->toolTip(), expected[i].toolTip);
        // Whole within the column, not cut at both ends.
        const QLabel* pName = pHeader->nameLabel();
        EXPECT_LE(QFontMetrics(pName->font()).horizontalAdvance(pName->text()), uiSynchroSequence::kHeaderWidth - 2);
    }

    // The unbound view's sample rows take their names from the headers already there.
    uiSynchroSequence placeholders(nullptr, true);
    placeholders.addPlaceholderTracks();
    QStringList names;
    for (const uiSynchroTrack* pTrack : placeholders.tracks())
        names << pTrack->header()->nameLabel()->text() + QLatin1Char('/') + pTrack->header()->iconLabel()->objectName();
    EXPECT_EQ(names, (QStringList{"CAM2/iconCamera", "CAM3/iconCamera", "REC2/iconRecorder"}));
    // Binding closes them.
    placeholders.bindSequence(pSeq);
    EXPECT_TRUE(placeholders.tracks().isEmpty());
}

// The names a person sees in the header column; a name label that is not shown counts as none.
std::string shownHeaderNames(const uiSynchroSequence* pView)
{
    QStringList names;
    for (const uiSynchroTrack* pTrack : pView->tracks()) {
        const QLabel* pName = pTrack->header()->nameLabel();
        names << (pName->isVisible() && !pName->geometry().isEmpty() ? pName->text() : QStringLiteral("-"));
    }
    return names.join(QLatin1Char(' ')).toStdString();
}

TEST_F(TimelineViewTest, HeadersOfAShownViewKeepTheirNamesWhenTheResultIsRebuilt)
{
    // An imported sequence of two recordings, its result built into a view that is on screen.
    Sequence source;
    VideoFormat format;
    format.frameRate = 25.0;
    source.settings.videoFormat = internVideoFormat(format);
    for (const char* sFile : {"rec1.wav", "rec2.wav"}) {
        auto* pTrack = new AudioTrack();
        source.addTrack(pTrack);
        Clip* pClip = Clip::create(ClipType::Audio);
        pClip->setMediaLink(builder.linkFor(QLatin1String(sFile)));
        pClip->fullDuration = pClip->duration = 10000;
        pTrack->insertClipShifted(pClip, 0, InsertMode::Unchecked);
    }
    SynchroSequence* pSeq = builder.build({}, true);
    pSeq->buildFromSequence(&source, nullptr);
    uiSynchroSequence* pView = viewOf(pSeq);
    showWithViewport(pView, QSize(800, 300));
    drainEvents();
    const std::string expected = "REC1 REC2";
    EXPECT_EQ(shownHeaderNames(pView), expected);

    // Reset (and Synchronize after a stop) rebuild it in place.
    pSeq->rebuild();
    drainEvents();
    EXPECT_EQ(shownHeaderNames(pView), expected);
    builder.destroySequence();
}

TEST_F(TimelineViewTest, SplittersMoveTogetherAndHeadersFollowTheScroll)
{
    uiSynchroSequence* pView = showSequence({{0, SourceType::Camera, {}},
                                             {1, SourceType::Camera, {}},
                                             {2, SourceType::Camera, {}},
                                             {3, SourceType::Recorder, {}}},
                                            QSize(600, 400), 1000);
    uiSynchroSequenceContent* pContent = pView->content();
    uiSynchroTrackHeadersPanel* pHeaders = pView->headersPanel();
    // Drags a handle of one splitter 40 px down; the other follows without echo.
    const auto drag = [](QSplitter* pDragged, QSplitter* pPartner, int iHandle) {
        QSignalSpy draggedMoved(pDragged, &QSplitter::splitterMoved);
        QSignalSpy partnerMoved(pPartner, &QSplitter::splitterMoved);
        const int iBefore = pDragged->sizes().value(iHandle - 1);
        QSplitterHandle* pHandle = pDragged->handle(iHandle);
        const QPoint start = pHandle->rect().center();
        const auto send = [pHandle](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, pHandle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(pHandle, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(QEvent::MouseMove, start + QPoint(0, 40), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPoint(0, 40), Qt::NoButton);
        EXPECT_GE(draggedMoved.count(), 1);
        EXPECT_EQ(partnerMoved.count(), 0);
        EXPECT_GT(pDragged->sizes().value(iHandle - 1), iBefore + 30);
        EXPECT_EQ(pPartner->sizes(), pDragged->sizes());
    };
    drag(pContent, pHeaders, 1);
    drag(pHeaders, pContent, 3);

    // Ten rows in 200 px scroll; the header column stays level with its rows.
    uiSynchroSequence* pTall = showSequence(std::vector<TrackDesc>(10, TrackDesc{}), QSize(600, 200), 1000);
    QScrollBar* pBar = pTall->verticalScrollBar();
    ASSERT_EQ(pTall->content()->height(), 310);
    pBar->setValue(50);
    EXPECT_EQ(pTall->headersPanel()->y(), -50);
    EXPECT_EQ(pTall->headersPanel()->y(), pTall->content()->y());
    pBar->setValue(0);
    EXPECT_EQ(pTall->headersPanel()->y(), 0);
    // The wheel does not scroll a view that could scroll, even where it cannot zoom.
    EXPECT_TRUE(sendWheel(pTall->content(), QPoint(10, 10), -120));
    EXPECT_EQ(pBar->value(), 0);
    EXPECT_EQ(pTall->horizontalScrollBar()->value(), 0);
}

TEST_F(TimelineViewTest, TracksAndClipsMadeOnAWorkerLandInPlaceAndAreFreedWithTheView)
{
    SynchroSequence* pSeq = builder.build({}, true);
    uiSynchroSequence* pView = viewOf(pSeq);
    showWithViewport(pView, QSize(1003, 300));
    std::vector<SynchroClip*> clips;
    for (int i = 0; i < 12; ++i)
        clips.push_back(builder.newClip(QStringLiteral("w%1.mov").arg(i), (i % 4) * 250, 200));
    const auto runOnWorker = [](const std::function<void()>& work) {
        QThread* pWorker = QThread::create(work);
        pWorker->start();
        pWorker->wait();
        delete pWorker;
        drainEvents();
    };
    // The tracks first: a track's clips reach its row once the row exists,
    // as with the engine, which builds tracks before the job moves clips.
    runOnWorker([pSeq] {
        for (uint32_t uId = 0; uId < 3; ++uId) {
            auto* pTrack = new SynchroTrack(uId);
            pTrack->sourceType = SourceType::Camera;
            pSeq->appendTrack(pTrack);
        }
    });
    ASSERT_EQ(pView->tracks().size(), 3);
    runOnWorker([pSeq, &clips] {
        for (uint32_t uId = 0; uId < 3; ++uId) {
            for (int i = 0; i < 4; ++i)
                pSeq->trackAtGlobal(uId)->insertClipShifted(clips[uId * 4 + i], 0, InsertMode::Unchecked);
        }
        // Moved by the engine once the widgets may exist.
        clips.front()->moveBy(20, InsertMode::Unchecked);
        emit pSeq->updateUiContent(1000);
    });
    uiSynchroSequenceContent* pContent = pView->content();
    ASSERT_TRUE(waitUntil([pContent] { return !pContent->isUpdatePending(); }));

    ASSERT_EQ(pView->tracks().size(), 3);
    for (SynchroClip* pClip : clips) {
        ASSERT_NE(pClip->widget, nullptr);
        EXPECT_EQ(pClip->widget->parentWidget(), pClip->track->uiTrack->row());
        EXPECT_EQ(pClip->widget->geometry().x(), pClip->start);
        EXPECT_EQ(pClip->refCount(), 2);
    }
    EXPECT_EQ(clips.front()->widget->geometry().x(), 20);

    // A clip taken off its track loses its widget.
    SynchroClip* pRemoved = clips.back();
    QPointer<uiSynchroClip> pRemovedWidget = pRemoved->widget;
    pRemoved->track->removeClipAt(uint32_t(pRemoved->index));
    drainEvents();
    EXPECT_TRUE(pRemovedWidget.isNull());
    SynchroTrack* pFirstTrack = pSeq->trackAtGlobal(0);

    pView->closeAndDeleteLater();
    drainEvents();
    EXPECT_EQ(pSeq->view(), nullptr);
    for (SynchroTrack* pTrack : pSeq->allTracks)
        EXPECT_EQ(pTrack->refCount(), 1);
    EXPECT_EQ(pFirstTrack->clips().front()->refCount(), 1);
}

} // namespace

// Another thread may drop a clip's or a track's last reference the moment its widget lets
// go of its own, and QObject's teardown of a receiver still connected would then read the
// dying object: a widget is disconnected from everything of the model before it lets go.
TEST_F(TimelineViewTest, WidgetsLetGoOfTheirModelObjectsOnlyOnceDisconnectedFromThem)
{
    showSequence({{0, SourceType::Camera, {{0, 1000}}}, {1, SourceType::Recorder, {}}}, QSize(600, 300), 1000);
    SynchroSequence* pSeq = builder.sequence();
    SynchroClip* pClip = builder.clip(0, 0);
    uiSynchroClip* pClipWidget = pClip->widget;
    ASSERT_NE(pClipWidget, nullptr);
    MediaLink* pLink = pClip->mediaLink;
    SynchroTrack* pTrack = pSeq->trackAtGlobal(1);
    uiSynchroTrack* pTrackView = pTrack->uiTrack;
    ASSERT_NE(pTrackView, nullptr);

    // Each widget's reference becomes the last one.
    pSeq->trackAtGlobal(0)->removeClipAt(0);
    pSeq->removeTrack(static_cast<uint32_t>(pTrack->kindIndex), pTrack->kind);

    // Seen from inside the object's destruction, which the widget's release starts.
    QStringList stillConnected;
    const auto probe = [&stillConnected](QObject* pObject, QObject* pSender, QObject* pWidget, const QString& sWhat) {
        QObject::connect(pObject, &QObject::destroyed, [&stillConnected, pSender, pWidget, sWhat] {
            if (QObject::disconnect(pSender, nullptr, pWidget, nullptr))
                stillConnected << sWhat;
        });
    };
    probe(pClip, pClip, pClipWidget, QStringLiteral("clip"));
    probe(pClip, pLink, pClipWidget, QStringLiteral("media link"));
    probe(pTrack, pTrack, pTrackView, QStringLiteral("track"));
    delete pClipWidget;
    delete pTrackView;
    EXPECT_TRUE(stillConnected.isEmpty()) << qPrintable(stillConnected.join(QStringLiteral(", ")));
    drainEvents();
}
