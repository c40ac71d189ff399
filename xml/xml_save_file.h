#pragma once

#include <functional>

class QString;
class QXmlStreamWriter;

// Writes one XML document to sPath through a QSaveFile, so that the file at the path
// is replaced only by a complete document. writeDocument writes everything (the
// declaration, the document type and the content) into a writer that is already
// set to auto-formatting with one tab per nesting level.
// Returns 0; -998 for an empty path; -985 when the file cannot be opened, the writer
// reports an error or the commit fails: then nothing is left behind and a file that
// was already at the path stays as it was.
int saveXmlFile(const QString& sPath, const std::function<void(QXmlStreamWriter&)>& writeDocument);
