/*
 * Wraps JlCompress to zip a log folder into a report archive, passing both paths in absolute,
 * cleaned form.
 */
#include "ui/report_zip.h"

#include "model/constants.h"

#include <JlCompress.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString zipComparablePath(const QString& sPath)
{
    return QDir::cleanPath(QFileInfo(sPath).absoluteFilePath());
}

int zipFolder(const QString& sFolder, const QString& sZipPath)
{
    QuaZip::setDefaultFileNameCodec("UTF-8");
    const QString sZip = zipComparablePath(sZipPath);
    if (JlCompress::compressDir(sZip, zipComparablePath(sFolder), true))
        return 0;
    // Removing a partly written archive means a failed zip leaves no file behind.
    QFile::remove(sZip);
    return ErrorCode::CannotOpenFile;
}
