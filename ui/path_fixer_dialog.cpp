/*
 * Lists missing media files as rows of a tree (old folder, file name, new path) and fills in new
 * paths from stored redirection rules, the XML folder, blank replacement, hand picks in a file
 * dialog, and folder layouts learnt from those picks. Each row keeps its Clip pointer. A row is
 * open while its new-path text is empty, and m_invalidPaths counts open rows, kept in step by
 * addMissingFile, setNewPath and resetSelectedFixes. Rules live as rows of a second tree; they are
 * loaded at construction and written back only by accept, which also copies the new paths into the
 * media files. Hover and selection in the file tree set flag bits on each row's MediaFile and emit
 * its selected signal.
 */
#include "ui/path_fixer_dialog.h"

#include "model/clip.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "ui/file_dialog.h"
#include "ui/frame_dummy_dlg.h"
#include "ui/message_box.h"
#include "ui/redirections_file.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHoverEvent>
#include <QPushButton>
#include <QShortcut>

namespace {

// Columns of a missing-file row.
constexpr int ColFolder = 0;
constexpr int ColFileName = 1;
constexpr int ColNewPath = 2;
// Columns of a rule row.
constexpr int ColOldPath = 0;
constexpr int ColOldSuffix = 1;
constexpr int ColNewRulePath = 2;
constexpr int ColNewSuffix = 3;

// Folder text of a row whose path had no slash: folderOf gives "." and addMissingFile appends "/".
const QString kNoFolder = QStringLiteral("./");

Clip* clipOf(const QTreeWidgetItem* pRow)
{
    // Reads back the Clip pointer that addMissingFile stores under Qt::UserRole of the folder
    // column.
    return static_cast<Clip*>(pRow->data(ColFolder, Qt::UserRole).value<void*>());
}

MediaFile* mediaFileOf(const Clip* pClip)
{
    return pClip && pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
}

QString oldFullPath(const QTreeWidgetItem* pRow)
{
    // Folder texts end in "/", so plain concatenation gives the full old path: "D:/a/" + "b.mov".
    return pRow->text(ColFolder) + pRow->text(ColFileName);
}

// An open row has no new path yet; m_invalidPaths counts these rows.
bool isOpen(const QTreeWidgetItem* pRow) { return pRow->text(ColNewPath).isEmpty(); }

PathRedirection ruleOf(const QTreeWidgetItem* pRule)
{
    return {pRule->text(ColOldPath), pRule->text(ColOldSuffix), pRule->text(ColNewRulePath),
            pRule->text(ColNewSuffix)};
}

// Directories and missing paths both fail, so a candidate fixes a row only when it is a real file.
bool isExistingFile(const QString& sPath)
{
    const QFileInfo info(sPath);
    return info.exists() && info.isFile();
}

// Over the rows in their order when called: a new path can move a row when
// the user sorted by that column.
template <class Fn> void forEachRow(const QTreeWidget* pTree, Fn fn)
{
    QList<QTreeWidgetItem*> rows;
    rows.reserve(pTree->topLevelItemCount());
    for (int i = 0; i < pTree->topLevelItemCount(); ++i)
        rows.append(pTree->topLevelItem(i));
    for (QTreeWidgetItem* pRow : rows)
        fn(pRow);
}

} // namespace

uiPathFixerDialog::uiPathFixerDialog(QWidget* parent, Qt::WindowFlags f) :
    uiContentDummyDlg(parent, f),
    m_selectAll(new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), this, nullptr, nullptr, Qt::WindowShortcut))
{
    ui.setupUi(this);
    connect(ui.treeFilePaths, &QTreeWidget::itemDoubleClicked, this, &uiPathFixerDialog::itemDoubleClicked);
    connect(ui.buttonBox, &QDialogButtonBox::clicked, this, &uiPathFixerDialog::buttonBoxClicked);
    connect(ui.treeFilePaths, &QTreeWidget::itemSelectionChanged, this, &uiPathFixerDialog::itemSelectionChanged);
    // Ctrl+A follows the page shown.
    connect(ui.tabWidget, &QTabWidget::currentChanged, this, &uiPathFixerDialog::pageChanged);
    ui.buttonBox->button(QDialogButtonBox::Ignore)->setToolTip(tr("Leave all invalid paths as is"));
    ui.buttonBox->button(QDialogButtonBox::Apply)->setToolTip(tr("Apply the fixes"));
    // Resizing is enabled only when frame() returns a frame.
    if (uiFrameDummyDlg* pFrame = frame())
        pFrame->setResizeEnabled(true);
    ui.treeFilePaths->sortByColumn(ColFolder, Qt::AscendingOrder);
    // Rules are loaded here so that the auto fix run at the first showing can apply them.
    loadRedirections();
    // Hover events reach the tree only with this attribute.
    ui.treeFilePaths->setAttribute(Qt::WA_Hover);
    // The filter drives the hover highlight in eventFilter.
    ui.treeFilePaths->installEventFilter(this);
}

uiPathFixerDialog::~uiPathFixerDialog()
{
    // Leaves no clip lit by the hover once the dialog is gone.
    if (m_lastHoveredRow)
        setHighlight(m_lastHoveredRow, ui::SelectHovered, false);
}

void uiPathFixerDialog::addMissingFile(Clip* pClip)
{
    const MediaFile* pFile = mediaFileOf(pClip);
    if (!pFile)
        return;
    // Rows are unique per MediaFile: clips sharing a file add one row, and that row keeps the
    // first clip.
    for (int i = 0; i < ui.treeFilePaths->topLevelItemCount(); ++i) {
        if (mediaFileOf(clipOf(ui.treeFilePaths->topLevelItem(i))) == pFile)
            return;
    }
    const QString sPath = pFile->fileInfo().filePath();
    QString sFolder = pathfix::folderOf(sPath);
    // A file at a root keeps the root's own slash ("/", "D:/").
    if (!sFolder.endsWith(QLatin1Char('/')))
        sFolder += QLatin1Char('/');
    // lastIndexOf gives -1 for a bare name, so mid(0) keeps the whole name.
    const QString sName = sPath.mid(sPath.lastIndexOf(QLatin1Char('/')) + 1);
    auto* pRow = new QTreeWidgetItem(QStringList{sFolder, sName});
    pRow->setData(ColFolder, Qt::UserRole, QVariant::fromValue(static_cast<void*>(pClip)));
    ui.treeFilePaths->addTopLevelItem(pRow);
    // Every new row starts open.
    ++m_invalidPaths;
    qDebug().noquote() << sFolder << sName;
}

bool uiPathFixerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui.treeFilePaths)
        return uiContentDummyDlg::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::HoverMove: {
        // Hover positions arrive in the tree's coordinates, but itemAt expects the viewport's,
        // which lies below the header.
        const QPoint viewportPos =
            ui.treeFilePaths->viewport()->mapFrom(ui.treeFilePaths, static_cast<QHoverEvent*>(event)->pos());
        QTreeWidgetItem* pItem = ui.treeFilePaths->itemAt(viewportPos);
        // The old row is unlit only when the pointer moves to another row or off all rows, so
        // staying on one row emits nothing.
        if (m_lastHoveredRow && m_lastHoveredRow != pItem)
            setHighlight(m_lastHoveredRow, ui::SelectHovered, false);
        if (pItem)
            setHighlight(pItem, ui::SelectHovered, true);
        m_lastHoveredRow = pItem;
        // Hover moves are consumed here and are not passed to the base filter.
        return true;
    }
    case QEvent::HoverLeave:
        if (m_lastHoveredRow)
            setHighlight(m_lastHoveredRow, ui::SelectHovered, false);
        return true;
    default:
        return uiContentDummyDlg::eventFilter(watched, event);
    }
}

QSize uiPathFixerDialog::sizeHint() const { return QSize(800, 400); }

void uiPathFixerDialog::showEvent(QShowEvent* event)
{
    // Runs once. The caller adds rows and sets the XML folder after construction, so the auto fix
    // and column sizing wait for the first showing.
    if (!wasShown()) {
        // The file page is shown first, so Ctrl+A starts bound to its tree.
        bindSelectAll(ui.treeFilePaths);
        for (QTreeWidget* pTree : {ui.treeFilePaths, ui.treeRedirections}) {
            for (int i = 0; i < pTree->columnCount(); ++i)
                pTree->resizeColumnToContents(i);
        }
        QPushButton* pApply = ui.buttonBox->button(QDialogButtonBox::Apply);
        pApply->setDefault(true);
        pApply->setFocus();
        onAutoFix();
    }
    uiContentDummyDlg::showEvent(event);
}

void uiPathFixerDialog::accept()
{
    // Any answer but Yes keeps the dialog open with nothing written.
    if (m_invalidPaths != 0 &&
        uiMessageBox::warning(this, QCoreApplication::applicationName(),
                              tr("There are the invalid paths remained. Continue?"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Only rows with a new path change their media file; open rows keep the old path.
    forEachRow(ui.treeFilePaths, [](QTreeWidgetItem* pRow) {
        MediaFile* pFile = mediaFileOf(clipOf(pRow));
        if (pFile && !isOpen(pRow))
            pFile->setFilePath(pRow->text(ColNewPath));
    });
    saveRedirections();
    // Clearing the selection fires itemSelectionChanged, which turns the selected flag off on
    // every file before the dialog closes.
    ui.treeFilePaths->clearSelection();
    done(QDialog::Accepted);
}

void uiPathFixerDialog::reject()
{
    ui.treeFilePaths->clearSelection();
    done(QDialog::Rejected);
}

void uiPathFixerDialog::itemDoubleClicked(QTreeWidgetItem* item, int)
{
    if (!item)
        return;
    const QString sOld = oldFullPath(item);
    const QString sName = item->text(ColFileName);
    const QString sSuffix = pathfix::pathSuffix(sOld);
    uiFileDialog dialog(this, tr("Select file..."));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // For "clip.mov" the filters are "clip.mov", "mov files (*.mov)" and "All files (*)".
    dialog.setNameFilters(
        {sName, QStringLiteral("%1 files (*.%2)").arg(sSuffix, sSuffix), tr("All files (*)")});
    const QString sStart = fileDialogStartFolder(sOld);
    if (!sStart.isEmpty())
        dialog.setDirectory(sStart);
    dialog.selectFile(sName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString sNew = dialog.selectedFiles().first();
    setNewPath(item, sNew);
    // A rule is learnt only from a real change. A "./" row held a bare name, so its old path gives
    // no folder to redirect. The new rule then fixes other open rows at once.
    if (sNew != sOld && item->text(ColFolder) != kNoFolder)
        applyRedirection(findOrAddRedirection(deriveRedirection(item)));
    // Propagation runs after the rule, so it only meets rows the rule left open.
    propagateFix(item);
    updateFixedCount();
}

void uiPathFixerDialog::buttonBoxClicked(QAbstractButton* button)
{
    switch (ui.buttonBox->standardButton(button)) {
    case QDialogButtonBox::Apply:
        accept();
        break;
    case QDialogButtonBox::Ignore:
        reject();
        break;
    default:
        break;
    }
}

void uiPathFixerDialog::removeSelectedRedirections()
{
    QTreeWidget* pTree = ui.treeRedirections;
    const int iCount = pTree->topLevelItemCount();
    if (iCount == 0)
        return;
    int iLastSelected = -1;
    // Searching from the bottom finds the last selected rule.
    for (int i = iCount - 1; i >= 0 && iLastSelected < 0; --i) {
        if (pTree->topLevelItem(i)->isSelected())
            iLastSelected = i;
    }
    // Selection moves to the row after it. It wraps to the first row when the last row was
    // selected or nothing was: with rows 0 to 4 and row 2 last selected, row 3 gets selected.
    const int iNext = (iLastSelected < 0 || iLastSelected == iCount - 1) ? 0 : iLastSelected + 1;
    const QList<QTreeWidgetItem*> removed = pTree->selectedItems();
    // The index is used before deleting so it still counts the removed rows; deleting an item also
    // takes it out of the tree.
    pTree->topLevelItem(iNext)->setSelected(true);
    qDeleteAll(removed);
}

void uiPathFixerDialog::resetSelectedFixes()
{
    forEachRow(ui.treeFilePaths, [this](QTreeWidgetItem* pRow) {
        if (pRow->isSelected() && !isOpen(pRow)) {
            // Clearing the text reopens the row; the media file is untouched, since only accept
            // writes paths.
            pRow->setText(ColNewPath, QString());
            ++m_invalidPaths;
        }
    });
    updateFixedCount();
}

void uiPathFixerDialog::pageChanged(int currentIndex)
{
    // Page 0 is the file list; any other page binds Ctrl+A to the rule tree.
    bindSelectAll(currentIndex != 0 ? ui.treeRedirections : ui.treeFilePaths);
}

void uiPathFixerDialog::onAutoFix()
{
    // Stored rules go first, in listed order. A row fixed by one rule is skipped by later ones,
    // since applyRedirection only handles open rows.
    forEachRow(ui.treeRedirections, [this](QTreeWidgetItem* pRule) { applyRedirection(pRule); });
    if (!m_xmlFolder.isEmpty()) {
        forEachRow(ui.treeFilePaths, [this](QTreeWidgetItem* pRow) {
            // Bare file names are next looked for directly in the XML folder.
            if (isOpen(pRow) && pRow->text(ColFolder) == kNoFolder)
                fixRowIfFileExists(pRow, m_xmlFolder + QLatin1Char('/') + pRow->text(ColFileName));
        });
    }
    forEachRow(ui.treeFilePaths, [this](QTreeWidgetItem* pRow) {
        if (!isOpen(pRow))
            return;
        // Last pass: the old path with blanks turned into underscores, so "D:/my clips/a b.mov" is
        // tried as "D:/my_clips/a_b.mov". With no blanks it simply rechecks the old path.
        QString sCandidate = oldFullPath(pRow).replace(QLatin1Char(' '), QLatin1Char('_'));
        // Relative media paths are the XML's own: they never mean the program's working folder.
        if (QFileInfo(sCandidate).isRelative() && !m_xmlFolder.isEmpty())
            sCandidate = QDir::cleanPath(QDir(m_xmlFolder).filePath(sCandidate));
        fixRowIfFileExists(pRow, sCandidate);
    });
    updateFixedCount();
}

void uiPathFixerDialog::itemSelectionChanged()
{
    // setHighlight skips files whose flag already matches, so only changed rows emit.
    forEachRow(ui.treeFilePaths,
               [this](QTreeWidgetItem* pRow) { setHighlight(pRow, ui::SelectSelected, pRow->isSelected()); });
}

QTreeWidgetItem* uiPathFixerDialog::findOrAddRedirection(const PathRedirection& rule)
{
    for (int i = 0; i < ui.treeRedirections->topLevelItemCount(); ++i) {
        QTreeWidgetItem* pRule = ui.treeRedirections->topLevelItem(i);
        // The match is exact on all four texts, so a rule learnt twice stays one row.
        if (ruleOf(pRule) == rule)
            return pRule;
    }
    auto* pRule = new QTreeWidgetItem(QStringList{rule.oldPath, rule.oldSuffix, rule.newPath, rule.newSuffix});
    ui.treeRedirections->addTopLevelItem(pRule);
    return pRule;
}

void uiPathFixerDialog::applyRedirection(QTreeWidgetItem* pRule)
{
    const PathRedirection rule = ruleOf(pRule);
    forEachRow(ui.treeFilePaths, [this, &rule](QTreeWidgetItem* pRow) {
        if (!isOpen(pRow) || pRow->text(ColFolder).isEmpty())
            return;
        const QString sCandidate = pathfix::redirectedPath(rule, oldFullPath(pRow));
        // An empty candidate means the rule's old path or old suffix did not match.
        if (!sCandidate.isEmpty())
            fixRowIfFileExists(pRow, sCandidate);
    });
}

PathRedirection uiPathFixerDialog::deriveRedirection(const QTreeWidgetItem* pRow) const
{
    return pathfix::deriveRedirection(oldFullPath(pRow), pRow->text(ColNewPath));
}

void uiPathFixerDialog::propagateFix(const QTreeWidgetItem* pRow)
{
    const QString sNewPath = pRow->text(ColNewPath);
    // Every candidate takes the picked file's suffix: fixing "a.mov" to "a.mp4" sends other files
    // to names ending in ".mp4".
    const QString sNewSuffix = pathfix::pathSuffix(sNewPath);
    const Clip* pFixedClip = clipOf(pRow);
    const auto* pFixedTrack = pFixedClip ? pFixedClip->track : nullptr;
    const QString sFixedName = pRow->text(ColFileName).toLower();
    // Prefix pairs run from the two folders up towards a root, so the closest shared layout is
    // tried first. A row fixed under one pair is no longer open for the next pair.
    const auto prefixes =
        pathfix::propagationPrefixes(pathfix::folderOf(oldFullPath(pRow)), pathfix::folderOf(sNewPath));
    for (const auto& prefix : prefixes) {
        forEachRow(ui.treeFilePaths, [&](QTreeWidgetItem* pOther) {
            if (pOther == pRow || !isOpen(pOther))
                return;
            // Files without a folder are tied to the fixed one only by their track.
            if (pOther->text(ColFolder) == kNoFolder) {
                const Clip* pClip = clipOf(pOther);
                // Such rows need a clip on the fixed clip's track and a different name, compared
                // without case. A fix from "./a.mov" to "/m/a.mov" gives the single pair ("./",
                // "/m/"), so "./b.mov" on that track is tried as "/m/b.mov".
                if (!pClip || pClip->track != pFixedTrack || pOther->text(ColFileName).toLower() == sFixedName)
                    return;
            }
            const QString sCandidate = pathfix::propagatedPath(pOther->text(ColFolder), pOther->text(ColFileName),
                                                               prefix.first, prefix.second, sNewSuffix);
            if (!sCandidate.isEmpty())
                fixRowIfFileExists(pOther, sCandidate);
        });
    }
}

void uiPathFixerDialog::loadRedirections()
{
    const QString sPath = redirectionsFilePath();
    RedirectionRows rows;
    // A missing file is normal and stays silent; rows read before a failure are still used.
    if (!loadRedirectionsFile(sPath, rows) && QFileInfo::exists(sPath))
        qDebug().noquote() << "Path redirections:" << sPath << "is damaged or unreadable;" << rows.size()
                           << "rules read";
    for (const QStringList& row : rows)
        ui.treeRedirections->addTopLevelItem(new QTreeWidgetItem(row));
}

void uiPathFixerDialog::saveRedirections() const
{
    RedirectionRows rows;
    // Rules are written in the tree's current display order.
    forEachRow(ui.treeRedirections, [&rows](const QTreeWidgetItem* pRule) {
        rows.append({pRule->text(ColOldPath), pRule->text(ColOldSuffix), pRule->text(ColNewRulePath),
                     pRule->text(ColNewSuffix)});
    });
    const QString sPath = redirectionsFilePath();
    if (!saveRedirectionsFile(sPath, rows))
        qDebug().noquote() << "Path redirections: cannot save" << sPath;
}

void uiPathFixerDialog::updateFixedCount()
{
    const int iRows = ui.treeFilePaths->topLevelItemCount();
    // With 10 rows and 3 open this reads "Paths fixed: 7 out of 10".
    ui.labelPathsFixed->setText(tr("Paths fixed: %1 out of %2").arg(iRows - m_invalidPaths).arg(iRows));
}

bool uiPathFixerDialog::fixRowIfFileExists(QTreeWidgetItem* pRow, const QString& sPath)
{
    if (!isExistingFile(sPath))
        return false;
    setNewPath(pRow, sPath);
    return true;
}

void uiPathFixerDialog::setNewPath(QTreeWidgetItem* pRow, const QString& sPath)
{
    // Only an open-to-fixed change lowers the count, so replacing an existing new path keeps the
    // count right.
    if (isOpen(pRow))
        --m_invalidPaths;
    pRow->setText(ColNewPath, sPath);
}

QString uiPathFixerDialog::fileDialogStartFolder(const QString& sOldFullPath) const
{
    // A relative old path starts in the XML folder; when that is empty, the dialog keeps its own
    // start folder.
    if (QFileInfo(sOldFullPath).isRelative())
        return m_xmlFolder;
    // Climbs to the nearest folder that exists here. For "D:/shoot/day1/a.mov" with only "D:/"
    // present it tries "D:/shoot/day1", then "D:/shoot", then returns "D:/".
    for (QString sFolder = pathfix::folderOf(sOldFullPath); !sFolder.isEmpty(); sFolder = pathfix::parentFolder(sFolder)) {
        if (QFileInfo(sFolder).isDir())
            return sFolder;
    }
    return {};
}

void uiPathFixerDialog::bindSelectAll(QTreeWidget* pTree)
{
    // Dropping the previous connection leaves Ctrl+A acting on one tree only.
    disconnect(m_selectAllBinding);
    m_selectAllBinding = connect(m_selectAll, &QShortcut::activated, pTree, &QTreeWidget::selectAll);
}

void uiPathFixerDialog::setHighlight(QTreeWidgetItem* pRow, ui::eSelectFlags flag, bool bOn)
{
    MediaFile* pFile = mediaFileOf(clipOf(pRow));
    if (!pFile)
        return;
    // Flags live on the MediaFile, so every clip of that file follows one row.
    const uint8_t uFlags = pFile->uiFlags();
    if (((uFlags & flag) != 0) == bOn)
        return; // the clips show it already
    pFile->setUiFlags(bOn ? uint8_t(uFlags | flag) : uint8_t(uFlags & ~flag));
    // Tells the clips of this file to show the changed flag.
    emit pFile->selected(flag, bOn);
}
