/*
 * Compares two clips by their fingerprint words and hands the Matcher a graded match list.
 * setClips or setClipRanges stores the pair and resets the per-comparison counters, then run()
 * brackets the work with stateUpdated notices and dispatches to the rough or the exact pass. The
 * exact pass converts the ms ranges to frames, finds each clip's cache words, slides fragments of
 * A over a window of B around the placement the time-line starts give, and gathers one vote per
 * trial into a per-shift array. The filtered shifts become candidates, which share the trial
 * totals for their clarity, are merged, sorted by weight and graded before storeMatches.
 */
#include "matching/comparator.h"

#include "matching/hamming.h"
#include "matching/matcher.h"
#include "matching/synchro_cache.h"
#include "model/logging.h"
#include "model/media_file.h"
#include "model/settings/compare_params.h"
#include "model/settings/synchro_params.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QObject>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Finds the first record that overlaps the frame range; the range becomes the overlap and
// the result points at the record's word for its start. Null (range unchanged) when none.
const quint32* wordsOver(const SynchroCache* pCache, FrameRange& range)
{
    if (!pCache)
        return nullptr;
    for (const FingerprintRecord& record : pCache->records()) {
        // A record read from a damaged file may hold fewer words than its range.
        const qint32 iEnd = std::min<qint64>(record.to, qint64(record.from) + qint64(record.words.size()));
        const qint32 iFrom = std::max(record.from, range.from);
        const qint32 iTo = std::min(iEnd, range.to);
        // With that record, a range {120, 300} becomes {120, 150} and the result is words + 20.
        if (iFrom < iTo) {
            range = {iFrom, iTo};
            return record.words.data() + (iFrom - record.from);
        }
    }
    return nullptr;
}

QString displayNameOf(const ComparatorClip& clip)
{
    const MediaFile* pFile = clip.pCache ? clip.pCache->mediaFile() : nullptr;
    return pFile ? pFile->displayName() : QString();
}

// The neighbour distance of a range: half its length in frames, held in 16 bits.
qint32 neighbourReach(qint32 iStartMs, qint32 iEndMs, double dFrameStepMs)
{
    // A range of 0 to 10000 ms at a 10 ms step gives 10000 / 20 = 500 frames; a reversed range
    // clamps to 0.
    const int iFrames = int((iEndMs - iStartMs) / (2 * dFrameStepMs));
    return std::clamp(iFrames, 0, int(std::numeric_limits<quint16>::max()));
}

} // namespace

Comparator::Comparator(Matcher* pMatcher)
    : m_pMatcher(pMatcher), m_eMode(pMatcher->mode()), m_pCompareParams(&pMatcher->compareParams()),
      m_pParams(m_eMode == CompareMode::Rough ? &m_pCompareParams->rough : &m_pCompareParams->exact),
      m_pSynchroParams(&pMatcher->synchroParams())
{
}

Comparator::~Comparator() = default;

void Comparator::setClips(const ComparatorClip& a, const ComparatorClip& b)
{
    setClipRanges(a, b, a.usedRange(), b.usedRange(), 0);
}

void Comparator::setClipRanges(const ComparatorClip& a, const ComparatorClip& b, MediaRangeMs rangeA,
                               MediaRangeMs rangeB, qint32 iHalfWidthMs)
{
    // m_uWordOperations is not reset here, so wordOperations() keeps adding up across runs.
    m_clipA = a;
    m_clipB = b;
    m_rangeA = rangeA;
    m_rangeB = rangeB;
    m_iHalfWidthMs = iHalfWidthMs;
    m_iFragmentCount = 0;
    m_uTrials = 0;
    m_fSimilaritySum = 0;
}

double Comparator::frameStepMs() const
{
    return m_pSynchroParams->frameStepMs;
}

int Comparator::bitsPerWord() const
{
    return m_pSynchroParams->bandCount - 1; // bit 0 (sound) of two non-zero words never differs
}

void Comparator::notifyClips(bool bBusy) const
{
    for (QObject* pClip : {m_clipA.pClip, m_clipB.pClip}) {
        // Either clip may be null and is then skipped.
        if (pClip)
            QMetaObject::invokeMethod(pClip, "stateUpdated", Qt::DirectConnection, Q_ARG(bool, bBusy));
    }
}

void Comparator::run()
{
    notifyClips(true);
    if (m_eMode == CompareMode::Rough)
        roughPass();
    else
        exactPass();
    // Before the Matcher's count drops: once the waiter is released the engine may move or
    // delete the clips.
    notifyClips(false);
}

bool Comparator::prepareFragments()
{
    const double dStep = frameStepMs();
    const double x = m_rangeA.start / dStep;
    // B's start frame is A's rounded start minus the rounded ms difference, so the offset between
    // the clips is rounded once. For example, at a 10 ms step, A at 1234 ms gives frame 123, and B
    // at 567 ms gives 123 - round(66.7) = 56, not round(56.7) = 57. End frames truncate.
    const qint32 iStartA = qint32(std::round(x));
    m_framesA = {iStartA, qint32(m_rangeA.end / dStep)};
    m_framesB = {iStartA - qint32(std::round(x - m_rangeB.start / dStep)), qint32(m_rangeB.end / dStep)};
    m_pWordsA = wordsOver(m_clipA.pCache, m_framesA);
    m_pWordsB = wordsOver(m_clipB.pCache, m_framesB);
    // Without an overlapping record on either side there are no words to compare and no fragments.
    if (!m_pWordsA || !m_pWordsB)
        return false;
    const float fMin = float(m_pParams->minFragmentMs / dStep);
    const float fMax = float(m_pParams->maxFragmentMs / dStep);
    // Integer division first: a 1200-frame range gives 100 frames, then the result is clamped to
    // the parameters' bounds. When fMin exceeds fMax, fMin wins.
    m_fFragmentLength = float(m_framesA.length() / 12);
    if (fMin > m_fFragmentLength)
        m_fFragmentLength = fMin;
    else if (m_fFragmentLength > fMax)
        m_fFragmentLength = fMax;
    return true;
}

void Comparator::exactPass()
{
    // A fragment shorter than one frame compares nothing. Grading and storing still run on
    // whatever candidates are held.
    if (prepareFragments() && m_fFragmentLength >= 1) {
        const qint32 iStartA = m_framesA.from, iEndA = m_framesA.to;
        const qint32 iStartB = m_framesB.from, iEndB = m_framesB.to;
        // Shifts run from B.from - A.to up to B.to - A.from, so A + B slots cover every shift a
        // vote can give.
        m_shiftVotes.assign(std::size_t(m_framesA.length() + m_framesB.length()), ShiftVote());
        // Prefix counts of zero words: B's words [i, i + n) hold m_zerosBeforeB[i + n] -
        // m_zerosBeforeB[i] zeros.
        m_zerosBeforeB.resize(std::size_t(m_framesB.length() + 1));
        m_zerosBeforeB[0] = 0;
        for (qint32 i = 0; i < m_framesB.length(); ++i)
            m_zerosBeforeB[i + 1] = m_zerosBeforeB[i] + (m_pWordsB[i] == 0 ? 1 : 0);

        const double dStep = frameStepMs();
        const float fFragment = m_fFragmentLength;        // fragment length, frames (fractional)
        const qint32 iFragmentFrames = qint32(fFragment); // words compared per fragment
        const double dHalfWidth = m_iHalfWidthMs / dStep; // search reach either side of the placement, frames
        // A at 5000 ms and B at 3000 ms on the time line, at a 10 ms step, give a placement of 200
        // frames.
        const double dPlacement = (m_clipA.startMs - m_clipB.startMs) / dStep; // shift the time line gives, frames
        for (double dNextA = iStartA; dNextA <= double(float(iEndA) - fFragment); dNextA += fFragment) {
            const double dPlacedA = dNextA + dPlacement; // the fragment's place in B, frames
            const double dShiftRounded = std::round(dPlacedA - dHalfWidth - dNextA); // shift at the window start
            const double dWindowStart = std::round(dPlacedA - dHalfWidth);           // first frame of B searched
            const qint32 iWindowStart = std::max(qint32(dWindowStart), iStartB);
            const qint32 iWindowEnd = std::min(qint32(fFragment + dPlacedA + dHalfWidth), iEndB);
            // A window narrower than two fragments is skipped without being counted as a fragment.
            if (iWindowEnd - iWindowStart < 2 * iFragmentFrames)
                continue;
            // The fragment that lies against the window start at that shift.
            const double dFragmentStart = dWindowStart - std::trunc(dShiftRounded);
            const qint32 iFragmentStart = qint32(dFragmentStart);
            const qint32 iFragmentEnd = qint32(fFragment + dFragmentStart);
            // Rounding may move a fragment at the range's edge out of the words held.
            if (iFragmentStart >= iStartA && iFragmentEnd <= iEndA)
                voteExactFragment(iFragmentStart, iFragmentEnd, iWindowStart, iWindowEnd);
            // Counted even when the rounded fragment fell outside A's range and cast no vote.
            ++m_iFragmentCount;
        }
        collectExactCandidates();
    }
    gradeCandidates();

    m_pMatcher->storeMatches(m_iTicket, m_matches, qint16(m_pCompareParams->level), bestMatchLines());
}

void Comparator::voteExactFragment(qint32 iFragmentStart, qint32 iFragmentEnd, qint32 iWindowStart, qint32 iWindowEnd)
{
    const qint32 iFragmentFrames = iFragmentEnd - iFragmentStart; // words compared per position
    const quint32* pA = m_pWordsA + (iFragmentStart - m_framesA.from);
    // Only when neither A's fragment nor B's span holds a zero word can the plain distance be
    // used.
    const bool bZerosInA = std::find(pA, pA + iFragmentFrames, 0u) != pA + iFragmentFrames;
    const double dDivisor = double(bitsPerWord()) * iFragmentFrames;
    // The smallest shift the vote array holds; slot 0 stands for it.
    const qint32 iShiftBase = m_framesB.from - m_framesA.to;
    const qint32 iStep = std::max(1, m_pParams->shiftStep);
    const qint32 iOffsetB = iWindowStart - m_framesB.from;
    for (qint32 j = 0; j < (iWindowEnd - iWindowStart) - iFragmentFrames; j += iStep) {
        const qint32 iB = iOffsetB + j;
        const quint32* pB = m_pWordsB + iB;
        int iDistance; // differing bits
        // Equal prefix counts mean B's span has no zero word.
        if (!bZerosInA && m_zerosBeforeB[iB + iFragmentFrames] == m_zerosBeforeB[iB]) {
            iDistance = Hamming::distance(pA, pB, iFragmentFrames);
        } else {
            bool bCounted = false;
            iDistance = Hamming::distanceSkippingZeros(pA, pB, iFragmentFrames, &bCounted);
            if (!bCounted)
                continue; // silence on either side casts no vote
        }
        m_uWordOperations += quint64(iFragmentFrames);
        // Share of equal bits: 32 bits over 10 frames gives 320, so a distance of 32 scores 0.9.
        const float fSimilarity = float(1.0 - iDistance / dDivisor);
        // The shift is B's frame (iWindowStart + j) minus A's fragment start, offset by the base.
        ShiftVote& vote = m_shiftVotes[std::size_t(iWindowStart + j - iFragmentStart - iShiftBase)];
        ++vote.votes;
        vote.sum += fSimilarity;
        vote.best = std::max(vote.best, fSimilarity);
        ++m_uTrials;
        m_fSimilaritySum += fSimilarity;
    }
}

void Comparator::collectExactCandidates()
{
    const qint32 iShiftBase = m_framesB.from - m_framesA.to;
    quint16 uMostVotes = 0;
    for (std::size_t i = 0; i < m_shiftVotes.size(); ++i) {
        const ShiftVote& vote = m_shiftVotes[i];
        // The negated test also drops the NaN average of an empty slot (0 / 0).
        if (vote.votes < m_pParams->minVotes || !(vote.sum / vote.votes >= m_pParams->minRate))
            continue;
        MatchCandidate candidate;
        candidate.votes = vote.votes;
        candidate.sum = vote.sum;
        candidate.best = vote.best;
        candidate.shift = qint32(i) + iShiftBase;
        m_candidates.push_back(candidate);
        uMostVotes = std::max(uMostVotes, vote.votes);
    }
    // Clarity: how far the candidate's similarity stands above what all trials would give by chance.
    const float fSimilaritySum = m_fSimilaritySum; // similarity summed over every trial
    const quint32 uTrials = m_uTrials;             // positions compared in all
    for (MatchCandidate& candidate : m_candidates) {
        const float fAverage = candidate.average();
        // (S - T/2) is the similarity above chance over all trials; what remains after the
        // candidate's own sum is set against its own excess over 0.5 per trial. With S = 600, T =
        // 1000, sum = 90 and average 0.9: 1 - 10/400 = 0.975.
        const float fClarity =
            float(1 - ((fSimilaritySum - uTrials * 0.5) - candidate.sum) / ((fAverage - 0.5) * uTrials));
        candidate.clarity = fClarity >= 0 ? std::min(fClarity, 1.0f) : 0.0f; // NaN too
        // The votes a candidate lacks against the most voted are filled in at its own average.
        // With 10 most votes, 6 votes and a sum of 5.4: 4 × 0.9 + 5.4 = 9.
        candidate.weight = (uMostVotes - candidate.votes) * fAverage + candidate.sum;
    }
    // The candidates were gathered by index, so they are in shift order, as mergeNeighbours needs.
    mergeNeighbours(m_rangeA.start, m_rangeA.end);
    for (MatchCandidate& candidate : m_candidates)
        candidate.area = 1.0f;
    sortByWeight();
}

void Comparator::mergeNeighbours(qint32 iRangeStartMs, qint32 iRangeEndMs)
{
    const qint32 iReach = neighbourReach(iRangeStartMs, iRangeEndMs, frameStepMs()); // frames: closer shifts are one
    std::size_t i = 1;
    while (i < m_candidates.size()) {
        // The candidate with the smaller sum is erased, the later one on a tie. i does not
        // advance, so the survivor is next tested against the following candidate.
        if (m_candidates[i].shift - m_candidates[i - 1].shift <= iReach) {
            const bool bDropLater = m_candidates[i].sum <= m_candidates[i - 1].sum;
            m_candidates.erase(m_candidates.begin() + std::ptrdiff_t(bDropLater ? i : i - 1));
        } else {
            ++i;
        }
    }
}

void Comparator::sortByWeight()
{
    // Stable: equal weights keep their shift order.
    std::stable_sort(m_candidates.begin(), m_candidates.end(),
                     [](const MatchCandidate& x, const MatchCandidate& y) { return x.weight > y.weight; });
}

void Comparator::gradeCandidates()
{
    const double dStep = frameStepMs();
    bool bAdvantageSet = false;
    float fAdvVotes = 0, fAdvRate = 0;
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        const MatchCandidate& candidate = m_candidates[i];
        // The negated test drops a NaN area or clarity.
        if (!(candidate.area >= m_pParams->minArea && candidate.clarity >= m_pParams->minClarity))
            continue;
        MatchElement element;
        // Frames to ms, truncated: 150 frames at 10 ms is 1500 ms.
        element.shift = qint32(candidate.shift * dStep);
        element.matchRate = candidate.average();
        element.count = candidate.votes;
        element.maxRate = candidate.best;
        element.area = candidate.area;
        element.clarity = candidate.clarity;
        // The advantage is computed once, for the first candidate that passes the area and clarity
        // test. It is measured against the next candidate in weight order even if that one fails
        // the test, and is copied to every element.
        if (!bAdvantageSet) {
            if (i + 1 < m_candidates.size()) {
                const MatchCandidate& next = m_candidates[i + 1];
                // votes is unsigned 16-bit but the difference is taken in int: 10 against 6 votes
                // gives 0.4, and a later candidate with more votes gives a negative value.
                fAdvVotes = float(candidate.votes - next.votes) / candidate.votes;
                fAdvRate = element.matchRate - next.average();
            } else {
                fAdvVotes = 1;
                fAdvRate = element.matchRate - m_pCompareParams->exact.minRate;
            }
            bAdvantageSet = true;
        }
        element.advVotes = fAdvVotes;
        element.advRate = fAdvRate;
        element.grade = m_pMatcher->gradeFormula(element.matchRate, element.count, element.area, element.clarity);
        if (lcDev().isDebugEnabled()) {
            // The header repeats for each graded candidate until one is kept in m_matches.
            if (m_matches.isEmpty())
                qCDebug(lcDev).noquote() << "DYN:" << displayNameOf(m_clipA) << "STAT:" << displayNameOf(m_clipB)
                                         << "\n\tcommonVotesCount =" << m_iFragmentCount
                                         << "timeFragmentDuration =" << m_fFragmentLength
                                         << "matches =" << m_candidates.size();
            qCDebug(lcDev).noquote() << "\tmatch" << i << ":"
                                     << "shift =" << element.shift << "units /" << candidate.shift << "frames"
                                     << "grade =" << element.grade << "matchRate =" << element.matchRate
                                     << "maxRate =" << element.maxRate << "count =" << element.count
                                     << "area =" << element.area << "clarity =" << element.clarity
                                     << "adv_rate =" << element.advRate << "adv_votes =" << element.advVotes;
        }
        if (element.grade >= m_pParams->minGrade)
            m_matches.append(element);
    }
    // Matches are re-sorted by grade and cut to maxMatches, so matches() lists the best first.
    std::stable_sort(m_matches.begin(), m_matches.end(),
                     [](const MatchElement& x, const MatchElement& y) { return x.grade > y.grade; });
    if (m_matches.size() > int(m_pParams->maxMatches))
        m_matches.resize(m_pParams->maxMatches);
}

QStringList Comparator::bestMatchLines() const
{
    // Also empty when the best grade is NaN or not positive.
    if (m_matches.isEmpty() || !(m_matches.first().grade > 0) || !lcSynch().isDebugEnabled())
        return {};
    const MatchElement& best = m_matches.first();
    // ms to the sequence's video frames: 1500 ms at 25 fps is 37.5, printed as 38.
    const double dVideoFrames = best.shift * m_clipA.frameRate / 1000;
    QString sNames;
    QString sBest;
    QDebug(&sNames).noquote() << "DYN:" << displayNameOf(m_clipA) << "STAT:" << displayNameOf(m_clipB);
    QDebug(&sBest).noquote() << "\tshift =" << best.shift << "units /" << qint64(std::round(dVideoFrames)) << "frames"
                             << "commonVotesCount =" << m_iFragmentCount
                             << "timeFragmentDuration =" << m_fFragmentLength * frameStepMs() / 1000
                             << "grade =" << best.grade << "matchRate =" << best.matchRate
                             << "maxRate =" << best.maxRate << "count =" << best.count << "area =" << best.area
                             << "clarity =" << best.clarity;
    // A line written to a string keeps the separator after its last item.
    for (QString* pLine : {&sNames, &sBest}) {
        if (pLine->endsWith(QLatin1Char(' ')))
            pLine->chop(1);
    }
    return {sNames, sBest};
}
