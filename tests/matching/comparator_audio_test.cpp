/*
 * Checks the matcher on real encoded audio. Two recordings of one synthetic source are made, each
 * with its own noise, filtering and codec, and fingerprints are formed over each whole medium. The
 * rough pass must find the 7.3 s offset within three frame steps. The exact pass, placed at that
 * rough shift, must then refine it to one frame with a strong grade. The fixture disables the
 * global synchro cache flag for the test and restores it afterwards, and it tears down objects in
 * the reverse order of their dependencies.
 */
#include "matching/matcher.h"

#include "common/media_fixtures.h"
#include "matching/synchro_cache.h"
#include "matching/synchro_fragment_former.h"
#include "media/packets_buffer_reader.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/settings/compare_params.h"
#include "model/settings/synchro_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// One source heard by two recorders: A from its start, B from 7.3 s on, so B's media time is
// A's minus 7300 ms. Each gets its own noise, band limits and codec.
QString recordingA(const QString& sSource)
{
    // The source is cut to 40 s, low-passed at 3 kHz, lowered to 0.7 volume and mixed with white
    // noise; duration=first keeps the mix as long as the trimmed source.
    return fixtures::ffmpeg(
        QStringLiteral("recorder-a.m4a"),
        {QStringLiteral("-i"), sSource, QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("anoisesrc=color=white:amplitude=0.05:seed=3:sample_rate=48000:duration=40"),
         QStringLiteral("-filter_complex"),
         QStringLiteral("[0:a]atrim=end=40,lowpass=f=3000,volume=0.7[s];[s][1:a]amix=inputs=2:duration=first[a]"),
         QStringLiteral("-map"), QStringLiteral("[a]"), QStringLiteral("-c:a"), QStringLiteral("aac"),
         QStringLiteral("-b:a"), QStringLiteral("96k")});
}

QString recordingB(const QString& sSource)
{
    // atrim drops the first 7.3 s of the source and asetpts restarts the timestamps at zero, so
    // B's time 0 is A's 7.3 s. B is high-passed at 400 Hz, mixed with brown noise and resampled to
    // 22050 Hz.
    return fixtures::ffmpeg(
        QStringLiteral("recorder-b.mp3"),
        {QStringLiteral("-i"), sSource, QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("anoisesrc=color=brown:amplitude=0.08:seed=4:sample_rate=48000:duration=60"),
         QStringLiteral("-filter_complex"),
         QStringLiteral("[0:a]atrim=start=7.3,asetpts=PTS-STARTPTS,highpass=f=400[s];"
                        "[s][1:a]amix=inputs=2:duration=first,aresample=22050[a]"),
         QStringLiteral("-map"), QStringLiteral("[a]"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
         QStringLiteral("-b:a"), QStringLiteral("64k")});
}

class ComparatorAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saves the global flag so TearDown can put it back for other tests.
        m_bSavedOn = synchroCacheOn.load();
        synchroCacheOn.store(false);
        m_pReader = std::make_unique<PacketsBufferReader>();
        // The former keeps pointers to m_synchro and the reader, so the reader must outlive it;
        // TearDown resets the former first.
        m_pFormer = std::make_unique<SynchroFragmentFormer>(&m_synchro, m_pReader.get());
    }

    void TearDown() override
    {
        // Links are built on file pointers and own their caches, so they go before the files.
        m_links.clear();
        m_files.clear();
        m_pFormer.reset();
        m_pReader.reset();
        synchroCacheOn.store(m_bSavedOn);
    }

    // The clip over the whole medium, its fingerprints formed.
    ComparatorClip formed(const QString& sPath)
    {
        m_files.push_back(std::make_unique<MediaFile>(sPath));
        m_links.push_back(std::make_unique<MediaLink>(m_files.back().get()));
        auto* pCache = new SynchroCache(m_links.back().get()); // the link owns it
        // The file must be opened for I/O while fingerprints are formed; it is released right
        // after.
        EXPECT_GT(m_files.back()->acquireIO(), 0u);
        ComparatorClip clip;
        clip.pCache = pCache;
        clip.durationMs = m_links.back()->durationMs();
        // Frames are rounded up so a partial last frame is covered: e.g. 40010 ms at a 20 ms step
        // gives ceil(2000.5) = 2001.
        FrameRange range{0, qint32(std::ceil(clip.durationMs / m_synchro.frameStepMs))};
        EXPECT_TRUE(m_pFormer->formMissingRanges(pCache, range));
        m_files.back()->releaseIO();
        return clip;
    }

    CompareParams m_compare;
    SynchroParams m_synchro;
    std::unique_ptr<PacketsBufferReader> m_pReader;
    std::unique_ptr<SynchroFragmentFormer> m_pFormer;
    std::vector<std::unique_ptr<MediaFile>> m_files;
    std::vector<std::unique_ptr<MediaLink>> m_links;
    bool m_bSavedOn = false;
};

TEST_F(ComparatorAudioTest, DegradedRecordingsMatchAtTheTrueOffset)
{
    const QString sSource = fixtures::speechLikeWav(60, 17);
    ComparatorClip a = formed(recordingA(sSource));
    ComparatorClip b = formed(recordingB(sSource));
    // A is trimmed to 40 s and B lasts the source length minus 7.3 s; shorter media mean encoding
    // or decoding went wrong.
    ASSERT_GT(a.durationMs, 39000);
    ASSERT_GT(b.durationMs, 52000);
    // B's time is A's minus 7300 ms, so the shift from a to b is -7300.
    const double dTrueShiftMs = -7300;

    Matcher matcher(&m_compare, &m_synchro);
    matcher.setMode(CompareMode::Rough);
    matcher.startComparator(a, b);
    matcher.waitForComparators();
    const MatchRecord* pRough = matcher.roughTable().record(a.pCache, b.pCache);
    ASSERT_TRUE(pRough && pRough->hasValidBest());
    // Multiplying by the orientation gives the shift from a to b, whichever way the record is
    // stored.
    const qint32 iRoughMs = pRough->best().shift * pRough->orientation;
    EXPECT_NEAR(iRoughMs, dTrueShiftMs, 3 * m_synchro.frameStepMs);

    // Placed by the rough shift, the exact pass refines it to the fingerprint frame.
    a.startMs = iRoughMs;
    matcher.setMode(CompareMode::Exact);
    // Searches 2000 ms either side of the rough placement over each clip's used range.
    matcher.startComparatorForRanges(a, b, a.usedRange(), b.usedRange(), 2000);
    matcher.waitForComparators();
    const MatchRecord* pExact = matcher.exactTable().record(a.pCache, b.pCache);
    ASSERT_TRUE(pExact && pExact->hasValidBest());
    // After refinement the error must be below one fingerprint frame step.
    EXPECT_NEAR(pExact->best().shift * pExact->orientation, dTrueShiftMs, m_synchro.frameStepMs);
    EXPECT_GE(pExact->best().grade, m_compare.strongMatchGrade);
}

} // namespace
