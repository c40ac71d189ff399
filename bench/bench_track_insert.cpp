// Placement on one track: a long track built in shuffled order with the
// room-checked insertion, time lookups over it, and a shift of every clip.
#include "bench_registry.h"

#include "model/sequence.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

double elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

int runTrackInsert(const QStringList& args)
{
    // Defaults to 20000 clips. A non-numeric argument parses as 0 and is rejected.
    const int iClips = args.isEmpty() ? 20000 : args.first().toInt();
    if (iClips < 1) {
        QTextStream(stderr) << "track_insert: the clip count must be positive\n";
        return 1;
    }
    // Slot i starts at i * 1000 ms. For example, slot 7 holds a clip from 7000 to 7800 ms, leaving
    // a 200 ms gap before the next slot.
    constexpr int32_t kSlotMs = 1000; // clips of 800 ms in slotOrder of 1 s
    std::vector<int32_t> slotOrder(static_cast<size_t>(iClips));
    for (int i = 0; i < iClips; ++i)
        slotOrder[i] = i;
    std::mt19937 random(12345);
    // Fixed-seed shuffle, so insertions land all over the track in an order that repeats from run
    // to run.
    std::shuffle(slotOrder.begin(), slotOrder.end(), random);

    Sequence* pSequence = new Sequence();
    auto* pTrack = new VideoTrack();
    pSequence->addTrack(pTrack);

    QElapsedTimer timer;
    timer.start();
    int iRefused = 0;
    for (int32_t iSlot : slotOrder) {
        Clip* pClip = Clip::create(ClipType::Video);
        if (pTrack->insertClip(pClip, iSlot * kSlotMs, 800, 0, InsertMode::Refuse, -1).refused()) {
            ++iRefused;
            // The track did not take a refused clip, so it is released here.
            pClip->release();
        }
    }
    const double dInsertMs = elapsedMs(timer);

    timer.restart();
    int64_t iFound = 0;
    // Draws from the same generator after the shuffle. The times span the whole track, including
    // its end at iClips * kSlotMs.
    std::uniform_int_distribution<int32_t> time(0, iClips * kSlotMs);
    constexpr int kLookups = 1000000;
    for (int i = 0; i < kLookups; ++i)
        iFound += pTrack->orderPositionAt(time(random));
    const double dLookupMs = elapsedMs(timer);

    timer.restart();
    // Shifts the clips from order position 0 onward, which is every clip, by 500 ms, without room
    // checks.
    shiftClips(pTrack, 0, 500, InsertMode::Unchecked);
    const double dShiftMs = elapsedMs(timer);
    pSequence->release();

    QJsonObject line{
        {"command", "track_insert"},
        {"clips", iClips},
        {"refused", iRefused},
        {"insert_ms", std::round(dInsertMs)},
        {"lookups_per_s", std::round(kLookups / (dLookupMs / 1000.0))},
        {"shift_ms", std::round(dShiftMs)},
        {"checksum", static_cast<double>(iFound)},
    };
    QTextStream(stdout) << QJsonDocument(line).toJson(QJsonDocument::Compact) << '\n';
    return 0;
}

const bool g_bRegistered = registerBenchCommand("track_insert", "[CLIP_COUNT]", &runTrackInsert);

} // namespace
