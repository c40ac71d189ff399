#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

// What one job spent and did, for the benchmark driver and the log: wall
// time per stage in the order the stages ran, and the work counters.
struct SyncTimings {
    struct Stage {
        QString name;
        int64_t ms = 0;
    };
    QVector<Stage> stages;
    int64_t framesFormed = 0;      // fingerprint frames formed by the job
    int64_t roughComparisons = 0;  // comparator tasks of the rough stage
    int64_t exactComparisons = 0;  // comparator tasks of the exact stage
    int64_t roughFallbackJoins = 0; // joins taken from rough matches when the exact one failed
    int32_t iterations = 0;        // iterations of the audio synchronization loop

    void clear() { *this = SyncTimings(); }
    void addStage(const QString& sName, int64_t iMs) { stages.append({sName, iMs}); }
};
