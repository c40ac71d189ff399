/*
 * Tests the video format pool. internVideoFormat returns a pointer to a record the pool holds, not
 * to its argument, and equal values, whether passed as one object or a copy, give the same
 * pointer, while a tiny pixel-aspect or frame-rate change gives a new one. A second test interns
 * one value from 16 threads at once and expects one shared pointer.
 */
#include "model/video_format.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(VideoFormatPool, HandsOutOneRecordPerValue)
{
    const VideoFormat hd{1920, 1080, 25.0, FieldDominance::None, 1.0f};
    const VideoFormat* first = internVideoFormat(hd);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, &hd);
    EXPECT_EQ(*first, hd);
    EXPECT_EQ(internVideoFormat(VideoFormat(hd)), first);

    VideoFormat other = hd;
    other.pixelAspect = 1.0000001f;
    EXPECT_NE(internVideoFormat(other), first);
    other = hd;
    // A fractional rate must be kept exactly, as the equality check below shows.
    other.frameRate = 30000.0 / 1001.0;
    const VideoFormat* ntsc = internVideoFormat(other);
    EXPECT_NE(ntsc, first);
    EXPECT_EQ(ntsc->frameRate, 30000.0 / 1001.0);
    EXPECT_EQ(internVideoFormat(hd), first);
}

TEST(VideoFormatPool, ConcurrentInternsAgreeOnOneRecord)
{
    const VideoFormat format{4096, 2160, 24.0, FieldDominance::None, 1.0f};
    std::vector<const VideoFormat*> results(16, nullptr);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&format, &result] { result = internVideoFormat(format); });
    for (auto& thread : threads)
        thread.join();
    for (const VideoFormat* result : results)
        EXPECT_EQ(result, results.front());
}
