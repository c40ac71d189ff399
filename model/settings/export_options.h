#pragma once

#include <QString>
#include <cstdint>

// How a synchronized result is turned back into a sequence. The label colours are keys of labelColors.
struct ExportOptions {
    bool trimAllMedia = false;
    int32_t colorLabelSynced = 10;  // "Teal"
    int32_t colorLabelUnsynced = 6; // "Rose"
    bool labelSynced = false;
    bool labelUnsynced = true;
    QString sequenceName = QStringLiteral("Sequence"); // the loaded sequence's name; never persisted
    QString seqNameSuffix = QStringLiteral("synced");
};

inline void setExportOptionsDefaults(ExportOptions& options)
{
    options = ExportOptions();
}
