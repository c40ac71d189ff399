// Timeline pages: a synchronized multi-camera result, the same zoomed in, and
// the main window's placeholder rows.
#include "gallery_page.h"
#include "timeline_scene.h"

#include "engine/result_model_builder.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "timeline/clip_widget.h"
#include "timeline/sequence_content.h"
#include "timeline/sequence_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <random>

using namespace testmodel;

namespace {

struct SceneClip {
    int track; // index into the track list below
    int start;
    int duration;
    const char* file;
    uint16_t state;
    bool offline;
};

// Three cameras and two recorders over a ten-minute event; the engine made
// an additional track for the first camera (index 5, the last one).
const std::vector<TrackDesc> kTracks = {
    {0, SourceType::Camera, {}},   {1, SourceType::Camera, {}},   {2, SourceType::Camera, {}},
    {3, SourceType::Recorder, {}}, {4, SourceType::Recorder, {}}, {0, SourceType::Camera, {}},
};

constexpr uint16_t kSynced = ClipState::Synced | ClipState::StrongMatch | ClipState::OutOfMatching;
constexpr uint16_t kBlocked = ClipState::Blocked | ClipState::HalfBlocked | ClipState::OutOfMatching;

const std::vector<SceneClip> kClips = {
    {0, 0, 150000, "A001_C001.mov", kSynced, false},       {0, 170000, 210000, "A001_C002.mov", kSynced, false},
    {0, 400000, 180000, "A001_C003.mov", 0, false},        {5, 120000, 140000, "A001_C004.mov", kSynced, false},
    {1, 20000, 260000, "B002_C001.mp4", kSynced, false},   {1, 300000, 90000, "B002_C002.mp4", kBlocked, false},
    {1, 420000, 160000, "B002_C003.mp4", kSynced, false},  {2, 60000, 200000, "C003_0001.mxf", 0, true},
    {2, 290000, 280000, "C003_0002.mxf", kSynced, false},  {3, 0, 600000, "ZOOM0001_LR.WAV", kSynced, false},
    {4, 10000, 330000, "TASCAM_0007.wav", kSynced, false}, {4, 360000, 230000, "TASCAM_0008.wav", 0, false},
};

constexpr int kComparingClip = 11; // TASCAM_0008 is being compared
constexpr int kHoveredClip = 2;    // the path fixer's row under the mouse
constexpr int kSelectedClip = 6;   // a selected row of the path fixer

// Speech-like peaks, seeded per file: a wandering loudness with pauses,
// syllables on top and a noise floor under it.
PeakSegment generatedPeaks(int iDurationMs, unsigned uSeed)
{
    const qint32 iTicks = qint32(qint64(iDurationMs) * peaks::ticksPerSecond / 1000);
    PeakSegment segment(0, iTicks);
    std::mt19937 random(uSeed);
    std::uniform_real_distribution<double> noise(0.0, 1.0);
    double dLoudness = 0.5;
    double dPhase = 0.0;
    for (qint32 i = 0; i < iTicks; ++i) {
        dLoudness = std::clamp(dLoudness + (noise(random) - 0.5) * 0.12, 0.0, 1.0);
        dPhase += 0.6 + 0.5 * noise(random);
        const double dSpeech = dLoudness > 0.3 ? (dLoudness - 0.3) / 0.7 : 0.0;
        const double dSyllable = 0.35 + 0.65 * std::fabs(std::sin(dPhase));
        const double dLevel = std::min(1.0, 0.04 + 0.9 * dSpeech * dSyllable + 0.05 * noise(random));
        segment.pairs[size_t(i)] = PeakPair{quint8(dLevel * 255), quint8(dLevel * (0.75 + 0.25 * noise(random)) * 255)};
    }
    return segment;
}

} // namespace

std::shared_ptr<TimelineScene> buildTimelineScene(QWidget* pTimelineParent)
{
    auto pScene = std::make_shared<TimelineScene>();
    ResultModelBuilder& builder = pScene->builder;
    std::vector<TrackDesc> tracks = kTracks;
    unsigned uSeed = 1;
    for (const SceneClip& clip : kClips) {
        const QString sFile = QString::fromLatin1(clip.file);
        tracks[size_t(clip.track)].clips.emplace_back(clip.start, clip.duration, 0, sFile);
        builder.addPeaks(sFile, generatedPeaks(clip.duration, uSeed++), !clip.offline);
    }
    SynchroSequence* pSeq = builder.build(tracks, true, pTimelineParent);
    pScene->view = qobject_cast<uiSynchroSequence*>(pSeq->view());
    int iEnd = 0;
    std::vector<SynchroClip*> clips;
    for (const SceneClip& scene : kClips) {
        const int iTrackClip = int(std::count_if(kClips.begin(), kClips.begin() + (&scene - kClips.data()),
                                                 [&scene](const SceneClip& c) { return c.track == scene.track; }));
        SynchroClip* pClip = builder.clip(uint32_t(scene.track), iTrackClip);
        pClip->changeState(scene.state);
        clips.push_back(pClip);
        iEnd = std::max(iEnd, scene.start + scene.duration);
    }
    if (!pTimelineParent)
        pScene->view->resize(1400, 470);
    // The length reaches the view as from the engine; the full update of the
    // next tick recolours by state, so the comparison starts after it.
    emit pSeq->updateUiContent(uint(iEnd));
    QApplication::sendPostedEvents();
    uiSynchroSequenceContent* pContent = pScene->view->content();
    QElapsedTimer waited;
    waited.start();
    while (pContent->isUpdatePending() && waited.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, uiSynchroSequenceContent::kTickMs);
    emit clips[kComparingClip]->stateUpdated(true);
    emit clips[kHoveredClip]->mediaLink->file()->selected(ui::SelectHovered, true);
    emit clips[kSelectedClip]->mediaLink->file()->selected(ui::SelectSelected, true);
    return pScene;
}

namespace {

GalleryShot sceneShot(const std::shared_ptr<TimelineScene>& pScene)
{
    GalleryShot shot;
    // The view is deleted by the shot; the sequence must not close it again.
    shot.widget.reset(pScene->view);
    shot.keep = pScene;
    return shot;
}

GalleryShot multiCameraResult()
{
    return sceneShot(buildTimelineScene());
}

GalleryShot multiCameraZoomed()
{
    std::shared_ptr<TimelineScene> pScene = buildTimelineScene();
    uiSynchroSequenceContent* pContent = pScene->view->content();
    pScene->view->show();
    QApplication::processEvents();
    // Two notches in, around the third of the sequence.
    for (int i = 0; i < 2; ++i) {
        const QPoint at(pContent->width() / 3, 20);
        QWheelEvent wheel(QPointF(at), QPointF(pContent->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pContent, &wheel);
    }
    return sceneShot(pScene);
}

GalleryShot placeholderRows()
{
    auto pView = std::make_unique<uiSynchroSequence>(nullptr, true);
    pView->resize(700, 300);
    pView->addPlaceholderTracks();
    GalleryShot shot;
    shot.widget = std::move(pView);
    return shot;
}

} // namespace

void addTimelinePages(GalleryPages& pages)
{
    pages.push_back({QStringLiteral("timeline-multicam"), multiCameraResult});
    pages.push_back({QStringLiteral("timeline-multicam-zoomed"), multiCameraZoomed});
    pages.push_back({QStringLiteral("timeline-placeholders"), placeholderRows});
}
