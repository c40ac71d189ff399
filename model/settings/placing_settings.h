#pragma once

#include <cstdint>

// What decides the order of clips whose recording times disagree with their
// files. The values are stored in the settings.
enum class PlacingOrder : int32_t {
    Automatic = 0,       // file relations within one template group or chain
    AsImported = 1,      // the order of the imported XML
    ByDateTime = 2,      // date and time only
    AnyFileRelation = 3, // file relations of any two files
};

// How clips are laid out by recording time before any sound is compared.
struct PlacingSettings {
    int32_t span = 43200000; // ms: clips starting closer than this may form one placed group
    PlacingOrder order = PlacingOrder::Automatic;
};

inline void setPlacingSettingsDefaults(PlacingSettings& settings)
{
    settings = PlacingSettings();
}
