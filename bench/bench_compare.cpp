// compare FILE_A FILE_B: forms both files' fingerprints (caches off), then compares them as the
// engine compares one pair: the rough pass over the whole sound, then the exact pass around the
// best rough shift. compare --words-only HOURS does the same on two synthetic word arrays of
// that length (B: A's words 15 % degraded, 137 s later). One JSON line; "shift_ms" is B's
// media time minus A's at the match, null when there is none.
#include "bench_registry.h"

#include "matching/matcher.h"
#include "matching/synchro_cache.h"
#include "matching/synchro_fragment_former.h"
#include "media/packets_buffer_reader.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/settings/compare_params.h"
#include "model/settings/synchro_params.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace {

// The engine's margin around a placement: toleranceBaseMs + 2 x toleranceStepMs.
constexpr qint32 kMarginMs = 2000;

// Collects the results of the rough and exact passes, their timings and operation counts, and the
// overlap in milliseconds that the rough placement leaves between the two clips.
struct PairResult {
    bool bFound = false;
    qint32 iShiftMs = 0;
    float fGrade = 0;
    bool bRoughFound = false;
    qint32 iRoughShiftMs = 0;
    float fRoughGrade = 0;
    double dRoughMs = 0;
    double dExactMs = 0;
    quint64 uRoughOps = 0;
    quint64 uExactOps = 0;
    qint32 iOverlapMs = 0;
};

double elapsedMs(const QElapsedTimer& timer)
{
    // Nanoseconds are converted to fractional milliseconds, so short passes are not rounded down
    // to zero.
    return timer.nsecsElapsed() / 1.0e6;
}

// The best shift of a record in ms from a to b.
bool bestOf(MatchClipTable& table, const ComparatorClip& a, const ComparatorClip& b, qint32* pShift, float* pGrade)
{
    const MatchRecord* pRecord = table.record(a.pCache, b.pCache);
    if (!pRecord || !pRecord->hasValidBest())
        return false;
    *pShift = pRecord->best().shift * pRecord->orientation;
    *pGrade = pRecord->best().grade;
    return true;
}

// The engine's order of a pair: the shorter clip first (b when the durations are equal).
std::pair<ComparatorClip, ComparatorClip> shorterFirst(const ComparatorClip& a, const ComparatorClip& b)
{
    // With equal durations the condition is false, so a stays first.
    return a.durationMs > b.durationMs ? std::make_pair(b, a) : std::make_pair(a, b);
}

PairResult comparePair(ComparatorClip a, ComparatorClip b)
{
    // Default parameter objects are used, so each pair is compared with the engine's default
    // settings.
    CompareParams compare;
    SynchroParams synchro;
    Matcher matcher(&compare, &synchro);
    PairResult result;

    auto [shorter, longer] = shorterFirst(a, b);
    matcher.setMode(CompareMode::Rough);
    QElapsedTimer timer;
    timer.start();
    matcher.startComparator(shorter, longer);
    matcher.waitForComparators();
    result.dRoughMs = elapsedMs(timer);
    // wordOperations is cumulative over the matcher's life; the exact pass's count is therefore
    // found later by subtracting this value.
    result.uRoughOps = matcher.wordOperations();
    // The reported rough result reads from a to b; the placement below needs the same shift read
    // from the shorter clip to the longer one.
    result.bRoughFound = bestOf(matcher.roughTable(), a, b, &result.iRoughShiftMs, &result.fRoughGrade);
    if (!result.bRoughFound)
        return result;

    // Placed by the rough shift (the shorter clip's media time t lies at the longer one's t + shift),
    // each clip is compared over its overlap with the other plus the margin.
    qint32 iShift = 0;
    float fGrade = 0;
    bestOf(matcher.roughTable(), shorter, longer, &iShift, &fGrade);
    // Example: shorter 60000 ms, longer 600000 ms, shift 137000 gives starts 137000 and 0 and ends
    // 197000 and 600000.
    shorter.startMs = std::max(iShift, 0);
    longer.startMs = std::max(-iShift, 0);
    const qint32 iShorterEnd = shorter.startMs + shorter.durationMs;
    const qint32 iLongerEnd = longer.startMs + longer.durationMs;
    // With that example, the shorter clip's window is 0 to 60000 (all of it), since the margin
    // reaches past the longer clip's start and end.
    const MediaRangeMs windowS{std::max(longer.startMs - kMarginMs, shorter.startMs) - shorter.startMs,
                               std::min(iShorterEnd, iLongerEnd + kMarginMs) - shorter.startMs};
    // With that example, the longer clip's window is 135000 to 199000: the overlap plus 2000 ms on
    // each side.
    const MediaRangeMs windowL{std::max(shorter.startMs - kMarginMs, longer.startMs) - longer.startMs,
                               std::min(iShorterEnd + kMarginMs, iLongerEnd) - longer.startMs};
    // With that example, the overlap is 197000 minus 137000, which is 60000 ms; when the clips do
    // not overlap, it is 0.
    result.iOverlapMs = std::max(0, std::min(iShorterEnd, iLongerEnd) - std::max(shorter.startMs, longer.startMs));

    matcher.setMode(CompareMode::Exact);
    timer.restart();
    matcher.startComparatorForRanges(shorter, longer, windowS, windowL, kMarginMs);
    matcher.waitForComparators();
    result.dExactMs = elapsedMs(timer);
    result.uExactOps = matcher.wordOperations() - result.uRoughOps;
    // The exact result is read from a to b, matching the rough result above.
    result.bFound = bestOf(matcher.exactTable(), a, b, &result.iShiftMs, &result.fGrade);
    return result;
}

QJsonObject toJson(const PairResult& result)
{
    // The rough time is clamped to at least one microsecond, so word_ops_per_s never divides by
    // zero.
    const double dRoughSeconds = std::max(result.dRoughMs, 1e-3) / 1000;
    const double dOverlapHours = result.iOverlapMs / 3.6e6;
    // Operation counts are written as doubles because JSON numbers are doubles; the timings are
    // rounded to 0.1 ms.
    return QJsonObject{
        {"shift_ms", result.bFound ? QJsonValue(result.iShiftMs) : QJsonValue()},
        {"grade", result.bFound ? QJsonValue(double(result.fGrade)) : QJsonValue()},
        {"rough_shift_ms", result.bRoughFound ? QJsonValue(result.iRoughShiftMs) : QJsonValue()},
        {"rough_grade", result.bRoughFound ? QJsonValue(double(result.fRoughGrade)) : QJsonValue()},
        {"rough_ms", std::round(result.dRoughMs * 10) / 10},
        {"exact_ms", std::round(result.dExactMs * 10) / 10},
        {"exact_ms_per_overlap_hour",
         dOverlapHours > 0 ? QJsonValue(std::round(result.dExactMs / dOverlapHours * 10) / 10) : QJsonValue()},
        {"rough_word_ops", double(result.uRoughOps)},
        {"exact_word_ops", double(result.uExactOps)},
        {"word_ops_per_s", std::round(double(result.uRoughOps) / dRoughSeconds)},
    };
}

ComparatorClip clipOf(const SynchroCache* pCache, qint32 iDurationMs)
{
    ComparatorClip clip;
    clip.pCache = pCache;
    clip.durationMs = iDurationMs;
    return clip;
}

int compareFiles(const QString& sFileA, const QString& sFileB)
{
    QTextStream err(stderr);
    // Switches the fingerprint caches off for the whole run, so each file's fingerprints are
    // formed anew.
    synchroCacheOn.store(false);
    SynchroParams params;
    PacketsBufferReader reader;
    SynchroFragmentFormer former(&params, &reader);

    struct Medium {
        std::unique_ptr<MediaFile> pFile;
        std::unique_ptr<MediaLink> pLink;
        SynchroCache* pCache = nullptr; // owned by the link
        qint32 iDurationMs = 0;
    };
    Medium media[2];
    QElapsedTimer timer;
    timer.start();
    // The two files are processed in order, and the first failure ends the command with exit code
    // 1 and a message on stderr.
    for (int i = 0; i < 2; ++i) {
        const QString& sPath = i == 0 ? sFileA : sFileB;
        Medium& medium = media[i];
        medium.pFile = std::make_unique<MediaFile>(sPath);
        medium.pLink = std::make_unique<MediaLink>(medium.pFile.get());
        medium.pCache = new SynchroCache(medium.pLink.get());
        // A result of 0 from acquireIO means the file could not be opened.
        if (medium.pFile->acquireIO() == 0) {
            err << "compare: cannot open " << sPath << '\n';
            return 1;
        }
        medium.iDurationMs = medium.pLink->durationMs();
        // The frame range runs from 0 to the clip's duration divided by the frame step.
        FrameRange range{0, qint32(std::ceil(medium.iDurationMs / params.frameStepMs))};
        const bool bFormed = former.formMissingRanges(medium.pCache, range);
        // The file is released before bFormed is checked, so it is also released when forming
        // fails.
        medium.pFile->releaseIO();
        if (!bFormed) {
            err << "compare: cannot form the fingerprints of " << sPath << '\n';
            return 1;
        }
    }
    // form_ms covers the opening and fingerprint forming of both files together.
    const double dFormMs = elapsedMs(timer);

    const PairResult result =
        comparePair(clipOf(media[0].pCache, media[0].iDurationMs), clipOf(media[1].pCache, media[1].iDurationMs));
    QJsonObject line = toJson(result);
    line.insert("command", "compare");
    line.insert("file_a", sFileA);
    line.insert("file_b", sFileB);
    line.insert("form_ms", std::round(dFormMs));
    QTextStream(stdout) << QJsonDocument(line).toJson(QJsonDocument::Compact) << '\n';
    return 0;
}

std::unique_ptr<SynchroCache> cacheOf(std::vector<quint32> words)
{
    // The cache has no link; its one record holds all the words as frames 0 up to the word count.
    auto pCache = std::make_unique<SynchroCache>(nullptr);
    FingerprintRecord record;
    record.to = qint32(words.size());
    record.words = std::move(words);
    pCache->records().push_back(std::move(record));
    return pCache;
}

int compareWords(double dHours)
{
    const SynchroParams params;
    // Both arrays get the same length, so both clips have equal durations and shorterFirst keeps A
    // first.
    const std::size_t uFrames = std::size_t(dHours * 3.6e6 / params.frameStepMs);
    // The 137 s delay expressed in whole frames; expected_shift_ms converts it back, so truncation
    // can leave it slightly under 137000.
    const std::size_t uDelay = std::size_t(137000 / params.frameStepMs);
    // The fixed seed makes every run produce the same words.
    std::mt19937 random(20240601u);
    std::vector<quint32> wordsA(uFrames);
    for (quint32& word : wordsA)
        word = random() | 1u;
    // B: other sound, then A's words with about 15 % of the band bits flipped.
    std::vector<quint32> wordsB(uFrames);
    std::bernoulli_distribution flip(0.15);
    for (std::size_t i = 0; i < uFrames; ++i) {
        // B[i] copies A[i - uDelay], so A's frame j appears at B's frame j + uDelay, which is a
        // positive shift from A to B.
        quint32 word = i < uDelay ? random() | 1u : wordsA[i - uDelay];
        for (int bit = 1; bit < 32; ++bit)
            word ^= flip(random) ? 1u << bit : 0u;
        wordsB[i] = word;
    }
    const auto pA = cacheOf(std::move(wordsA));
    const auto pB = cacheOf(std::move(wordsB));
    const qint32 iDurationMs = qint32(uFrames * params.frameStepMs);
    const PairResult result = comparePair(clipOf(pA.get(), iDurationMs), clipOf(pB.get(), iDurationMs));
    QJsonObject line = toJson(result);
    line.insert("command", "compare");
    line.insert("words_only_hours", dHours);
    line.insert("expected_shift_ms", qint32(uDelay * params.frameStepMs));
    QTextStream(stdout) << QJsonDocument(line).toJson(QJsonDocument::Compact) << '\n';
    return 0;
}

int runCompare(const QStringList& args)
{
    // Turns off the debug output of the "synch" and "dev" categories, so stdout carries only the
    // JSON line.
    QLoggingCategory::setFilterRules(QStringLiteral("synch.debug=false\ndev.debug=false"));
    if (args.size() == 2 && args[0] == QLatin1String("--words-only")) {
        bool bOk = false;
        const double dHours = args[1].toDouble(&bOk);
        // Hours outside the range 0 to 12, where 0 is excluded and 12 allowed, or text that is not
        // a number, fall through to the usage message.
        if (bOk && dHours > 0 && dHours <= 12)
            return compareWords(dHours);
    } else if (args.size() == 2 && QFileInfo::exists(args[0]) && QFileInfo::exists(args[1])) {
        return compareFiles(args[0], args[1]);
    }
    QTextStream(stderr) << "usage: morvanta-bench compare FILE_A FILE_B | --words-only HOURS (0 < HOURS <= 12)\n";
    return 2;
}

// Initialising this constant registers the command with the bench registry during static
// initialisation.
const bool registered = registerBenchCommand("compare", "FILE_A FILE_B | --words-only HOURS", &runCompare);

} // namespace
