/*
 * Checks R3dStringBuffer::read, whose callback fills the buffer and returns the text's full
 * length, as the runtime does. The buffer starts empty and holds 255 characters plus a terminator.
 * Longer text makes it grow once and ask again, up to kMaxSize, keeping kMaxSize - 1 characters.
 */
#include "media/r3d_clip.h"

#include <gtest/gtest.h>
#include <string>

// The runtime answers a text's full length; the buffer grows once to hold it,
// up to its cap.
TEST(R3dStringBufferTest, GrowsToTheFullTextUpToItsCap)
{
    const struct {
        size_t length;
        size_t expected;
        int asks;
    } cases[] = {
        {0, 0, 1},
        {255, 255, 1},
        {256, 256, 2},
        {5000, 5000, 2},
        {R3dStringBuffer::kMaxSize + 10, R3dStringBuffer::kMaxSize - 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string sText(c.length, 'x');
        int iAsks = 0;
        R3dStringBuffer buffer;
        EXPECT_STREQ(buffer.text(), "");
        buffer.read([&](char* pBuffer, uint32_t uSize) {
            ++iAsks;
            // Copies at most uSize - 1 characters and always terminates the text, yet reports the
            // full length.
            const size_t uCopied = std::min<size_t>(sText.size(), uSize - 1);
            sText.copy(pBuffer, uCopied);
            pBuffer[uCopied] = '\0';
            return uint32_t(sText.size());
        });
        EXPECT_EQ(std::string(buffer.text()), sText.substr(0, c.expected));
        EXPECT_EQ(iAsks, c.asks);
    }
}
