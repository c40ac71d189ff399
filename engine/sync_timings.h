#pragma once

#include <QString>
#include <QVector>

#include <QtGlobal>

// What one job spent and did, for the benchmark driver and the log: wall
// time per stage in the order the stages ran, and the work counters.
struct SyncTimings {
    struct Stage {
        QString name;
        qint64 ms = 0;
    };
    QVector<Stage> stages;
    qint64 framesFormed = 0;      // fingerprint frames formed by the job
    qint64 roughComparisons = 0;  // comparator tasks of the rough stage
    qint64 exactComparisons = 0;  // comparator tasks of the exact stage
    qint64 roughFallbackJoins = 0; // joins taken from rough matches when the exact one failed
    qint32 iterations = 0;         // iterations of the audio synchronization loop

    void clear() { *this = SyncTimings(); }
    void addStage(const QString& sName, qint64 iMs) { stages.append({sName, iMs}); }
};
