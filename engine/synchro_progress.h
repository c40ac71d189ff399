#pragma once

#include <atomic>

class SynchroEngine;

// What the synchronization engine is doing, for the main window: written by
// the job and the GUI thread, read by the main window on progressUpdated.
struct SynchroProgress {
    std::atomic<bool> running{false};       // a job is under way
    std::atomic<bool> synchronizing{false}; // the job is in its matching stages
    std::atomic<bool> analysing{false};     // clips are being opened and their fingerprints formed
    SynchroEngine* engine = nullptr;        // through it: the former's busy flag (background forming)

    explicit SynchroProgress(SynchroEngine* pEngine = nullptr) : engine(pEngine) {}
};
