#include "fuzz_workspace.h"

#include "model/constants.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>

namespace fuzzws {

namespace {

// A fixed time for the stand-in media: cache names carry it.
const QDateTime kMediaTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

class Workspace {
public:
    Workspace()
    {
        // Cache names carry the media time in local time: one zone for every run and machine.
        setenv("TZ", "UTC", 1);
        tzset();
        qInstallMessageHandler(dropMessage);
        m_sFolder = m_dir.path() + QLatin1Char('/');
        for (const char* pSub : {"peak", "dat", "ml"})
            QDir().mkpath(m_sFolder + QLatin1String(pSub));
        peakCacheRoot = m_sFolder;
        synchroCacheRoot = m_sFolder;
        peakCacheOn = false;
        synchroCacheOn = false;
    }

    QString folder() const { return m_sFolder; }

private:
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/morvanta-fuzz-XXXXXX")};
    QString m_sFolder;
};

Workspace& workspace()
{
    static Workspace instance;
    return instance;
}

} // namespace

QString folder()
{
    return workspace().folder();
}

bool writeFile(const QString& sPath, const uint8_t* pData, size_t uSize)
{
    QFile file(sPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(reinterpret_cast<const char*>(pData), qint64(uSize)) == qint64(uSize);
}

QString mediaPath(const QString& sFileName)
{
    const QString sPath = folder() + sFileName;
    QFile file(sPath);
    if (!file.exists() && file.open(QIODevice::WriteOnly)) {
        file.write("not really audio");
        file.flush(); // a later flush would move the time again
        file.setFileTime(kMediaTime, QFileDevice::FileModificationTime);
    }
    return sPath;
}

} // namespace fuzzws
