#pragma once

#include "app/central_engine.h"
#include "fake_main_window.h"

#include "xml/import_prompts.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class Clip;

// The import repairs' prompts answered by the test: notices recorded, the
// path fixer replaced by a function.
class FakeImportPrompts : public ImportPrompts {
public:
    using Fixer = std::function<int(const std::vector<Clip*>& clips, int& iInvalid)>;

    void warning(const QString& sText) override { warnings << sText; }
    int runPathFixer(const QString& sXmlFolder, const std::vector<Clip*>& clips, int& iInvalidCount) override;

    Fixer fixer; // without one: Ignore, every path left invalid
    QStringList warnings;
    int runs = 0;
    QString lastFolder;
};

// Fails the test on any modal dialog that shows while it lives, and closes it.
class NoModalExpected {
public:
    NoModalExpected();
    ~NoModalExpected();

private:
    QTimer m_timer;
};

// A controller over a fake main window, with background forming off so the
// tests decide when media are read.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the small recorded event; asserts its result sequence is current.
    void loadSmallEvent();
    // The small event's result with no fingerprint formed and nothing counted read,
    // background forming allowed (not started); null when the load failed.
    SynchroSequence* loadSmallEventUnformed();
    // Waits for the job started last and for its end to reach the window.
    void waitForJob();

    std::unique_ptr<CentralEngine> controller;
    FakeMainWindow* window = nullptr;
    FakeImportPrompts prompts;
};
