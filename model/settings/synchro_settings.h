#pragma once

#include "model/settings/compare_params.h"
#include "model/settings/export_options.h"
#include "model/settings/placing_settings.h"
#include "model/settings/synchro_params.h"

#include <cstdint>

// The synchronization settings the engine reads; they live inside the application settings record.
struct SynchroSettings {
    int16_t qualityLevel = 4;      // speed-quality preset 0-6; its values are written into the fields below
    int32_t maxIterations = 8;     // most iterations of the audio synchronization loop
    int32_t syncMode = 1;          // matching mode of the matching stages
    bool backgroundForming = true; // fingerprints are formed in the background while a sequence is loaded
    SynchroParams synchroParams;
    PlacingSettings placingSettings;
    CompareParams compareParams;
    // An exact offset may differ from the one already given by at most
    // toleranceBaseMs + 2 * toleranceStepMs.
    int32_t toleranceStepMs = 500;
    int32_t toleranceBaseMs = 1000;
    ExportOptions exportOptions;
};

inline void setSyncSettingsDefaults(SynchroSettings& settings)
{
    settings = SynchroSettings();
}
