/*
 * Checks R3dSdkLoader::initialize against folders of fake runtime variants and the "R3DSDKPATH"
 * variable. initialize returns 0 or an R3dStatus code. On success R3dSdkLoader::instance exists,
 * its clip API is loaded, its selected path names the chosen variant and the runtime is mapped.
 * R3dSdkLoader::finalize must clear the instance and unmap the runtime again. Each table case sets
 * the variable, initialises with a given folder and flags, checks the outcome and finalises before
 * the next case.
 */
#include "media/r3d_sdk_loader.h"
#include "red_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <functional>

using redtest::variantFolder;

namespace {

// A file with the runtime library's name that holds text must fail to load as a library.
QString folderWithTextRuntime()
{
    const QString sFolder = testenv::makeTempDir(QStringLiteral("text-runtime"));
    QFile file(sFolder + QLatin1Char('/') + R3dSdkLoader::libraryFileName());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library\n");
    return sFolder;
}

// Returns an empty string when there is no instance or no path has been selected.
QString selectedFolder()
{
    const R3dSdkLoader* pLoader = R3dSdkLoader::instance();
    if (!pLoader || pLoader->selectedPathIndex() < 0)
        return QString();
    return pLoader->paths()[size_t(pLoader->selectedPathIndex())].path;
}

struct LoaderCase {
    const char* name;
    std::function<QString()> given;
    // An empty QString("") is not null, so it is still set.
    std::function<QString()> environment; // null result: "R3DSDKPATH" unset
    int expected;
    const char* selected = nullptr; // variant whose folder is used
    int pathCount = -1;             // -1: not checked
    uint32_t flags = 0;
};

} // namespace

TEST(R3dSdkLoaderTest, FindsChecksAndLoadsTheNewestRuntimeThatInitialises)
{
    // The lambdas are called only when each case runs, so temporary folders are made per case.
    const auto variant = [](const char* pVariant) { return [=] { return variantFolder(pVariant); }; };
    const auto none = [] { return QString(); };
    const auto emptyFolder = [] { return testenv::makeTempDir(QStringLiteral("no-runtime")); };
    // A newer runtime in "R3DSDKPATH" wins over the given folder if it initialises; otherwise the
    // given one is used. Both count as paths. The same folder written two ways counts once. A
    // relative "R3DSDKPATH" is not used, so only the empty given folder is left. A status from
    // stage 1 such as 42 is returned as it is.
    const std::vector<LoaderCase> cases = {
        {"ok 7.1.0", variant("ok"), none, 0, "ok", 1},
        {"no runtime file", emptyFolder, none, R3dStatus::CannotLoad},
        {"a text file of that name", folderWithTextRuntime, none, R3dStatus::CannotLoad},
        {"version 7.0", variant("old"), none, R3dStatus::VersionTooOld},
        {"needs static 7.2", variant("needs_static_72"), none, R3dStatus::VersionTooOld},
        {"wrong library id", variant("wrong_id"), none, R3dStatus::WrongLibrary},
        {"clip entry missing", variant("no_clip_entry"), none, R3dStatus::WrongLibrary},
        {"identity entry missing", variant("no_finalize"), none, R3dStatus::WrongLibrary},
        {"stage 1 fails", variant("fails_stage1"), none, 42},
        {"empty path", [] { return QString(""); }, none, R3dStatus::EmptyPath},
        {"optional parts asked for", variant("ok"), none, R3dStatus::UnsupportedFlags, nullptr, -1, 0x8},
        {"newer in R3DSDKPATH", variant("ok"), variant("newer"), 0, "newer", 2},
        {"newer fails stage 1", variant("ok"), variant("fails_stage1"), 0, "ok", 2},
        {"redirect to newer", variant("redirect"), none, 0, "newer", 2},
        {"same folder twice", variant("ok"), [] { return QDir::cleanPath(variantFolder("ok")) + "//"; }, 0, "ok", 1},
        {"relative R3DSDKPATH", emptyFolder, [] { return QDir::current().relativeFilePath(variantFolder("ok")); },
         R3dStatus::CannotLoad},
    };
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable is restored at the end of each loop pass.
        redtest::ScopedRuntimePath environment(c.environment());
        ASSERT_EQ(R3dSdkLoader::initialize(c.given(), c.flags), c.expected);
        if (c.expected == 0) {
            ASSERT_NE(R3dSdkLoader::instance(), nullptr);
            EXPECT_TRUE(R3dSdkLoader::instance()->clipApi().loaded());
            // The selected path carries a trailing slash.
            EXPECT_EQ(selectedFolder(), variantFolder(c.selected) + "/");
            EXPECT_TRUE(redtest::runtimeMapped());
        } else {
            EXPECT_EQ(R3dSdkLoader::instance(), nullptr);
        }
        if (c.pathCount >= 0 && R3dSdkLoader::instance()) {
            EXPECT_EQ(int(R3dSdkLoader::instance()->paths().size()), c.pathCount);
        }
        // Finalising after every case makes each case start without an instance.
        R3dSdkLoader::finalize();
        EXPECT_EQ(R3dSdkLoader::instance(), nullptr);
        EXPECT_FALSE(redtest::runtimeMapped());
    }
}

// "." is the program's folder: a runtime in the current directory, which the
// user may not control, is never loaded.
TEST(R3dSdkLoaderTest, NeverLoadsFromTheCurrentDirectory)
{
    // The null text unsets "R3DSDKPATH", so only the given "." can lead to a runtime.
    redtest::ScopedRuntimePath environment{QString()};
    const QString sCurrent = testenv::makeTempDir(QStringLiteral("current"));
    ASSERT_TRUE(QFile::copy(variantFolder("ok") + "/" + R3dSdkLoader::libraryFileName(),
                            sCurrent + "/" + R3dSdkLoader::libraryFileName()));
    const QString sPrevious = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(sCurrent));
    // Makes sure the program's folder differs from the current directory, so a load could only
    // come from the copied file.
    ASSERT_NE(QDir(QCoreApplication::applicationDirPath()).canonicalPath(), QDir(sCurrent).canonicalPath());
    const int iResult = R3dSdkLoader::initialize(QStringLiteral("."), 0);
    // The old directory is restored before anything is checked, so a failed expectation cannot
    // leave later tests in the temporary folder.
    QDir::setCurrent(sPrevious);
    EXPECT_EQ(iResult, R3dStatus::CannotLoad);
    EXPECT_FALSE(redtest::runtimeMapped());
}
