#pragma once

#include <QByteArray>
#include <QString>

// Every test run gets its own HOME and XDG folders under one temporary root,
// so no test reads or writes a real user's settings, caches or logs.
namespace testenv {

// Root folder of this test run (removed when the run ends).
QString runRoot();

// A new empty folder under the run root, unique per call.
QString makeTempDir(const QString& sHint = QStringLiteral("dir"));

// Writes sData into a file of that name inside a new temporary folder; returns its path.
QString writeTempFile(const QString& sName, const QByteArray& sData);

// Folder of committed test data files (XML fixtures and the like).
QString dataDir();

// Called once by the test main before the application object exists.
void prepareRun();
void finishRun();

} // namespace testenv
