#pragma once

#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <QTextStream>

// "synch": output of the synchronization job and its services; it lands in
// the job's synchronization log while that is open, else in the run log.
// "dev": developer output, never written anywhere.
Q_DECLARE_LOGGING_CATEGORY(lcSynch)
Q_DECLARE_LOGGING_CATEGORY(lcDev)

// The process-wide run-log state. Open and close the files through the
// methods below: they take the lock that the message handler holds while it
// writes, so no line is written to a file that is being closed.
struct RunLog {
    QTextStream runLog;
    QTextStream synchLog;
    QFile runLogFile;
    QFile synchLogFile;
    QString runFolder;     // this start's folder, ending in "/"
    QString xmlLogFolder;  // folder of the XML imported last, ending in "/"
    QString syncLogFolder; // folder of the current synchronization job, ending in "/"

    RunLog() = default;
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;
    // The streams are declared before the files they write to, so they are
    // unbound here, before the files are destroyed.
    ~RunLog();

    static RunLog& instance();

    // Open the file for appending in text mode and bind its stream; false when
    // the file cannot be opened (the file is then closed).
    bool openRunLogFile(const QString& sPath);
    bool openSynchLogFile(const QString& sPath);
    void closeRunLogFile();
    void closeSynchLogFile();
};

// The folder of the log tree: the per-user data location + "/log/".
extern QString logFolder;

// The installed message handler: one line "hh:mm:ss.zzz<TAB>text" per message.
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& sText);
