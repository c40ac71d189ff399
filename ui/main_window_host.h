#pragma once

#include <QString>
#include <QStringList>

class SynchroSequence;
struct AppSettingsRecord;

// What the main window calls on the controller: one operation per user
// command, the close decision, and the state the window shows.
class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;

    virtual void openXml() = 0;
    virtual void selectSequence(unsigned index) = 0;
    virtual void fixPaths() = 0;
    // True when a run was started.
    virtual bool synchronize() = 0;
    virtual void reset() = 0;
    virtual void stop() = 0;
    virtual void exportXml() = 0;
    virtual void showSettingsDialog() = 0;
    virtual void showReportDialog() = 0;
    // True when the program may close (the user may be asked first).
    virtual bool close() = 0;

    // The settings record the window reads and writes its choices into.
    virtual AppSettingsRecord& settingsRecord() = 0;
    // The names of the imported sequences, in project order.
    virtual QStringList sequenceNames() const = 0;
    // The engine's current result sequence; null when there is none.
    virtual SynchroSequence* currentSequence() const = 0;
    // Media is being read (analysis or background fingerprint forming).
    virtual bool isReadingMedia() const = 0;
    // The synchronization job is comparing and placing clips.
    virtual bool isSynchronizing() const = 0;
    // Writes the speed-quality level (0..6) and the placing order (0..3) into
    // the settings the engine reads.
    virtual void setSpeedQuality(int level, int order) = 0;
    // The folder the program's assets are read from; its "audio/" sub-folder
    // holds the sounds played at the end of a run. Empty: the program's folder.
    virtual QString assetsFolder() const = 0;
};
