/*
 * Builds result sequences for tests and owns the media files and links behind them. build releases
 * any earlier sequence, makes a 25 fps one (with a timeline view or without), appends one track
 * per description and inserts its clips. Each file name goes through linkFor, so clips that name
 * the same file share one MediaFile and one MediaLink. m_files, m_links and m_names hold the same
 * index for each name. drainEvents runs after building and after releasing, so queued signals and
 * the view's deferred deletions are done before the caller goes on.
 */
#include "result_model_builder.h"

#include "common/test_environment.h"
#include "matching/synchro_cache.h"
#include "media/peak_cache.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/video_format.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include <thread>

namespace testmodel {

SynchroSequence* newSequenceWithoutView()
{
    // Made where no view can be, then moved to this thread (joined, so that
    // thread checkers see the hand-over).
    SynchroSequence* pMade = nullptr;
    // pMade is read only after join returns, so the write made on the other thread is complete
    // when it is returned here.
    std::thread([&pMade] { pMade = new SynchroSequence(); }).join();
    return pMade;
}

void drainEvents()
{
    // Repeated so that events posted while earlier ones are being handled are also delivered
    // before the function returns.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

ResultModelBuilder::ResultModelBuilder() : m_sFolder(testenv::makeTempDir(QStringLiteral("result-model"))) {}

ResultModelBuilder::~ResultModelBuilder()
{
    // The sequence goes first, while the links and files its clips point to still exist; the links
    // are cleared before the files they wrap.
    destroySequence();
    m_links.clear();
    m_files.clear();
}

void ResultModelBuilder::destroySequence()
{
    if (m_pSequence) {
        m_pSequence->release();
        m_pSequence = nullptr;
    }
    drainEvents();
}

MediaLink* ResultModelBuilder::linkFor(const QString& sFileName, const QDateTime& recordTime)
{
    // Linear search by name; a name seen before returns its existing link, and recordTime is then
    // ignored.
    for (size_t u = 0; u < m_names.size(); ++u) {
        if (m_names[u] == sFileName)
            return m_links[u].get();
    }
    m_files.push_back(std::make_unique<MediaFile>(m_sFolder + QLatin1Char('/') + sFileName));
    if (recordTime.isValid())
        m_files.back()->setRecordTime(recordTime);
    m_links.push_back(std::make_unique<MediaLink>(m_files.back().get()));
    // Every new link is marked as having audio and as lasting 3600000 ms, one hour.
    m_links.back()->info.hasAudio = 1;
    m_links.back()->info.duration = 3600000;
    m_names.push_back(sFileName);
    return m_links.back().get();
}

void ResultModelBuilder::createFile(const QString& sFileName)
{
    QFile file(linkFor(sFileName)->file()->fileInfo().absoluteFilePath());
    // Opening for writing creates an empty file, or empties an existing one; it closes when file
    // goes out of scope.
    file.open(QIODevice::WriteOnly);
}

void ResultModelBuilder::addPeaks(const QString& sFileName, const PeakSegment& segment, bool bCreateFile)
{
    MediaLink* pLink = linkFor(sFileName);
    if (bCreateFile)
        createFile(sFileName);
    MediaFile* pFile = pLink->file();
    // A peak cache the file already has is reused, so repeated calls add segments to the same
    // cache.
    auto* pPeaks = qobject_cast<PeakCache*>(pFile->cache(MediaFile::kPeakCacheTag));
    if (!pPeaks)
        pPeaks = new PeakCache(pFile);
    pPeaks->addSegment(0, segment);
    // The synchro cache is made once per link; a later call leaves its stream index as it is.
    if (!pLink->cache(SynchroCache::kCacheTag))
        (new SynchroCache(pLink))->setAudioStreamIndex(0);
}

SynchroClip* ResultModelBuilder::newClip(const QString& sFileName, int32_t iStart, int32_t iDuration)
{
    auto* pClip = new SynchroClip();
    pClip->mediaLink = linkFor(sFileName);
    pClip->start = iStart;
    pClip->duration = iDuration;
    pClip->name = sFileName;
    return pClip;
}

SynchroSequence* ResultModelBuilder::build(const std::vector<TrackDesc>& tracks, bool bWithView,
                                           QWidget* pTimelineParent)
{
    destroySequence();
    m_pSequence = bWithView ? new SynchroSequence(pTimelineParent) : newSequenceWithoutView();
    VideoFormat format;
    format.frameRate = 25.0;
    m_pSequence->settings.videoFormat = internVideoFormat(format);
    for (const TrackDesc& desc : tracks) {
        auto* pTrack = new SynchroTrack(desc.id);
        pTrack->sourceType = desc.sourceType;
        // Counts the tracks of this source type already appended, so the first camera track gets 0
        // and the second camera track gets 1.
        pTrack->ordinal = static_cast<uint16_t>(m_pSequence->countTracksOfType(desc.sourceType));
        m_pSequence->appendTrack(pTrack);
        int iClip = 0;
        for (const ClipDesc& clipDesc : desc.clips) {
            // Example: the second clip on the track with global index 0 gets "0_1.mov".
            const QString sFile = clipDesc.file.isEmpty()
                                      ? QStringLiteral("%1_%2.mov").arg(pTrack->globalIndex).arg(iClip)
                                      : clipDesc.file;
            SynchroClip* pClip = newClip(sFile, clipDesc.start, clipDesc.duration);
            pClip->placedStart = clipDesc.placedStart;
            pTrack->insertClipShifted(pClip, 0, InsertMode::Unchecked);
            ++iClip;
        }
    }
    drainEvents();
    return m_pSequence;
}

SynchroClip* ResultModelBuilder::clip(uint32_t uTrack, int32_t iPos) const
{
    return m_pSequence->trackAtGlobal(uTrack)->orderedClip(iPos);
}

} // namespace testmodel
