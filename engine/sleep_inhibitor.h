#pragma once

#include <memory>

// Keeps the system from sleeping. acquire may fail (no session bus, no
// service); release is called once for every acquire that succeeded.
class SleepInhibitBackend {
public:
    virtual ~SleepInhibitBackend() = default;
    virtual bool acquire() = 0;
    virtual void release() = 0;
};

// The Linux backend: a "sleep:idle" block inhibitor of logind over the system
// D-Bus, held by its file descriptor until release. Without a bus or logind
// it writes one debug line and keeps nothing.
std::unique_ptr<SleepInhibitBackend> makeLogindSleepInhibitBackend();

// Holds the system awake for its own lifetime.
class SleepInhibitor {
public:
    explicit SleepInhibitor(SleepInhibitBackend* pBackend);
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    bool active() const { return m_bAcquired; }

private:
    SleepInhibitBackend* m_pBackend;
    bool m_bAcquired = false;
};
