/*
 * Tests how AppSettings picks a locale and installs translators from the "languages" folder under
 * its assets. Each test compiles small .qm files with makeTranslation, stores a locale under the
 * general key, and constructs AppSettings. It then checks the chosen locale, the results of
 * QCoreApplication::translate, and the default QLocale. Qt's own translations come from the "qt"
 * subfolder. The settings live in a unique_ptr so a test can destroy them and see their
 * translators removed. The fixture clears the store and restores the default locale after each
 * test.
 */
#include "common/test_environment.h"
#include "model/settings/app_settings.h"
#include "model/settings/settings_group.h"
#include "model/settings/settings_keys.h"
#include "translation_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

QString translated(const char* sContext)
{
    return QCoreApplication::translate(sContext, "Hello");
}

class TranslationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        assets = testenv::makeTempDir(QStringLiteral("assets"));
        languages = assets + QStringLiteral("/languages");
    }
    void TearDown() override
    {
        QSettings().clear();
        // AppSettings may change the default locale, as the first test expects, so it is restored
        // to keep later tests unaffected; savedDefault holds the default captured when the fixture
        // was built.
        QLocale::setDefault(savedDefault);
    }
    // The settings as a start with this stored language finds them.
    AppSettings* start(const QString& sLocale)
    {
        // The locale has to be stored before construction because the constructor reads it.
        QSettings().setValue(storedKey(settingsKeys::general, settingsKeys::locale), sLocale);
        settings.reset(new AppSettings(assets));
        return settings.get();
    }

    QString assets;
    QString languages;
    QLocale savedDefault;
    std::unique_ptr<AppSettings> settings;
};

TEST_F(TranslationsTest, StoredLocaleLoadsAndQtTranslatorsFollowItsLanguage)
{
    ASSERT_TRUE(makeTranslation(languages, QStringLiteral("de"), QStringLiteral("appCommon")));
    // Qt's own translations, qt_de and qtbase_de, sit in languages/qt and are chosen by the
    // language part "de" of "de_AT".
    ASSERT_TRUE(makeTranslation(languages + QStringLiteral("/qt"), QStringLiteral("qt_de"), QStringLiteral("QtCtx")));
    ASSERT_TRUE(
        makeTranslation(languages + QStringLiteral("/qt"), QStringLiteral("qtbase_de"), QStringLiteral("QtBaseCtx")));

    // de_AT has no file of its own; loading it falls back to de.qm and the locale is kept.
    AppSettings* pSettings = start(QStringLiteral("de_AT"));
    EXPECT_EQ(pSettings->record().locale, QStringLiteral("de_AT"));
    EXPECT_EQ(translated("appCommon"), QStringLiteral("Hello-de"));
    EXPECT_EQ(translated("QtCtx"), QStringLiteral("Hello-qt_de"));
    EXPECT_EQ(translated("QtBaseCtx"), QStringLiteral("Hello-qtbase_de"));
    // The default QLocale takes the full stored name, not just the language.
    EXPECT_EQ(QLocale().name(), QStringLiteral("de_AT"));

    // Installing again does not stack the translators; destroying the settings removes them.
    pSettings->installTranslators();
    EXPECT_EQ(translated("appCommon"), QStringLiteral("Hello-de"));
    // Resetting the pointer destroys AppSettings, which uninstalls its translators, so the text
    // falls back to the source.
    settings.reset();
    EXPECT_EQ(translated("appCommon"), QStringLiteral("Hello"));
}

TEST_F(TranslationsTest, ListedTranslationOfTheSameLanguageBecomesTheLocaleAndIsSaved)
{
    ASSERT_TRUE(makeTranslation(languages, QStringLiteral("de"), QStringLiteral("appCommon")));
    ASSERT_TRUE(makeTranslation(languages, QStringLiteral("pt_PT"), QStringLiteral("appCommon")));

    // There is no pt_BR file, so the listed pt_PT, which has the same language "pt", is chosen;
    // de.qm is ignored because its language differs.
    AppSettings* pSettings = start(QStringLiteral("pt_BR"));
    EXPECT_EQ(pSettings->record().locale, QStringLiteral("pt_PT"));
    EXPECT_EQ(translated("appCommon"), QStringLiteral("Hello-pt_PT"));

    // saveCaches also writes the locale, so the substituted pt_PT replaces the stored pt_BR.
    pSettings->saveCaches();
    EXPECT_EQ(QSettings().value(storedKey(settingsKeys::general, settingsKeys::locale)).toString(), QStringLiteral("pt_PT"));
}

TEST_F(TranslationsTest, UnknownLanguageFallsBackToEnglish)
{
    ASSERT_TRUE(makeTranslation(languages, QStringLiteral("en"), QStringLiteral("appCommon")));
    ASSERT_TRUE(makeTranslation(languages, QStringLiteral("fr"), QStringLiteral("appCommon")));

    // No file matches the language "xx", so the locale becomes "en" and en.qm is loaded; fr.qm is
    // not used.
    AppSettings* pSettings = start(QStringLiteral("xx_YY"));
    EXPECT_EQ(pSettings->record().locale, QStringLiteral("en"));
    EXPECT_EQ(translated("appCommon"), QStringLiteral("Hello-en"));
}

TEST_F(TranslationsTest, WithoutAnyTranslationNothingIsInstalledAndTheLocaleIsEnglish)
{
    const QLocale before;
    // Without any .qm file the locale is still set to "en", but no translator is installed.
    AppSettings* pSettings = start(QStringLiteral("de"));
    EXPECT_EQ(pSettings->record().locale, QStringLiteral("en"));
    EXPECT_EQ(translated("appCommon"), QStringLiteral("Hello"));
    EXPECT_EQ(QLocale().name(), before.name()); // nothing installed, default locale untouched
}

TEST_F(TranslationsTest, AvailableTranslationsAreQmBaseNamesByNameIgnoringCase)
{
    QDir().mkpath(languages);
    // The files are empty: the listing goes by file name only, and only regular files ending in
    // ".qm" count, so notes.txt and d.qm.bak are left out.
    for (const char* sName : {"b.qm", "A.qm", "c_X.qm", "notes.txt", "d.qm.bak"}) {
        QFile file(languages + QLatin1Char('/') + QLatin1String(sName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A folder named like a translation must not be listed.
    QDir().mkpath(languages + QStringLiteral("/folder.qm"));
    AppSettings* pSettings = start(QStringLiteral("en"));
    QStringList lsNames;
    pSettings->availableTranslations(lsNames);
    // Names are returned without the extension and sorted ignoring case, so "A" comes before "b".
    EXPECT_EQ(lsNames, (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c_X")}));
}

TEST_F(TranslationsTest, FontsLoadFromTheFontsFolderAndBrokenOnesAreIgnored)
{
    const QString sFonts = assets + QStringLiteral("/fonts/");
    QDir().mkpath(sFonts);
    QFile broken(sFonts + QStringLiteral("broken.ttf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a font");
    broken.close();
    const QString sSystemFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    // The font is copied with an uppercase ".TTF" extension, so a count of 1 means matching
    // ignores case; without the system font, the expected count is 0.
    const bool bHaveFont = QFile::exists(sSystemFont) && QFile::copy(sSystemFont, sFonts + QStringLiteral("Serif.TTF"));

    AppSettings* pSettings = start(QStringLiteral("en"));
    // The broken file is not counted, so only fonts that loaded are returned.
    EXPECT_EQ(pSettings->loadFonts(), bHaveFont ? 1 : 0);

    // The new assets folder has no fonts folder, so nothing loads and the count is 0.
    pSettings->setAssetsFolder(testenv::makeTempDir(QStringLiteral("no-assets")));
    EXPECT_EQ(pSettings->loadFonts(), 0);
}

} // namespace
