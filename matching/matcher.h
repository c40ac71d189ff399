#pragma once

#include "matching/comparator_clip.h"
#include "matching/compare_mode.h"
#include "matching/match_clip_table.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QVector>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <utility>

struct CompareParams;
struct SynchroParams;
class Comparator;

// The synchronization engine's comparison scheduler: starts one Comparator task per clip
// pair on the process-wide thread pool, counts the tasks still running and lets the engine
// wait for them, keeps the rough and exact match tables the tasks fill, remembers the pairs
// the engine has taken, grades candidates, and raises the stop-match flag when one rough
// result is good enough to end a round early.
class Matcher {
public:
    Matcher(const CompareParams* pCompareParams, const SynchroParams* pSynchroParams);
    ~Matcher();
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    // Selects the pass of the tasks started afterwards; clears the stop flag and the pending
    // count. Only while no task runs.
    void setMode(CompareMode eMode);
    CompareMode mode() const { return m_eMode; }

    // A rough or exact comparison of the clips' used parts; nothing while stopped.
    void startComparator(const ComparatorClip& a, const ComparatorClip& b);
    // A comparison of the given media ranges, started even while stopped.
    void startComparatorForRanges(const ComparatorClip& a, const ComparatorClip& b, MediaRangeMs rangeA,
                                  MediaRangeMs rangeB, qint32 iHalfWidthMs);
    // Returns when every started comparison has finished.
    void waitForComparators();
    int pendingCount();

    // Records that the engine took match iIndex of the pair; (a, b) becomes the last pair.
    void addComparedPair(const ComparatorClip& a, const ComparatorClip& b, int iIndex);
    bool hasComparedPair(const SynchroCache* pX, const SynchroCache* pY, int iIndex) const;
    // True when the pair has a valid cached rough record (it then needs no comparison); runs
    // the stop-match test on it.
    bool checkStopMatch(const ComparatorClip& a, const ComparatorClip& b);
    bool stopRequested() const { return m_bStop.load(); }
    // The pair of the latest addComparedPair (the stop match when stopRequested()).
    std::pair<ComparatorClip, ComparatorClip> lastPair();

    // Forgets everything of the run, the rough table too.
    void clearAll();
    // As clearAll, but the rough table keeps its records (their flags are reset).
    void resetForResync();

    // Loads the rough table from the ".ml" files of the caches (in clip order) and dumps it.
    void loadMatchCache(const QVector<const SynchroCache*>& caches);
    void saveMatchCache() const;
    static QString matchCacheFolder(const QString& sRoot);

    // A comparison's hand-over: stores its matches as the pair's record of the pass (a rough
    // result may end the round: see stopRequested) and runs logStored while the table is
    // still locked, so the log lines of two comparisons never interleave.
    void storeMatches(CompareMode ePass, const ComparatorClip& a, const ComparatorClip& b,
                      const QVector<MatchElement>& matches, qint16 iLevel, const std::function<void()>& logStored);

    // Word pairs compared by all finished comparisons (statistics).
    quint64 wordOperations() const { return m_uWordOperations.load(); }

    // The grade of a candidate in the current mode.
    float gradeFormula(float fMatchRate, quint16 uCount, float fArea, float fClarity) const;

    MatchClipTable& roughTable() { return m_roughTable; }
    MatchClipTable& exactTable() { return m_exactTable; }
    const CompareParams& compareParams() const { return *m_pCompareParams; }
    const SynchroParams& synchroParams() const { return *m_pSynchroParams; }

private:
    // Runs the comparison on the pool and counts it until it has ended.
    void start(Comparator* pComparator);
    // Under the mutex: ends the round when the pair's rough record is good enough.
    bool stopMatch(const ComparatorClip& a, const ComparatorClip& b);
    // A comparator has ended: the pending count drops and waiters wake below 1.
    void finishComparator(quint64 uWordOperations);
    void dumpRoughTable();

    CompareMode m_eMode = CompareMode::Rough;
    MatchClipTable m_roughTable;
    MatchClipTable m_exactTable;
    const CompareParams* m_pCompareParams;
    const SynchroParams* m_pSynchroParams;
    QHash<const SynchroCache*, QHash<const SynchroCache*, QSet<int>>> m_comparedPairs;
    std::atomic<bool> m_bStop{false};
    std::atomic<quint64> m_uWordOperations{0};
    std::pair<ComparatorClip, ComparatorClip> m_lastPair;
    int m_iPendingCount = 0;
    QWaitCondition m_finished;
    QMutex m_mutex;
};
