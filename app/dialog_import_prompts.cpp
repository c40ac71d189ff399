/*
 * Answers the importer's questions with modal dialogs over the parent window: a warning box, or
 * the path fixer filled with each missing clip. The dialog's exec result is returned and its
 * invalid-path count is passed back out.
 */
#include "app/dialog_import_prompts.h"

#include "ui/message_box.h"
#include "ui/path_fixer_dialog.h"

#include <QCoreApplication>

void DialogImportPrompts::warning(const QString& sText)
{
    uiMessageBox::warning(m_parent, QCoreApplication::applicationName(), sText, QMessageBox::Ok);
}

int DialogImportPrompts::runPathFixer(const QString& sXmlFolder, const std::vector<Clip*>& clips, int& iInvalidCount)
{
    uiPathFixerDialog dialog(m_parent);
    dialog.setXmlFolder(sXmlFolder);
    for (Clip* pClip : clips)
        dialog.addMissingFile(pClip);
    const int iResult = dialog.exec();
    // Read after exec, whatever the dialog returned.
    iInvalidCount = dialog.invalidPathCount();
    return iResult;
}
