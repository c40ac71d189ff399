#pragma once

#include "common/test_environment.h"
#include "fake_red_signal.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// Helpers of the RED tests: the fake runtime's variant folders, the
// "R3DSDKPATH" variable and fake clips (key=value text files).
namespace redtest {

// The folder of a fake runtime variant ("ok", "newer", "old", ...).
inline QString variantFolder(const char* pVariant)
{
    return QStringLiteral(MORVANTA_FAKE_RED_RUNTIME_ROOT "/") + QLatin1String(pVariant);
}

// Sets "R3DSDKPATH" (unsets it for a null text) for the scope.
class ScopedRuntimePath {
public:
    explicit ScopedRuntimePath(const QString& sPath)
        : m_hadValue(qEnvironmentVariableIsSet("R3DSDKPATH")), m_old(qgetenv("R3DSDKPATH"))
    {
        set(sPath.isNull() ? QByteArray() : QFile::encodeName(sPath), !sPath.isNull());
    }
    ~ScopedRuntimePath() { set(m_old, m_hadValue); }
    ScopedRuntimePath(const ScopedRuntimePath&) = delete;
    ScopedRuntimePath& operator=(const ScopedRuntimePath&) = delete;

private:
    static void set(const QByteArray& value, bool bSet)
    {
        if (bSet)
            qputenv("R3DSDKPATH", value);
        else
            qunsetenv("R3DSDKPATH");
    }
    bool m_hadValue;
    QByteArray m_old;
};

// A fake clip file stating the given items, one "key=value" per line.
inline QString writeClip(const QStringList& items, const QString& sName = QStringLiteral("clip.R3D"))
{
    const QString sPath = testenv::makeTempDir(QStringLiteral("red")) + QLatin1Char('/') + sName;
    QFile file(sPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(items.join(QLatin1Char('\n')).toUtf8() + '\n');
    return sPath;
}

// Whether any runtime file is mapped into this process.
inline bool runtimeMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("REDR3D-x64");
}

inline uint32_t bigEndian32(const uint8_t* pBytes)
{
    return uint32_t(pBytes[0]) << 24 | uint32_t(pBytes[1]) << 16 | uint32_t(pBytes[2]) << 8 | uint32_t(pBytes[3]);
}

} // namespace redtest
