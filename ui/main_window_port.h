#pragma once

#include <QString>

class QWidget;
class uiPopup;

// What the controller calls on the main window. The window implements it; the
// controller's tests pass a fake.
class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;

    // The window itself: parent of message boxes and dialogs, its frame
    // geometry is saved at close, and signals to the window use it as context.
    virtual QWidget* widget() = 0;
    // The frame inside which every result sequence creates its timeline.
    virtual QWidget* seqContainer() = 0;
    // The window's notice popup.
    virtual uiPopup* popup() = 0;

    // The open dialog: 1 with sPath set when a file was chosen, 0 when cancelled.
    virtual int pickImportXmlFile(QString& sPath) = 0;
    // The save dialog over the allowed formats (bit 1 XMEML, bit 2 FCPXML):
    // 0 when cancelled, 1 when the XMEML filter was chosen, 2 otherwise.
    virtual int pickExportXmlFile(QString& sPath, int formats) = 0;

    // The empty state, before and after an import.
    virtual void resetView() = 0;
    // After a successful import: file name and the list of its sequences.
    virtual void fillSequenceList() = 0;
    // After a sequence was made current: its figures, log and timeline.
    virtual void updateSequenceInfo() = 0;
    // Applies the current sequence's state; bNoResult: nothing to show or export.
    virtual void updateState(bool bNoResult) = 0;
    // Switches the controls for a synchronization run.
    virtual void setSyncInProgress(bool bInProgress) = 0;
    // 1 or more shows the fix-paths control, 0 hides it, -1 decides from the
    // current sequence's media.
    virtual void updateFixPathsVisibility(int iShow) = 0;
    // The engine's progress and end of a run.
    virtual void updateProgress() = 0;
    virtual void syncFinished() = 0;
};
