#pragma once

#include "xml/import_prompts.h"

#include <QPointer>
#include <QWidget>

// The import repairs' questions answered by the user: notices in a message
// box, missing media in the path fixer dialog, both over the main window.
class DialogImportPrompts : public ImportPrompts {
public:
    explicit DialogImportPrompts(QWidget* pParent) : m_parent(pParent) {}

    void warning(const QString& sText) override;
    int runPathFixer(const QString& sXmlFolder, const std::vector<Clip*>& clips, int& iInvalidCount) override;

private:
    QPointer<QWidget> m_parent;
};
