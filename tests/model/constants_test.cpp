#include "model/channel_system.h"
#include "model/constants.h"

#include <gtest/gtest.h>
#include <vector>

TEST(Constants, ErrorAndQuestionTablesHoldTheirRowsExactly)
{
    EXPECT_EQ(errorTexts.size(), 22);
    EXPECT_STREQ(errorTexts.value(-998), "General Error");
    EXPECT_STREQ(errorTexts.value(-984), "Path is not exists");
    EXPECT_STREQ(errorTexts.value(ErrorCode::CannotCreateProgramFile),
                 "Couldn't create write program file or directory");
    for (int32_t code : {0, -992, -990, -978, 1, -999})
        EXPECT_FALSE(errorTexts.contains(code)) << code;

    EXPECT_EQ(questionTexts.size(), 8);
    EXPECT_STREQ(questionTexts.value(3), "Dublicates are founded. Continue?");
    EXPECT_STREQ(questionTexts.value(QuestionCode::ResultNotSaved),
                 "The results of synchronisation are not saved. Close the file and loose synchronisation?");
    EXPECT_TRUE(QByteArray(questionTexts.value(11)).endsWith("to avoid confusing syncing results."));
    for (int32_t code : {0, 8, 12, -1})
        EXPECT_FALSE(questionTexts.contains(code)) << code;

    EXPECT_STREQ(syncStateTexts.value(3), "- UNSYNCHRONIZABLE");
    EXPECT_EQ(syncStateTexts.value(4), nullptr);
}

TEST(Constants, OrderedTablesWalkInAscendingKeyOrder)
{
    std::vector<int32_t> bits;
    QStringList shortNames;
    for (const auto& entry : channelNames) {
        bits.push_back(entry.first);
        EXPECT_EQ(entry.second.bit, entry.first);
        if (0x60F & entry.first)
            shortNames << entry.second.shortName;
    }
    EXPECT_EQ(bits, (std::vector<int32_t>{1, 2, 4, 8, 16, 32, 512, 1024}));
    EXPECT_EQ(shortNames.join(' '), "L R C LFE Ls Rs");

    std::vector<int32_t> layoutIds;
    for (const auto& entry : channelLayouts) {
        layoutIds.push_back(entry.first);
        EXPECT_EQ(entry.second.id, entry.first);
    }
    EXPECT_EQ(layoutIds, (std::vector<int32_t>{-1, 0, 3, 4, 1551, 1599}));
    EXPECT_EQ(channelLayouts.at(1599).channelCount, 8);
    EXPECT_EQ(channelLayouts.at(4).kind, "mono");

    QStringList labels;
    for (const auto& entry : labelColors)
        labels << entry.second.name;
    EXPECT_EQ(labels.size(), 16);
    EXPECT_EQ(labels.front(), "Violet");
    EXPECT_EQ(labels.back(), "Yellow");
    EXPECT_EQ(labelColors.at(10).color, "#008080");

    EXPECT_EQ(colorSpaces.at(defaultColorSpaceId), "Rec. 709");
}

TEST(Constants, PixelAspectRowsAreNearestFloats)
{
    EXPECT_EQ(pixelAspectRatios.size(), 8u);
    EXPECT_EQ(pixelAspectRatios.count(6), 0u);
    EXPECT_EQ(pixelAspectRatios.at(2).ratio, 0.9091f);
    EXPECT_EQ(pixelAspectRatios.at(5).ratio, 1.4587f);
    EXPECT_TRUE(pixelAspectRatios.at(5).anamorphic);
    EXPECT_EQ(pixelAspectRatios.at(8).hdName, "HD-(1280x1080)");
    EXPECT_TRUE(pixelAspectRatios.at(4).hdName.isEmpty());
}

TEST(Constants, FrameRatesHoldEightExactKeys)
{
    EXPECT_EQ(frameRates.size(), 8u);
    const AVRational ntsc = frameRates.at(23.98f);
    EXPECT_EQ(ntsc.num, 24000);
    EXPECT_EQ(ntsc.den, 1001);
    EXPECT_EQ(frameRates.count(23.976f), 0u);
    EXPECT_EQ(frameRates.at(59.94f).num, 60000);
}

TEST(Constants, RequiredLookupsThrowOutOfRange)
{
    EXPECT_EQ(checkedAt(channelLayouts, 3).name, "Stereo");
    EXPECT_THROW(checkedAt(channelLayouts, 7), std::out_of_range);
    EXPECT_THROW(checkedAt(frameRates, 23.976f), std::out_of_range);
    try {
        checkedAt(pixelAspectRatios, 6);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "invalid unordered_map<K, T> key");
    }
}

TEST(Constants, ClipColoursAddAbsentKeysAsInvalid)
{
    EXPECT_EQ(clipStateColors.value(1), QColor(200, 75, 90));
    EXPECT_EQ(clipStateColors.value(0).alpha(), 255);
    const int probeKey = 977;
    EXPECT_FALSE(clipStateColors[probeKey].isValid());
    EXPECT_TRUE(clipStateColors.contains(probeKey));
    clipStateColors.remove(probeKey);
}
