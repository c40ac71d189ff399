#pragma once

#include "media/r3d_clip_api.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QLibrary;

// Status codes of R3dSdkLoader::initialize; any other non-zero value is the
// result of a library's initialise entry.
namespace R3dStatus {
enum : int {
    Ok = 0,
    CannotLoad = 2,       // no loadable runtime file in the folder
    VersionTooOld = 6,    // below 7.1.0, or it needs a newer static version
    WrongLibrary = 7,     // wrong library id or a missing entry
    EmptyPath = 15,
    TooMany = 16,         // more than 10 folders, a folder twice, more than 20 libraries
    UnsupportedFlags = 20 // the program asks for no optional part
};
} // namespace R3dStatus

// Options handed to the runtime: 64-bit keys to 64-bit values, texts as pointers.
using R3dKeyValueMap = std::map<uint64_t, uint64_t>;

struct R3dVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;

    bool operator<(const R3dVersion& other) const;
    bool operator==(const R3dVersion& other) const;
};

// One loaded runtime library.
struct R3dLibrary {
    uint32_t id = 0;
    R3dVersion version;
    R3dVersion minimumStatic; // the oldest static SDK version it works with
    R3dVersion staticLib;     // the static-library version built into it
    char buildName[128] = {};
    char staticBuildName[128] = {};
    R3dInitializeEntry initializeEntry = nullptr;
    R3dFinalizeEntry finalizeEntry = nullptr;
    std::unique_ptr<QLibrary> module;
    bool initialised = false;
};

// One probed folder.
struct R3dPathEntry {
    uint32_t index = 0; // order of adding
    int status = 0;
    R3dVersion version;
    R3dVersion minimumStatic;
    R3dVersion staticLib;
    QByteArray buildName;
    QByteArray staticBuildName;
    QString path; // cleaned, ends in "/"
};

// Finds the RED runtime library, checks its identity and version, binds its
// clip entries and initialises it; keeps it loaded until finalize. One loader
// for the process; initialize and finalize are called under the lock of the
// RED audio bridges.
class R3dSdkLoader {
public:
    static constexpr int kMaxPaths = 10;
    static constexpr int kMaxLibraries = 20;

    // Probes sFolder (a relative folder counts from the program's folder) and
    // the absolute folder of "R3DSDKPATH", and loads the newest runtime that
    // initialises. 0 or an R3dStatus code; a failure leaves no loader behind.
    static int initialize(const QString& sFolder, uint32_t uFlags);
    // Unloads everything and deletes the loader; nothing when there is none.
    static void finalize();
    // The loader from a successful initialize until finalize, else null.
    static const R3dSdkLoader* instance();

    // The runtime's file name in a folder: "REDR3D-x64" and the platform's library suffix.
    static QString libraryFileName();

    const R3dClipApi& clipApi() const { return m_clipApi; }
    const std::vector<R3dPathEntry>& paths() const { return m_paths; }
    // Into paths(); -1 while nothing is loaded.
    int selectedPathIndex() const { return m_selectedPath; }
    uint64_t option(uint64_t uKey) const;

private:
    R3dSdkLoader(const QString& sGivenPath, uint32_t uFlags);
    ~R3dSdkLoader();

    int load(const QString& sFolder);
    int addPath(const QString& sFolder);
    void followRedirect(QLibrary& module);
    int loadLibrary(const QString& sPath, uint32_t uExpectedId);
    int bindTables();
    int initializeStages();
    void unloadLibrary(R3dLibrary& library);
    void unloadAll();
    void logPaths() const;
    std::vector<R3dRuntimeOption> runtimeOptions() const;

    int m_selectedPath = -1;
    QByteArray m_givenPath; // text of option 31
    R3dKeyValueMap m_options;
    std::vector<R3dPathEntry> m_paths;
    std::vector<R3dLibrary> m_libraries;
    R3dClipApi m_clipApi;
};

// The loader's trace on standard output, written only at log level 255 (option 0).
void r3dLog(const char* pFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
