#pragma once

#include <QString>
#include <cstdint>

// A version number: the running program's, the newest one the update notice
// announces, or an imported FCPXML file's. The suffix takes no part in ordering.
struct AppVersion {
    uint16_t major = 1;
    uint16_t minor = 0;
    uint16_t patch = 0;
    QString suffix;

    AppVersion() = default;
    AppVersion(uint16_t uMajor, uint16_t uMinor, uint16_t uPatch, const QString& sSuffix = QString())
        : major(uMajor), minor(uMinor), patch(uPatch), suffix(sSuffix)
    {
    }

    bool operator<(const AppVersion& other) const;
    bool operator>(const AppVersion& other) const { return other < *this; }
    bool operator==(const AppVersion& other) const;
    bool operator!=(const AppVersion& other) const { return !(*this == other); }
    bool operator<=(const AppVersion& other) const { return !(other < *this); }
    bool operator>=(const AppVersion& other) const { return !(*this < other); }
};

// "2.1.2 beta" -> 2.1.2 with suffix "beta"; parts that are not numbers read as 0.
AppVersion parseVersion(const QString& sText);

// iParts 1: "2", 2: "2.1", otherwise "2.1.2"; the suffix follows after a blank when asked for.
QString versionString(const AppVersion& version, int iParts = 3, bool bWithSuffix = false);

// The running program's version.
extern const AppVersion programVersion;
