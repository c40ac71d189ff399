// decode FILE: reads the whole first audio stream of FILE the way the
// fingerprint former does (mono signed 16-bit at 11025 Hz) and prints
// {"command":"decode","file_bytes":..,"audio_ms":..,"samples":..,"wall_ms":..,"cpu_ms":..,"bytes_read":..,"end":..}.
#include "bench_registry.h"

#include "media/av_custom_io_context.h"
#include "media/media_io_hooks.h"
#include "media/packets_buffer_reader.h"
#include "model/media_file.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextStream>
#include <climits>
#include <ctime>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

// Process-wide CPU time in milliseconds, so work done on any thread of the process counts. Only
// the difference between two readings means anything.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

int runDecode(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Exit code 2 marks a usage error, and 1 marks a file or read that could not be opened or set
    // up.
    if (args.size() != 1) {
        err << "usage: morvanta-bench decode FILE\n";
        return 2;
    }
    // Turns off these two debug categories before the clocks start, so log output does not add to
    // the measured work.
    QLoggingCategory::setFilterRules(QStringLiteral("synch.debug=false\ndev.debug=false"));
    const double dCpuStart = cpuMs();
    QElapsedTimer wall;
    wall.start();

    MediaFile file(args.first());
    // The second member of mainStreams is the audio stream and is null when the file has none. An
    // acquireIO result of 0 is treated as a failure to open.
    if (file.acquireIO() == 0 || !file.io()->mainStreams().second) {
        err << "cannot open an audio stream in " << args.first() << '\n';
        return 1;
    }
    const int iStream = file.io()->mainStreams().second->index;
    // The read window set up below runs from 0 to this duration in milliseconds, so it covers the
    // whole stream.
    const int iDurationMs = file.info()->duration;

    PacketsBufferReader reader;
    reader.setDecode(true);
    reader.setResample(true);
    reader.resampler().setOutputFormat(11025, AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_S16);
    if (!reader.setup(&file, 1.0, 0, iDurationMs, iStream)) {
        err << "cannot set the read up\n";
        return 1;
    }
    // One consumer is registered, takes a single packet and is released again. The sample count
    // comes from the samples buffer, not from packets.
    const int iConsumer = reader.registerConsumer();
    reader.start();
    reader.takePacket(iConsumer);
    reader.releaseConsumer(iConsumer);
    AudioSamplesBuffer& buffer = reader.samplesBuffer();
    const int iSamples = buffer.waitForSamples(INT_MAX);
    const int iRate = buffer.sampleRate();
    // Read before finish and releaseIO, while io() still refers to the open file.
    const int64_t iBytesRead = file.io()->bytesRead();
    const ReadEnd::Kind eEnd = reader.finish();
    file.releaseIO();

    const qint64 iWallMs = wall.elapsed();
    const double dCpu = cpuMs() - dCpuStart;
    // audio_ms is samples * 1000 / rate, computed in 64 bits. For example, 441000 samples at 11025
    // Hz give 40000 ms. A rate of 0 prints 0 instead of dividing by zero.
    out << QStringLiteral("{\"command\":\"decode\",\"file_bytes\":%1,\"audio_ms\":%2,\"samples\":%3,\"wall_ms\":%4,"
                          "\"cpu_ms\":%5,\"bytes_read\":%6,\"end\":%7}")
               .arg(QFileInfo(args.first()).size())
               .arg(iRate > 0 ? qint64(iSamples) * 1000 / iRate : 0)
               .arg(iSamples)
               .arg(iWallMs)
               .arg(qint64(dCpu))
               .arg(iBytesRead)
               .arg(int(eEnd))
        << '\n';
    // The JSON line is printed either way, but the exit code is 1 when the reader's end kind
    // counts as a failure.
    return ReadEnd::isFailure(eEnd) ? 1 : 0;
}

// Namespace-scope initializer, so the command is registered before main runs. The bool exists only
// to force the call.
const bool registered = registerBenchCommand("decode", "FILE", &runDecode);

} // namespace
