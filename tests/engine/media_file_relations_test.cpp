/*
 * Tests how media files are related by their names and recording times. Three counter increment
 * functions and isCounterSuccessor decide whether one name follows another. MediaFileRelations
 * builds template groups, which are names sharing a head and tail around a counter, and chains of
 * consecutive files; compareFiles then reports a FileRelation. Before buildGroups it judges by
 * names alone, once chains exist they decide, and clear returns it to name-only answers.
 */
#include "clip_placer_fixture.h"

#include "engine/media_file_relations.h"
#include "engine/name_templates.h"
#include "model/media_file.h"

#include <gtest/gtest.h>

#include <map>

using placertest::baseTime;
using placertest::PlacerFixture;

TEST(NameSuccessorTest, EachCounterWalksItsOwnWay)
{
    struct Case {
        QString (*fn)(const QString&);
        const char* input;
        const char* expected;
    };
    // The digit counter carries 9 to 0 from the end and wraps "99" to "00" without adding a digit.
    // The alnum counter runs 0-9 then A-Z as one sequence and keeps the letter case, so "A9" gives
    // "AA" and "ZZ" wraps to "00". The per-class counter wraps each character within its class, 9
    // to 0, Z to A and z to a, and in "a-z" the carry stops at '-'.
    const Case cases[] = {
        {incrementDigitCounter, "A09", "A10"}, {incrementDigitCounter, "99", "00"},
        {incrementDigitCounter, "C1_", "C1_"}, // a non-digit at the end stops the walk
        {incrementDigitCounter, "", ""},       {incrementDigitCounter, "AB", "AB"},
        {incrementAlnumCounter, "A9", "AA"},   {incrementAlnumCounter, "AZ", "B0"},
        {incrementAlnumCounter, "az", "b0"},   {incrementAlnumCounter, "ZZ", "00"},
        {incrementAlnumCounter, "x-", "x-"},   {incrementAlnumPerClass, "B9", "C0"},
        {incrementAlnumPerClass, "AZ", "BA"},  {incrementAlnumPerClass, "az", "ba"},
        {incrementAlnumPerClass, "9Z", "0A"},  {incrementAlnumPerClass, "a-z", "a-a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fn(QString::fromLatin1(c.input)), QString::fromLatin1(c.expected)) << c.input;
}

TEST(NameSuccessorTest, SuccessorTriesAllThreeCounters)
{
    // "B9" to "C0" matches only the per-class counter; the digit counter would give "B0" and the
    // alnum one "BA".
    EXPECT_TRUE(isCounterSuccessor("CLIP0009", "CLIP0010"));
    EXPECT_TRUE(isCounterSuccessor("A9", "AA")); // one counter over digits and letters
    EXPECT_TRUE(isCounterSuccessor("AZ", "BA")); // per-class wrap
    EXPECT_TRUE(isCounterSuccessor("B9", "C0"));
    // A jump of two is no successor under any counter.
    EXPECT_FALSE(isCounterSuccessor("CLIP0001", "CLIP0003"));
    EXPECT_FALSE(isCounterSuccessor("take1", "take3"));
}

namespace {

struct GroupView {
    QString head;
    QString tail;
    QStringList names;
};

std::vector<GroupView> templateGroups(const MediaFileRelations& relations)
{
    std::vector<GroupView> result;
    for (const FileNameTemplateGroup* pGroup : relations.templateGroups().groups()) {
        // Names are read back as base names in the group's item order.
        GroupView view{pGroup->nameHead, pGroup->nameTail, {}};
        for (const MediaFile* pFile : pGroup->items())
            view.names << pFile->fileInfo().completeBaseName();
        result.push_back(view);
    }
    return result;
}

} // namespace

TEST(FileNameTemplateGroupTest, GroupsFollowTheCounters)
{
    struct Case {
        QStringList files;
        std::vector<GroupView> expected;
    };
    // Members come back sorted whatever order they were added in. The head is their common prefix
    // and the tail their common suffix: "CLIP0009" and "CLIP0010" differ in the last two
    // characters, so the head shrinks to "CLIP00".
    const std::vector<Case> cases = {
        {{"CLIP0003.MOV", "CLIP0001.MOV", "CLIP0002.MOV"}, {{"CLIP000", "", {"CLIP0001", "CLIP0002", "CLIP0003"}}}},
        // A difference inside the name needs no successor test.
        {{"A001_C001_0101XY.mov", "A001_C002_0101XY.mov"},
         {{"A001_C00", "_0101XY", {"A001_C001_0101XY", "A001_C002_0101XY"}}}},
        {{"CLIP0009.mov", "CLIP0010.mov"}, {{"CLIP00", "", {"CLIP0009", "CLIP0010"}}}},
        // A gap in the numbering starts a new group; single files keep no template.
        {{"CLIP0001.mov", "CLIP0003.mov"}, {{"", "", {"CLIP0001"}}, {"", "", {"CLIP0003"}}}},
        {{"CLIP0001.mov", "CLIP0002.mov", "CLIP0004.mov"},
         {{"CLIP000", "", {"CLIP0001", "CLIP0002"}}, {"", "", {"CLIP0004"}}}},
        // Names of different lengths never share a group (shorter names sort first).
        {{"CLIP01.mov", "CLIP002.mov"}, {{"", "", {"CLIP01"}}, {"", "", {"CLIP002"}}}},
        {{"take.wav"}, {{"", "", {"take"}}}},
    };
    for (const Case& c : cases) {
        PlacerFixture fixture;
        for (const QString& sName : c.files)
            fixture.addFile(sName, baseTime());
        // Only the template groups are built here, not the chains.
        MediaFileRelations relations(&fixture.manager());
        relations.buildFileNameTemplateGroups();
        const std::vector<GroupView> groups = templateGroups(relations);
        ASSERT_EQ(groups.size(), c.expected.size()) << c.files.join(' ').toStdString();
        for (size_t u = 0; u < groups.size(); ++u) {
            EXPECT_EQ(groups[u].head, c.expected[u].head) << c.files.join(' ').toStdString();
            EXPECT_EQ(groups[u].tail, c.expected[u].tail) << c.files.join(' ').toStdString();
            EXPECT_EQ(groups[u].names, c.expected[u].names) << c.files.join(' ').toStdString();
        }
    }
}

TEST(MediaFileRelationsTest, NamesDecideBeforeTheGroupsAreBuilt)
{
    PlacerFixture fixture;
    MediaFile* pTake1 = fixture.addFile("take1.wav", baseTime());
    MediaFile* pTake2 = fixture.addFile("take2.wav", baseTime());
    MediaFile* pUpper = fixture.addFile("sub/Take1.wav", baseTime());
    MediaFile* pOther = fixture.addFile("zebra.wav", baseTime());
    MediaFileRelations relations(&fixture.manager());
    // Both files have the same time, so the answers come from the names: take1 and take2 follow
    // each other by the digit counter.
    EXPECT_EQ(relations.compareFiles(pTake1, pTake2), FileRelation::DirectlyBefore);
    EXPECT_EQ(relations.compareFiles(pTake2, pTake1), FileRelation::DirectlyAfter);
    // Another folder and another letter case still count as the same name.
    EXPECT_EQ(relations.compareFiles(pUpper, pTake1), FileRelation::Same);
    EXPECT_EQ(relations.compareFiles(pTake1, pTake1), FileRelation::Same);
    // zebra shares no counter with take1, so the pair is unrelated; swapping the arguments mirrors
    // the code.
    EXPECT_EQ(relations.compareFiles(pTake1, pOther), FileRelation::BeforeUnrelated);
    EXPECT_EQ(relations.compareFiles(pOther, pTake1), FileRelation::AfterUnrelated);
}

TEST(MediaFileRelationsTest, ChainsOfOneFolderGiveNeighbourAndOrderCodes)
{
    PlacerFixture fixture;
    // Files are added out of order, at offsets 0, 2000 and 1000 ms, and buildGroups still makes
    // one chain of three.
    MediaFile* p1 = fixture.addFile("cam/CLIP0001.MOV", baseTime(0));
    MediaFile* p3 = fixture.addFile("cam/CLIP0003.MOV", baseTime(2000));
    MediaFile* p2 = fixture.addFile("cam/CLIP0002.MOV", baseTime(1000));
    MediaFileRelations relations(&fixture.manager());
    relations.buildGroups();
    ASSERT_EQ(relations.chains().groupCount(), 1u);
    EXPECT_EQ(relations.chains().groupAt(0)->count(), 3u);

    // Neighbours in the chain give the Directly codes, and files further apart give the InSeries
    // codes.
    EXPECT_EQ(relations.compareFiles(p1, p2), FileRelation::DirectlyBefore);
    EXPECT_EQ(relations.compareFiles(p1, p3), FileRelation::BeforeInSeries);
    EXPECT_EQ(relations.compareFiles(p3, p1), FileRelation::AfterInSeries);
    EXPECT_EQ(relations.compareFiles(p2, p1), FileRelation::DirectlyAfter);
    // Read back from the table in the other order: the opposite sign.
    EXPECT_EQ(relations.compareFiles(p1, p3), FileRelation::BeforeInSeries);
    EXPECT_EQ(relations.compareFiles(p2, p1), FileRelation::DirectlyAfter);
    EXPECT_EQ(relations.compareFiles(p1, p2), FileRelation::DirectlyBefore);
}

TEST(MediaFileRelationsTest, ChainsAcrossTwoFolders)
{
    PlacerFixture fixture;
    // Two cameras with the same names: two chains, never mixed.
    MediaFile* pA1 = fixture.addFile("camA/CLIP0001.MOV", baseTime(0));
    MediaFile* pA2 = fixture.addFile("camA/CLIP0002.MOV", baseTime(1000));
    MediaFile* pB1 = fixture.addFile("camB/CLIP0001.MOV", baseTime(0));
    MediaFile* pB2 = fixture.addFile("camB/CLIP0002.MOV", baseTime(1000));
    MediaFileRelations relations(&fixture.manager());
    relations.buildGroups();
    ASSERT_EQ(relations.chains().groupCount(), 2u);
    EXPECT_EQ(relations.compareFiles(pA1, pA2), FileRelation::DirectlyBefore);
    EXPECT_EQ(relations.compareFiles(pB1, pB2), FileRelation::DirectlyBefore);
    // Once chains exist they decide, even for equal base names.
    EXPECT_EQ(relations.compareFiles(pA1, pB1), FileRelation::BeforeUnrelated);
    EXPECT_EQ(relations.compareFiles(pA2, pB1), FileRelation::BeforeUnrelated);
    EXPECT_EQ(relations.compareFiles(pB2, pA1), FileRelation::AfterUnrelated);
    EXPECT_NE(relations.chains().groupOf(pA2), relations.chains().groupOf(pB2));
}

TEST(MediaFileRelationsTest, ACounterRunningOnInTheNextFolderJoinsTheChain)
{
    PlacerFixture fixture;
    // The folder changes from 100CANON to 101CANON while the counter runs on from 0999 to 1000, so
    // all three files form one chain.
    MediaFile* p998 = fixture.addFile("100CANON/MVI_0998.MOV", baseTime(0));
    MediaFile* p999 = fixture.addFile("100CANON/MVI_0999.MOV", baseTime(1000));
    MediaFile* p1000 = fixture.addFile("101CANON/MVI_1000.MOV", baseTime(2000));
    MediaFileRelations relations(&fixture.manager());
    relations.buildGroups();
    ASSERT_EQ(relations.chains().groupCount(), 1u);
    EXPECT_EQ(relations.compareFiles(p999, p1000), FileRelation::DirectlyBefore);
    EXPECT_EQ(relations.compareFiles(p1000, p998), FileRelation::AfterInSeries);
}

TEST(MediaFileRelationsTest, RebuildForgetsEarlierAnswers)
{
    PlacerFixture fixture;
    MediaFile* p1 = fixture.addFile("CLIP0001.MOV", baseTime(0));
    MediaFile* p3 = fixture.addFile("CLIP0003.MOV", baseTime(2000));
    MediaFileRelations relations(&fixture.manager());
    relations.buildGroups();
    // Without CLIP0002, 0001 and 0003 are not successors, so they stay unrelated.
    EXPECT_EQ(relations.compareFiles(p1, p3), FileRelation::BeforeUnrelated);

    // Adding the missing file and rebuilding links all three into one chain.
    fixture.addFile("CLIP0002.MOV", baseTime(1000));
    relations.buildGroups();
    ASSERT_EQ(relations.chains().groupCount(), 1u);
    EXPECT_EQ(relations.compareFiles(p1, p3), FileRelation::BeforeInSeries);
    EXPECT_EQ(relations.compareFiles(p3, p1), FileRelation::AfterInSeries);

    relations.clear();
    // clear also drops the template groups and the built flag.
    EXPECT_FALSE(relations.groupsBuilt());
    EXPECT_EQ(relations.templateGroups().groupCount(), 0u);
    EXPECT_EQ(relations.compareFiles(p1, p3), FileRelation::BeforeUnrelated); // by name again: no successor
}

TEST(MediaFileRelationsTest, EmptyManagerBuildsNothing)
{
    PlacerFixture fixture;
    // A manager with no files yields no groups and no chains.
    MediaFileRelations relations(&fixture.manager());
    relations.buildGroups();
    EXPECT_EQ(relations.templateGroups().groupCount(), 0u);
    EXPECT_EQ(relations.chains().groupCount(), 0u);
}
