#include "matching/synchro_fragment_former.h"

#include "matching/synchro_cache.h"
#include "media/av_custom_io_context.h"
#include "media/packets_buffer_reader.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/settings/synchro_params.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

std::atomic<SynchroFragmentFormer*> SynchroFragmentFormer::s_pInstance{nullptr};

namespace {

constexpr int kWakeBatchFrames = 16;

// Holds one use of a media file's demuxer for the length of a forming step.
class MediaIOUse {
public:
    explicit MediaIOUse(MediaFile* pFile) : m_pFile(pFile && pFile->acquireIO() > 0 ? pFile : nullptr) {}
    ~MediaIOUse()
    {
        if (m_pFile)
            m_pFile->releaseIO();
    }
    MediaIOUse(const MediaIOUse&) = delete;
    MediaIOUse& operator=(const MediaIOUse&) = delete;
    bool acquired() const { return m_pFile != nullptr; }

private:
    MediaFile* m_pFile;
};

class BusyFlag {
public:
    explicit BusyFlag(std::atomic<bool>& bFlag) : m_bFlag(bFlag) { m_bFlag.store(true); }
    ~BusyFlag() { m_bFlag.store(false); }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    std::atomic<bool>& m_bFlag;
};

} // namespace

struct SynchroFragmentFormer::ReadOutcome {
    int formed = 0;             // words formed from real samples
    bool decodingAtEnd = false; // the decoder was still running in the last round
    bool failed = false;        // the read ended by an error or a time-out
};

SynchroFragmentFormer::SynchroFragmentFormer(const SynchroParams* pParams, PacketsBufferReader* pReader,
                                             QObject* pParent)
    : QObject(pParent), m_pParams(pParams), m_pReader(pReader), m_analyzer(*pParams)
{
    s_pInstance.store(this);
}

SynchroFragmentFormer::~SynchroFragmentFormer()
{
    SynchroFragmentFormer* pSelf = this;
    s_pInstance.compare_exchange_strong(pSelf, nullptr);
}

SynchroFragmentFormer* SynchroFragmentFormer::instance()
{
    return s_pInstance.load();
}

double SynchroFragmentFormer::currentFrameStepMs()
{
    const SynchroFragmentFormer* pFormer = instance();
    return pFormer ? pFormer->m_pParams->frameStepMs : SynchroParams().frameStepMs;
}

void SynchroFragmentFormer::setProgressTarget(std::atomic<qint32>* pTarget, qint32 iIntervalMs)
{
    m_pProgressTarget.store(pTarget ? pTarget : &m_ownProgress);
    m_iProgressIntervalMs.store(iIntervalMs);
}

void SynchroFragmentFormer::reportProgress(qint32 iStepMs)
{
    m_call.added = std::max(m_call.added, m_call.stepsDone + iStepMs - m_call.shownBefore);
    m_pProgressTarget.load()->store(m_call.base + m_call.added);
    emit progressUpdated();
}

void SynchroFragmentFormer::endProgressStep(qint32 iStepMs)
{
    reportProgress(iStepMs);
    m_call.stepsDone += iStepMs;
}

quint32 SynchroFragmentFormer::nextRandom()
{
    return m_randomSource ? m_randomSource() : quint32(m_random());
}

bool SynchroFragmentFormer::formMissingRanges(SynchroCache* pCache, FrameRange& range, ProgressShare* pShare)
{
    QMutexLocker locker(&m_mutex);
    BusyFlag busy(m_bBusy);
    m_pCache = pCache;
    m_bStop.store(false);
    m_call = CallProgress{m_pProgressTarget.load()->load(), 0, pShare ? std::max(pShare->shownBefore, 0) : 0, 0};
    const bool bFormed = formGaps(pCache, range);
    if (pShare)
        pShare->added = m_call.added;
    return bFormed;
}

bool SynchroFragmentFormer::formGaps(SynchroCache* pCache, FrameRange& range)
{
    if (range.from != 0)
        range.from -= 1;
    range.to += 1;

    std::deque<FingerprintRecord>& records = pCache->records();
    const std::size_t recordCount = records.size();
    bool appended = false;
    // Gap i lies before record i; the last gap runs from the last record to the range's end.
    for (std::size_t i = 0; i <= recordCount; ++i) {
        FrameRange gap;
        gap.from = std::max(range.from, i == 0 ? 0 : records[i - 1].to);
        gap.to = std::min(i < recordCount ? records[i].from : range.to, range.to);
        if (recordCount == 0)
            gap = range;
        if (gap.isEmpty())
            continue;
        const std::size_t before = records.size();
        const int result = formFragment(gap);
        if (records.size() > before) {
            markSilentRanges(pCache, int(records.size()) - 1);
            appended = true;
        }
        if (result < 0 || m_bStop.load()) {
            // Whatever was formed stays, in order, for the next forming to complete.
            if (appended)
                pCache->sortAndMergeRecords();
            return false;
        }
    }
    if (!appended)
        return true;
    pCache->sortAndMergeRecords();

    if (SynchroCache::savingEnabled())
        pCache->saveIfExists();
    else
        pCache->setSaved(false);
    return true;
}

int SynchroFragmentFormer::formFragment(FrameRange& range)
{
    SynchroCache* pCache = m_pCache;
    MediaLink* pLink = pCache ? pCache->mediaLink() : nullptr;
    MediaFile* pFile = pLink ? pLink->file() : nullptr;
    MediaIOUse io(pFile);
    if (!io.acquired())
        return -1;

    if (pCache->audioStreamIndex() < 0) {
        const AVStream* pAudio = pFile->io() ? pFile->io()->mainStreams().second : nullptr;
        if (!pAudio)
            return -1;
        pCache->setAudioStreamIndex(pAudio->index);
    }

    const double step = m_pParams->frameStepMs;
    const double durationMs = pLink->durationMs();
    const double overshoot = durationMs - range.to * step;
    if (overshoot < 0.0)
        range.to += qint32(std::floor(overshoot / step));
    if (range.to - range.from < 1)
        return 0;

    const int startMs = int(std::floor(range.from * step));
    const int endMs = int(std::ceil(range.to * step));
    // The last frame starts at the range's end and reads one transform length (and up
    // to half a hop of jitter) further; reading only to endMs would leave the last
    // frames of every fragment without samples, formed as false silence.
    const int readEndMs =
        int(std::ceil(range.to * step + (m_pParams->fftSize + m_pParams->hopSize) * 1000.0 / m_pParams->sampleRate));
    m_pReader->setDecode(true);
    m_pReader->setResample(true);
    m_pReader->resampler().setOutputFormat(m_pParams->sampleRate, AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_S16);
    if (!m_pReader->setup(pLink, startMs, readEndMs, pCache->audioStreamIndex()))
        return -1;
    const int s0 = qRound(range.from * step);

    if (!m_randomSource) {
        std::seed_seq seed{kDefaultJitterSeed, quint32(range.from)};
        m_random.seed(seed);
    }

    const int skip = firstPacketSkip(pCache->audioStreamIndex(), s0);
    std::vector<quint32> words(std::size_t(range.to - range.from), 0u);
    ReadOutcome outcome = readWords(words, skip);
    outcome.failed = ReadEnd::isFailure(m_pReader->finish());

    const bool full = outcome.formed == int(words.size());
    // The words are dropped: a step formed again must give the same words. What was shown
    // stays shown, and the next forming of these frames adds only what goes beyond it.
    if (m_bStop.load() && !full && outcome.decodingAtEnd)
        return 0;
    if (outcome.failed && !full) {
        // Samples lost to an error are not silence: keep only the frames really formed,
        // so that the rest is formed again next time.
        if (outcome.formed > 0) {
            words.resize(std::size_t(outcome.formed));
            pCache->records().push_back({range.from, range.from + outcome.formed, std::move(words)});
        }
        endProgressStep(qint32(outcome.formed * step));
        return -1;
    }
    pCache->records().push_back({range.from, range.to, std::move(words)});
    endProgressStep(endMs - s0);
    return range.to - range.from;
}

// Samples from the start of the first packet to the first frame: the decoded audio
// starts at that packet, found at the speed-scaled start time.
int SynchroFragmentFormer::firstPacketSkip(int iStream, int iStartMs)
{
    const int consumer = m_pReader->registerConsumer();
    m_pReader->start();
    const AVPacket* pPacket = m_pReader->takePacket(consumer);
    while (pPacket && pPacket->stream_index != iStream)
        pPacket = m_pReader->takePacket(consumer);
    double skip = 0.0;
    if (pPacket) {
        const double ratio = m_pReader->speedRatio();
        const AVRational timeBase = m_pReader->timeBase();
        const int64_t scaledStart = m_pReader->io()->msToTimestamp(int(std::trunc(ratio * iStartMs)), iStream);
        skip = std::ceil(double(scaledStart - pPacket->dts) * m_pParams->sampleRate * timeBase.num /
                         (timeBase.den * ratio));
    }
    m_pReader->releaseConsumer(consumer);
    return skip > 0.0 ? int(skip) : 0;
}

SynchroFragmentFormer::ReadOutcome SynchroFragmentFormer::readWords(std::vector<quint32>& words, int iSkip)
{
    AudioSamplesBuffer& buffer = m_pReader->samplesBuffer();
    const int fftSize = m_pParams->fftSize;
    const int hop = m_pParams->hopSize;
    const double step = m_pParams->frameStepMs;
    const int total = int(words.size());
    const int reportEvery = std::max(int(m_iProgressIntervalMs.load() / step), 1);
    ReadOutcome outcome;
    int sinceReport = 0;
    qint64 frameEnd = qint64(iSkip) + fftSize;

    // A frame is formed once the largest jitter fits into the samples there, so the
    // words do not depend on how far the decoder has got; only at the true end of the
    // samples is the jitter cut to what exists.
    const int maxJitter = hop - 1 - hop / 2;
    // Samples the last frame can read, and how many frames to let the decoder run ahead
    // between two wake-ups: one wake-up per frame would cost more than the frame, while
    // a long batch holds its CPU so long that a reader or decode task woken onto that
    // CPU waits behind it and the decoding stalls.
    const qint64 lastNeeded = qint64(iSkip) + fftSize + qint64(total - 1) * hop + maxJitter;
    const qint64 wakeBatch = qint64(kWakeBatchFrames) * hop;
    while (outcome.formed < total) {
        qint64 available = 0;
        {
            QMutexLocker lock(&buffer.mutex());
            outcome.decodingAtEnd = buffer.decodingLocked();
            available = buffer.sampleCount();
        }
        const qint64 limit = outcome.decodingAtEnd ? available - maxJitter : available;
        while (frameEnd <= limit && outcome.formed < total) {
            {
                QMutexLocker lock(&buffer.mutex());
                qint64 jitter = qint64(nextRandom() % quint32(hop)) - hop / 2;
                jitter = std::min(jitter, available - frameEnd);
                const qint64 first = std::max<qint64>(frameEnd - fftSize + jitter, 0);
                const qint64 count = frameEnd + jitter - first;
                const auto* pSamples = reinterpret_cast<const qint16*>(buffer.bytes());
                m_analyzer.loadSamples(pSamples + first, int(count));
            }
            words[std::size_t(outcome.formed++)] = m_analyzer.formWord();
            if (++sinceReport >= reportEvery) {
                sinceReport = 0;
                reportProgress(qint32(outcome.formed * step));
            }
            frameEnd += hop;
        }
        if (outcome.formed == total || m_bStop.load() || !outcome.decodingAtEnd)
            break;
        // Sleeps until a batch of frames can be formed or the decoding has ended.
        const qint64 wanted = std::min(frameEnd + maxJitter + wakeBatch, lastNeeded);
        buffer.waitForSamples(int(std::min<qint64>(wanted, std::numeric_limits<int>::max())));
    }
    return outcome;
}

void SynchroFragmentFormer::markSilentRanges(SynchroCache* pCache, int iRecordIndex)
{
    const FingerprintRecord& record = pCache->records()[std::size_t(iRecordIndex)];
    const std::vector<quint32>& words = record.words;
    const qint32 count = qint32(words.size());
    if (count == 0)
        return;
    const double step = m_pParams->frameStepMs;
    const auto insert = [&](qint32 iStartFrame, qint32 iEndMs) {
        pCache->insertSilentRange({qint32(std::floor(iStartFrame * step)), iEndMs});
    };

    bool silence = words[0] == 0;
    qint32 silenceStart = record.from;
    for (qint32 i = 1; i < count; ++i) {
        if (!silence && words[std::size_t(i)] == 0) {
            silence = true;
            silenceStart = record.from + i;
        } else if (silence && words[std::size_t(i)] != 0) {
            silence = false;
            insert(silenceStart, qint32(std::ceil((record.from + i) * step)));
        }
    }
    if (silence) {
        // Silence that runs to within one frame of the link's end lasts to its end.
        const qint32 durationMs = pCache->mediaLink()->durationMs();
        const bool reachesEnd = durationMs - record.to * step <= step;
        insert(silenceStart, reachesEnd ? durationMs : qint32(std::ceil((record.from + count) * step)));
    }
}
