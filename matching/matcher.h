#pragma once

#include "matching/comparator_clip.h"
#include "matching/compare_mode.h"
#include "matching/match_clip_table.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <limits>
#include <utility>

struct CompareParams;
struct SynchroParams;
class Comparator;

// The synchronization engine's comparison scheduler: starts one Comparator task per clip
// pair on the process-wide thread pool, counts the tasks still running and lets the engine
// wait for them, keeps the rough and exact match tables the tasks fill, remembers the pairs
// the engine has taken, grades candidates, and raises the stop-match flag when one rough
// result is good enough to end a round early.
//
// Tasks end in whatever order the pool gives them, so their results are not stored as they
// come: each pair the engine takes (compared or found cached) holds its place in the order
// it was taken, and the results enter the tables in that order when the engine waits. The
// first stop match in that order ends the round; the results of pairs taken after it are
// dropped as if they had never been started. One input thus gives one table, one stop
// match and one log on any number of cores.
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
    // True when the comparison started.
    bool startComparator(const ComparatorClip& a, const ComparatorClip& b);
    // A comparison of the given media ranges, started even while stopped.
    void startComparatorForRanges(const ComparatorClip& a, const ComparatorClip& b, MediaRangeMs rangeA,
                                  MediaRangeMs rangeB, qint32 iHalfWidthMs);
    // Returns when every started comparison has finished and their results (and the cached
    // pairs taken among them) are in the tables, in the order the pairs were taken. The
    // thread that starts the comparisons calls it.
    void waitForComparators();
    int pendingCount();

    // Records that the engine took match iIndex of the pair; (a, b) becomes the last pair.
    void addComparedPair(const ComparatorClip& a, const ComparatorClip& b, int iIndex);
    bool hasComparedPair(const SynchroCache* pX, const SynchroCache* pY, int iIndex) const;
    // True when the pair has a valid cached rough record (it then needs no comparison). The
    // record takes its place among the pairs taken: it is marked used and stop-match tested
    // at once when no comparison is outstanding, else when the engine waits.
    bool checkStopMatch(const ComparatorClip& a, const ComparatorClip& b);
    // A pair taken so far ends the round. Read while comparisons run it may still turn true;
    // once the engine has waited it names the stop match of lastPair().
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

    // A comparison's hand-over: keeps its matches (and the log lines that report them) for
    // the place iTicket of its pair; they become the pair's record of the pass when the
    // engine waits. A rough result good enough to end the round raises the stop flag.
    void storeMatches(qint64 iTicket, const QVector<MatchElement>& matches, qint16 iLevel, QStringList logLines);
    // True when the comparison at place iTicket comes after a stop match: its result would be
    // dropped, so it need not run.
    bool comesAfterStop(qint64 iTicket) const { return iTicket > m_iStopTicket.load(); }

    // Word pairs compared by all finished comparisons (statistics).
    quint64 wordOperations() const { return m_uWordOperations.load(); }

    // The grade of a candidate in the current mode.
    float gradeFormula(float fMatchRate, quint16 uCount, float fArea, float fClarity) const;

    MatchClipTable& roughTable() { return m_roughTable; }
    MatchClipTable& exactTable() { return m_exactTable; }
    const CompareParams& compareParams() const { return *m_pCompareParams; }
    const SynchroParams& synchroParams() const { return *m_pSynchroParams; }

private:
    // One pair taken in the current pass, at its place in the order of taking.
    struct PairOutcome {
        qint64 iTicket = 0;
        ComparatorClip a;
        ComparatorClip b;
        CompareMode ePass = CompareMode::Rough;
        bool bCached = false; // a cached rough record stands for the comparison
        QVector<MatchElement> matches;
        qint16 iLevel = 0;
        QStringList logLines;
    };
    static constexpr qint64 kNoStop = std::numeric_limits<qint64>::max();

    // Under the mutex: takes the next place for the pair and returns its ticket.
    qint64 takePlace(const ComparatorClip& a, const ComparatorClip& b, bool bCached);
    // Runs the comparison on the pool and counts it until it has ended.
    void start(Comparator* pComparator, qint64 iTicket);
    // Under the mutex: true when a record with this best element ends the round.
    bool endsRound(const ComparatorClip& a, const ComparatorClip& b, const MatchElement* pBest) const;
    // Under the mutex: the place iTicket ends the round, unless an earlier one does.
    void noteStop(qint64 iTicket);
    // Under the mutex, nothing running: the outcomes enter the tables in the order of their
    // places, up to and with the first stop match; the later ones are dropped.
    void commitOutcomes();
    // Stores one outcome; true when it is the stop match.
    bool commit(PairOutcome& outcome);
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
    // The pairs taken and not yet committed, by ticket; the place of the earliest stop match.
    std::deque<PairOutcome> m_outcomes;
    qint64 m_iNextTicket = 0;
    std::atomic<qint64> m_iStopTicket{kNoStop};
    QWaitCondition m_finished;
    QMutex m_mutex;
};
