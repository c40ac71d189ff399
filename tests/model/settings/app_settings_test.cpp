/*
 * Tests the settings records and AppSettings against the default QSettings store. The default
 * values of the records are checked, along with the splitting of locale names into languages.
 * AppSettings is checked for loading from an empty or seeded store, for the exact block it logs
 * when constructed, and for what save() writes back. The fixture clears the default store before
 * and after each test so that no test sees another's values. MessageCapture swaps in a
 * process-wide Qt message handler, so the logged dump can be compared line by line. The mail
 * account tests check that account values are read from the store but never logged or written.
 */
#include "common/test_environment.h"
#include "model/settings/app_settings.h"
#include "model/settings/settings_group.h"
#include "model/settings/settings_keys.h"

#include <QDir>
#include <QSettings>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

// Collects every debug message while it lives.
class MessageCapture {
public:
    // The previous handler is kept so the destructor can restore it; the handler is process-wide,
    // so it captures messages from every thread.
    MessageCapture() { previous = qInstallMessageHandler(&MessageCapture::handle); }
    ~MessageCapture()
    {
        // Restores the earlier handler and then empties the shared list, so the next capture
        // starts with no old lines.
        qInstallMessageHandler(previous);
        lines().clear();
    }
    static QStringList& lines()
    {
        // A function-local static lets the static handle() reach the list without an instance,
        // which also means every MessageCapture shares the same list.
        static QStringList captured;
        return captured;
    }
    // The lines from the begin marker to the end marker, both included.
    static QStringList dump()
    {
        // indexOf finds the first marker of each kind, so only the first dump counts. For example,
        // with begin at 2 and end at 10, mid(2, 9) returns 9 lines, both markers included.
        const int iBegin = lines().indexOf(QStringLiteral("---Settings begin---"));
        const int iEnd = lines().indexOf(QStringLiteral("---Settings end---"));
        // If either marker is missing, or the end comes before the begin, the result is an empty
        // list, and the comparison then fails with a visible difference.
        return iBegin < 0 || iEnd < iBegin ? QStringList() : lines().mid(iBegin, iEnd - iBegin + 1);
    }

private:
    // The message type and context are ignored, so messages of every level are recorded, including
    // warnings.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& sText) { lines().append(sText); }
    QtMessageHandler previous;
};

class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QSettings() uses the application's own organisation and name, so clearing it empties the
        // store that AppSettings reads.
        QSettings().clear();
        // Each test gets an empty assets folder with no translations.
        assets = testenv::makeTempDir(QStringLiteral("assets"));
    }
    void TearDown() override { QSettings().clear(); }

    QString assets;
};

// These checks run only on default member values, with no store involved.
TEST(SettingsRecords, CarryTheirDefaults)
{
    const SynchroSettings sync;
    EXPECT_EQ(sync.qualityLevel, 4);
    EXPECT_EQ(sync.maxIterations, 8);
    EXPECT_EQ(sync.syncMode, 1);
    EXPECT_TRUE(sync.backgroundForming);
    // Only the sum is fixed: the base plus two steps must come to 2000 ms.
    EXPECT_EQ(sync.toleranceBaseMs + 2 * sync.toleranceStepMs, 2000);

    const SynchroParams& params = sync.synchroParams;
    EXPECT_EQ(params.sampleRate, 11025);
    EXPECT_EQ(params.fftSize, 2048);
    EXPECT_EQ(params.hopSize, 220);
    // The frame step is the hop size over the sample rate, in milliseconds: 220 / 11025 × 1000 ≈
    // 19.95.
    EXPECT_DOUBLE_EQ(params.frameStepMs, 220.0 / 11025.0 * 1000.0);
    EXPECT_EQ(params.bandCount, 32);
    EXPECT_EQ(params.minFrequency, 48);
    EXPECT_EQ(params.maxFrequency, 5120);
    EXPECT_EQ(params.useCaches, 1);
    EXPECT_EQ(params.cacheFolder, defaultCacheFolderPath());
    // The trailing slash matters because callers append subfolder names directly to this path.
    EXPECT_TRUE(params.cacheFolder.endsWith(QLatin1Char('/')));

    const CompareParams& compare = sync.compareParams;
    EXPECT_EQ(compare.level, 4);
    EXPECT_EQ(compare.rough.minStretchMs, 3000);
    EXPECT_EQ(compare.exact.minStretchMs, 2600);
    EXPECT_EQ(compare.rough.maxFragmentMs, 3000);
    EXPECT_EQ(compare.exact.maxFragmentMs, 2000);
    EXPECT_FLOAT_EQ(compare.rough.minRate, 0.675f);
    EXPECT_FLOAT_EQ(compare.exact.minRate, 0.66f);
    EXPECT_FLOAT_EQ(compare.rough.minClarity, 0.33f);
    EXPECT_FLOAT_EQ(compare.exact.minClarity, 0.1f);
    EXPECT_EQ(compare.rough.shiftStep, 2);
    EXPECT_EQ(compare.exact.shiftStep, 1);
    EXPECT_EQ(compare.rough.maxMatches, 3);
    EXPECT_EQ(compare.exact.maxMatches, 1);
    EXPECT_EQ(compare.tail, 9);
    EXPECT_EQ(compare.stopMatchMinMs, 30000);
    EXPECT_FLOAT_EQ(compare.stopMatchMinGrade, 0.6f);

    EXPECT_EQ(sync.placingSettings.span, 43200000);
    EXPECT_EQ(sync.placingSettings.order, PlacingOrder::Automatic);

    const ExportOptions& io = sync.exportOptions;
    EXPECT_FALSE(io.trimAllMedia);
    EXPECT_EQ(io.colorLabelSynced, 10);
    EXPECT_EQ(io.colorLabelUnsynced, 6);
    EXPECT_FALSE(io.labelSynced);
    EXPECT_TRUE(io.labelUnsynced);
    EXPECT_EQ(io.sequenceName, QStringLiteral("Sequence"));
    EXPECT_EQ(io.seqNameSuffix, QStringLiteral("synced"));

    // A reset restores what a changed record lost.
    SynchroSettings changed = sync;
    changed.compareParams.rough.groupSpanSec = 3600;
    changed.placingSettings.order = PlacingOrder::AnyFileRelation;
    // setSyncSettingsDefaults overwrites the record in place. The group span, changed to 3600,
    // comes back as 600, and the order returns to Automatic.
    setSyncSettingsDefaults(changed);
    EXPECT_EQ(changed.compareParams.rough.groupSpanSec, 600);
    EXPECT_EQ(changed.placingSettings.order, PlacingOrder::Automatic);
}

TEST(SettingsRecords, LocaleLanguageCutsAtTheLastUnderscore)
{
    // Each case pairs a locale name with the language expected from it.
    const struct {
        const char* name;
        const char* language;
    } cases[] = {{"pt_BR", "pt"}, {"C", "C"}, {"de_DE", "de"}, {"sr_Latn_RS", "sr_Latn"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(localeLanguage(QLatin1String(c.name)), QLatin1String(c.language)) << c.name;
}

TEST_F(AppSettingsTest, EmptyStoreGivesTheDefaultsAndTheExactDump)
{
    MessageCapture capture;
    AppSettings settings(assets);
    const AppSettingsRecord& r = settings.record();

    EXPECT_EQ(r.lastImport, QString());
    // The stored rect defaults to QRect(-1, -1, 0, 0) when no window geometry is saved.
    EXPECT_EQ(r.general.rectMainWindow, QRect(-1, -1, 0, 0));
    EXPECT_FALSE(r.general.autoScaleHighDpi);
    EXPECT_EQ(r.logRetentionDays, 7);
    EXPECT_TRUE(r.caches.save);
    EXPECT_EQ(r.caches.folderPath, defaultCacheFolderPath());
    EXPECT_TRUE(r.caches.autoClear);
    EXPECT_EQ(r.caches.daysToKeep, 30);
    EXPECT_EQ(r.sync.qualityLevel, 4);
    EXPECT_EQ(r.sync.placingSettings.order, PlacingOrder::Automatic);
    // The engine's cache folder mirrors the caches folder after loading.
    EXPECT_EQ(r.sync.synchroParams.cacheFolder, r.caches.folderPath);
    EXPECT_TRUE(r.mailAccount.host.isEmpty());
    EXPECT_TRUE(r.mailAccount.sender.isEmpty());
    EXPECT_TRUE(r.mailAccount.password.isEmpty());
    EXPECT_TRUE(r.mailAccount.recipient.isEmpty());
    EXPECT_EQ(r.mailAccount.port, 465);
    // Constructing AppSettings must leave the global pool allowed to use at least 8 threads.
    EXPECT_GE(QThreadPool::globalInstance()->maxThreadCount(), 8);

    // The lines must match character for character, including the two spaces after "=". With an
    // empty store the locale falls back to systemLanguage(). Neither lastImport nor any mail value
    // appears in the dump.
    const QStringList expected = {
        QStringLiteral("---Settings begin---"),
        QStringLiteral("general: locale =  \"%1\"").arg(systemLanguage()),
        QStringLiteral("caches: save caches =  true"),
        QStringLiteral("caches: save caches to =  \"%1\"").arg(defaultCacheFolderPath()),
        QStringLiteral("caches: auto clear =  true"),
        QStringLiteral("caches: days to keep =  30"),
        QStringLiteral("synchroEngine: qualityLevel =  4"),
        QStringLiteral("synchroEngine: order =  0"),
        QStringLiteral("---Settings end---"),
    };
    // Only the block between the markers is compared, so other messages logged during construction
    // do not matter.
    EXPECT_EQ(MessageCapture::dump(), expected);

    // The cache folders exist and the pool threads see the roots.
    EXPECT_TRUE(QDir(r.caches.folderPath + QStringLiteral("peak/")).exists());
    EXPECT_TRUE(QDir(r.caches.folderPath + QStringLiteral("dat/")).exists());
    EXPECT_TRUE(QDir(r.caches.folderPath + QStringLiteral("ml/")).exists());
    EXPECT_TRUE(QDir(AppSettings::configFolder()).exists());
}

TEST_F(AppSettingsTest, DumpLeavesOutTheLinesOfSwitchedOffCaches)
{
    {
        // The store is scoped so that it is destroyed and synced before AppSettings reads the
        // values.
        QSettings store;
        store.setValue(QStringLiteral("caches/save"), false);
        store.setValue(QStringLiteral("caches/autoClear"), false);
    }
    MessageCapture capture;
    AppSettings settings(assets);
    const QStringList dump = MessageCapture::dump();
    // With caches off, the "save caches to" and "days to keep" lines are dropped. That leaves the
    // begin marker, locale, save, auto clear, quality, order and end marker, which is 7 lines.
    ASSERT_EQ(dump.size(), 7);
    EXPECT_EQ(dump[2], QStringLiteral("caches: save caches =  false"));
    EXPECT_EQ(dump[3], QStringLiteral("caches: auto clear =  false"));
    // useCaches follows caches.save, so saving off turns the engine's caches off.
    EXPECT_EQ(settings.record().sync.synchroParams.useCaches, 0);
}

TEST_F(AppSettingsTest, RoundTripOfNonDefaultValuesUnderTheRawKeys)
{
    // The general keys are built with storedKey, the same way the application forms them.
    const auto general = [](const char* sKey) { return storedKey(settingsKeys::general, sKey); };
    const QString sFolder = testenv::makeTempDir(QStringLiteral("cache-root"));
    {
        QSettings store;
        store.setValue(general(settingsKeys::lastImport), QStringLiteral("/media/show/cut.xml"));
        store.setValue(general(settingsKeys::rectMainWindow), QRect(10, 20, 800, 600));
        store.setValue(general(settingsKeys::autoScaleHighDpi), true);
        store.setValue(general(settingsKeys::locale), QStringLiteral("fr"));
        store.setValue(general(settingsKeys::userName), QStringLiteral("Ann"));
        store.setValue(general(settingsKeys::userEmail), QStringLiteral("ann@example.org"));
        store.setValue(QStringLiteral("caches/save"), false);
        store.setValue(QStringLiteral("caches/folderPath"), sFolder); // no trailing "/"
        store.setValue(QStringLiteral("caches/autoClear"), false);
        // 70000 does not fit in 16 bits, and it loads as 70000 − 65536 = 4464.
        store.setValue(QStringLiteral("caches/daysToKeep"), 70000);
        store.setValue(QStringLiteral("io/seqNameSuffix"), QStringLiteral("aligned"));
        store.setValue(QStringLiteral("io/labelSynced"), true);
        store.setValue(QStringLiteral("io/labelUnsynced"), false);
        store.setValue(QStringLiteral("io/colorLabelSynced"), 3);
        store.setValue(QStringLiteral("io/colorLabelUnsynced"), 2);
        store.setValue(QStringLiteral("io/trimAllMedia"), true);
        // Under the group "synchroEngine", the key "qualityLevel2" holds sync.qualityLevel.
        store.setValue(QStringLiteral("synchroEngine/qualityLevel2"), 6);
        // The order is stored as a number: 2 loads as ByDateTime, and further down AnyFileRelation
        // saves as 3 (Automatic shows as 0 in the dump).
        store.setValue(QStringLiteral("synchroEngine/order"), 2);
    }
    AppSettings settings(assets);
    AppSettingsRecord& r = settings.record();
    EXPECT_EQ(r.lastImport, QStringLiteral("/media/show/cut.xml"));
    EXPECT_EQ(r.general.rectMainWindow, QRect(10, 20, 800, 600));
    EXPECT_TRUE(r.general.autoScaleHighDpi);
    EXPECT_EQ(r.mailAccount.userName, QStringLiteral("Ann"));
    EXPECT_EQ(r.mailAccount.userEmail, QStringLiteral("ann@example.org"));
    EXPECT_FALSE(r.caches.save);
    // On load a trailing slash is added to the stored folder, and the same path goes to the
    // engine's cache folder.
    EXPECT_EQ(r.caches.folderPath, sFolder + QLatin1Char('/'));
    EXPECT_FALSE(r.caches.autoClear);
    EXPECT_EQ(r.caches.daysToKeep, 4464); // kept in 16 bits
    EXPECT_EQ(r.sync.synchroParams.useCaches, 0);
    EXPECT_EQ(r.sync.synchroParams.cacheFolder, sFolder + QLatin1Char('/'));
    EXPECT_EQ(r.sync.exportOptions.seqNameSuffix, QStringLiteral("aligned"));
    EXPECT_TRUE(r.sync.exportOptions.labelSynced);
    EXPECT_FALSE(r.sync.exportOptions.labelUnsynced);
    EXPECT_EQ(r.sync.exportOptions.colorLabelSynced, 3);
    EXPECT_EQ(r.sync.exportOptions.colorLabelUnsynced, 2);
    EXPECT_TRUE(r.sync.exportOptions.trimAllMedia);
    EXPECT_EQ(r.sync.qualityLevel, 6);
    EXPECT_EQ(r.sync.placingSettings.order, PlacingOrder::ByDateTime);

    r.lastImport = QStringLiteral("/media/show/cut2.xml");
    r.general.rectMainWindow = QRect(1, 2, 3, 4);
    r.caches.daysToKeep = 12;
    r.caches.save = true;
    // An empty suffix is still written as a key with an empty value, not removed; the checks
    // further down rely on this.
    r.sync.exportOptions.seqNameSuffix = QString();
    r.sync.exportOptions.colorLabelUnsynced = 9;
    r.sync.qualityLevel = 1;
    r.sync.placingSettings.order = PlacingOrder::AnyFileRelation;
    // save() writes the whole record, including the values this test did not change.
    settings.save();

    QSettings store;
    EXPECT_EQ(store.value(general(settingsKeys::lastImport)).toString(), QStringLiteral("/media/show/cut2.xml"));
    EXPECT_EQ(store.value(general(settingsKeys::rectMainWindow)).toRect(), QRect(1, 2, 3, 4));
    EXPECT_EQ(store.value(QStringLiteral("caches/daysToKeep")).toInt(), 12);
    EXPECT_TRUE(store.value(QStringLiteral("caches/save")).toBool());
    // The slash added on load is part of what gets saved, so the stored path changes from its
    // original form.
    EXPECT_EQ(store.value(QStringLiteral("caches/folderPath")).toString(), sFolder + QLatin1Char('/'));
    EXPECT_TRUE(store.contains(QStringLiteral("io/seqNameSuffix")));
    EXPECT_EQ(store.value(QStringLiteral("io/seqNameSuffix")).toString(), QString());
    EXPECT_EQ(store.value(QStringLiteral("io/colorLabelUnsynced")).toInt(), 9);
    EXPECT_EQ(store.value(QStringLiteral("synchroEngine/qualityLevel2")).toInt(), 1);
    EXPECT_EQ(store.value(QStringLiteral("synchroEngine/order")).toInt(), 3);
    // userName was not changed, yet it is still present after the save.
    EXPECT_EQ(store.value(general(settingsKeys::userName)).toString(), QStringLiteral("Ann"));
    // The sequence name is never persisted.
    EXPECT_FALSE(store.allKeys().contains(QStringLiteral("io/sequenceName")));
}

// An empty stored path is treated as missing: both the caches folder and the engine's cache folder
// get the default.
TEST_F(AppSettingsTest, EmptyStoredCacheFolderFallsBackToTheDefault)
{
    QSettings().setValue(QStringLiteral("caches/folderPath"), QString());
    AppSettings settings(assets);
    EXPECT_EQ(settings.record().caches.folderPath, defaultCacheFolderPath());
    EXPECT_EQ(settings.record().sync.synchroParams.cacheFolder, defaultCacheFolderPath());
}

TEST_F(AppSettingsTest, SetDefaultsKeepsTheUsersNameEmailAndLastImport)
{
    // Every field is set away from its default so the reset is visible for each one.
    AppSettingsRecord r;
    r.locale = QStringLiteral("xx");
    r.logRetentionDays = 30;
    r.general.autoScaleHighDpi = true;
    r.general.rectMainWindow = QRect(5, 5, 50, 50);
    r.caches.save = false;
    r.caches.folderPath = QStringLiteral("/elsewhere/");
    r.caches.daysToKeep = 1;
    r.sync.qualityLevel = 0;
    r.sync.compareParams.exact.shiftStep = 7;
    r.sync.synchroParams.useCaches = 0;
    r.sync.synchroParams.cacheFolder = QStringLiteral("/elsewhere/");
    r.sync.exportOptions.seqNameSuffix = QStringLiteral("x");
    r.lastImport = QStringLiteral("/a.xml");
    // The braces fill MailAccount in member order; the checks below rely on the fourth and fifth
    // values being userName and userEmail.
    r.mailAccount = {QStringLiteral("smtp.example.org"), QStringLiteral("s@example.org"), QStringLiteral("pw"),
                     QStringLiteral("Ann"), QStringLiteral("ann@example.org"), QString(), MailAccount::defaultPort};

    // setDefaults resets everything except lastImport, userName and userEmail, and it clears host,
    // sender and password.
    AppSettings::setDefaults(r);

    EXPECT_EQ(r.locale, systemLanguage());
    EXPECT_EQ(r.logRetentionDays, 7);
    EXPECT_FALSE(r.general.autoScaleHighDpi);
    EXPECT_EQ(r.general.rectMainWindow, QRect(-1, -1, 0, 0));
    EXPECT_TRUE(r.caches.save);
    EXPECT_EQ(r.caches.folderPath, defaultCacheFolderPath());
    EXPECT_EQ(r.caches.daysToKeep, 30);
    EXPECT_EQ(r.sync.qualityLevel, 4);
    EXPECT_EQ(r.sync.compareParams.exact.shiftStep, 1);
    EXPECT_EQ(r.sync.synchroParams.useCaches, 1);
    EXPECT_EQ(r.sync.synchroParams.cacheFolder, defaultCacheFolderPath());
    EXPECT_EQ(r.sync.exportOptions.seqNameSuffix, QStringLiteral("synced"));
    EXPECT_EQ(r.lastImport, QStringLiteral("/a.xml"));
    EXPECT_EQ(r.mailAccount.userName, QStringLiteral("Ann"));
    EXPECT_EQ(r.mailAccount.userEmail, QStringLiteral("ann@example.org"));
    EXPECT_TRUE(r.mailAccount.host.isEmpty());
    EXPECT_TRUE(r.mailAccount.sender.isEmpty());
    EXPECT_TRUE(r.mailAccount.password.isEmpty());
}

// The mail account is kept in memory only: it is loaded but never logged or saved.
TEST_F(AppSettingsTest, MailAccountIsReadButNeverDumpedNorWrittenBack)
{
    const QString sHost = QStringLiteral("smtp.mail-host.example");
    const QString sSender = QStringLiteral("reports-sender@example.org");
    const QString sPassword = QStringLiteral("Pa55-w0rd!x?");
    const QString sRecipient = QStringLiteral("reports-inbox@example.org");
    {
        QSettings store;
        store.setValue(QStringLiteral("mail/host"), sHost);
        store.setValue(QStringLiteral("mail/sender"), sSender);
        store.setValue(QStringLiteral("mail/password"), sPassword);
        store.setValue(QStringLiteral("mail/recipient"), sRecipient);
        // 2465 is not the default of 465, so reading it proves the stored port is used.
        store.setValue(QStringLiteral("mail/port"), 2465);
    }
    MessageCapture capture;
    AppSettings settings(assets);
    AppSettingsRecord& r = settings.record();
    EXPECT_EQ(r.mailAccount.host, sHost);
    EXPECT_EQ(r.mailAccount.sender, sSender);
    EXPECT_EQ(r.mailAccount.password, sPassword);
    EXPECT_EQ(r.mailAccount.recipient, sRecipient);
    EXPECT_EQ(r.mailAccount.port, 2465);
    // Every captured line of any level is searched, not just the dump block, so none of the four
    // account values may be logged anywhere.
    for (const QString& sLine : MessageCapture::lines()) {
        EXPECT_FALSE(sLine.contains(sRecipient)) << qPrintable(sLine);
        EXPECT_FALSE(sLine.contains(sHost)) << qPrintable(sLine);
        EXPECT_FALSE(sLine.contains(sSender)) << qPrintable(sLine);
        EXPECT_FALSE(sLine.contains(sPassword)) << qPrintable(sLine);
    }

    // A run may replace the account (the update notice does); nothing of it reaches the store.
    r.mailAccount.host = QStringLiteral("other.example");
    r.mailAccount.password = QStringLiteral("changed");
    // The first save follows a direct edit and the second follows setDefaults, which clears the
    // account; neither may reach the store.
    settings.save();
    AppSettings::setDefaults(r);
    settings.save();
    QSettings store;
    EXPECT_EQ(store.value(QStringLiteral("mail/host")).toString(), sHost);
    EXPECT_EQ(store.value(QStringLiteral("mail/sender")).toString(), sSender);
    EXPECT_EQ(store.value(QStringLiteral("mail/password")).toString(), sPassword);

    // With no account stored, saving creates none.
    store.remove(QStringLiteral("mail"));
    settings.save();
    // Inside the group, allKeys() lists only the keys under "mail", so an empty list means nothing
    // was written there.
    store.beginGroup(QStringLiteral("mail"));
    EXPECT_TRUE(store.allKeys().isEmpty());
}

} // namespace
