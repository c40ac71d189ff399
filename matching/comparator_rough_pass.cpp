// The rough pass of the Comparator: every audible stretch of A against every audible
// stretch of B, sampled by groups of consecutive fragments, each fragment tried at every
// shift step of B's stretch; each run of nearby hits casts one vote with its best hit.
#include "matching/comparator.h"

#include "matching/hamming.h"
#include "matching/matcher.h"
#include "matching/synchro_cache.h"
#include "model/settings/compare_params.h"
#include "model/settings/synchro_params.h"

#include <QMutexLocker>
#include <algorithm>
#include <cmath>

QVector<MediaRangeMs> Comparator::audibleStretches(const ComparatorClip& clip)
{
    QVector<MediaRangeMs> stretches;
    const qint32 iOutPoint = clip.inOffsetMs + clip.durationMs;
    qint32 iStart = 0;
    if (clip.pCache) {
        for (const SilentRange& silence : clip.pCache->silentRanges()) {
            stretches.append({iStart, silence.startMs});
            iStart = silence.endMs;
        }
    }
    stretches.append({iStart, iOutPoint});
    return stretches;
}

int Comparator::groupCount(qint32 iStretchFrames, double dFrameStepMs, quint16 uGroupSpanSec)
{
    return std::max(3, int((iStretchFrames * dFrameStepMs) / (uGroupSpanSec * 1000.0)));
}

void Comparator::roughPass()
{
    // A comparison after the round's stop match would be dropped unseen.
    if (!m_pMatcher->comesAfterStop(m_iTicket)) {
        const QVector<MediaRangeMs> stretchesA = audibleStretches(m_clipA);
        const QVector<MediaRangeMs> stretchesB = audibleStretches(m_clipB);
        const qint32 iMinStretchMs = m_pParams->minStretchMs;
        for (const MediaRangeMs& stretchA : stretchesA) {
            for (const MediaRangeMs& stretchB : stretchesB) {
                m_rangeA = stretchA;
                m_rangeB = stretchB;
                if (stretchA.end - stretchA.start > iMinStretchMs && stretchB.end - stretchB.start > iMinStretchMs &&
                    prepareFragments() && m_fFragmentLength >= 1)
                    compareStretches();
            }
        }
        collectRoughCandidates();
        gradeCandidates();

        m_pMatcher->storeMatches(m_iTicket, m_matches, qint16(m_pCompareParams->level), bestMatchLines());
    }
}

void Comparator::compareStretches()
{
    const qint32 iStartA = m_framesA.from, iEndA = m_framesA.to;
    const qint32 iStartB = m_framesB.from, iEndB = m_framesB.to;
    const float fFragment = m_fFragmentLength; // fragment length, frames (fractional)
    const double dStep = frameStepMs();

    // Fragments come in groups of fGroupVotes adjacent fragments, spread over the stretch.
    m_uGroupVotes = m_pParams->minVotes;
    const float fGroupVotes = float(m_uGroupVotes);
    const int iGroups = groupCount(iEndA - iStartA, dStep, m_pParams->groupSpanSec);
    // Fragment lengths from one group's start to the next when the groups fill the stretch evenly.
    const float fFragmentsPerGap = (float(iEndA - iStartA) / fFragment - fGroupVotes) / float(iGroups - 1);
    const float fFactor = fFragmentsPerGap >= fGroupVotes ? fFragmentsPerGap : fGroupVotes;
    m_fGroupSpacing = fFragment * fFactor;
    m_fGroupLength = fFragment * fGroupVotes;
    m_fGroupGap = m_fGroupSpacing - m_fGroupLength;

    const qint32 iFragmentFrames = qint32(fFragment); // words compared per position
    const float fDivisor = float(bitsPerWord() * iFragmentFrames);
    const float fMinRate = m_pParams->minRate;
    const qint32 iStep = std::max(1, m_pParams->shiftStep);
    const qint32 iPositions = (iEndB - iStartB) - iFragmentFrames;
    // One vote reaches half a second: nearby hits are one sighting of the same shift.
    const qint32 iReach = qint32(0.5 / (dStep / 1000));
    quint32 uInGroup = 0; // fragments of the current group done
    for (float fFragmentStart = float(iStartA); fFragmentStart <= float(iEndA) - fFragment;) {
        const qint32 iFragmentOffset = qint32(fFragmentStart - float(iStartA));
        const quint32* pA = m_pWordsA + iFragmentOffset;
        m_hits.clear();
        quint32 uTrials = 0;
        for (qint32 j = 0; j < iPositions; j += iStep) {
            const int iDistance = Hamming::distance(pA, m_pWordsB + j, iFragmentFrames);
            const float fSimilarity = 1 - float(iDistance) / fDivisor;
            m_fSimilaritySum += fSimilarity;
            ++uTrials;
            if (fSimilarity >= fMinRate)
                m_hits.push_back({j, fSimilarity});
        }
        m_uTrials += uTrials;
        m_uWordOperations += quint64(uTrials) * quint64(iFragmentFrames);
        ++m_iFragmentCount;
        castRunVotes(m_hits, iReach, iStartB - (iStartA + iFragmentOffset), m_hitMap);
        if (++uInGroup == m_uGroupVotes) {
            fFragmentStart += fFragment + m_fGroupGap;
            uInGroup = 0;
        } else {
            fFragmentStart += fFragment;
        }
    }
    addCoverage();
}

void Comparator::castRunVotes(const std::vector<Hit>& hits, qint32 iReach, qint32 iShiftBase, HitMap& hitMap)
{
    const auto vote = [&](const Hit& hit) {
        MatchCandidate& entry = hitMap[iShiftBase + hit.position];
        ++entry.votes;
        entry.sum += hit.similarity;
        entry.best = std::max(entry.best, hit.similarity);
    };
    if (hits.empty())
        return;
    Hit best = hits.front();
    for (std::size_t i = 1; i < hits.size(); ++i) {
        const Hit& hit = hits[i];
        if (hit.position - best.position <= iReach) {
            if (hit.similarity > best.similarity)
                best = hit;
        } else {
            vote(best);
            best = hit;
        }
    }
    vote(best);
}

void Comparator::addCoverage()
{
    const double dStep = frameStepMs();
    // Per shift: how many of A's frames that could have voted lie inside the fragment groups.
    const double dStartB = m_clipB.startMs; // B's start on the time line, ms
    const qint32 iStepMs = qint32(dStep);   // one frame, whole ms
    const float fSpacing = m_fGroupSpacing;
    const float fLength = m_fGroupLength;
    for (auto& [iShift, entry] : m_hitMap) {
        const double dShiftMs = iShift * dStep + dStartB; // where A's media time 0 lies, ms
        const qint32 iStartA = qint32(m_rangeA.start + dShiftMs);
        const qint32 iEndA = qint32(m_rangeA.end + dShiftMs);
        const qint32 iStartB = qint32(m_rangeB.start + dStartB);
        const qint32 iEndB = qint32(m_rangeB.end + dStartB);
        // The part of the time line where both stretches lie at this shift.
        const qint32 iMeetStart = std::max(iStartA, iStartB);
        const qint32 iMeetEnd = std::min(iEndA, iEndB);
        if (iMeetStart >= iMeetEnd)
            continue; // the stretches do not meet at this shift: nothing could vote
        // That part in A's frames, and what of it the groups cover: the rest of the group it
        // starts in, then whole groups, then the start of the last one.
        const qint32 iFirstStep = (iMeetStart - iStartA) / iStepMs;
        const qint32 iLastStep = (iMeetEnd - iStartA) / iStepMs;
        const float fIntoGroup = float(std::fmod(double(iFirstStep), double(fSpacing)));
        float fCovered = fIntoGroup < fLength ? fLength - fIntoGroup : 0.0f;
        const float fWholeGroups = (float(iLastStep - iFirstStep) - (fSpacing - fIntoGroup)) / fSpacing;
        if (fWholeGroups > 0)
            fCovered += std::min((fWholeGroups - std::trunc(fWholeGroups)) * fSpacing, fLength) +
                        std::trunc(fWholeGroups) * fLength;
        entry.coverage = qint32(float(entry.coverage) + fCovered);
    }
}

void Comparator::foldClusters(std::vector<MatchCandidate>& candidates, qint32 iReach)
{
    std::vector<MatchCandidate> folded;
    folded.reserve(candidates.size());
    std::size_t first = 0;
    while (first < candidates.size()) {
        std::size_t best = first;
        std::size_t end = first + 1;
        while (end < candidates.size() && candidates[end].shift - candidates[best].shift <= iReach) {
            if (candidates[end].sum > candidates[best].sum)
                best = end;
            ++end;
        }
        MatchCandidate cluster = candidates[best];
        for (std::size_t i = first; i < end; ++i) {
            if (i == best)
                continue;
            cluster.votes = quint16(std::min<int>(cluster.votes + candidates[i].votes, 0xFFFF));
            cluster.sum += candidates[i].sum;
            cluster.best = std::max(cluster.best, candidates[i].best);
        }
        folded.push_back(cluster);
        first = end;
    }
    candidates.swap(folded);
}

void Comparator::collectRoughCandidates()
{
    m_candidates.clear();
    for (const auto& [iShift, entry] : m_hitMap) {
        m_candidates.push_back(entry);
        m_candidates.back().shift = iShift;
    }
    // Shifts within 100 ms of a cluster's best are one match found a little apart.
    foldClusters(m_candidates, qint32(quint16(int(100.00000149011612 / frameStepMs()))));

    const quint8 uMinVotes = m_pParams->minVotes;
    m_candidates.erase(std::remove_if(m_candidates.begin(), m_candidates.end(),
                                      [uMinVotes](const MatchCandidate& c) { return c.votes < uMinVotes; }),
                       m_candidates.end());
    // Clarity: how far the candidate's similarity stands above what all trials would give by chance.
    const float fSimilaritySum = m_fSimilaritySum; // similarity summed over every trial
    const quint32 uTrials = m_uTrials;             // positions compared in all
    for (MatchCandidate& candidate : m_candidates)
        candidate.clarity = float(1 - ((fSimilaritySum - candidate.sum) - uTrials * 0.5) /
                                          ((candidate.sum / candidate.votes - 0.5) * uTrials));

    mergeNeighbours(m_rangeA.start, m_rangeA.end);
    const float fFragment = m_fFragmentLength; // area: frames that voted over frames that could have
    for (MatchCandidate& candidate : m_candidates) {
        candidate.weight = candidate.sum;
        if (candidate.votes >= uMinVotes)
            candidate.area = std::min(candidate.votes * fFragment / float(candidate.coverage), 1.0f);
    }
    sortByWeight();
}
