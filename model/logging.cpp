#include "logging.h"

#include <QTime>
#include <cstdio>
#include <cstdlib>
#include <mutex>

Q_LOGGING_CATEGORY(lcSynch, "synch")
// Debug output of "dev" is dropped anyway; leaving it off spares the hot
// paths that log through it the cost of building the lines.
Q_LOGGING_CATEGORY(lcDev, "dev", QtWarningMsg)

QString logFolder;

namespace {

// One lock for both streams and files: lines from pool threads never
// interleave, and no file is closed while a line is being written to it.
std::mutex logMutex;
// A message raised while this thread writes a line (a warning from the file
// layer, say) goes to stderr instead of waiting on the lock it holds.
thread_local bool writingLine = false;

bool isCategory(const char* pCategory, const char* pName)
{
    return pCategory && qstrcmp(pCategory, pName) == 0;
}

bool openLogFile(QFile& file, QTextStream& stream, const QString& sPath)
{
    stream.setDevice(nullptr);
    file.close();
    file.setFileName(sPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    stream.setDevice(&file);
    stream.setCodec("UTF-8");
    return true;
}

void closeLogFile(QFile& file, QTextStream& stream)
{
    stream.setDevice(nullptr);
    file.close();
}

void writeToStderr(const QString& sLine)
{
    std::fprintf(stderr, "%s\n", sLine.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

RunLog::~RunLog()
{
    closeLogFile(synchLogFile, synchLog);
    closeLogFile(runLogFile, runLog);
}

RunLog& RunLog::instance()
{
    static RunLog log;
    return log;
}

bool RunLog::openRunLogFile(const QString& sPath)
{
    std::lock_guard<std::mutex> lock(logMutex);
    return openLogFile(runLogFile, runLog, sPath);
}

bool RunLog::openSynchLogFile(const QString& sPath)
{
    std::lock_guard<std::mutex> lock(logMutex);
    return openLogFile(synchLogFile, synchLog, sPath);
}

void RunLog::closeRunLogFile()
{
    std::lock_guard<std::mutex> lock(logMutex);
    closeLogFile(runLogFile, runLog);
}

void RunLog::closeSynchLogFile()
{
    std::lock_guard<std::mutex> lock(logMutex);
    closeLogFile(synchLogFile, synchLog);
}

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& sText)
{
    if (isCategory(context.category, "dev"))
        return;
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
    case QtWarningMsg:
    case QtCriticalMsg:
    case QtFatalMsg:
        break;
    default:
        return;
    }

    if (writingLine) {
        writeToStderr(sText);
    } else {
        std::lock_guard<std::mutex> lock(logMutex);
        writingLine = true;
        const QString line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char('\t') + sText;
        RunLog& log = RunLog::instance();
        const bool toSynchLog = isCategory(context.category, "synch") && log.synchLogFile.isOpen();
        QTextStream& stream = toSynchLog ? log.synchLog : log.runLog;
        const QFile& file = toSynchLog ? log.synchLogFile : log.runLogFile;
        if (file.isOpen())
            stream << line << Qt::endl;
        else
            writeToStderr(line);
        writingLine = false;
    }

    if (type == QtFatalMsg)
        std::abort();
}
