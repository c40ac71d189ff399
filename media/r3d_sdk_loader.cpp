/*
 * Finds, checks and starts the RED runtime library, and keeps one loader for the whole process in
 * s_pLoader. initialize makes a fresh loader, and load probes the given folder, the R3DSDKPATH
 * folder and any folders a runtime redirects to. Each probe loads the library file, runs stage 0
 * of its initialise entry and records its versions in a path entry. The entries are then sorted
 * newest first and tried in that order. For each one, everything is unloaded, the file is loaded
 * again, the clip entries are bound and stages 1 and 2 are run. The first entry that passes every
 * step is kept as the selected path, and finalize unloads it all.
 */
#include "media/r3d_sdk_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace {

// The current loader, set only by initialize; r3dLog reads its options, and instance() returns it.
R3dSdkLoader* s_pLoader = nullptr;

// The loader's own identity, handed to the runtime as options.
constexpr R3dVersion kLoaderVersion{7, 1, 0};
// The oldest runtime that serves this loader.
constexpr R3dVersion kMinimumRuntime{7, 1, 0};
constexpr const char* kBuild = "40A25";
constexpr const char* kBuildDate = "20190418";
constexpr const char* kVersionText = "R3DAPI 7.1.0-40A25 (20190418 W64S)";
constexpr const char* kPlatform = " W64S";

namespace OptionKey {
enum : uint64_t {
    LogLevel = 0,
    Major = 10,
    Minor = 11,
    Patch = 12,
    Build = 13,
    BuildDate = 14,
    VersionText = 15,
    Platform = 20,
    Flags = 30,
    Path = 31,
    TestMixedVersions = 1000,
    TestRedirects = 1001
};
} // namespace OptionKey

constexpr uint64_t kTraceLevel = 255;

// Text options travel as the address of their characters, so each text must outlive every use of
// the options by the runtime.
uint64_t textOption(const char* pText)
{
    return uint64_t(reinterpret_cast<uintptr_t>(pText));
}

// Folders are compared cleaned and ending in "/".
QString normalisedFolder(const QString& sFolder)
{
    // Example: "/opt/red//lib/" is cleaned to "/opt/red/lib" and becomes "/opt/red/lib/", so two
    // spellings of one folder compare equal in addPath.
    QString sClean = QDir::cleanPath(sFolder);
    if (!sClean.endsWith(QLatin1Char('/')))
        sClean += QLatin1Char('/');
    return sClean;
}

template <typename EntryT>
bool resolveEntry(QLibrary& module, const char* pName, EntryT& entry)
{
    entry = reinterpret_cast<EntryT>(module.resolve(pName));
    return entry != nullptr;
}

// A text entry read into a fixed field, cut to fit.
void readText(R3dTextEntry entry, char* pField, uint32_t uSize)
{
    // Zeroing first and forcing the last byte to '\0' keeps the field terminated even when the
    // entry writes uSize bytes or more; uSize must be at least 1.
    std::memset(pField, 0, uSize);
    entry(pField, uSize);
    pField[uSize - 1] = '\0';
}

} // namespace

bool R3dVersion::operator<(const R3dVersion& other) const
{
    return std::tie(major, minor, patch) < std::tie(other.major, other.minor, other.patch);
}

bool R3dVersion::operator==(const R3dVersion& other) const
{
    return std::tie(major, minor, patch) == std::tie(other.major, other.minor, other.patch);
}

void r3dLog(const char* pFormat, ...)
{
    // Prints nothing when there is no loader, or when the loader's LogLevel option is anything
    // other than kTraceLevel.
    if (!s_pLoader || s_pLoader->option(OptionKey::LogLevel) != kTraceLevel)
        return;
    va_list arguments;
    va_start(arguments, pFormat);
    std::vprintf(pFormat, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

QString R3dSdkLoader::libraryFileName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("REDR3D-x64.dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("REDR3D-x64.dylib");
#else
    return QStringLiteral("REDR3D-x64.so");
#endif
}

const R3dSdkLoader* R3dSdkLoader::instance()
{
    return s_pLoader;
}

uint64_t R3dSdkLoader::option(uint64_t uKey) const
{
    const auto found = m_options.find(uKey);
    return found == m_options.end() ? 0 : found->second;
}

R3dSdkLoader::R3dSdkLoader(const QString& sGivenPath, uint32_t uFlags) : m_givenPath(sGivenPath.toUtf8())
{
    // The Path option points into m_givenPath, which is set in the initialiser list before this
    // runs and must not change while the loader lives.
    m_options = {{OptionKey::LogLevel, 0},
                 {OptionKey::Major, kLoaderVersion.major},
                 {OptionKey::Minor, kLoaderVersion.minor},
                 {OptionKey::Patch, kLoaderVersion.patch},
                 {OptionKey::Build, textOption(kBuild)},
                 {OptionKey::BuildDate, textOption(kBuildDate)},
                 {OptionKey::VersionText, textOption(kVersionText)},
                 {OptionKey::Platform, textOption(kPlatform)},
                 {OptionKey::Flags, uFlags},
                 {OptionKey::Path, textOption(m_givenPath.constData())},
                 {OptionKey::TestMixedVersions, 0},
                 {OptionKey::TestRedirects, 0}};
    // With this reserve, adding up to kMaxLibraries libraries never moves the vector, and
    // loadLibrary refuses any more than that.
    m_libraries.reserve(kMaxLibraries);
}

R3dSdkLoader::~R3dSdkLoader()
{
    unloadAll();
}

int R3dSdkLoader::initialize(const QString& sFolder, uint32_t uFlags)
{
    r3dLog("[INIT LIB  ] 0x%X at %s\n-%s\n", uFlags, qUtf8Printable(sFolder), kVersionText);
    // Both early returns leave any earlier loader loaded and in place.
    if (sFolder.isEmpty())
        return R3dStatus::EmptyPath;
    // Optional parts (CUDA, OpenCL, other decoders) are never asked for.
    if (uFlags != 0)
        return R3dStatus::UnsupportedFlags;
    // Any earlier loader is unloaded only now, just before its replacement is made.
    finalize();
    s_pLoader = new R3dSdkLoader(sFolder, uFlags);
    const int iResult = s_pLoader->load(sFolder);
    if (iResult != R3dStatus::Ok) {
        r3dLog("[FAIL INIT ] error %d\n", iResult);
        // A failed load deletes the new loader, so instance() returns null after any failure.
        finalize();
    }
    return iResult;
}

void R3dSdkLoader::finalize()
{
    delete s_pLoader;
    s_pLoader = nullptr;
}

int R3dSdkLoader::load(const QString& sFolder)
{
    // A relative folder counts from the program's folder, never from the
    // current directory, whose content the user may not control; without an
    // application object there is no program folder to count from.
    int iProbe = R3dStatus::CannotLoad;
    // iProbe keeps the status of the given folder's probe, and it is returned only when no folder
    // at all was recorded.
    if (QDir::isAbsolutePath(sFolder))
        iProbe = addPath(normalisedFolder(sFolder));
    else if (QCoreApplication::instance())
        iProbe = addPath(normalisedFolder(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(sFolder)));
    else
        r3dLog("[SKIP PATH ] relative %s without a program folder\n", qUtf8Printable(sFolder));
    const QString sEnvironment = qEnvironmentVariable("R3DSDKPATH");
    if (!sEnvironment.isEmpty()) {
        if (QDir::isAbsolutePath(sEnvironment))
            addPath(normalisedFolder(sEnvironment));
        else
            r3dLog("[SKIP PATH ] relative R3DSDKPATH %s\n", qUtf8Printable(sEnvironment));
    }
    // Newest first; of equal versions the one added later.
    std::sort(m_paths.begin(), m_paths.end(), [](const R3dPathEntry& a, const R3dPathEntry& b) {
        if (!(a.version == b.version))
            return b.version < a.version;
        return a.index > b.index;
    });
    logPaths();
    if (m_paths.empty())
        return iProbe;

    int iResult = R3dStatus::Ok;
    // Only entries whose probe succeeded are tried again. iResult keeps the first non-Ok status in
    // sorted order, whether it comes from a probe or from a failed attempt.
    for (size_t i = 0; i < m_paths.size(); ++i) {
        R3dPathEntry& entry = m_paths[i];
        if (entry.status == R3dStatus::Ok) {
            // The libraries left loaded by the probes, or by a failed earlier attempt, are
            // unloaded so that only this entry's runtime is loaded when binding and initialising.
            unloadAll();
            entry.status = loadLibrary(entry.path + libraryFileName(), R3D_RUNTIME_LIBRARY_ID);
            if (entry.status == R3dStatus::Ok)
                entry.status = bindTables();
            if (entry.status == R3dStatus::Ok)
                entry.status = initializeStages();
            if (entry.status == R3dStatus::Ok) {
                m_selectedPath = int(i);
                logPaths();
                r3dLog("-%s\n[OK INIT   ]\n", kVersionText);
                return R3dStatus::Ok;
            }
        }
        if (iResult == R3dStatus::Ok)
            iResult = entry.status;
    }
    logPaths();
    // After a failure no library stays loaded and the clip entries are cleared.
    unloadAll();
    return iResult;
}

int R3dSdkLoader::addPath(const QString& sFolder)
{
    r3dLog("[LOAD PATH ] %s\n", qUtf8Printable(sFolder));
    // The limit counts folders added by redirects too, which also bounds how far a chain of
    // redirects can go.
    if (m_paths.size() >= size_t(kMaxPaths)) {
        r3dLog("[FAIL INT. ] too many paths\n");
        return R3dStatus::TooMany;
    }
    for (const R3dPathEntry& entry : m_paths) {
        if (entry.path == sFolder) {
            r3dLog("[FAIL INT. ] path '%s' already exists at index %u\n", qUtf8Printable(sFolder), entry.index);
            // A folder that is already listed gets the same TooMany status as exceeding the limit,
            // and it is not probed a second time.
            return R3dStatus::TooMany;
        }
    }
    R3dPathEntry entry;
    // The index is the order of adding. It survives the sort and breaks ties between equal
    // versions.
    entry.index = uint32_t(m_paths.size());
    entry.path = sFolder;
    entry.status = loadLibrary(sFolder + libraryFileName(), R3D_RUNTIME_LIBRARY_ID);
    QLibrary* pModule = nullptr;
    if (entry.status == R3dStatus::Ok) {
        // A successful loadLibrary has just appended this library, so back() is the one that was
        // probed.
        const R3dLibrary& library = m_libraries.back();
        pModule = library.module.get();
        entry.version = library.version;
        entry.minimumStatic = library.minimumStatic;
        entry.staticLib = library.staticLib;
        entry.buildName = library.buildName;
        entry.staticBuildName = library.staticBuildName;
        // The runtime must be at least kMinimumRuntime, and this loader's version must be at least
        // the oldest static version the runtime accepts. A failing entry keeps its library loaded
        // until load unloads everything.
        if (entry.version < kMinimumRuntime) {
            r3dLog("[FAIL VER  ] (%u) dynamic version below %u.%u.%u\n", entry.index, kMinimumRuntime.major,
                   kMinimumRuntime.minor, kMinimumRuntime.patch);
            entry.status = R3dStatus::VersionTooOld;
        } else if (kLoaderVersion < entry.minimumStatic) {
            r3dLog("[FAIL VER  ] (%u) static version too old: %u.%u.%u\n", entry.index, kLoaderVersion.major,
                   kLoaderVersion.minor, kLoaderVersion.patch);
            entry.status = R3dStatus::VersionTooOld;
        }
    }
    const int iStatus = entry.status;
    // The entry is stored before the redirect is followed, so the redirect's folder gets a later
    // index.
    m_paths.push_back(entry);
    // An older runtime may point at the folder of the one to use.
    if (pModule)
        followRedirect(*pModule);
    return iStatus;
}

void R3dSdkLoader::followRedirect(QLibrary& module)
{
    R3dTextEntry redirect = nullptr;
    if (!resolveEntry(module, R3D_ENTRY_REDIRECT, redirect))
        return;
    char folder[4096];
    // A length of at least the buffer size means the path was cut, and a cut path is dropped
    // instead of being probed.
    if (redirect(folder, sizeof(folder)) >= sizeof(folder))
        return; // a path that does not fit is not followed cut
    folder[sizeof(folder) - 1] = '\0';
    const QString sFolder = QString::fromUtf8(folder);
    if (sFolder.isEmpty())
        return;
    if (!QDir::isAbsolutePath(sFolder)) {
        r3dLog("[SKIP PATH ] relative redirect %s\n", folder);
        return;
    }
    addPath(normalisedFolder(sFolder));
}

int R3dSdkLoader::loadLibrary(const QString& sPath, uint32_t uExpectedId)
{
    r3dLog("[LOAD LIB  ] %s\n", qUtf8Printable(sPath));
    if (m_libraries.size() >= size_t(kMaxLibraries)) {
        r3dLog("[FAIL INT. ] loading too many libraries\n");
        return R3dStatus::TooMany;
    }
    // Only the exact file, by its absolute path: no search of the loader's
    // own folders and no name variants.
    if (!QFileInfo(sPath).isFile()) {
        r3dLog("[FAIL LOAD ] %s\n", "no such file");
        return R3dStatus::CannotLoad;
    }
    R3dLibrary library;
    library.module = std::make_unique<QLibrary>(sPath);
    if (!library.module->load()) {
        r3dLog("[FAIL LOAD ] %s\n", qUtf8Printable(library.module->errorString()));
        return R3dStatus::CannotLoad;
    }
    QLibrary& module = *library.module;
    R3dNumberEntry id = nullptr;
    R3dNumberEntry version[3] = {};
    R3dNumberEntry minimumStatic[3] = {};
    R3dNumberEntry staticLib[3] = {};
    R3dTextEntry buildName = nullptr;
    R3dTextEntry staticBuildName = nullptr;
    // The && chain stops at the first entry that is missing, and all 14 entries must resolve.
    const bool bBound = resolveEntry(module, R3D_ENTRY_LIB_ID, id) &&
                        resolveEntry(module, R3D_ENTRY_LIB_MAJOR_VERSION, version[0]) &&
                        resolveEntry(module, R3D_ENTRY_LIB_MINOR_VERSION, version[1]) &&
                        resolveEntry(module, R3D_ENTRY_LIB_PATCH_VERSION, version[2]) &&
                        resolveEntry(module, R3D_ENTRY_MINIMUM_MAJOR_VERSION, minimumStatic[0]) &&
                        resolveEntry(module, R3D_ENTRY_MINIMUM_MINOR_VERSION, minimumStatic[1]) &&
                        resolveEntry(module, R3D_ENTRY_MINIMUM_PATCH_VERSION, minimumStatic[2]) &&
                        resolveEntry(module, R3D_ENTRY_STATICLIB_MAJOR_VERSION, staticLib[0]) &&
                        resolveEntry(module, R3D_ENTRY_STATICLIB_MINOR_VERSION, staticLib[1]) &&
                        resolveEntry(module, R3D_ENTRY_STATICLIB_PATCH_VERSION, staticLib[2]) &&
                        resolveEntry(module, R3D_ENTRY_LIB_BUILD_NAME, buildName) &&
                        resolveEntry(module, R3D_ENTRY_STATICLIB_BUILD_NAME, staticBuildName) &&
                        resolveEntry(module, R3D_ENTRY_LIB_INITIALIZE, library.initializeEntry) &&
                        resolveEntry(module, R3D_ENTRY_LIB_FINALIZE, library.finalizeEntry);
    if (!bBound) {
        // initialised is still false here, so no finalise entry is called for a library that was
        // never initialised.
        unloadLibrary(library);
        r3dLog("[FAIL SYM  ] API\n");
        return R3dStatus::WrongLibrary;
    }
    r3dLog("[INIT0     ]\n");
    const std::vector<R3dRuntimeOption> options = runtimeOptions();
    // Stage 0 gets the options but no library list. A non-zero result is returned unchanged, which
    // is why initialize can return codes that are not R3dStatus values.
    const int iStage0 = library.initializeEntry(0, options.data(), uint32_t(options.size()), nullptr, 0);
    if (iStage0 != 0) {
        r3dLog("[FAIL INIT0] %d\n", iStage0);
        unloadLibrary(library);
        return iStage0;
    }
    r3dLog("[OK INIT0  ]\n");
    library.initialised = true;
    // The numbers and names are read only after stage 0 has succeeded.
    library.id = id();
    library.version = {version[0](), version[1](), version[2]()};
    library.minimumStatic = {minimumStatic[0](), minimumStatic[1](), minimumStatic[2]()};
    library.staticLib = {staticLib[0](), staticLib[1](), staticLib[2]()};
    readText(buildName, library.buildName, sizeof(library.buildName));
    readText(staticBuildName, library.staticBuildName, sizeof(library.staticBuildName));
    r3dLog("\tLibrary ID            : %08X\n", library.id);
    r3dLog("\tVersion               : %u.%u.%u\n", library.version.major, library.version.minor,
           library.version.patch);
    r3dLog("\tMin static SDK version: %u.%u.%u\n", library.minimumStatic.major, library.minimumStatic.minor,
           library.minimumStatic.patch);
    r3dLog("\tStatic lib in dyn ver : %u.%u.%u\n", library.staticLib.major, library.staticLib.minor,
           library.staticLib.patch);
    r3dLog("\tDynamic build name    : %s\n", library.buildName);
    r3dLog("\tStatic lib in dyn name: %s\n", library.staticBuildName);
    if (library.id != uExpectedId) {
        r3dLog("[FAIL ID   ] %08X\n", library.id);
        // initialised is already true, so this unload also calls the finalise entry.
        unloadLibrary(library);
        return R3dStatus::WrongLibrary;
    }
    r3dLog("[OK LOAD   ]\n");
    // Only a library that passed every check is kept, and it is appended last, which addPath
    // relies on.
    m_libraries.push_back(std::move(library));
    return R3dStatus::Ok;
}

int R3dSdkLoader::bindTables()
{
    r3dLog("[LOAD SYM  ] %s\n", R3dClipApi::name());
    // The libraries are tried in load order, and the first one whose module binds every clip entry
    // is used.
    for (R3dLibrary& library : m_libraries) {
        if (m_clipApi.bind(*library.module)) {
            r3dLog("[OK SYM    ] %s\n", R3dClipApi::name());
            return R3dStatus::Ok;
        }
    }
    r3dLog("[FAIL SYM  ] %s\n", R3dClipApi::name());
    return R3dStatus::WrongLibrary;
}

int R3dSdkLoader::initializeStages()
{
    const std::vector<R3dRuntimeOption> options = runtimeOptions();
    // Every library receives the same list of the ids and versions of all the loaded libraries.
    std::vector<R3dRuntimeLibraryInfo> libraries;
    for (const R3dLibrary& library : m_libraries)
        libraries.push_back({library.id, library.version.major, library.version.minor, library.version.patch});
    // Stage 2 starts only after every library has passed stage 1. The first non-zero result stops
    // both stages and is returned as is.
    for (uint32_t uStage = 1; uStage <= 2; ++uStage) {
        r3dLog("[INIT%u     ]\n", uStage);
        for (const R3dLibrary& library : m_libraries) {
            const int iResult = library.initializeEntry(uStage, options.data(), uint32_t(options.size()),
                                                        libraries.data(), uint32_t(libraries.size()));
            if (iResult != 0) {
                r3dLog("[FAIL INIT%u] library %08X\n", uStage, library.id);
                return iResult;
            }
        }
        r3dLog("[OK INIT%u  ]\n", uStage);
    }
    return R3dStatus::Ok;
}

void R3dSdkLoader::unloadLibrary(R3dLibrary& library)
{
    if (library.initialised) {
        r3dLog("[FINALIZE  ] %08X %s\n", library.id, library.buildName);
        // The finalise entry is called before the module is unloaded.
        library.finalizeEntry();
    }
    if (library.id != 0)
        r3dLog("[UNLOAD LIB] %08X %s\n", library.id, library.buildName);
    else
        r3dLog("[UNLOAD LIB]\n");
    if (library.module)
        library.module->unload();
    // Resetting the library destroys its QLibrary and clears its id and entries, so a second
    // unload of it does nothing.
    library = R3dLibrary();
}

void R3dSdkLoader::unloadAll()
{
    // The clip entries are cleared before any module goes, and the libraries are then unloaded in
    // the reverse of their loading order.
    m_clipApi.clear();
    while (!m_libraries.empty()) {
        unloadLibrary(m_libraries.back());
        m_libraries.pop_back();
    }
}

void R3dSdkLoader::logPaths() const
{
    r3dLog("----------------------\n");
    for (const R3dPathEntry& entry : m_paths)
        r3dLog("%d: idx = %u, status = %d, version = %u.%u.%u: %s\n", int(&entry - m_paths.data()), entry.index,
               entry.status, entry.version.major, entry.version.minor, entry.version.patch,
               qUtf8Printable(entry.path));
    r3dLog("----------------------\n");
}

std::vector<R3dRuntimeOption> R3dSdkLoader::runtimeOptions() const
{
    std::vector<R3dRuntimeOption> options;
    options.reserve(m_options.size());
    // std::map iterates in ascending key order, so the runtime receives the options sorted by key.
    for (const auto& [uKey, uValue] : m_options)
        options.push_back({uKey, uValue});
    return options;
}
