/*
 * Checks that general settings survive a restart, whether they come from an older settings file or
 * from new saves. Each start runs this same test executable again, filtered down to the disabled
 * one-step test, and passes the settings home, the assets folder and the step name through
 * environment variables. The parent first writes a file whose general group appears twice. It then
 * runs a "show" start, a "change" start that saves twice, and another "show" start. It compares
 * the parsed "setting" lines of each show with the expected values, and finally counts the general
 * section headers left in the file.
 */
#include "common/test_environment.h"
#include "model/settings/app_settings.h"
#include "translation_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTextStream>
#include <gtest/gtest.h>

// Each start of the program is a child process of this test executable, so every start reads the
// settings file from disk as a new program does (within one process Qt's settings cache answers).
namespace {

// The parent sets these three variables for each child start and RunsOneStep reads them back, so
// the names on both sides must stay in step.
const char kHomeVariable[] = "MORVANTA_SETTINGS_HOME";
const char kAssetsVariable[] = "MORVANTA_SETTINGS_ASSETS";
const char kStepVariable[] = "MORVANTA_SETTINGS_STEP";

using Shown = QMap<QString, QString>;

// The settings file of the native store under sHome, as the test main names the program.
QString settingsFile(const QString& sHome)
{
    // The path must be where QSettings in the child resolves its native user-scope file once
    // setPath points at sHome; if it differs, the seeded file lies where no start reads it.
    return sHome + QStringLiteral("/MorvantaTests/Morvanta 2.conf");
}

// Starts once with the settings under sHome: "show" prints the general values it read, "change"
// sets new ones and saves twice, as two closes do.
Shown startOnce(const QString& sHome, const QString& sAssets, const char* sStep)
{
    QProcess start;
    // Starting from the full system environment keeps everything the child needs to run, and only
    // the three settings variables are added on top.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kHomeVariable), sHome);
    environment.insert(QLatin1String(kAssetsVariable), sAssets);
    environment.insert(QLatin1String(kStepVariable), QLatin1String(sStep));
    start.setProcessEnvironment(environment);
    // The child's stderr goes straight to the parent's stderr, so child failures appear in the
    // test log, while stdout stays captured for the parsing below.
    start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Both flags are needed: the DISABLED_ prefix keeps the step out of a normal run, and the
    // filter keeps every other test out of the child run.
    start.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=SettingsStart.DISABLED_RunsOneStep")});
    // A timeout after 60 seconds or a nonzero exit, such as a failing child test, is reported with
    // the step name, but parsing still goes on with whatever output arrived.
    const bool bEnded = start.waitForFinished(60000);
    EXPECT_TRUE(bEnded && start.exitCode() == 0) << sStep;
    Shown shown;
    for (const QString& sLine : QString::fromUtf8(start.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // Only lines of the form "setting <key>\t<value>" are kept, so gtest's own output is
        // skipped. For example, in "setting locale\tfr" the tab is at index 14, so mid(8, 6) gives
        // "locale" and the value is "fr". A line without a tab gives -1 and is dropped.
        const int iTab = sLine.indexOf(QLatin1Char('\t'));
        if (sLine.startsWith(QLatin1String("setting ")) && iTab > 0)
            shown.insert(sLine.mid(8, iTab - 8), sLine.mid(iTab + 1));
    }
    // A repeated key keeps its last value, because QMap::insert replaces the earlier one.
    return shown;
}

// One "key=value" line per value, for readable differences.
std::string text(const Shown& shown)
{
    // QMap iterates in key order, so the actual and expected maps render in the same order and a
    // mismatch shows up as differing lines.
    QString sText;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        sText += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n');
    return sText.toStdString();
}

QString rectText(const QRect& rect)
{
    // Prints "x y width height"; for example, QRect(30, 40, 1200, 650) becomes "30 40 1200 650",
    // which matches the expected strings.
    return QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// This is the child's body: it runs only through startOnce's filter and flag, never in a normal
// run.
TEST(SettingsStart, DISABLED_RunsOneStep)
{
    // The store must be redirected before any QSettings object exists in this process, otherwise
    // AppSettings would read the real user's settings instead of the seeded file.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qEnvironmentVariable(kHomeVariable));
    // The assets folder holds the fr translation written by the parent; without it the stored "fr"
    // locale would not be kept.
    AppSettings settings(qEnvironmentVariable(kAssetsVariable));
    AppSettingsRecord& r = settings.record();
    // Any step other than "change" only reads and prints.
    if (qgetenv(kStepVariable) == "change") {
        r.lastImport = QStringLiteral("/media/next/take2.xml");
        r.general.rectMainWindow = QRect(30, 40, 1200, 650);
        r.general.autoScaleHighDpi = false;
        r.mailAccount.userName = QStringLiteral("Bo");
        r.mailAccount.userEmail = QStringLiteral("bo@example.org");
        // Saving twice must leave a single general section in the file, which the parent checks
        // after the next show.
        settings.save();
        settings.save();
    }
    // The stream flushes when it is destroyed at the end of the test body, before the child exits,
    // so all lines reach the parent.
    QTextStream out(stdout);
    // The keys here must match the expected maps in the parent exactly, since the comparison runs
    // on the whole rendered text.
    const Shown shown = {{QStringLiteral("lastImport"), r.lastImport},
                         {QStringLiteral("rectMainWindow"), rectText(r.general.rectMainWindow)},
                         {QStringLiteral("autoScaleHighDpi"),
                          r.general.autoScaleHighDpi ? QStringLiteral("true") : QStringLiteral("false")},
                         {QStringLiteral("locale"), r.locale},
                         {QStringLiteral("userName"), r.mailAccount.userName},
                         {QStringLiteral("userEmail"), r.mailAccount.userEmail}};
    // Prints one line per value in the format that startOnce parses.
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        out << "setting " << it.key() << '\t' << it.value() << '\n';
}

// A file as earlier saves left it: the general group twice, the newer values last.
const char kEarlierFile[] = "[%General]\n"
                            "lastImport=/media/old/first.xml\n"
                            "rectMainWindow=@Rect(10 10 800 600)\n"
                            "\n"
                            "[caches]\n"
                            "save=true\n"
                            "\n"
                            "[%General]\n"
                            "autoScaleHighDpi=true\n"
                            "lastImport=/media/show/cut.xml\n"
                            "locale=fr\n"
                            "rectMainWindow=@Rect(100 100 1500 700)\n"
                            "userEmail=ann@example.org\n"
                            "userName=Ann\n";

// The child starts run one after another, and each depends on what the previous one left on disk.
TEST(SettingsAcrossStarts, GeneralValuesOfEarlierFilesAndNewSavesSurviveARestart)
{
    // Fresh temporary folders keep these starts away from the real user store and from other
    // tests.
    const QString sHome = testenv::makeTempDir(QStringLiteral("settings-home"));
    const QString sAssets = testenv::makeTempDir(QStringLiteral("settings-assets"));
    // A compiled fr translation must exist so that the stored locale "fr" is kept on load rather
    // than replaced.
    ASSERT_TRUE(
        makeTranslation(sAssets + QStringLiteral("/languages"), QStringLiteral("fr"), QStringLiteral("appCommon")));
    const QString sFile = settingsFile(sHome);
    {
        // The home folder may not yet contain the subfolder that holds the settings file, so it is
        // created first.
        QDir().mkpath(QFileInfo(sFile).absolutePath());
        QFile file(sFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The raw bytes are written directly, bypassing QSettings, so the duplicated general group
        // reaches the child exactly as shown.
        file.write(kEarlierFile);
    }
    // The show start must report the values of the later section, for example lastImport
    // "/media/show/cut.xml" rather than "/media/old/first.xml", and rect 100 100 1500 700 rather
    // than 10 10 800 600.
    const Shown earlier = {{QStringLiteral("lastImport"), QStringLiteral("/media/show/cut.xml")},
                           {QStringLiteral("rectMainWindow"), QStringLiteral("100 100 1500 700")},
                           {QStringLiteral("autoScaleHighDpi"), QStringLiteral("true")},
                           {QStringLiteral("locale"), QStringLiteral("fr")},
                           {QStringLiteral("userName"), QStringLiteral("Ann")},
                           {QStringLiteral("userEmail"), QStringLiteral("ann@example.org")}};
    EXPECT_EQ(text(startOnce(sHome, sAssets, "show")), text(earlier));

    // The output of the change start is not compared; only its effect on disk is checked by the
    // next start.
    startOnce(sHome, sAssets, "change");
    const Shown changed = {{QStringLiteral("lastImport"), QStringLiteral("/media/next/take2.xml")},
                           {QStringLiteral("rectMainWindow"), QStringLiteral("30 40 1200 650")},
                           {QStringLiteral("autoScaleHighDpi"), QStringLiteral("false")},
                           {QStringLiteral("locale"), QStringLiteral("fr")},
                           {QStringLiteral("userName"), QStringLiteral("Bo")},
                           {QStringLiteral("userEmail"), QStringLiteral("bo@example.org")}};
    // The locale stays "fr" because the change step never touches it.
    EXPECT_EQ(text(startOnce(sHome, sAssets, "show")), text(changed));

    // The saves merged the group into one section; it does not grow.
    QFile file(sFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Counts the byte sequence of the section header, so exactly one general section must remain
    // after the two saves.
    EXPECT_EQ(file.readAll().count("[%General]"), 1);
}

} // namespace
