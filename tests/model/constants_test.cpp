/*
 * Checks that error and question codes have display texts and that default options name existing
 * keys in their lookup tables. It also checks that checkedAt throws std::out_of_range for missing
 * keys. clipStateColors is checked last; its indexing adds missing keys, so the test removes its
 * probe key to leave the shared table as it was.
 */
#include "model/channel_system.h"
#include "model/constants.h"
#include "model/settings/export_options.h"
#include "model/texts.h"

#include <gtest/gtest.h>

TEST(Constants, EveryNamedCodeHasAText)
{
    // Whatever code an operation returns or a question asks, the user is shown a message.
    for (int32_t code :
         {ErrorCode::GeneralError, ErrorCode::NotEnoughMemory, ErrorCode::XmlNotValid, ErrorCode::CannotOpenFile,
          ErrorCode::CannotReadMedia, ErrorCode::FileDoesNotExist, ErrorCode::NoSequencesInXml, ErrorCode::ErrorsInXml,
          ErrorCode::NoMediaOpened, ErrorCode::AllPathsInvalid, ErrorCode::AllAudioTracksEmpty,
          ErrorCode::SavingFileFailed, ErrorCode::PathDoesNotExist, ErrorCode::NonLocalCharsetPath,
          ErrorCode::CannotCreateProgramFile, ErrorCode::NoAudioTracks, ErrorCode::MediaBufferFull,
          ErrorCode::NoDecoders, ErrorCode::NotFcp7Xmeml, ErrorCode::NotFcpxXml, ErrorCode::ServerConnectFailed,
          ErrorCode::MailSendFailed})
        EXPECT_FALSE(errorText(code).isEmpty()) << code;
    // Success is the one code whose text is empty, so no message is shown.
    EXPECT_TRUE(errorText(ErrorCode::Success).isEmpty());
    for (int32_t code : {QuestionCode::MediaOpenErrors, QuestionCode::SomePathsInvalid, QuestionCode::DuplicatesFound,
                         QuestionCode::NoTracksToAudioSync, QuestionCode::ResultNotSaved,
                         QuestionCode::ResynchronizeSequence, QuestionCode::RemoveClipsWithInvalidPaths,
                         QuestionCode::BdmvStreamMedia})
        EXPECT_FALSE(questionText(code).isEmpty()) << code;
}

TEST(Constants, DefaultsTheCodeLooksUpAreKeysOfTheirTables)
{
    const ExportOptions options;
    EXPECT_EQ(labelColors.count(options.colorLabelSynced), 1u);
    EXPECT_EQ(labelColors.count(options.colorLabelUnsynced), 1u);
    EXPECT_EQ(colorSpaces.count(defaultColorSpaceId), 1u);
    // checkedAt throws rather than default-constructing a missing entry, so a wrong default id
    // would fail here.
    EXPECT_EQ(checkedAt(channelLayouts, kMonoLayoutId).channelCount, 1);
    EXPECT_EQ(channelLayouts.count(kNumberedLayoutId), 1u);
    // Channel maps are built from the key, which must be the channel's bit.
    for (const auto& entry : channelNames)
        EXPECT_EQ(entry.second.bit, entry.first);
    // The layout id is also stored inside its entry; both must agree.
    for (const auto& entry : channelLayouts)
        EXPECT_EQ(entry.second.id, entry.first);
}

TEST(Constants, RequiredLookupsThrowOutOfRange)
{
    EXPECT_EQ(checkedAt(channelLayouts, 3).name, "Stereo");
    EXPECT_THROW(checkedAt(channelLayouts, 7), std::out_of_range);
    // A float key must match exactly; 23.976f is not one of the stored rates.
    EXPECT_THROW(checkedAt(frameRates, 23.976f), std::out_of_range);
    try {
        checkedAt(pixelAspectRatios, 6);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& error) {
        // The exception text is checked as well as its type.
        EXPECT_STREQ(error.what(), "invalid unordered_map<K, T> key");
    }
}

TEST(Constants, ClipColoursAddAbsentKeysAsInvalid)
{
    EXPECT_EQ(clipStateColors.value(1), QColor(200, 75, 90));
    EXPECT_EQ(clipStateColors.value(0).alpha(), 255);
    const int probeKey = 977;
    // Indexing an absent key inserts an invalid colour and keeps it there. That is why contains
    // then succeeds and the key is removed again.
    EXPECT_FALSE(clipStateColors[probeKey].isValid());
    EXPECT_TRUE(clipStateColors.contains(probeKey));
    clipStateColors.remove(probeKey);
}
