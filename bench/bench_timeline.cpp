// The timeline under a large result: one full update and one relayout of
// CLIPS clip widgets on 20 tracks (a full update must fit in one 40 ms tick),
// and one 2000 px picture of a one-hour clip.
#include "bench_registry.h"

#include "engine/synchro_sequence.h"
#include "timeline/clip_picture.h"
#include "timeline/timeline_view.h"
#include "timeline/synchro_sequence.h"
#include "timeline/synchro_sequence_content.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cmath>
#include <random>

namespace {

// The first half of the tracks are camera tracks, the rest recorder tracks.
constexpr int kTracks = 20;

// Converts nanoseconds to fractional milliseconds; for example, 1234567 ns gives 1.234567 ms.
double elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// A one-hour clip's peaks, seeded.
PeakSegmentDeque hourOfPeaks()
{
    // A single segment spanning one hour of peak ticks. The fixed seed gives every run the same
    // levels, so picture timings can be compared between runs.
    const qint32 iTicks = 3600 * peaks::ticksPerSecond;
    PeakSegment segment(0, iTicks);
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> level(0, 255);
    for (PeakPair& pair : segment.pairs)
        pair = PeakPair{quint8(level(random)), quint8(level(random))};
    PeakSegmentDeque segments;
    segments.push_back(std::move(segment));
    return segments;
}

int runTimeline(const QStringList& args)
{
    // Defaults to 5000 clips. A non-numeric argument parses as 0 and is rejected below.
    const int iClips = args.isEmpty() ? 5000 : args.first().toInt();
    if (iClips < 1) {
        QTextStream(stderr) << "timeline: the clip count must be positive\n";
        return 1;
    }
    registerTimelineView();
    auto* pSequence = new SynchroSequence(nullptr);
    auto* pView = qobject_cast<uiSynchroSequence*>(pSequence->view());
    pView->resize(1600, 900);
    pView->show();
    // Rounded-up division: 5000 clips give 250 per track, and 5001 give 251. The iMade cap then
    // leaves the last tracks short.
    const int iPerTrack = (iClips + kTracks - 1) / kTracks;
    int iMade = 0;
    for (uint32_t uTrack = 0; uTrack < kTracks; ++uTrack) {
        auto* pTrack = new SynchroTrack(uTrack);
        pTrack->sourceType = uTrack < kTracks / 2 ? SourceType::Camera : SourceType::Recorder;
        pSequence->appendTrack(pTrack);
        for (int i = 0; i < iPerTrack && iMade < iClips; ++i, ++iMade) {
            auto* pClip = new SynchroClip();
            // Clips sit in 10 s slots and last 8 s, and each track is shifted by 500 ms per track
            // index. For example, track 3 clip 2 starts at 20000 + 1500 = 21500 ms.
            pClip->start = i * 10000 + int(uTrack) * 500;
            pClip->duration = 8000;
            pClip->name = QStringLiteral("clip_%1_%2.mov").arg(uTrack).arg(i);
            pTrack->insertClipShifted(pClip, 0, InsertMode::Unchecked);
        }
    }
    // Pending show and layout events are handled first, so they do not land inside the timed
    // update.
    QApplication::processEvents();
    uiSynchroSequenceContent* pContent = pView->content();
    // The content length is the latest possible clip end plus margin. For 5000 clips it is 250 *
    // 10000 + 20 * 500 = 2510000 ms.
    pView->updateContent(uint(iPerTrack * 10000 + kTracks * 500));

    QElapsedTimer timer;
    timer.start();
    pContent->updateClips();
    const double dUpdateMs = elapsedMs(timer);

    // The width is doubled before the relayout, so the relayout has new geometry to place the
    // clips on.
    pContent->resize(pContent->width() * 2, pContent->height());
    timer.restart();
    pContent->relayoutClips();
    const double dRelayoutMs = elapsedMs(timer);

    ClipPictureSnapshot snapshot;
    snapshot.size = QSize(2000, 60);
    snapshot.durationMs = 3600 * 1000;
    snapshot.segments = hourOfPeaks();
    // Never set, so the render always runs to completion.
    const std::atomic<bool> bCancel{false};
    timer.restart();
    const QImage picture = renderPicture(snapshot, bCancel);
    const double dRenderMs = elapsedMs(timer);

    pSequence->release();
    // Delivers posted deferred deletions now, so objects scheduled for deletion are destroyed
    // before the line is printed.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QJsonObject line{
        {"command", "timeline"},
        {"clips", iMade},
        {"tracks", kTracks},
        {"update_ms", std::round(dUpdateMs * 10) / 10},
        {"relayout_ms", std::round(dRelayoutMs * 10) / 10},
        {"render_ms", std::round(dRenderMs * 10) / 10},
        {"picture_ok", !picture.isNull()},
    };
    QTextStream(stdout) << QJsonDocument(line).toJson(QJsonDocument::Compact) << '\n';
    return 0;
}

const bool g_bRegistered = registerBenchCommand("timeline", "[CLIPS]", &runTimeline);

} // namespace
