/*
 * Saves one XML document through a QSaveFile and maps an empty path, a failed open, a writer error
 * or a failed commit to error codes.
 */
#include "xml/xml_save_file.h"

#include "model/constants.h"

#include <QDebug>
#include <QSaveFile>
#include <QXmlStreamWriter>

int saveXmlFile(const QString& sPath, const std::function<void(QXmlStreamWriter&)>& writeDocument)
{
    if (sPath.isEmpty())
        return ErrorCode::GeneralError;
    QSaveFile file(sPath);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Cannot open" << sPath << "for writing:" << file.errorString();
        return ErrorCode::SavingFileFailed;
    }
    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    // A negative indent makes auto-formatting use one tab per level instead of spaces.
    writer.setAutoFormattingIndent(-1);
    writeDocument(writer);
    if (writer.hasError()) {
        // A full disk shows here or at the commit; either way the temporary file goes.
        qWarning() << "Writing" << sPath << "failed";
        file.cancelWriting();
        return ErrorCode::SavingFileFailed;
    }
    // The commit replaces the file at sPath with the finished temporary file; on failure QSaveFile
    // discards it.
    if (!file.commit()) {
        qWarning() << "Saving" << sPath << "failed:" << file.errorString();
        return ErrorCode::SavingFileFailed;
    }
    return ErrorCode::Success;
}
