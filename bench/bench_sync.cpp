/*
 * Imports an interchange XML into a project, loads its first sequence into the synchro engine,
 * optionally lets the background cache forming finish, then runs the job inside a local event loop
 * and exports the result in the source's format. Import, load, forming and job times come from one
 * QElapsedTimer that is restarted between the stages. After the job it prints one JSON line per
 * clip, then a summary line with the engine's stage timings, counters, cache completeness and a
 * short SHA-1 over all placements. The engine is reset and the project cleared before returning.
 */
#include "bench_registry.h"

#include "engine/synchro_engine.h"
#include "engine/synchro_sequence.h"
#include "matching/synchro_cache.h"
#include "media/media_cache_manager.h"
#include "media/media_io_hooks.h"
#include "media/packets_buffer_reader.h"
#include "model/media_file.h"
#include "model/constants.h"
#include "model/project.h"
#include "model/sequence.h"
#include "model/settings/cache_settings.h"
#include "model/settings/synchro_settings.h"
#include "xml/xml_interchange.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

// Synchronizes one XML file headless, as the program's controller does, and
// reports every clip's place and the job's timings as JSON lines.
namespace {

struct SyncOptions {
    QString input;
    QString output;
    int preset = -1; // -1: the default settings' preset
    QString cacheFolder;
    bool waitForForming = false; // let the background forming finish before the job
};

// Options may appear anywhere among the arguments. --preset or --cache given as the last argument,
// or any unknown --option, rejects the whole line. A non-numeric preset parses as 0.
bool parseOptions(const QStringList& args, SyncOptions& options)
{
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--preset") && i + 1 < args.size())
            options.preset = args[++i].toInt();
        else if (arg == QLatin1String("--cache") && i + 1 < args.size())
            options.cacheFolder = args[++i];
        else if (arg == QLatin1String("--wait-forming"))
            options.waitForForming = true;
        else if (arg.startsWith(QLatin1String("--")))
            return false;
        else
            positional << arg;
    }
    // For example, "a.xml --preset 2 b.xml" gives input a.xml, output b.xml and preset 2. A third
    // positional argument is rejected.
    if (positional.size() != 2)
        return false;
    options.input = positional[0];
    options.output = positional[1];
    return true;
}

void printLine(const QJsonObject& object)
{
    QTextStream out(stdout);
    out << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
}

// "CAM1", "REC2", and for an overflow track "REC1.1".
QString trackName(const SynchroTrack* pTrack)
{
    QString sName = trackNameByKind(pTrack->sourceType, pTrack->ordinal);
    if (pTrack->kindIndex > 0)
        sName += QLatin1Char('.') + QString::number(pTrack->kindIndex);
    return sName;
}

// The interchange format written, as the summary line names it.
QString formatName(int iFormat)
{
    switch (iFormat) {
    case XmlFormat::Fcp7:
        return QStringLiteral("xmeml");
    case XmlFormat::FcpX:
        return QStringLiteral("fcpxml");
    default:
        return QStringLiteral("none");
    }
}

struct CacheCounts {
    int complete = 0;
    int incomplete = 0;
};

// Each cache is counted once, even when several clips share it, and clips without a cache are
// skipped. A cache counts as complete when it has no frames left to form.
CacheCounts countCaches(const SynchroSequence* pSequence)
{
    QSet<const SynchroCache*> seen;
    CacheCounts counts;
    pSequence->forEachClip([&](const SynchroTrack*, const SynchroClip* pClip) {
        const SynchroCache* pCache = pClip->synchroCache();
        if (!pCache || seen.contains(pCache))
            return;
        seen.insert(pCache);
        (pCache->remainingFrames() == 0 ? counts.complete : counts.incomplete) += 1;
    });
    return counts;
}

// Counts the manager's files whose IO use count is still positive at the call, reported as
// open_files after the job.
int openFiles(const MediaCacheManager& manager)
{
    return static_cast<int>(std::count_if(manager.files().begin(), manager.files().end(),
                                          [](const MediaFile* pFile) { return pFile->ioUseCount() > 0; }));
}

// Polls every 20 ms and processes events in between, so queued signals get delivered while the
// loop waits.
void waitForBackgroundForming(SynchroEngine& engine)
{
    while (engine.backgroundTaskRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}

int runSync(const QStringList& args)
{
    QTextStream err(stderr);
    SyncOptions options;
    if (!parseOptions(args, options)) {
        err << "sync: IN.xml OUT.xml [--preset N] [--cache DIR] [--wait-forming]\n";
        return 2;
    }

    // The global pool gets at least 8 threads, even where the reported ideal count is lower.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(QThread::idealThreadCount(), 8));
    installMediaIOHooks();

    SynchroSettings settings;
    setSyncSettingsDefaults(settings);
    CacheSettings cacheSettings;
    if (!options.cacheFolder.isEmpty())
        cacheSettings.folderPath = normalizedCacheFolder(QDir(options.cacheFolder).absolutePath());
    // Every cache subfolder is created under the chosen folder before any component uses it. An
    // existing path is left as it is.
    for (const CacheSubFolder& sub : cacheSubFolders)
        QDir().mkpath(cacheSettings.folderPath + QLatin1String(sub.folder));
    // Caches are used only when the cache settings say to save them, and they live in the same
    // folder.
    settings.synchroParams.useCaches = cacheSettings.save ? 1 : 0;
    settings.synchroParams.cacheFolder = cacheSettings.folderPath;

    MediaCacheManager manager(cacheSettings);
    PacketsBufferReader reader;
    // The reader reports its reads to the manager's peak-building observer.
    reader.setReadObserver(manager.peakBuildObserver());
    Project project;
    XmlInterchange interchange(&manager, nullptr);
    interchange.setProject(&project);
    SynchroEngine engine(&settings, &project, &manager, &reader, nullptr);
    // The preset is applied only when given, and the placing order from the settings is passed
    // along unchanged.
    if (options.preset >= 0)
        engine.setSpeedQuality(options.preset, static_cast<int>(settings.placingSettings.order));

    QElapsedTimer timer;
    timer.start();
    const int iImported = interchange.importFile(QFileInfo(options.input).absoluteFilePath());
    const qint64 iImportMs = timer.restart();
    // importFile's result is a count; zero or a negative code is reported under "error".
    if (iImported <= 0) {
        printLine({{"status", "import failed"}, {"error", iImported}});
        return 1;
    }
    if (!engine.loadSequence(0)) {
        printLine({{"status", "load failed"}});
        return 1;
    }
    const qint64 iLoadMs = timer.restart();
    SynchroSequence* pSequence = engine.currentSequence();
    // Counted before background forming starts, so comparing caches_complete_at_load with
    // caches_complete shows how many caches were filled during forming and the job.
    const CacheCounts atLoad = countCaches(pSequence);

    // Without --wait-forming, forming runs alongside the job and forming_ms covers only starting
    // it.
    engine.startBackgroundCacheForming();
    if (options.waitForForming)
        waitForBackgroundForming(engine);
    const qint64 iFormingMs = timer.restart();

    QEventLoop loop;
    // Connected before the job starts, so a finished signal emitted once the loop is running ends
    // loop.exec.
    QObject::connect(&engine, &Engine::finished, &loop, &QEventLoop::quit);
    if (engine.startJob().isCanceled()) {
        printLine({{"status", "job refused"}});
        return 1;
    }
    loop.exec();
    // elapsed rather than restart, because this is the last timed stage.
    const qint64 iJobMs = timer.elapsed();

    // One hash over every clip's place: equal digests, equal placements.
    QCryptographicHash digest(QCryptographicHash::Sha1);
    // The printed line uses the absolute path, but the digest takes only the file name. The same
    // media placed the same way in another folder therefore gives the same digest.
    pSequence->forEachClip([&digest](const SynchroTrack* pTrack, const SynchroClip* pClip) {
        const MediaFile* pFile = pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
        printLine({{"clip", pFile ? pFile->fileInfo().absoluteFilePath() : pClip->name},
                   {"track", trackName(pTrack)},
                   {"start_ms", pClip->start},
                   {"in_ms", pClip->inOffset},
                   {"synced", pClip->hasState(ClipState::Synced)}});
        digest.addData(QStringLiteral("%1\t%2\t%3\t%4\n")
                           .arg(pFile ? pFile->fileInfo().fileName() : pClip->name, trackName(pTrack))
                           .arg(pClip->start)
                           .arg(pClip->inOffset)
                           .toUtf8());
    });

    // The result goes back out as the editor would get it.
    settings.exportOptions.sequenceName =
        pSequence->sourceSequence ? pSequence->sourceSequence->settings.name : QString();
    pSequence->exportToSequence(settings.exportOptions);
    // A negative index means the exported sequence is not in the project. The GeneralError code is
    // then reported in place of an export result.
    const int32_t iExportIndex = project.indexOfSequence(pSequence->exportSequence);
    const int iFormat = interchange.lastFormat(); // the source's format, as the program exports
    const int iExported =
        iExportIndex < 0 ? static_cast<int>(ErrorCode::GeneralError)
                         : interchange.exportSequence(static_cast<unsigned>(iExportIndex), iFormat, options.output);

    const SyncTimings& timings = engine.timings();
    QJsonObject stages;
    // Each named stage becomes one key, and a repeated name keeps the last value.
    for (const SyncTimings::Stage& stage : timings.stages)
        stages.insert(stage.name, stage.ms);
    const CacheCounts atEnd = countCaches(pSequence);
    const QJsonObject counters{{"frames_formed", timings.framesFormed},
                               {"rough_comparisons", timings.roughComparisons},
                               {"exact_comparisons", timings.exactComparisons},
                               {"rough_fallback_joins", timings.roughFallbackJoins},
                               {"iterations", timings.iterations},
                               {"caches_complete_at_load", atLoad.complete},
                               {"caches_complete", atEnd.complete},
                               {"caches_incomplete", atEnd.incomplete},
                               {"open_files", openFiles(manager)}};
    // placement_digest keeps the first 16 hex characters, which is 64 bits of the SHA-1.
    printLine({{"status", static_cast<int>(pSequence->status)},
               {"synced", static_cast<int>(pSequence->syncedClips)},
               {"import_ms", iImportMs},
               {"load_ms", iLoadMs},
               {"forming_ms", iFormingMs},
               {"job_ms", iJobMs},
               {"stages", stages},
               {"counters", counters},
               {"export", iExported},
               {"format", formatName(iFormat)},
               {"placement_digest", QString::fromLatin1(digest.result().toHex().left(16))}});
    // Returns 0 even when the export failed or clips stayed unsynced; those outcomes show only in
    // the JSON.
    engine.resetEngine();
    project.clear();
    return 0;
}

const bool registered = registerBenchCommand("sync", "IN.xml OUT.xml [--preset N] [--cache DIR] [--wait-forming]", &runSync);

} // namespace
