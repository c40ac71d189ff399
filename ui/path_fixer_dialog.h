#pragma once

#include "model/select_flags.h"
#include "ui/content_dummy_dlg.h"
#include "ui/path_redirection.h"
#include "ui_path_fixer_dialog.h"

#include <QMetaObject>
#include <QString>

class Clip;
class MediaFile;
class QAbstractButton;
class QShortcut;
class QTreeWidget;
class QTreeWidgetItem;

using PathFixerDialogUi = Ui::dlgPathFixer;

// Lists the media files an imported sequence refers to that are not on disk
// and lets the user point them at their new places. Every hand-picked file
// teaches a redirection rule (kept in "redirections.dat" on Apply) and lends
// its folder layout to the other rows; rules, the XML folder and blank
// replacement fix what they can before the user sees the list. While the
// dialog is open the hovered and selected rows light up their clips in the
// timeline through MediaFile::selected.
//
// The caller constructs it, sets the XML folder, adds every clip whose media
// file is missing, runs exec (1 after Apply, 0 after Ignore or closing) and
// then reads invalidPathCount().
class uiPathFixerDialog : public uiContentDummyDlg {
    Q_OBJECT
public:
    explicit uiPathFixerDialog(QWidget* parent = nullptr, Qt::WindowFlags f = {});
    ~uiPathFixerDialog() override;

    // Folder of the imported XML, where relative media paths are looked for.
    void setXmlFolder(const QString& sFolder) { m_xmlFolder = sFolder; }
    // One row per media file: a clip of a file already listed adds nothing.
    void addMissingFile(Clip* pClip);
    // Rows still without a new path.
    int invalidPathCount() const { return m_invalidPaths; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;

    // The rule row with exactly these texts, appended when there is none.
    QTreeWidgetItem* findOrAddRedirection(const PathRedirection& rule);
    // Fixes every open row the rule finds a file for.
    void applyRedirection(QTreeWidgetItem* pRule);

    PathFixerDialogUi ui;

public slots:
    // Writes the new paths into the media files and saves the rules; asks
    // first while rows are left open.
    void accept() override;
    // Writes nothing and keeps the stored rules as they were.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void itemDoubleClicked(QTreeWidgetItem* item, int column);
    void buttonBoxClicked(QAbstractButton* button);
    void removeSelectedRedirections();
    void resetSelectedFixes();
    void pageChanged(int currentIndex);
    void onAutoFix();
    void itemSelectionChanged();

private:
    PathRedirection deriveRedirection(const QTreeWidgetItem* pRow) const;
    void propagateFix(const QTreeWidgetItem* pRow);
    void loadRedirections();
    void saveRedirections() const;
    void updateFixedCount();

    // Makes sPath the row's new path when it names an existing file.
    bool fixRowIfFileExists(QTreeWidgetItem* pRow, const QString& sPath);
    void setNewPath(QTreeWidgetItem* pRow, const QString& sPath);
    QString fileDialogStartFolder(const QString& sOldFullPath) const;
    void bindSelectAll(QTreeWidget* pTree);
    void setHighlight(QTreeWidgetItem* pRow, ui::eSelectFlags flag, bool bOn);

    int m_invalidPaths = 0;
    QString m_xmlFolder;
    QTreeWidgetItem* m_lastHoveredRow = nullptr;
    QShortcut* m_selectAll = nullptr; // Ctrl+A, bound to the tree of the page shown
    QMetaObject::Connection m_selectAllBinding;
};
