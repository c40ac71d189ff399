/*
 * Lets the user edit the language, scaling and cache options, and writes them back only in accept.
 * The constructor fills the language box first and then loads the record. Folder changes from
 * Browse or Reset pass through askMoveOrClearCaches, which only records a Move or Clear choice;
 * accept then carries out that choice before the new folder is stored.
 */
#include "ui/settings_dialog.h"

#include "model/settings/app_settings.h"
#include "model/settings/cache_settings.h"
#include "ui/cursor_guards.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QPushButton>

#include <initializer_list>

namespace {

// A language item's text: "German", or "German (Austria)" for a name with a country.
QString languageName(const QString& sName)
{
    const QLocale locale(sName);
    QString sText = QLocale::languageToString(locale.language());
    // Only a name holding "_" adds a country, so "de" gives the language name alone.
    if (sName.contains(QLatin1Char('_')))
        sText += QStringLiteral(" (") + QLocale::countryToString(locale.country()) + QLatin1Char(')');
    return sText;
}

// The usual layout keeps every cache file in the "peak/", "dat/" and "ml/"
// sub-folders, so they count as well as files lying in the folder itself.
bool holdsCacheFiles(const QString& sFolder)
{
    const QDir folder(sFolder);
    if (!folder.exists())
        return false;
    // QDir::Files leaves directories out, so an empty sub-folder alone does not make the folder
    // count.
    if (!folder.entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty())
        return true;
    for (const CacheSubFolder& sub : cacheSubFolders) {
        const QDir subFolder(sFolder + QLatin1String(sub.folder));
        if (!subFolder.entryList(QStringList{QLatin1String(sub.pattern)}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

} // namespace

uiSettingsDialog::uiSettingsDialog(AppSettings* settings, QWidget* parent, Qt::WindowFlags f) :
    uiContentDummyDlg(parent, f), m_settings(settings)
{
    // setupUi must run first so the controls exist. The languages are filled before loading
    // because loadSettings looks up the saved locale among the items' data.
    ui.setupUi(this);
    fillLanguages();
    loadSettings(m_settings->record());
    ui.cboxLanguage->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item { min-height: 15px; }"));
}

void uiSettingsDialog::fillLanguages()
{
    QStringList lsNames;
    // Each raw name becomes an item's data, which loadSettings matches and accept stores; the item
    // text is the readable name.
    m_settings->availableTranslations(lsNames);
    for (const QString& sName : qAsConst(lsNames))
        ui.cboxLanguage->addItem(languageName(sName), sName);
}

void uiSettingsDialog::loadSettings(const AppSettingsRecord& record)
{
    // MatchFixedString compares whole strings without regard to case, so "pt_br" finds the item
    // "pt_BR".
    int iLanguage = ui.cboxLanguage->findData(record.locale, Qt::UserRole, Qt::MatchFixedString);
    if (iLanguage < 0) {
        // pt_BR finds "pt"; a name without "_" falls back on the first item.
        const int iCut = record.locale.lastIndexOf(QLatin1Char('_'));
        const QString sLanguage = iCut < 0 ? QString() : record.locale.left(iCut);
        iLanguage = ui.cboxLanguage->findData(sLanguage, Qt::UserRole, Qt::MatchStartsWith);
    }
    // With no items, iLanguage stays -1 and the box shows no selection.
    ui.cboxLanguage->setCurrentIndex(iLanguage);

    ui.checkAutoScaleHighDpi->setChecked(record.general.autoScaleHighDpi);
    ui.checkUseCaches->setChecked(record.caches.save);
    ui.editLocation->setText(record.caches.folderPath);
    ui.checkAutoClearCaches->setChecked(record.caches.autoClear);
    ui.spinDaysBeforeCacheWillRemove->setValue(record.caches.daysToKeep);
}

void uiSettingsDialog::onCheckSaveCaches(int state)
{
    // Any state other than Checked, including partially checked, disables the controls, the Browse
    // and Clear buttons among them.
    const bool bEnabled = state == Qt::Checked;
    const std::initializer_list<QWidget*> controls = {ui.labelSaveTo,          ui.editLocation,
                                                      ui.checkAutoClearCaches, ui.labelDays,
                                                      ui.spinDaysBeforeCacheWillRemove,
                                                      ui.btnBrowseCacheFolder, ui.btnClearCaches};
    for (QWidget* pControl : controls)
        pControl->setEnabled(bEnabled);
}

void uiSettingsDialog::onBtnPickCachesFolder()
{
    uiFileDialog dialog(this, tr("Pick caches folder path"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The dialog opens at the folder saved in the record, not at a folder picked earlier and shown
    // in the edit.
    dialog.setDirectory(m_settings->record().caches.folderPath);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        askMoveOrClearCaches(dialog.selectedFiles().constFirst());
}

void uiSettingsDialog::askMoveOrClearCaches(QString sPath)
{
    // Paths are compared with a trailing "/". Picking the folder the edit shows in that form
    // therefore changes nothing, and the action chosen earlier stays.
    if (!sPath.endsWith(QLatin1Char('/')))
        sPath += QLatin1Char('/');
    const QString sShown = ui.editLocation->text();
    if (sPath == sShown)
        return;
    // The question comes only when the shown folder holds cache files. Otherwise the new path is
    // taken, and m_cacheFolderAction keeps its earlier value.
    if (!sShown.isEmpty() && holdsCacheFiles(sShown)) {
        uiMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(),
                         tr("Previous caches folder is not empty. Plan move all cache files to new folder or "
                            "clear old folder?"),
                         QMessageBox::NoButton, this);
        QPushButton* pMove = box.addButton(tr("Move"), QMessageBox::ActionRole);
        QPushButton* pClear = box.addButton(tr("Clear"), QMessageBox::ActionRole);
        box.addButton(tr("Cancel"), QMessageBox::RejectRole);
        box.exec();
        // Any answer other than Move or Clear, such as Cancel or closing the box, sets Keep and
        // leaves the edit on the old folder.
        if (box.clickedButton() == pMove) {
            m_cacheFolderAction = CacheFolderAction::Move;
        } else if (box.clickedButton() == pClear) {
            m_cacheFolderAction = CacheFolderAction::Clear;
        } else {
            m_cacheFolderAction = CacheFolderAction::Keep;
            return;
        }
    }
    ui.editLocation->setText(sPath);
}

void uiSettingsDialog::onBtnReset()
{
    AppSettingsRecord defaults;
    AppSettings::setDefaults(defaults);
    // This runs before loadSettings overwrites the edit, because it compares against the folder
    // shown so far.
    askMoveOrClearCaches(defaults.caches.folderPath);
    // Every control shows its default, the cache folder too, even when the
    // question was cancelled; nothing is written before OK.
    loadSettings(defaults);
}

void uiSettingsDialog::onBtnClearCaches()
{
    const int answer = uiMessageBox::warning(
        this, QCoreApplication::applicationName(),
        tr("Clearing caches can downspeed process of synchronization of already processed files. Continue?"),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
    // Caches are cleared at once rather than at OK; Yes is the default button.
    if (answer == QMessageBox::Yes)
        m_settings->clearCaches();
}

void uiSettingsDialog::accept()
{
    {
        // The inner block ends the guard's lifetime before QDialog::accept runs, and processEvents
        // gives the event loop one pass before the cache work starts.
        WaitCursor wait;
        QCoreApplication::processEvents();

        // The controls are read before the cache work, so the folder a Move targets is the same
        // one written into the record.
        const bool bUseCaches = ui.checkUseCaches->isChecked();
        const QString sFolder = ui.editLocation->text();
        // Both act on the folder still in force.
        if (m_cacheFolderAction == CacheFolderAction::Move) {
            // The files stay where they were; the log says why they are not in the new folder.
            if (!m_settings->moveCaches(sFolder))
                qWarning() << "Cache files not moved: cannot create" << sFolder;
        } else if (m_cacheFolderAction == CacheFolderAction::Clear) {
            m_settings->clearCaches();
        }

        AppSettingsRecord& record = m_settings->record();
        record.caches.save = bUseCaches;
        record.caches.folderPath = sFolder;
        record.caches.autoClear = ui.checkAutoClearCaches->isChecked();
        record.caches.daysToKeep = static_cast<uint16_t>(ui.spinDaysBeforeCacheWillRemove->value());
        // The caching switch and the folder go both into the cache settings and into the
        // synchronisation parameters, with the same values in each.
        record.sync.synchroParams.useCaches = bUseCaches ? 1 : 0;
        record.sync.synchroParams.cacheFolder = sFolder;
        record.general.autoScaleHighDpi = ui.checkAutoScaleHighDpi->isChecked();
        record.locale = ui.cboxLanguage->currentData().toString();

        // Saving creates the cache folders from the values just written, so
        // caching switched on, or a new folder, has its folders at once.
        m_settings->save();
    }
    QDialog::accept();
}
