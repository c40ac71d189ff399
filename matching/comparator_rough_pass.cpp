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
    if (!m_pMatcher->stopRequested()) {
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

        m_pMatcher->storeMatches(CompareMode::Rough, m_clipA, m_clipB, m_matches, qint16(m_pCompareParams->level),
                                 [this] { logBestMatch(); });
    }
}

void Comparator::compareStretches()
{
    const qint32 aS = m_framesA.from, aE = m_framesA.to;
    const qint32 bS = m_framesB.from, bE = m_framesB.to;
    const float L = m_fFragmentLength;
    const double dStep = frameStepMs();

    m_uGroupVotes = m_pParams->minVotes;
    const float V = float(m_uGroupVotes);
    const int G = groupCount(aE - aS, dStep, m_pParams->groupSpanSec);
    const float g = (float(aE - aS) / L - V) / float(G - 1);
    const float fFactor = g >= V ? g : V;
    m_fGroupSpacing = L * fFactor;
    m_fGroupLength = L * V;
    m_fGroupGap = m_fGroupSpacing - m_fGroupLength;

    const qint32 n = qint32(L);
    const float fDivisor = float(bitsPerWord() * n);
    const float fMinRate = m_pParams->minRate;
    const qint32 iStep = std::max(1, m_pParams->shiftStep);
    const qint32 iPositions = (bE - bS) - n;
    // One vote reaches half a second: nearby hits are one sighting of the same shift.
    const qint32 iReach = qint32(0.5 / (dStep / 1000));
    quint32 q = 0;
    for (float c = float(aS); c <= float(aE) - L;) {
        const qint32 iFragmentOffset = qint32(c - float(aS));
        const quint32* pA = m_pWordsA + iFragmentOffset;
        m_hits.clear();
        quint32 uTrials = 0;
        for (qint32 j = 0; j < iPositions; j += iStep) {
            const int d = Hamming::distance(pA, m_pWordsB + j, n);
            const float fSimilarity = 1 - float(d) / fDivisor;
            m_fSimilaritySum += fSimilarity;
            ++uTrials;
            if (fSimilarity >= fMinRate)
                m_hits.push_back({j, fSimilarity});
        }
        m_uTrials += uTrials;
        m_uWordOperations += quint64(uTrials) * quint64(n);
        ++m_iFragmentCount;
        castRunVotes(m_hits, iReach, bS - (aS + iFragmentOffset), m_hitMap);
        if (++q == m_uGroupVotes) {
            c += L + m_fGroupGap;
            q = 0;
        } else {
            c += L;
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
    const double P = m_clipB.startMs;
    const qint32 m = qint32(dStep);
    const float fSpacing = m_fGroupSpacing;
    const float fLength = m_fGroupLength;
    for (auto& [iShift, entry] : m_hitMap) {
        const double t = iShift * dStep + P;
        const qint32 A0 = qint32(m_rangeA.start + t);
        const qint32 A1 = qint32(m_rangeA.end + t);
        const qint32 B0 = qint32(m_rangeB.start + P);
        const qint32 B1 = qint32(m_rangeB.end + P);
        const qint32 lo = std::max(A0, B0);
        const qint32 hi = std::min(A1, B1);
        if (lo >= hi)
            continue; // the stretches do not meet at this shift: nothing could vote
        const qint32 low = (lo - A0) / m;
        const qint32 high = (hi - A0) / m;
        const float o = float(std::fmod(double(low), double(fSpacing)));
        float fCovered = o < fLength ? fLength - o : 0.0f;
        const float k = (float(high - low) - (fSpacing - o)) / fSpacing;
        if (k > 0)
            fCovered += std::min((k - std::trunc(k)) * fSpacing, fLength) + std::trunc(k) * fLength;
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
    const float S = m_fSimilaritySum;
    const quint32 T = m_uTrials;
    for (MatchCandidate& candidate : m_candidates)
        candidate.clarity = float(1 - ((S - candidate.sum) - T * 0.5) / ((candidate.sum / candidate.votes - 0.5) * T));

    mergeNeighbours(m_rangeA.start, m_rangeA.end);
    const float L = m_fFragmentLength;
    for (MatchCandidate& candidate : m_candidates) {
        candidate.weight = candidate.sum;
        if (candidate.votes >= uMinVotes)
            candidate.area = std::min(candidate.votes * L / float(candidate.coverage), 1.0f);
    }
    sortByWeight();
}
