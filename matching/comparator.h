#pragma once

#include "matching/comparator_clip.h"
#include "matching/compare_mode.h"
#include "matching/fingerprint_record.h"
#include "matching/match_candidate.h"
#include "matching/match_element.h"

#include <QStringList>
#include <QVector>
#include <map>
#include <vector>

class Matcher;
class MatchClipTable;
struct CompareParams;
struct ComparePassParams;
struct SynchroParams;

// One comparison of two clips by their sub-fingerprints, run once (by the Matcher, as a task on
// the thread pool). Fragments of A's words slide over B's words; every shift is scored by the
// share of equal bits, the best-scoring shifts become graded matches, and the match list is
// handed to the Matcher as the pair's record of the pass (rough or exact).
//
// A shift s (frames) means that A's media frame f lies against B's media frame f + s.
class Comparator {
public:
    explicit Comparator(Matcher* pMatcher);
    ~Comparator();
    Comparator(const Comparator&) = delete;
    Comparator& operator=(const Comparator&) = delete;

    // Compares the clips' used parts.
    void setClips(const ComparatorClip& a, const ComparatorClip& b);
    // Compares the given media ranges; the exact pass searches iHalfWidthMs either side of
    // the placement the clips' time-line starts give.
    void setClipRanges(const ComparatorClip& a, const ComparatorClip& b, MediaRangeMs rangeA, MediaRangeMs rangeB,
                       qint32 iHalfWidthMs);

    // The place of the comparison in the order the Matcher started its comparisons.
    void setTicket(qint64 iTicket) { m_iTicket = iTicket; }
    // Compares, hands the matches over and tells the clips it has ended.
    void run();

    // The graded matches of the last run, best first.
    const QVector<MatchElement>& matches() const { return m_matches; }
    qint32 fragmentCount() const { return m_iFragmentCount; }
    // Word pairs compared so far (each an XOR and a population count).
    quint64 wordOperations() const { return m_uWordOperations; }

    // Steps of the rough pass.
    struct Hit {
        qint32 position; // in B's stretch, frames
        float similarity;
    };
    using HitMap = std::map<qint32, MatchCandidate>;
    // The gaps between the clip's silent ranges, from media time 0 to its out point (ms).
    static QVector<MediaRangeMs> audibleStretches(const ComparatorClip& clip);
    // Fragment groups of a stretch: one per group span, never fewer than 3.
    static int groupCount(qint32 iStretchFrames, double dFrameStepMs, quint16 uGroupSpanSec);
    // Hits within iReach frames of a run's best hit form one run; each run votes once, with
    // its best hit, for the shift iShiftBase + position (iShiftBase: B's stretch start minus
    // the fragment's first frame).
    static void castRunVotes(const std::vector<Hit>& hits, qint32 iReach, qint32 iShiftBase, HitMap& hitMap);
    // Candidates in shift order within iReach frames of a cluster's best (highest sum) are
    // folded into it.
    static void foldClusters(std::vector<MatchCandidate>& candidates, qint32 iReach);

private:
    // Common steps (comparator.cpp).
    bool prepareFragments();
    void gradeCandidates();
    void mergeNeighbours(qint32 iRangeStartMs, qint32 iRangeEndMs);
    void sortByWeight();
    // The log lines of the best match; none while the log does not take them.
    QStringList bestMatchLines() const;
    void notifyClips(bool bBusy) const;
    double frameStepMs() const;
    int bitsPerWord() const;

    // Exact pass (comparator.cpp).
    void exactPass();
    void voteExactFragment(qint32 iFragmentStart, qint32 iFragmentEnd, qint32 iWindowStart, qint32 iWindowEnd);
    void collectExactCandidates();

    // Rough pass (comparator_rough_pass.cpp).
    void roughPass();
    void compareStretches();
    void addCoverage();
    void collectRoughCandidates();

    Matcher* m_pMatcher;
    qint64 m_iTicket = 0;
    CompareMode m_eMode;
    const CompareParams* m_pCompareParams;
    const ComparePassParams* m_pParams; // the sub-block of the mode
    const SynchroParams* m_pSynchroParams;

    ComparatorClip m_clipA;
    ComparatorClip m_clipB;
    QVector<MatchElement> m_matches;
    MediaRangeMs m_rangeA;
    MediaRangeMs m_rangeB;
    qint32 m_iHalfWidthMs = 0;

    // Words of one cache record each, aligned at the start of the frame range.
    const quint32* m_pWordsA = nullptr;
    const quint32* m_pWordsB = nullptr;
    FrameRange m_framesA;
    FrameRange m_framesB;

    HitMap m_hitMap;                     // rough pass
    std::vector<ShiftVote> m_shiftVotes; // exact pass
    std::vector<MatchCandidate> m_candidates;
    qint32 m_iFragmentCount = 0;
    quint32 m_uTrials = 0;      // T
    float m_fSimilaritySum = 0; // S
    float m_fFragmentLength = 0;
    quint64 m_uWordOperations = 0;

    // Rough pass fragment groups.
    quint32 m_uGroupVotes = 0;
    float m_fGroupSpacing = 0;
    float m_fGroupLength = 0;
    float m_fGroupGap = 0;
    std::vector<Hit> m_hits;
    // Exact pass: zero words of B before each frame of its range, to skip the zero test.
    std::vector<qint32> m_zerosBeforeB;
};
