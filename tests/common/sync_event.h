#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

// Recorded events made by make_sync_event.sh (speech over a noise bed, several
// devices, an XMEML of their clips and a truth table); made once per build and
// shared by the test processes.
namespace fixtures {

struct EventFile {
    QString path; // absolute
    QString device;
    int trueStartMs = 0;
    double driftPpm = 0.0;
    bool matchable = true;
    QDateTime created;
};

struct SyncEvent {
    QString folder;
    QString xml; // the XMEML of all clips
    QVector<EventFile> files;
};

// The event of a profile ("small", "bench", "mixed" or "repeat"); fails the current test and
// returns an empty folder when it cannot be made.
SyncEvent syncEvent(const QString& sProfile);

} // namespace fixtures
