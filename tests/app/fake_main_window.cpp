/*
 * Fakes the main window for controller tests. Each callback appends its name and arguments to
 * calls. The pickers answer from importPath and exportPath and return 0, a cancel, when the path
 * is empty.
 */
#include "fake_main_window.h"

#include "ui/popup.h"

#include <QWidget>

// Owns a real 640 by 400 widget, so geometry, a container and a popup exist for the controller to
// use.
FakeMainWindow::FakeMainWindow() : m_window(std::make_unique<QWidget>())
{
    m_window->resize(640, 400);
    m_container = new QWidget(m_window.get());
    m_popup = new uiPopup(m_window.get());
}

FakeMainWindow::~FakeMainWindow() = default;

int FakeMainWindow::pickImportXmlFile(QString& sPath)
{
    calls << QStringLiteral("pickImportXmlFile");
    if (importPath.isEmpty())
        return 0;
    sPath = importPath;
    return 1;
}

int FakeMainWindow::pickExportXmlFile(QString& sPath, int formats)
{
    calls << QStringLiteral("pickExportXmlFile");
    exportFormats = formats;
    if (exportPath.isEmpty())
        return 0;
    sPath = exportPath;
    // Format choice 2 is passed back as 2; any other value is answered as 1.
    return formats == 2 ? 2 : 1;
}

void FakeMainWindow::updateState(bool bNoResult)
{
    // arg formats a bool as 0 or 1, so tests compare strings such as "updateState 1".
    calls << QStringLiteral("updateState %1").arg(bNoResult);
}

void FakeMainWindow::setSyncInProgress(bool bInProgress)
{
    calls << QStringLiteral("setSyncInProgress %1").arg(bInProgress);
}

void FakeMainWindow::updateFixPathsVisibility(int iShow)
{
    calls << QStringLiteral("updateFixPathsVisibility %1").arg(iShow);
}
