#pragma once

#include "model/sequence_settings.h"

// Settings of a synchronization result: its own type name and a stored
// length of 10 s; the end limit stays open.
class SynchroSequenceSettings : public BasicSequenceSettings {
public:
    static constexpr int32_t kResultDuration = 10000;

    SynchroSequenceSettings() = default;
    SynchroSequenceSettings& operator=(const BasicSequenceSettings& other)
    {
        BasicSequenceSettings::operator=(other);
        return *this;
    }

    void reset() override
    {
        name = QStringLiteral("SynchroSequence");
        duration = kResultDuration;
        maxEnd = kNoTimeLimit;
    }
};
