#pragma once

#include "matching/fingerprint_frame_analyzer.h"
#include "matching/fingerprint_record.h"

#include <QMutex>
#include <QObject>
#include <atomic>
#include <functional>
#include <random>

class PacketsBufferReader;
class SynchroCache;
struct SynchroParams;

// Forms the audio sub-fingerprints of a media link into its fingerprint cache: one word
// per hop of mono audio at the fingerprint rate, read through the process-wide packet
// reader, and the stretches of digital silence found in them.
//
// There is one former in the process. Forming runs on the caller's thread, one forming
// at a time (mutex() is held for each whole formMissingRanges; isBusy() tells the user
// interface that media are being read).
class SynchroFragmentFormer : public QObject {
    Q_OBJECT

public:
    // A uniform random source of non-negative integers for the frame jitter.
    using RandomSource = std::function<quint32()>;
    static constexpr quint32 kDefaultJitterSeed = 0x6a1f3c5du;

    // What one forming adds to the progress target. A forming cut short keeps the
    // progress it showed, though its frames are formed again: the caller says how much of
    // what this forming forms was shown already, and gets back what this one added.
    struct ProgressShare {
        qint32 shownBefore = 0; // in: ms formed here that add nothing to the target
        qint32 added = 0;       // out: ms this forming added to the target
    };

    SynchroFragmentFormer(const SynchroParams* pParams, PacketsBufferReader* pReader, QObject* pParent = nullptr);
    ~SynchroFragmentFormer() override;

    // The former built last (null when none is alive).
    static SynchroFragmentFormer* instance();
    // Frame step of the process-wide former, or the default step when there is none.
    static double currentFrameStepMs();

    // Makes the cache hold words over the range widened by one frame on each side
    // (written back), forming only the gaps the cache lacks; marks silent stretches,
    // sorts and merges the records and saves the cache when caches are kept on disk.
    // False when a forming step failed or a stop was requested. A stop keeps the progress
    // shown so far, so the target never steps back.
    bool formMissingRanges(SynchroCache* pCache, FrameRange& range, ProgressShare* pShare = nullptr);
    // One forming step over a range of the cache being formed: the frame count of the
    // record it appended, 0 when it appended nothing, -1 on failure (a failed read may
    // still append the frames it really formed). May shorten range.to to the link's end.
    int formFragment(FrameRange& range);
    // Adds the silent stretches of one record to the cache's silent ranges.
    void markSilentRanges(SynchroCache* pCache, int iRecordIndex);

    // Interrupts the forming in progress; cleared when the next formMissingRanges starts.
    void requestStop() { m_bStop.store(true); }
    bool stopRequested() const { return m_bStop.load(); }

    bool isBusy() const { return m_bBusy.load(); }
    QMutex& mutex() { return m_mutex; }

    // Progress of the forming in milliseconds of formed audio, written to *pTarget every
    // iIntervalMs of audio (then progressUpdated() is emitted). Null restores the
    // former's own counter. The target must outlive its use by the former.
    void setProgressTarget(std::atomic<qint32>* pTarget, qint32 iIntervalMs);
    std::atomic<qint32>* progressTarget() const { return m_pProgressTarget.load(); }
    bool progressTargetIsExternal() const { return m_pProgressTarget.load() != &m_ownProgress; }
    qint32 progressIntervalMs() const { return m_iProgressIntervalMs.load(); }

    // Replaces the jitter source; a null source restores the seeded default generator,
    // re-seeded from kDefaultJitterSeed and the range start at every forming step, so
    // that a range forms the same words whatever was formed before.
    void setRandomSource(RandomSource source) { m_randomSource = std::move(source); }

    const SynchroParams& params() const { return *m_pParams; }
    FingerprintFrameAnalyzer& analyzer() { return m_analyzer; }

signals:
    void progressUpdated();

private:
    struct ReadOutcome;

    // formMissingRanges without its set-up.
    bool formGaps(SynchroCache* pCache, FrameRange& range);
    ReadOutcome readWords(std::vector<quint32>& words, int iSkip);
    int firstPacketSkip(int iStream, int iStartMs);
    quint32 nextRandom();
    // Shows iStepMs formed by the current step, after what the earlier steps formed.
    void reportProgress(qint32 iStepMs);
    // The current step has ended having formed iStepMs.
    void endProgressStep(qint32 iStepMs);

    const SynchroParams* m_pParams;
    PacketsBufferReader* m_pReader;
    FingerprintFrameAnalyzer m_analyzer;

    QMutex m_mutex;
    std::atomic<bool> m_bBusy{false};
    std::atomic<bool> m_bStop{false};

    std::atomic<qint32> m_ownProgress{0};
    std::atomic<std::atomic<qint32>*> m_pProgressTarget{&m_ownProgress};
    std::atomic<qint32> m_iProgressIntervalMs{60000};
    // The progress of the formMissingRanges under way (forming thread only).
    struct CallProgress {
        qint32 base = 0;        // the target's value when it began
        qint32 stepsDone = 0;   // ms formed by its finished steps
        qint32 shownBefore = 0; // ms that add nothing (ProgressShare)
        qint32 added = 0;       // ms it added to the target so far
    };
    CallProgress m_call;

    SynchroCache* m_pCache = nullptr;
    RandomSource m_randomSource;
    std::mt19937 m_random;

    static std::atomic<SynchroFragmentFormer*> s_pInstance;
};
