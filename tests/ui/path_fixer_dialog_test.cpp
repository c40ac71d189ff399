/*
 * Drives uiPathFixerDialog against a fixture that builds a sequence of video clips whose media
 * files lie under a temporary tree, most of them under a folder that is never created. Each test
 * feeds clips to addMissingFile and shows the dialog without a modal loop, or runs exec in the
 * last test. Rows are fixed by simulated double-clicks whose file dialog ModalAnswers answers. The
 * tests then check the new-path column, the open count and its label, the learnt rules, the
 * redirections file and the MediaFile paths written on Apply. Clips of one path share a single
 * MediaFile, so several clips fold into one row.
 */
#include "ui/path_fixer_dialog.h"

#include "common/message_capture.h"
#include "common/modal_answers.h"
#include "common/test_environment.h"
#include "model/clip.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/sequence.h"
#include "model/track.h"
#include "ui/frame_dummy_dlg.h"
#include "ui/redirections_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHoverEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// A sequence whose clips refer to media files on a temporary tree, some of
// them missing, and the path fixer that lists them.
class PathFixerTest : public ::testing::Test {
protected:
    // root is a fresh temporary folder for each test; gone only names a subfolder of it, so every
    // path under gone is missing from disk.
    PathFixerTest() : root(testenv::makeTempDir("pathfixer")), gone(root + "/gone")
    {
        // Starts each test with no stored rules, so rules saved by an earlier test cannot fix rows
        // here; tests that need stored rules save them after this runs.
        QFile::remove(redirectionsFilePath());
    }
    // The body runs before the members are destroyed, so the sequence is released while the
    // MediaLink and MediaFile objects its clips point at still exist.
    ~PathFixerTest() override { pSequence->release(); }

    // Creates a file under the tree's root and returns its path.
    QString makeFile(const QString& sRelative)
    {
        const QString sPath = root + "/" + sRelative;
        // Creates any missing parent folders, so sRelative may name nested folders such as
        // found/A001.mov.
        QDir().mkpath(QFileInfo(sPath).absolutePath());
        QFile file(sPath);
        // Opening for writing creates the file empty, and it is closed when file leaves scope.
        // EXPECT rather than ASSERT, since a fatal assertion cannot return a value from this
        // function.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return sPath;
    }

    Track* addTrack()
    {
        auto* pTrack = new VideoTrack();
        pSequence->addTrack(pTrack);
        return pTrack;
    }

    // A clip of the media file at sPath (one MediaFile per path, as the media manager keeps them).
    Clip* addClip(Track* pTrack, const QString& sPath)
    {
        // operator[] inserts a null pointer the first time a path is seen, so a second clip of the
        // same path reuses the MediaFile made here.
        std::unique_ptr<MediaFile>& pFile = files[sPath];
        if (!pFile)
            pFile = std::make_unique<MediaFile>(sPath);
        // Each clip gets its own MediaLink, and all links of one path point at the one shared
        // MediaFile.
        links.push_back(std::make_unique<MediaLink>(pFile.get()));
        Clip* pClip = Clip::create(ClipType::Video);
        pClip->mediaLink = links.back().get();
        // Starts advance by 2000 across the whole fixture rather than per track: clips added in
        // turn start at 0, 2000, 4000 and so on.
        pClip->start = iNextStart;
        iNextStart += 2000;
        pTrack->insertClipShifted(pClip, 0, InsertMode::Unchecked);
        return pClip;
    }

    MediaFile* file(const QString& sPath) { return files.at(sPath).get(); }

    // Shows the dialog as the caller's exec would, without its modal loop.
    static void showDialog(uiPathFixerDialog& dialog)
    {
        dialog.show();
        // Lets the work queued by showing run, which is when the tests below expect the first
        // automatic fixes.
        QApplication::processEvents();
    }

    static QTreeWidgetItem* row(const uiPathFixerDialog& dialog, const QString& sFileName)
    {
        // Column 1 holds the file name, column 0 the folder and column 2 the new path. value(0)
        // gives nullptr when no row matches, after the count check has failed.
        const auto items = dialog.ui.treeFilePaths->findItems(sFileName, Qt::MatchExactly, 1);
        EXPECT_EQ(items.size(), 1) << sFileName.toStdString();
        return items.value(0);
    }

    static QStringList newPaths(const uiPathFixerDialog& dialog)
    {
        QStringList paths;
        // An empty text in column 2 marks a row that is still open.
        for (int i = 0; i < dialog.ui.treeFilePaths->topLevelItemCount(); ++i)
            paths << dialog.ui.treeFilePaths->topLevelItem(i)->text(2);
        return paths;
    }

    static RedirectionRows ruleRows(const uiPathFixerDialog& dialog)
    {
        RedirectionRows rows;
        for (int i = 0; i < dialog.ui.treeRedirections->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* pRule = dialog.ui.treeRedirections->topLevelItem(i);
            // The four columns follow the order of a stored rule: old folder, old suffix, new
            // folder, new suffix.
            rows.append({pRule->text(0), pRule->text(1), pRule->text(2), pRule->text(3)});
        }
        return rows;
    }

    // The count always names the rows without a new path, and the label agrees.
    static void expectCountHolds(const uiPathFixerDialog& dialog)
    {
        // Worked example: three rows with one empty new path give invalidPathCount 1 and the label
        // "Paths fixed: 2 out of 3".
        const int iRows = dialog.ui.treeFilePaths->topLevelItemCount();
        const int iOpen = static_cast<int>(newPaths(dialog).count(QString()));
        EXPECT_EQ(dialog.invalidPathCount(), iOpen);
        EXPECT_EQ(dialog.ui.labelPathsFixed->text(), QString("Paths fixed: %1 out of %2").arg(iRows - iOpen).arg(iRows));
    }

    // Double-clicks the row and picks sPath in the file dialog that opens.
    static void handFix(uiPathFixerDialog& dialog, QTreeWidgetItem* pRow, const QString& sPath)
    {
        // The answers are queued before the double-click, because the file dialog opens while the
        // event is being delivered; they stay in effect until this function returns.
        testmodal::ModalAnswers answers;
        answers.chooseFile(sPath);
        QTreeWidget* pTree = dialog.ui.treeFilePaths;
        // The events a real double-click sends: press, release, double-click, release.
        QWidget* pViewport = pTree->viewport();
        const QPoint pos = pTree->visualItemRect(pRow).center();
        QTest::mouseClick(pViewport, Qt::LeftButton, {}, pos);
        // Built by hand so the double-click carries its global position, taken from the viewport's
        // mapToGlobal.
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, pos, pViewport->mapToGlobal(pos), Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pViewport, &doubleClick);
        QTest::mouseRelease(pViewport, Qt::LeftButton, {}, pos);
    }

    static QPushButton* button(const uiPathFixerDialog& dialog, QDialogButtonBox::StandardButton which)
    {
        return dialog.ui.buttonBox->button(which);
    }

    const QString root;
    const QString gone; // a folder that is not there
    Sequence* pSequence = new Sequence();
    // One MediaFile per path, owned here; files is declared before links, so the links, which
    // point at the files, are destroyed first.
    std::map<QString, std::unique_ptr<MediaFile>> files;
    std::vector<std::unique_ptr<MediaLink>> links;
    int32_t iNextStart = 0;
};

} // namespace

TEST_F(PathFixerTest, TwoClipsOfOneFileGiveOneRowAndApplyMovesBoth)
{
    Track* pTrack = addTrack();
    const QString sOld = gone + "/day1/A001.mov";
    Clip* pFirst = addClip(pTrack, sOld);
    Clip* pSecond = addClip(pTrack, sOld);
    addClip(pTrack, gone + "/day1/A002.mov");
    const QString sNew = makeFile("found/A001.mov");

    // Created before the dialog, so warnings printed while its form is set up are captured.
    testenv::MessageCapture messages;
    uiPathFixerDialog dialog;
    dialog.addMissingFile(pFirst);
    dialog.addMissingFile(pSecond);
    // The third clip added, the one of A002.mov; the two clips of A001.mov fold into one row,
    // hence two rows.
    dialog.addMissingFile(pTrack->orderedClip(2));
    // The form's connections by signature all found their slots.
    EXPECT_EQ(messages.matching("QObject::connect"), QStringList());
    EXPECT_EQ(messages.matching("connectSlotsByName"), QStringList());
    ASSERT_EQ(dialog.ui.treeFilePaths->topLevelItemCount(), 2);
    EXPECT_EQ(row(dialog, "A001.mov")->text(0), gone + "/day1/");
    EXPECT_EQ(dialog.invalidPathCount(), 2);
    showDialog(dialog);
    expectCountHolds(dialog);

    handFix(dialog, row(dialog, "A001.mov"), sNew);
    EXPECT_EQ(row(dialog, "A001.mov")->text(2), sNew);
    expectCountHolds(dialog);
    EXPECT_EQ(file(sOld)->path(), sOld); // nothing is written before Apply

    // One row is left open: Apply asks, and No keeps the dialog open.
    {
        testmodal::ModalAnswers answers;
        answers.click(QMessageBox::No);
        // With one row still open, Apply asks first, and the No answer leaves the dialog shown and
        // every path as it was.
        button(dialog, QDialogButtonBox::Apply)->click();
        EXPECT_EQ(answers.seen(), QStringList{"There are the invalid paths remained. Continue?"});
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(file(sOld)->path(), sOld);
    {
        testmodal::ModalAnswers answers;
        answers.click(QMessageBox::Yes);
        button(dialog, QDialogButtonBox::Apply)->click();
    }
    // Yes accepts with result 1; the A002.mov row still counts as open, and both clips see the new
    // path because they share one MediaFile.
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(dialog.invalidPathCount(), 1);
    EXPECT_EQ(pFirst->mediaLink->file()->path(), sNew);
    EXPECT_EQ(pSecond->mediaLink->file()->path(), sNew);
    EXPECT_EQ(file(gone + "/day1/A002.mov")->path(), gone + "/day1/A002.mov");
    // The rule learnt from the fix is kept for the next import.
    RedirectionRows saved;
    EXPECT_TRUE(loadRedirectionsFile(redirectionsFilePath(), saved));
    // The rule drops the tail both paths share: gone/day1/A001.mov against found/A001.mov share
    // A001.mov, which leaves gone/day1 to root/found with no suffixes.
    EXPECT_EQ(saved, (RedirectionRows{{gone + "/day1", "", root + "/found", ""}}));
}

TEST_F(PathFixerTest, HandFixFindsTheOtherCameraAndSuffixRulesFollow)
{
    Track* pCam1 = addTrack();
    Track* pCam2 = addTrack();
    const QString sOld = gone + "/shoot/day1/";
    Clip* pA001 = addClip(pCam1, sOld + "cam1/A001.mov");
    Clip* pA003 = addClip(pCam1, sOld + "cam1/A003.mov");
    Clip* pA002 = addClip(pCam2, sOld + "cam2/A002.mov");
    Clip* pLost = addClip(pCam2, sOld + "cam2/A009.mov"); // nowhere to be found
    Clip* pClip1 = addClip(pCam2, gone + "/avchd/clip1.m2ts");
    Clip* pClip2 = addClip(pCam2, gone + "/avchd/clip2.m2ts");
    const QString sA001 = makeFile("backup/day1/cam1/A001.mov");
    const QString sA003 = makeFile("backup/day1/cam1/A003.mov");
    const QString sA002 = makeFile("backup/day1/cam2/A002.mov");
    const QString sClip1 = makeFile("converted/clip1.mp4");
    const QString sClip2 = makeFile("converted/clip2.mp4");

    uiPathFixerDialog dialog;
    for (Clip* pClip : {pA001, pA003, pA002, pLost, pClip1, pClip2})
        dialog.addMissingFile(pClip);
    showDialog(dialog);
    EXPECT_EQ(dialog.invalidPathCount(), 6);
    expectCountHolds(dialog);

    // The shared tail day1/cam1/A001.mov gives the rule gone/shoot to root/backup. It carries A003
    // in the same folder and A002 in cam2, but A009 has no file at its redirected place.
    handFix(dialog, row(dialog, "A001.mov"), sA001);
    EXPECT_EQ(row(dialog, "A003.mov")->text(2), sA003);
    EXPECT_EQ(row(dialog, "A002.mov")->text(2), sA002);
    EXPECT_EQ(row(dialog, "A009.mov")->text(2), "");
    expectCountHolds(dialog);

    // clip1.m2ts to clip1.mp4 keeps the stem but changes the suffix, so the rule holds m2ts to mp4
    // and clip2 follows under it.
    handFix(dialog, row(dialog, "clip1.m2ts"), sClip1);
    EXPECT_EQ(row(dialog, "clip2.m2ts")->text(2), sClip2);
    expectCountHolds(dialog);
    EXPECT_EQ(ruleRows(dialog).size(), 2);
    EXPECT_TRUE(ruleRows(dialog).contains({gone + "/shoot", "", root + "/backup", ""}));
    EXPECT_TRUE(ruleRows(dialog).contains({gone + "/avchd", "m2ts", root + "/converted", "mp4"}));

    // Fixing a fixed row again replaces its path without counting it twice.
    handFix(dialog, row(dialog, "A002.mov"), sA003);
    EXPECT_EQ(row(dialog, "A002.mov")->text(2), sA003);
    expectCountHolds(dialog);
}

TEST_F(PathFixerTest, RowsWithoutFolderFollowTheXmlFolderAndTheirTrack)
{
    const QString sXmlFolder = testenv::makeTempDir("xml");
    QFile(sXmlFolder + "/a.mov").open(QIODevice::WriteOnly);
    Track* pTrack = addTrack();
    Track* pOther = addTrack();
    Clip* pA = addClip(pTrack, "a.mov");
    Clip* pB = addClip(pTrack, "b.mov");
    Clip* pC = addClip(pTrack, "c.mov");
    Clip* pD = addClip(pOther, "d.mov");
    const QString sB = makeFile("elsewhere/b.mov");
    makeFile("elsewhere/c.mov");
    makeFile("elsewhere/d.mov");

    uiPathFixerDialog dialog;
    // The XML folder is where the first show looks for bare names, as the a.mov check below shows.
    dialog.setXmlFolder(sXmlFolder);
    for (Clip* pClip : {pA, pB, pC, pD})
        dialog.addMissingFile(pClip);
    EXPECT_EQ(row(dialog, "b.mov")->text(0), "./");
    showDialog(dialog);
    EXPECT_EQ(row(dialog, "a.mov")->text(2), sXmlFolder + "/a.mov"); // found beside the XML on first show
    expectCountHolds(dialog);

    // Fixing a bare name learns no rule; the chosen folder is tried instead for the other bare
    // names, but only on the same track.
    handFix(dialog, row(dialog, "b.mov"), sB);
    EXPECT_EQ(row(dialog, "c.mov")->text(2), root + "/elsewhere/c.mov"); // same track, another name
    EXPECT_EQ(row(dialog, "d.mov")->text(2), "");                        // another track
    EXPECT_TRUE(ruleRows(dialog).isEmpty());
    expectCountHolds(dialog);
}

TEST_F(PathFixerTest, RulesAndBlanksFixOnShowAndAutoFixNeverCountsTwice)
{
    // Stored before the dialog exists, so gone/old/cam/A001.mov can redirect to
    // root/new/cam/A001.mov on first show.
    ASSERT_TRUE(saveRedirectionsFile(redirectionsFilePath(), {{gone + "/old", "", root + "/new", ""}}));
    Track* pTrack = addTrack();
    const QString sMoved = makeFile("new/cam/A001.mov");
    const QString sRenamed = makeFile("media/my_clip.mov");
    const QString sReturning = root + "/media/back.mov";
    Clip* pMoved = addClip(pTrack, gone + "/old/cam/A001.mov");
    // Its name has a blank, and the file on disk has an underscore in its place.
    Clip* pBlanks = addClip(pTrack, root + "/media/my clip.mov");
    Clip* pBack = addClip(pTrack, sReturning);

    uiPathFixerDialog dialog;
    for (Clip* pClip : {pMoved, pBlanks, pBack})
        dialog.addMissingFile(pClip);
    showDialog(dialog);
    EXPECT_EQ(row(dialog, "A001.mov")->text(2), sMoved);
    EXPECT_EQ(row(dialog, "my clip.mov")->text(2), sRenamed);
    EXPECT_EQ(row(dialog, "back.mov")->text(2), "");
    expectCountHolds(dialog);

    // Running the auto fix twice must leave the count at two of three, so a row that is already
    // fixed is not counted again.
    for (int i = 0; i < 2; ++i) {
        dialog.ui.btnAutoFix->click();
        EXPECT_EQ(dialog.ui.labelPathsFixed->text(), "Paths fixed: 2 out of 3");
        expectCountHolds(dialog);
    }

    // A file that came back at its old place is taken by hand without learning a rule.
    QFile(sReturning).open(QIODevice::WriteOnly);
    // Old and new paths are equal, so the only rule is still the stored one.
    handFix(dialog, row(dialog, "back.mov"), sReturning);
    EXPECT_EQ(ruleRows(dialog).size(), 1);
    expectCountHolds(dialog);

    // Reset selected opens fixed rows once; rows without a new path stay as they are.
    row(dialog, "A001.mov")->setSelected(true);
    row(dialog, "back.mov")->setSelected(true);
    // Both selected rows are fixed, so both open and two rows are left open; a second click finds
    // them open and changes nothing.
    dialog.ui.btnResetSelectedFixes->click();
    EXPECT_EQ(dialog.invalidPathCount(), 2);
    expectCountHolds(dialog);
    dialog.ui.btnResetSelectedFixes->click();
    EXPECT_EQ(dialog.invalidPathCount(), 2);
    expectCountHolds(dialog);
    dialog.ui.btnAutoFix->click();
    EXPECT_EQ(row(dialog, "A001.mov")->text(2), sMoved);
    EXPECT_EQ(row(dialog, "back.mov")->text(2), sReturning); // the blank pass takes a path that exists again
    expectCountHolds(dialog);
}

TEST_F(PathFixerTest, IgnoreWritesNoPathAndKeepsTheStoredRules)
{
    const RedirectionRows stored = {{"/unrelated", "", "/elsewhere", ""}};
    ASSERT_TRUE(saveRedirectionsFile(redirectionsFilePath(), stored));
    // The bytes a save of the stored rules gives, used to check that closing leaves the file
    // untouched.
    const QByteArray storedBytes = writeRedirections(stored);
    Track* pTrack = addTrack();
    const QString sOld = gone + "/x/A001.mov";
    Clip* pClip = addClip(pTrack, sOld);
    const QString sNew = makeFile("y/A001.mov");

    for (const bool bCloseFrame : {false, true}) {
        SCOPED_TRACE(bCloseFrame);
        uiPathFixerDialog dialog;
        dialog.addMissingFile(pClip);
        showDialog(dialog);
        handFix(dialog, row(dialog, "A001.mov"), sNew);
        // The stored rule plus the one learnt from this fix.
        EXPECT_EQ(ruleRows(dialog).size(), 2);
        if (bCloseFrame)
            dialog.frame()->reject(); // the frame's close button
        else
            button(dialog, QDialogButtonBox::Ignore)->click();
        // Both ways out give result 0, hide the dialog, write no MediaFile path and leave the
        // redirections file as it was.
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.invalidPathCount(), 0);
        EXPECT_EQ(file(sOld)->path(), sOld);
        QFile saved(redirectionsFilePath());
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), storedBytes);
    }
}

TEST_F(PathFixerTest, HoveredAndSelectedRowsLightUpTheirClips)
{
    Track* pTrack = addTrack();
    Clip* pFirst = addClip(pTrack, gone + "/1.mov");
    Clip* pSecond = addClip(pTrack, gone + "/2.mov");
    MediaFile* pFile1 = file(gone + "/1.mov");
    MediaFile* pFile2 = file(gone + "/2.mov");
    QStringList emitted;
    // Records each selected signal as name:flag:on; the expected strings below show SelectHovered
    // as 1 and SelectSelected as 2.
    for (MediaFile* pFile : {pFile1, pFile2}) {
        QObject::connect(pFile, qOverload<ui::eSelectFlags, bool>(&MediaFile::selected),
                         [&emitted, pFile](ui::eSelectFlags flag, bool bOn) {
                             emitted << QString("%1:%2:%3").arg(pFile->fileInfo().fileName()).arg(flag).arg(bOn);
                         });
    }
    // Held by unique_ptr so the test can destroy the dialog at a chosen point.
    auto dialog = std::make_unique<uiPathFixerDialog>();
    dialog->addMissingFile(pFirst);
    dialog->addMissingFile(pSecond);
    showDialog(*dialog);
    QTreeWidget* pTree = dialog->ui.treeFilePaths;
    const auto hover = [&](QEvent::Type type, QTreeWidgetItem* pRow) {
        // Hover events go to the tree widget itself, so the row centre is mapped from viewport to
        // tree coordinates; a null row, used for the leave, gives the origin.
        const QPoint pos = pRow ? pTree->viewport()->mapTo(pTree, pTree->visualItemRect(pRow).center()) : QPoint();
        QHoverEvent event(type, pos, pos);
        QApplication::sendEvent(pTree, &event);
    };

    hover(QEvent::HoverMove, row(*dialog, "1.mov"));
    hover(QEvent::HoverMove, row(*dialog, "1.mov")); // the same row again changes nothing
    EXPECT_EQ(pFile1->uiFlags(), ui::SelectHovered);
    hover(QEvent::HoverMove, row(*dialog, "2.mov"));
    EXPECT_EQ(pFile1->uiFlags(), 0);
    EXPECT_EQ(pFile2->uiFlags(), ui::SelectHovered);
    hover(QEvent::HoverLeave, nullptr);
    EXPECT_EQ(pFile2->uiFlags(), 0);
    EXPECT_EQ(emitted, (QStringList{"1.mov:1:1", "1.mov:1:0", "2.mov:1:1", "2.mov:1:0"}));

    emitted.clear();
    row(*dialog, "2.mov")->setSelected(true);
    hover(QEvent::HoverMove, row(*dialog, "1.mov"));
    EXPECT_EQ(pFile2->uiFlags(), ui::SelectSelected);
    EXPECT_EQ(pFile1->uiFlags(), ui::SelectHovered);
    // Closing withdraws the selection; destroying withdraws the last hover.
    button(*dialog, QDialogButtonBox::Ignore)->click();
    EXPECT_EQ(pFile2->uiFlags(), 0);
    dialog.reset();
    EXPECT_EQ(pFile1->uiFlags(), 0);
    EXPECT_EQ(emitted, (QStringList{"2.mov:2:1", "1.mov:1:1", "2.mov:2:0", "1.mov:1:0"}));
}

TEST_F(PathFixerTest, SelectAllFollowsThePageAndRemoveSelectsTheNextRule)
{
    ASSERT_TRUE(saveRedirectionsFile(redirectionsFilePath(),
                                     {{"/a", "", "/x", ""}, {"/b", "", "/x", ""}, {"/c", "", "/x", ""}}));
    Track* pTrack = addTrack();
    uiPathFixerDialog dialog;
    dialog.addMissingFile(addClip(pTrack, gone + "/1.mov"));
    dialog.addMissingFile(addClip(pTrack, gone + "/2.mov"));
    showDialog(dialog);
    QTreeWidget* pRules = dialog.ui.treeRedirections;
    // Sorted so the rows stand as /a, /b, /c in that order.
    pRules->sortByColumn(0, Qt::AscendingOrder);
    auto* pSelectAll = dialog.findChild<QShortcut*>();
    ASSERT_NE(pSelectAll, nullptr);
    EXPECT_EQ(pSelectAll->key(), QKeySequence("Ctrl+A"));

    // Emitted directly instead of pressing keys; select all acts on the page shown, which holds
    // the file rows on page 0 and the rules on page 1.
    emit pSelectAll->activated();
    EXPECT_EQ(dialog.ui.treeFilePaths->selectedItems().size(), 2);
    EXPECT_EQ(pRules->selectedItems().size(), 0);
    dialog.ui.tabWidget->setCurrentIndex(1);
    dialog.ui.treeFilePaths->clearSelection();
    emit pSelectAll->activated();
    EXPECT_EQ(pRules->selectedItems().size(), 3);
    EXPECT_EQ(dialog.ui.treeFilePaths->selectedItems().size(), 0);

    // The last row removed: the first is selected afterwards.
    pRules->clearSelection();
    pRules->topLevelItem(2)->setSelected(true);
    dialog.ui.btnRemoveSelectedRedirections->click();
    EXPECT_EQ(ruleRows(dialog), (RedirectionRows{{"/a", "", "/x", ""}, {"/b", "", "/x", ""}}));
    EXPECT_EQ(pRules->selectedItems(), QList<QTreeWidgetItem*>{pRules->topLevelItem(0)});
    // Another row removed: the row after it is selected.
    dialog.ui.btnRemoveSelectedRedirections->click();
    EXPECT_EQ(ruleRows(dialog), (RedirectionRows{{"/b", "", "/x", ""}}));
    EXPECT_TRUE(pRules->topLevelItem(0)->isSelected());
    // Nothing selected: the first row is selected and nothing removed.
    pRules->clearSelection();
    dialog.ui.btnRemoveSelectedRedirections->click();
    EXPECT_EQ(ruleRows(dialog).size(), 1);
    EXPECT_TRUE(pRules->topLevelItem(0)->isSelected());
}

TEST_F(PathFixerTest, ExecGivesTheResultAndTheOpenCountAsACallerReadsThem)
{
    const QString sXmlFolder = testenv::makeTempDir("xml");
    QFile(sXmlFolder + "/take_1.wav").open(QIODevice::WriteOnly);
    Track* pTrack = addTrack();
    Clip* pTake = addClip(pTrack, "take 1.wav"); // beside the XML, blanks made underscores
    Clip* pLost = addClip(pTrack, gone + "/lost.mov");
    // Each case clicks the named button inside the real exec loop; Apply also needs Yes, since
    // lost.mov stays open.
    const struct {
        const char* button;
        int result;
        const char* takePath;
    } cases[] = {
        {"Ignore", 0, "take 1.wav"},
        {"Apply", 1, "take_1.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        uiPathFixerDialog dialog;
        dialog.setXmlFolder(sXmlFolder);
        dialog.addMissingFile(pTake);
        dialog.addMissingFile(pLost);
        testmodal::ModalAnswers answers;
        answers.click(c.button);
        if (c.result == 1)
            answers.click(QMessageBox::Yes);
        EXPECT_EQ(dialog.exec(), c.result);
        EXPECT_EQ(dialog.invalidPathCount(), 1);
        // Ignore keeps the clip's relative path, while Apply writes the underscore name found
        // beside the XML.
        const QString sExpected = c.result == 1 ? sXmlFolder + "/" + c.takePath : QString(c.takePath);
        EXPECT_EQ(pTake->mediaLink->file()->path(), sExpected);
    }
}
