/*
 * Times fingerprint forming over the whole first audio stream of one file and prints one compact
 * JSON line with frame and silent-range counts, wall time, process and calling-thread CPU time,
 * and peak memory. The former reads through a PacketsBufferReader and writes into a SynchroCache
 * attached to a MediaLink of the file. The file's IO has to be acquired before the duration is
 * read and forming starts, and it is released once the timing ends.
 */
#include "bench_registry.h"

#include "matching/synchro_cache.h"
#include "matching/synchro_fragment_former.h"
#include "media/packets_buffer_reader.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/settings/synchro_params.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cmath>
#include <sys/resource.h>
#include <time.h>

namespace {

// CPU time of the calling thread only, reported as former_cpu_ms. This differs from processCpuMs,
// which adds user and system time over all threads.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1.0e6;
}

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// ru_maxrss is the process's peak resident set size, which Linux reports in kilobytes.
long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Forms the fingerprints of the whole first audio stream with the caches off.
int runFingerprint(const QStringList& args)
{
    QTextStream err(stderr);
    if (args.size() != 1 || !QFileInfo::exists(args.first())) {
        err << "fingerprint: give one existing media file\n";
        return 2;
    }
    // Set before any forming starts, so the timed run forms every frame instead of reusing stored
    // fingerprints.
    synchroCacheOn.store(false);

    SynchroParams params;
    PacketsBufferReader reader;
    SynchroFragmentFormer former(&params, &reader);
    MediaFile file(args.first());
    MediaLink link(&file);
    auto* pCache = new SynchroCache(&link); // owned by the link
    if (file.acquireIO() == 0) {
        err << "fingerprint: cannot open " << args.first() << '\n';
        return 1;
    }
    // Needs the IO acquired above, and must be read before the range can be sized.
    const int audioMs = link.durationMs();
    // The range starts at frame 0 and ends at the audio duration divided by the frame step, passed
    // through ceil.
    FrameRange range{0, qint32(std::ceil(audioMs / params.frameStepMs))};

    // The three readings bracket only formMissingRanges, so opening the file and the duration
    // lookup are not counted.
    const double cpuBefore = processCpuMs();
    const double threadBefore = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    const bool ok = former.formMissingRanges(pCache, range);
    const qint64 wallMs = wall.elapsed();
    const double formerCpu = threadCpuMs() - threadBefore;
    const double cpu = processCpuMs() - cpuBefore;
    file.releaseIO();

    QJsonObject line{
        {"command", "fingerprint"},
        {"file", args.first()},
        {"ok", ok},
        {"audio_ms", audioMs},
        {"frames", pCache->formedFrames()},
        {"silent_ranges", int(pCache->silentRanges().size())},
        {"wall_ms", double(wallMs)},
        {"cpu_ms", std::round(cpu)},
        {"former_cpu_ms", std::round(formerCpu)},
        {"peak_rss_kb", double(peakRssKb())},
    };
    QTextStream(stdout) << QJsonDocument(line).toJson(QJsonDocument::Compact) << '\n';
    // Exit 1 when forming reports failure, which happens after the JSON line has been printed.
    return ok ? 0 : 1;
}

const bool registered = registerBenchCommand("fingerprint", "FILE", &runFingerprint);

} // namespace
