/*
 * Tests uiSettingsDialog on an AppSettings built over a temporary assets folder: the language
 * combo, filled from .qm files under languages, the cache-folder chooser with its move-or-clear
 * question, defaults, clearing caches, what OK writes to the record and to QSettings, and cursor
 * handling. Dialogs that the settings dialog opens are answered in order by ModalAnswers. Act
 * steps let a test click the dialog's own buttons while its exec() runs. Each test gets a fresh
 * settings object whose caches folder and synchronization cache folder are the same empty cache
 * folder.
 */
#include "common/modal_answers.h"
#include "common/test_environment.h"
#include "model/settings/app_settings.h"
#include "model/settings/settings_group.h"
#include "model/settings/settings_keys.h"
#include "ui/settings_dialog.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Compared with seen() text for text, so it must match the dialog's question exactly.
const QString kQuestion = QStringLiteral(
    "Previous caches folder is not empty. Plan move all cache files to new folder or clear old folder?");

void writeFile(const QString& sPath)
{
    QDir().mkpath(QFileInfo(sPath).absolutePath());
    QFile file(sPath);
    // ASSERT inside a void helper only returns from the helper, not from the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("cache");
}

// A cache folder in the usual layout, ending in "/".
QString makeCacheFolder(const QStringList& files)
{
    // The folder ends in "/"; peak, dat and ml are always made, even empty, and the files are
    // given relative to the folder.
    const QString sFolder = testenv::makeTempDir(QStringLiteral("caches")) + QLatin1Char('/');
    for (const char* sSub : {"peak/", "dat/", "ml/"})
        QDir().mkpath(sFolder + QLatin1String(sSub));
    for (const QString& sFile : files)
        writeFile(sFolder + sFile);
    return sFolder;
}

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        assets = testenv::makeTempDir(QStringLiteral("assets"));
        QDir().mkpath(assets + QStringLiteral("/languages"));
        settings = std::make_unique<AppSettings>(assets);
        record().caches.folderPath = makeCacheFolder({});
        // Both paths start equal, matching what OK stores into both.
        record().sync.synchroParams.cacheFolder = record().caches.folderPath;
    }
    // Runs pending deferred deletes so objects scheduled with deleteLater during the test go
    // before the fixture's widgets.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    AppSettingsRecord& record() { return settings->record(); }

    // Translation files need only exist to be listed.
    void addTranslations(const QStringList& names)
    {
        for (const QString& sName : names)
            writeFile(assets + QStringLiteral("/languages/") + sName + QStringLiteral(".qm"));
    }

    QString assets;
    // Parent for every dialog the tests build.
    QWidget owner;
    std::unique_ptr<AppSettings> settings;
};

TEST_F(SettingsDialogTest, LanguageListAndStoredLocale)
{
    const struct {
        QStringList translations;
        QString locale;
        QString selected; // data of the selected item, empty for none
    } cases[] = {
        {{"de", "en", "pt"}, "pt_BR", "pt"},     // only the language is installed
        {{"de", "de_AT", "en"}, "de_AT", "de_AT"}, // the exact name wins over a prefix
        {{"de", "en"}, "EN", "en"},              // names compare without case
        {{"de", "en"}, "fr", "de"},              // no "_": the first item
        {{"de", "en"}, "fr_FR", ""},             // no item of that language
        {{}, "de", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.toStdString());
        // The assets folder is shared by all cases, so the languages folder is emptied before each
        // one.
        QDir(assets + QStringLiteral("/languages")).removeRecursively();
        QDir().mkpath(assets + QStringLiteral("/languages"));
        addTranslations(c.translations);
        record().locale = c.locale;
        uiSettingsDialog dialog(settings.get(), &owner);
        QStringList data;
        for (int i = 0; i < dialog.ui.cboxLanguage->count(); ++i)
            data << dialog.ui.cboxLanguage->itemData(i).toString();
        // One item per translation file, with the file's base name as item data, in the order
        // listed here.
        EXPECT_EQ(data, c.translations);
        EXPECT_EQ(dialog.ui.cboxLanguage->currentData().toString(), c.selected);

        // OK stores the selected item's name, empty when none is selected.
        dialog.ui.btnApply->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(record().locale, c.selected);
        // The same choice must reach QSettings under the general group's locale key.
        EXPECT_EQ(QSettings().value(storedKey(settingsKeys::general, settingsKeys::locale)).toString(), c.selected);
    }
}

TEST_F(SettingsDialogTest, LanguageItemsNameLanguageAndCountry)
{
    addTranslations({"de_AT", "en", "pt_BR"});
    uiSettingsDialog dialog(settings.get(), &owner);
    QStringList texts;
    for (int i = 0; i < dialog.ui.cboxLanguage->count(); ++i)
        texts << dialog.ui.cboxLanguage->itemText(i);
    // Item texts name the language and, when the file name has one, the country.
    EXPECT_EQ(texts, (QStringList{"German (Austria)", "English", "Portuguese (Brazil)"}));
}

TEST_F(SettingsDialogTest, ChangingTheFolderAsksOnlyWhenCachesWouldBeLeftBehind)
{
    using Action = CacheFolderAction;
    // Each case sets the files left in the old folder, the expected question answer, and the
    // resulting action and edit text.
    const struct {
        const char* name;
        QStringList oldFiles;   // in the folder shown before
        const char* answer;     // button of the question, null when none is expected
        bool bSameFolder;       // choose the folder already shown
        Action action;
        bool bEditChanged;
    } cases[] = {
        {"empty sub-folders", {}, nullptr, false, Action::Keep, true},
        {"a peak cache", {"peak/a.peak"}, "Move", false, Action::Move, true},
        {"a fingerprint cache", {"dat/a.dat"}, "Clear", false, Action::Clear, true},
        {"a match cache", {"ml/a.ml"}, "Move", false, Action::Move, true},
        {"a file in the folder", {"notes.txt"}, "Cancel", false, Action::Keep, false},
        {"the folder shown", {"peak/a.peak"}, nullptr, true, Action::Keep, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sOld = makeCacheFolder(c.oldFiles);
        record().caches.folderPath = sOld;
        // The file dialog gives folders without the trailing "/".
        const QString sNew = c.bSameFolder ? sOld.chopped(1) : testenv::makeTempDir(QStringLiteral("new"));
        uiSettingsDialog dialog(settings.get(), &owner);
        testmodal::ModalAnswers answers;
        answers.chooseFile(sNew);
        if (c.answer)
            answers.click(QString::fromLatin1(c.answer));
        dialog.ui.btnBrowseCacheFolder->click();
        // The question appears only when the old folder holds files; empty sub-folders or choosing
        // the folder already shown ask nothing.
        EXPECT_EQ(answers.seen().contains(kQuestion), c.answer != nullptr);
        EXPECT_EQ(dialog.cacheFolderAction(), c.action);
        // The chosen folder gets exactly one trailing "/".
        const QString sNewShown = sNew + QLatin1Char('/');
        // Cancelling the question or choosing the shown folder leaves the edit on the old path.
        EXPECT_EQ(dialog.ui.editLocation->text(), c.bEditChanged ? sNewShown : sOld);
    }
}

TEST_F(SettingsDialogTest, AMoveChosenEarlierHoldsWhenTheNextFolderAsksNothing)
{
    record().caches.folderPath = makeCacheFolder({"peak/a.peak"});
    const QString sSecond = testenv::makeTempDir(QStringLiteral("second"));
    const QString sThird = testenv::makeTempDir(QStringLiteral("third"));
    uiSettingsDialog dialog(settings.get(), &owner);
    testmodal::ModalAnswers answers;
    // The first choice finds a peak cache and is answered Move; the second choice leaves an empty
    // folder behind.
    answers.chooseFile(sSecond).click(QStringLiteral("Move")).chooseFile(sThird);
    dialog.ui.btnBrowseCacheFolder->click();
    dialog.ui.btnBrowseCacheFolder->click(); // the second folder is empty: no question
    EXPECT_EQ(answers.seen().count(kQuestion), 1);
    // Only one question is asked, and the Move answer still holds for the third folder.
    EXPECT_EQ(dialog.cacheFolderAction(), CacheFolderAction::Move);
    EXPECT_EQ(dialog.ui.editLocation->text(), sThird + QLatin1Char('/'));
}

TEST_F(SettingsDialogTest, DefaultsShowTheDefaultFolderEvenWhenTheQuestionIsCancelled)
{
    record().caches.folderPath = makeCacheFolder({"dat/a.dat"});
    record().caches.daysToKeep = 90;
    record().general.autoScaleHighDpi = true;
    uiSettingsDialog dialog(settings.get(), &owner);
    testmodal::ModalAnswers answers;
    answers.click(QStringLiteral("Cancel"));
    dialog.ui.btnReset->click();
    // Reset asks because the current folder holds a fingerprint cache; Cancel keeps the action at
    // Keep but the edit still shows the default folder.
    EXPECT_EQ(answers.seen(), QStringList{kQuestion});
    EXPECT_EQ(dialog.cacheFolderAction(), CacheFolderAction::Keep);
    EXPECT_EQ(dialog.ui.editLocation->text(), defaultCacheFolderPath());
    EXPECT_TRUE(dialog.ui.editLocation->text().endsWith(QStringLiteral("/")));
    EXPECT_FALSE(dialog.ui.editLocation->text().endsWith(QStringLiteral("//")));
    // Reset also sets 30 days and turns high-DPI auto-scaling off in the form.
    EXPECT_EQ(dialog.ui.spinDaysBeforeCacheWillRemove->value(), 30);
    EXPECT_FALSE(dialog.ui.checkAutoScaleHighDpi->isChecked());
    // Nothing is written before OK.
    EXPECT_EQ(record().caches.daysToKeep, 90);
}

TEST_F(SettingsDialogTest, ClearThenCancelLeavesCachesClearedAndSettingsUnchanged)
{
    const QString sFolder = makeCacheFolder({"peak/a.peak", "dat/a.dat", "ml/a.ml"});
    record().caches.folderPath = sFolder;
    // Saved first, so QSettings holds the values the record starts with.
    settings->save();
    const AppSettingsRecord before = record();
    uiSettingsDialog dialog(settings.get(), &owner);
    testmodal::ModalAnswers answers;
    answers
        .act([&](QWidget*) {
            dialog.ui.checkAutoClearCaches->setChecked(false);
            dialog.ui.spinDaysBeforeCacheWillRemove->setValue(200);
            dialog.ui.btnClearCaches->click();
            dialog.ui.btnCancel->click();
        })
        .click(QMessageBox::Yes);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(answers.seen().contains(QStringLiteral(
        "Clearing caches can downspeed process of synchronization of already processed files. Continue?")));
    // The clearing happens at once and is not undone by Cancel.
    for (const char* sFile : {"peak/a.peak", "dat/a.dat", "ml/a.ml"})
        EXPECT_FALSE(QFileInfo::exists(sFolder + QLatin1String(sFile))) << sFile;
    // Cancel leaves the record and the stored days unchanged.
    EXPECT_EQ(record().caches.autoClear, before.caches.autoClear);
    EXPECT_EQ(record().caches.daysToKeep, before.caches.daysToKeep);
    EXPECT_EQ(QSettings().value(QStringLiteral("caches/daysToKeep")).toInt(), int(before.caches.daysToKeep));
}

TEST_F(SettingsDialogTest, ClearAnsweredCancelRemovesNothing)
{
    const QString sFolder = makeCacheFolder({"peak/a.peak"});
    record().caches.folderPath = sFolder;
    uiSettingsDialog dialog(settings.get(), &owner);
    testmodal::ModalAnswers answers;
    answers.click(QMessageBox::Cancel);
    dialog.ui.btnClearCaches->click();
    // Answering Cancel to the confirmation leaves every cache file in place.
    EXPECT_TRUE(QFileInfo::exists(sFolder + QStringLiteral("peak/a.peak")));
}

TEST_F(SettingsDialogTest, OkMovesOrClearsTheCacheFilesAndStoresTheNewFolder)
{
    const QStringList files = {"peak/a.peak", "dat/a.dat", "ml/a.ml"};
    for (const bool bMove : {true, false}) {
        SCOPED_TRACE(bMove ? "move" : "clear");
        const QString sOld = makeCacheFolder(files);
        record().caches.folderPath = sOld;
        record().sync.synchroParams.cacheFolder = sOld;
        const QString sNew = testenv::makeTempDir(QStringLiteral("target")) + QLatin1Char('/');
        uiSettingsDialog dialog(settings.get(), &owner);
        testmodal::ModalAnswers answers;
        answers
            .act([&](QWidget*) {
                dialog.ui.btnBrowseCacheFolder->click();
                dialog.ui.btnApply->click();
            })
            .chooseFile(sNew.chopped(1))
            .click(bMove ? QStringLiteral("Move") : QStringLiteral("Clear"));
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        for (const QString& sFile : files) {
            EXPECT_FALSE(QFileInfo::exists(sOld + sFile)) << sFile.toStdString();
            EXPECT_EQ(QFileInfo::exists(sNew + sFile), bMove) << sFile.toStdString();
        }
        // OK stores the new folder, with its "/", in both record fields and in QSettings.
        EXPECT_EQ(record().caches.folderPath, sNew);
        EXPECT_EQ(record().sync.synchroParams.cacheFolder, sNew);
        EXPECT_EQ(QSettings().value(QStringLiteral("caches/folderPath")).toString(), sNew);
        // The new folder is ready for the caches to come.
        for (const char* sSub : {"peak", "dat", "ml"})
            EXPECT_TRUE(QFileInfo(sNew + QLatin1String(sSub)).isDir()) << sSub;
    }
}

TEST_F(SettingsDialogTest, CachingOffGreysTheCacheControlsAndLeavesTheFiles)
{
    const QString sFolder = makeCacheFolder({"peak/a.peak"});
    record().caches.folderPath = sFolder;
    uiSettingsDialog dialog(settings.get(), &owner);
    dialog.ui.checkUseCaches->setChecked(false);
    const QList<QWidget*> controls = {dialog.ui.labelSaveTo,          dialog.ui.editLocation,
                                      dialog.ui.checkAutoClearCaches, dialog.ui.labelDays,
                                      dialog.ui.spinDaysBeforeCacheWillRemove,
                                      dialog.ui.btnBrowseCacheFolder, dialog.ui.btnClearCaches};
    for (QWidget* pControl : controls)
        EXPECT_FALSE(pControl->isEnabled()) << pControl->objectName().toStdString();
    EXPECT_TRUE(dialog.ui.checkAutoScaleHighDpi->isEnabled());
    dialog.ui.btnApply->click();
    // Turning caching off is stored in both the record and QSettings, and the cache files stay.
    EXPECT_FALSE(record().caches.save);
    EXPECT_EQ(record().sync.synchroParams.useCaches, 0);
    EXPECT_FALSE(QSettings().value(QStringLiteral("caches/save")).toBool());
    EXPECT_TRUE(QFileInfo::exists(sFolder + QStringLiteral("peak/a.peak")));

    // Shown again, the controls follow the stored choice.
    uiSettingsDialog again(settings.get(), &owner);
    EXPECT_FALSE(again.ui.checkUseCaches->isChecked());
    EXPECT_FALSE(again.ui.editLocation->isEnabled());
}

TEST_F(SettingsDialogTest, CachingSwitchedOnCreatesTheFoldersOfTheNewValues)
{
    record().caches.save = false;
    record().sync.synchroParams.useCaches = 0;
    // The caches path does not exist yet; OK must create its peak, dat and ml sub-folders.
    const QString sNew = testenv::makeTempDir(QStringLiteral("fresh")) + QStringLiteral("/caches/");
    uiSettingsDialog dialog(settings.get(), &owner);
    dialog.ui.checkUseCaches->setChecked(true);
    dialog.ui.editLocation->setText(sNew);
    dialog.ui.btnApply->click();
    EXPECT_TRUE(record().caches.save);
    for (const char* sSub : {"peak", "dat", "ml"})
        EXPECT_TRUE(QFileInfo(sNew + QLatin1String(sSub)).isDir()) << sSub;
}

TEST_F(SettingsDialogTest, OkGivesTheOverrideCursorsBack)
{
    for (const bool bCallerCursor : {false, true}) {
        SCOPED_TRACE(bCallerCursor);
        if (bCallerCursor)
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        uiSettingsDialog dialog(settings.get(), &owner);
        Qt::CursorShape during = Qt::BlankCursor;
        testmodal::ModalAnswers answers;
        // Inside exec(): the zero timer is queued before the click, so it reads the cursor in the
        // event turn OK takes before the file work, when the wait cursor is set.
        answers.act([&](QWidget*) {
            // Runs in the one event turn OK takes before the file work.
            QTimer::singleShot(0, [&] { during = QGuiApplication::overrideCursor()->shape(); });
            dialog.ui.btnApply->click();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(during, Qt::WaitCursor);
        if (bCallerCursor) {
            ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
            QGuiApplication::restoreOverrideCursor();
        }
        // With or without a caller's cursor, the stack ends empty after OK and the caller's
        // restore.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

} // namespace
