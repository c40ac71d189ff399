#pragma once

#include "engine/synchro_sequence.h"
#include "model/settings/app_settings_record.h"
#include "ui/main_window_host.h"

#include <QPointer>
#include <QStringList>

#include <functional>

// A controller stand-in for the main window: it records the commands, answers
// with set values and, like the engine, writes the quality level and order
// into its settings record.
class FakeMainWindowHost : public MainWindowHost {
public:
    AppSettingsRecord record;
    QStringList names;
    QPointer<SynchroSequence> sequence;
    bool readingMedia = false;
    bool synchronizing = false;
    bool closeAnswer = true;
    bool synchronizeAnswer = true;
    QString assets;
    // Every call, in order: "openXml", "selectSequence 1", "setSpeedQuality 4 0", ...
    QStringList calls;
    // Runs inside selectSequence (a test makes another sequence current there).
    std::function<void(unsigned)> onSelect;

    void openXml() override { calls << QStringLiteral("openXml"); }
    void selectSequence(unsigned index) override
    {
        calls << QStringLiteral("selectSequence %1").arg(index);
        if (onSelect)
            onSelect(index);
    }
    void fixPaths() override { calls << QStringLiteral("fixPaths"); }
    bool synchronize() override
    {
        calls << QStringLiteral("synchronize");
        return synchronizeAnswer;
    }
    void reset() override { calls << QStringLiteral("reset"); }
    void stop() override { calls << QStringLiteral("stop"); }
    void exportXml() override { calls << QStringLiteral("exportXml"); }
    void showSettingsDialog() override { calls << QStringLiteral("showSettingsDialog"); }
    void showReportDialog() override { calls << QStringLiteral("showReportDialog"); }
    bool close() override
    {
        calls << QStringLiteral("close");
        return closeAnswer;
    }
    AppSettingsRecord& settingsRecord() override { return record; }
    QStringList sequenceNames() const override { return names; }
    SynchroSequence* currentSequence() const override { return sequence; }
    bool isReadingMedia() const override { return readingMedia; }
    bool isSynchronizing() const override { return synchronizing; }
    void setSpeedQuality(int level, int order) override
    {
        calls << QStringLiteral("setSpeedQuality %1 %2").arg(level).arg(order);
        record.sync.qualityLevel = static_cast<int16_t>(level);
        record.sync.placingSettings.order = static_cast<PlacingOrder>(order);
    }
    QString assetsFolder() const override { return assets; }
};
