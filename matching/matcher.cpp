/*
 * Schedules pair comparisons on the thread pool and puts their results in order. startComparator,
 * startComparatorForRanges and checkStopMatch each take a ticket under m_mutex and append a
 * PairOutcome to m_outcomes, whose tickets stay consecutive. Running tasks hand their matches to
 * storeMatches, which may lower m_iStopTicket; finishComparator then drops the pending count and
 * wakes waitForComparators. commitOutcomes drains the deque front to back into the rough or exact
 * table, where stopMatch marks a pair's top match as taken. The stop flag, stop ticket and word
 * count are atomics so that their inline readers need no lock.
 */
#include "matching/matcher.h"

#include "matching/comparator.h"
#include "matching/synchro_cache.h"
#include "media/pool_task.h"
#include "media/task_priority.h"
#include "model/logging.h"
#include "model/media_file.h"
#include "model/settings/compare_params.h"
#include "model/settings/synchro_params.h"

#include <QMutexLocker>
#include <cmath>

namespace {

// These helpers accept a null cache or a cache without a media file and give null or an empty
// string, so logging needs no checks.
const MediaFile* mediaFileOf(const SynchroCache* pCache)
{
    return pCache ? pCache->mediaFile() : nullptr;
}

QString displayNameOf(const SynchroCache* pCache)
{
    const MediaFile* pFile = mediaFileOf(pCache);
    return pFile ? pFile->displayName() : QString();
}

QString baseNameOf(const SynchroCache* pCache)
{
    const MediaFile* pFile = mediaFileOf(pCache);
    // completeBaseName drops only the last suffix: "take.v2.wav" gives "take.v2".
    return pFile ? pFile->fileInfo().completeBaseName() : QString();
}

} // namespace

Matcher::Matcher(const CompareParams* pCompareParams, const SynchroParams* pSynchroParams)
    : m_pCompareParams(pCompareParams), m_pSynchroParams(pSynchroParams)
{
}

Matcher::~Matcher()
{
    // Pool tasks call finishComparator on this object after their run, so the destructor must
    // outlast every task; the wait also commits what they stored.
    waitForComparators();
}

void Matcher::setMode(CompareMode eMode)
{
    QMutexLocker locker(&m_mutex);
    m_eMode = eMode;
    m_bStop.store(false);
    // The stop place is reset too, so comesAfterStop is false for every ticket of the new pass;
    // tickets themselves keep counting up.
    m_iStopTicket.store(kNoStop);
    m_iPendingCount = 0;
    m_outcomes.clear();
}

qint64 Matcher::takePlace(const ComparatorClip& a, const ComparatorClip& b, bool bCached)
{
    PairOutcome outcome;
    // Tickets rise by one per place and the deque holds them without gaps, which lets storeMatches
    // find a slot by subtraction.
    outcome.iTicket = m_iNextTicket++;
    outcome.a = a;
    outcome.b = b;
    outcome.ePass = m_eMode;
    outcome.bCached = bCached;
    m_outcomes.push_back(std::move(outcome));
    return m_outcomes.back().iTicket;
}

void Matcher::start(Comparator* pComparator, qint64 iTicket)
{
    // The count rises under the caller's lock before the task is queued, so a wait that starts
    // right after already sees it.
    ++m_iPendingCount;
    pComparator->setTicket(iTicket);
    // Below the media reader's tasks, so reads are never queued behind comparisons.
    startPoolTask(
        [this, pComparator] {
            pComparator->run();
            // Whatever the run handed over through storeMatches is in place before the count
            // drops, so a waiter woken here finds it stored.
            finishComparator(pComparator->wordOperations());
            delete pComparator;
        },
        TaskPriority::Comparison);
}

void Matcher::storeMatches(qint64 iTicket, const QVector<MatchElement>& matches, qint16 iLevel, QStringList logLines)
{
    QMutexLocker locker(&m_mutex);
    // A ticket older than the front belongs to outcomes already committed or cleared; its result
    // is dropped.
    if (m_outcomes.empty() || iTicket < m_outcomes.front().iTicket)
        return;
    // With the front at ticket 40, ticket 42 fills slot 2.
    PairOutcome& outcome = m_outcomes[static_cast<size_t>(iTicket - m_outcomes.front().iTicket)];
    outcome.matches = matches;
    outcome.iLevel = iLevel;
    outcome.logLines = std::move(logLines);
    // Only a rough result can end the round, and only provisionally: commit tests it again against
    // the tables when the outcomes are drained.
    if (outcome.ePass == CompareMode::Rough &&
        endsRound(outcome.a, outcome.b, matches.isEmpty() ? nullptr : &matches.first()))
        noteStop(iTicket);
}

bool Matcher::startComparator(const ComparatorClip& a, const ComparatorClip& b)
{
    QMutexLocker locker(&m_mutex);
    // Once a stop is known no new comparison starts; false tells the caller the pair was not
    // taken.
    if (m_bStop.load())
        return false;
    auto* pComparator = new Comparator(this);
    pComparator->setClips(a, b);
    start(pComparator, takePlace(a, b, false));
    return true;
}

void Matcher::startComparatorForRanges(const ComparatorClip& a, const ComparatorClip& b, MediaRangeMs rangeA,
                                       MediaRangeMs rangeB, qint32 iHalfWidthMs)
{
    QMutexLocker locker(&m_mutex);
    // No stop test here, so range comparisons are started and counted even after a stop match.
    auto* pComparator = new Comparator(this);
    pComparator->setClipRanges(a, b, rangeA, rangeB, iHalfWidthMs);
    start(pComparator, takePlace(a, b, false));
}

void Matcher::waitForComparators()
{
    QMutexLocker locker(&m_mutex);
    // The loop rechecks the count after every wake-up; commitOutcomes runs under the same lock
    // once no task is left.
    while (m_iPendingCount > 0)
        m_finished.wait(&m_mutex);
    commitOutcomes();
}

bool Matcher::endsRound(const ComparatorClip& a, const ComparatorClip& b, const MatchElement* pBest) const
{
    // The round ends only with a best element, clip a longer than stopMatchMinMs, a grade of at
    // least stopMatchMinGrade, and the pair's top match not yet taken in either order.
    return pBest && a.durationMs > m_pCompareParams->stopMatchMinMs &&
           pBest->grade >= m_pCompareParams->stopMatchMinGrade &&
           !hasComparedPair(a.pCache, b.pCache, MatchRecord::kTopMatch);
}

void Matcher::noteStop(qint64 iTicket)
{
    // The earliest place wins: stops noted at 9 and then 5 leave 5, and 9 after 5 leaves 5.
    if (iTicket < m_iStopTicket.load())
        m_iStopTicket.store(iTicket);
    m_bStop.store(true);
}

void Matcher::commitOutcomes()
{
    while (!m_outcomes.empty()) {
        PairOutcome outcome = std::move(m_outcomes.front());
        m_outcomes.pop_front();
        if (outcome.iTicket > m_iStopTicket.load())
            continue; // taken after the stop match: as if never started
        // The test the task made is the one made here; this keeps the two in step.
        if (commit(outcome))
            noteStop(outcome.iTicket);
    }
}

bool Matcher::commit(PairOutcome& outcome)
{
    const ComparatorClip& a = outcome.a;
    const ComparatorClip& b = outcome.b;
    // A cached pair brings no log lines; marking its rough record used undoes the reset of
    // resetForResync for this run.
    if (outcome.bCached) {
        if (MatchRecord* pRecord = m_roughTable.record(a.pCache, b.pCache))
            pRecord->setUse(RecordUse::Used);
        return stopMatch(a, b);
    }
    bool bStop = false;
    // Exact results only fill the exact table and never end a round.
    if (outcome.ePass == CompareMode::Exact) {
        m_exactTable.setRecord(a.pCache, b.pCache, &outcome.matches, outcome.iLevel, MatchRecord::kTopMatch,
                               RecordUse::Used);
    } else if (outcome.matches.isEmpty()) {
        // An empty rough result is still stored with its level, so checkStopMatch later treats the
        // pair as cached instead of comparing it again.
        m_roughTable.setRecord(a.pCache, b.pCache, nullptr, outcome.iLevel, MatchRecord::kTopMatch, RecordUse::Used);
    } else {
        m_roughTable.setRecord(a.pCache, b.pCache, &outcome.matches, outcome.iLevel, MatchRecord::kTopMatch,
                               RecordUse::Used);
        bStop = stopMatch(a, b);
    }
    // Logging at commit time prints each pair's lines in ticket order, whatever order the tasks
    // finished in.
    for (const QString& sLine : qAsConst(outcome.logLines))
        qCDebug(lcSynch).noquote() << sLine;
    return bStop;
}

int Matcher::pendingCount()
{
    QMutexLocker locker(&m_mutex);
    return m_iPendingCount;
}

void Matcher::finishComparator(quint64 uWordOperations)
{
    // The statistic is atomic, so it is added before the lock is taken.
    m_uWordOperations += uWordOperations;
    QMutexLocker locker(&m_mutex);
    --m_iPendingCount;
    // wakeAll lets every waiter recheck the count.
    if (m_iPendingCount < 1)
        m_finished.wakeAll();
}

void Matcher::addComparedPair(const ComparatorClip& a, const ComparatorClip& b, int iIndex)
{
    // A pair is kept under whichever order already exists, else as [b][a]: taking (X, Y, 0) stores
    // m[Y][X] = {0}, and a later (Y, X, 1) or (X, Y, 2) adds to that same set.
    const auto outer = m_comparedPairs.find(a.pCache);
    if (outer != m_comparedPairs.end() && outer->contains(b.pCache))
        (*outer)[b.pCache].insert(iIndex);
    else
        m_comparedPairs[b.pCache][a.pCache].insert(iIndex);
    m_lastPair = {a, b};
}

bool Matcher::hasComparedPair(const SynchroCache* pX, const SynchroCache* pY, int iIndex) const
{
    const auto holds = [this, iIndex](const SynchroCache* pFirst, const SynchroCache* pSecond) {
        const auto outer = m_comparedPairs.constFind(pFirst);
        if (outer == m_comparedPairs.cend())
            return false;
        const auto inner = outer->constFind(pSecond);
        return inner != outer->cend() && inner->contains(iIndex);
    };
    // The lookup tries both orders, so the answer does not depend on the order the pair is asked
    // in.
    return holds(pX, pY) || holds(pY, pX);
}

std::pair<ComparatorClip, ComparatorClip> Matcher::lastPair()
{
    QMutexLocker locker(&m_mutex);
    return m_lastPair;
}

bool Matcher::stopMatch(const ComparatorClip& a, const ComparatorClip& b)
{
    const MatchRecord* pRecord = m_roughTable.record(a.pCache, b.pCache);
    // A best index outside the matches counts as no best element, so such a record never ends the
    // round.
    if (!pRecord || !endsRound(a, b, pRecord->hasValidBest() ? &pRecord->best() : nullptr))
        return false;
    // Marking the top match as taken makes endsRound false for this pair from now on, so it cannot
    // stop a later round.
    addComparedPair(a, b, MatchRecord::kTopMatch);
    m_bStop.store(true);
    qCDebug(lcSynch).noquote() << "STOP MATCH:" << baseNameOf(a.pCache) << "&" << baseNameOf(b.pCache);
    return true;
}

bool Matcher::checkStopMatch(const ComparatorClip& a, const ComparatorClip& b)
{
    QMutexLocker locker(&m_mutex);
    const MatchRecord* pRecord = m_roughTable.record(a.pCache, b.pCache);
    // A missing record, or one computed at a lower level than the current settings ask (level 2
    // against 3), means the pair must be compared.
    if (!pRecord || pRecord->level < qint32(m_pCompareParams->level))
        return false;
    // Once a stop match is known, later pairs count for nothing.
    if (m_bStop.load() && m_iPendingCount == 0 && m_outcomes.empty())
        return true;
    // The cached record takes a place like a started comparison, so it is committed in order with
    // them.
    const qint64 iTicket = takePlace(a, b, true);
    // As in storeMatches, this stop is provisional until the commit confirms it.
    if (endsRound(a, b, pRecord->hasValidBest() ? &pRecord->best() : nullptr))
        noteStop(iTicket);
    // With nothing running, the outcomes are committed now, together with any finished ones placed
    // before this pair.
    if (m_iPendingCount == 0)
        commitOutcomes();
    return true;
}

void Matcher::clearAll()
{
    // resetForResync first, so no task is left when the rough table is emptied.
    resetForResync();
    m_roughTable.clear();
}

void Matcher::resetForResync()
{
    // Waiting first keeps tasks from writing outcomes or tables while they are cleared; what the
    // wait commits is reset right after.
    waitForComparators();
    m_outcomes.clear();
    m_iStopTicket.store(kNoStop);
    m_comparedPairs.clear();
    // Rough records keep their matches and level, so they can serve as cached pairs in the next
    // run.
    m_roughTable.resetRecords();
    m_exactTable.clear();
    m_eMode = CompareMode::Rough;
    m_bStop.store(false);
    m_iPendingCount = 0;
}

QString Matcher::matchCacheFolder(const QString& sRoot)
{
    // sRoot must end with a separator: "cache/" gives "cache/ml/".
    return sRoot + QStringLiteral("ml/");
}

void Matcher::loadMatchCache(const QVector<const SynchroCache*>& caches)
{
    m_roughTable.loadCache(matchCacheFolder(m_pSynchroParams->cacheFolder), caches);
    dumpRoughTable();
}

void Matcher::saveMatchCache() const
{
    m_roughTable.saveCache(matchCacheFolder(m_pSynchroParams->cacheFolder));
}

void Matcher::dumpRoughTable()
{
    // Returning early spares the walk over the table when nothing would be printed.
    if (!lcSynch().isDebugEnabled())
        return;
    qCDebug(lcSynch).noquote() << "*** cached matchtable ***";
    const auto& records = m_roughTable.records();
    for (auto outer = records.cbegin(); outer != records.cend(); ++outer) {
        for (auto inner = outer->cbegin(); inner != outer->cend(); ++inner) {
            if (inner->matches.isEmpty())
                continue;
            // The first key of a stored pair is printed first, the partner second.
            qCDebug(lcSynch).noquote() << "DYN:" << displayNameOf(outer.key()) << "STAT:" << displayNameOf(inner.key());
            for (const MatchElement& element : inner->matches) {
                qCDebug(lcSynch).noquote() << "\tshift =" << element.shift << "units /"
                                           << "grade =" << element.grade << "matchRate =" << element.matchRate
                                           << "maxRate =" << element.maxRate << "count =" << element.count
                                           << "area =" << element.area << "clarity =" << element.clarity;
            }
        }
    }
}

float Matcher::gradeFormula(float fMatchRate, quint16 uCount, float fArea, float fClarity) const
{
    if (m_eMode == CompareMode::Rough) {
        // Rough grade: with minVotes 4 and 8 votes the vote margin is 1 - 4/16 = 0.75; a clarity
        // of 1 gets exponent 0, factor 1, while 0.4 gets exponent 0.5, factor about 0.63.
        const ComparePassParams& rough = m_pCompareParams->rough;
        // How far the vote count stands above the least a match needs.
        const float fVoteMargin = float(1.0 - double(rough.minVotes) / (2.0 * uCount));
        // The weighted product of every quality; the power evens the grade's scale.
        const float fProduct = powf(fVoteMargin, 0.65f) * powf(fMatchRate, 0.85f) * powf(fArea, 0.66f) *
                               powf(fClarity, float((1 - fClarity) / 1.2));
        // The power 0.49 nearly takes the square root: a product of 0.25 grades about 0.51.
        return powf(fProduct, 0.49f);
    }
    // Exact grade: with minRate 0.5, a rate of 0.5 gets exponent 1 (factor 0.5), while 0.6 gets
    // 0.9^5, about 0.59, for a factor of about 0.74.
    const ComparePassParams& exact = m_pCompareParams->exact;
    // Rates near the least accepted one are punished steeply.
    const float fRateExponent = powf(exact.minRate + 1 - fMatchRate, 5.0f);
    // How far the vote count stands above the least a match needs.
    const float fVoteMargin = float(1.0 - double(exact.minVotes) / (2.0 * uCount));
    // The weighted product of every quality; the power evens the grade's scale.
    const float fProduct =
        powf(fMatchRate, fRateExponent) * powf(fClarity, float((1 - fClarity) * 0.25)) * powf(fVoteMargin, 0.1f);
    // Raising to 1.15 lowers a product below 1, 0.8 becoming about 0.77.
    return powf(fProduct, 1.15f);
}
