/*
 * Tests the export-settings dialog, which edits an ExportOptions record. It loads the record into
 * two checkbox and colour-combo pairs and two name edits. Each checkbox enables its combo at once,
 * but the record is written only when the dialog closes. Closing goes through the frame, so the
 * tests drive exec() with ModalAnswers, which acts on each modal widget in the order it appears. A
 * close with an empty sequence name raises a warning box and leaves the dialog open.
 */
#include "common/modal_answers.h"
#include "model/constants.h"
#include "model/settings/export_options.h"
#include "ui/export_settings_dialog.h"
#include "ui/frame_dummy_dlg.h"

#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ExportSettingsDialogTest : public ::testing::Test {
protected:
    // Every other field keeps the default that ExportOptions is constructed with, and the first
    // test reads those defaults back.
    void SetUp() override { options.sequenceName.clear(); } // as before any sequence was loaded
    // Runs deferred deletions posted during the test while the fixture's owner widget is still
    // alive.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QWidget owner;
    ExportOptions options;
};

TEST_F(ExportSettingsDialogTest, DefaultsShowRoseForUnsynchronizedAndTealDisabled)
{
    uiExportSettingsDialog dialog(&options, &owner);
    EXPECT_EQ(dialog.ui.editSeqName->text(), QString());
    EXPECT_EQ(dialog.ui.editSeqNameSuffix->text(), QStringLiteral("synced"));
    EXPECT_TRUE(dialog.ui.checkUnsyncColor->isChecked());
    EXPECT_EQ(dialog.ui.comboUnsyncColor->currentText(), QStringLiteral("Rose"));
    EXPECT_TRUE(dialog.ui.comboUnsyncColor->isEnabled());
    EXPECT_FALSE(dialog.ui.checkSyncColor->isChecked());
    EXPECT_EQ(dialog.ui.comboSyncColor->currentText(), QStringLiteral("Teal (2018+)"));
    EXPECT_FALSE(dialog.ui.comboSyncColor->isEnabled());
}

TEST_F(ExportSettingsDialogTest, BothListsHoldTheLabelTableWithSwatches)
{
    // This is the order of the label table. Index 10 (teal) and index 6 (rose) are the synced and
    // unsynced defaults read back in the other tests.
    const QStringList expected = {"Violet",        "Iris",         "Caribbean",      "Lavender",
                                  "Cerulean",      "Forest",       "Rose",           "Mango",
                                  "Purple (2018+)", "Blue (2018+)", "Teal (2018+)",  "Magenta (2018+)",
                                  "Tan (2018+)",   "Green (2018+)", "Brown (2018+)", "Yellow (2018+)"};
    uiExportSettingsDialog dialog(&options, &owner);
    // The swatch is five pixels shorter than it is wide. For example, a style that reports 16 for
    // small icons gives a 16 by 11 swatch.
    const int iSide = dialog.ui.comboUnsyncColor->style()->pixelMetric(QStyle::PM_SmallIconSize);
    for (QComboBox* pCombo : {dialog.ui.comboSyncColor, dialog.ui.comboUnsyncColor}) {
        SCOPED_TRACE(pCombo->objectName().toStdString());
        QStringList texts;
        for (int i = 0; i < pCombo->count(); ++i)
            texts << pCombo->itemText(i);
        EXPECT_EQ(texts, expected);
        const QImage teal = pCombo->itemData(10, Qt::DecorationRole).value<QPixmap>().toImage();
        EXPECT_EQ(teal.size(), QSize(iSide, iSide - 5));
        // The teal swatch's top-left pixel takes entry 10 of labelColors, the same table the item
        // names follow.
        EXPECT_EQ(teal.pixelColor(0, 0), QColor(labelColors.at(10).color));
    }
}

TEST_F(ExportSettingsDialogTest, CheckingEnablesTheComboAtOnceButStoresOnlyOnClose)
{
    uiExportSettingsDialog dialog(&options, &owner);
    dialog.ui.checkSyncColor->setChecked(true);
    EXPECT_TRUE(dialog.ui.comboSyncColor->isEnabled());
    dialog.ui.checkUnsyncColor->setChecked(false);
    EXPECT_FALSE(dialog.ui.comboUnsyncColor->isEnabled());
    dialog.ui.comboSyncColor->setCurrentIndex(3);
    dialog.ui.editSeqName->setText(QStringLiteral("Take"));
    // Nothing reaches the record while the dialog is open, so the defaults false and 10 are still
    // there.
    EXPECT_FALSE(options.labelSynced);
    EXPECT_EQ(options.colorLabelSynced, 10);

    testmodal::ModalAnswers answers;
    // closeFrame shuts the frame as the user would. exec() then returns Rejected, yet the edits
    // are stored, so storing does not depend on accepting.
    answers.closeFrame();
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(options.labelSynced);
    EXPECT_FALSE(options.labelUnsynced);
    EXPECT_EQ(options.colorLabelSynced, 3);
    // The unsynced label is turned off but keeps its colour index 6.
    EXPECT_EQ(options.colorLabelUnsynced, 6);
    EXPECT_EQ(options.sequenceName, QStringLiteral("Take"));
    EXPECT_EQ(options.seqNameSuffix, QStringLiteral("synced"));

    // A later opening shows what was stored.
    uiExportSettingsDialog again(&options, &owner);
    // Index 3 of the table is Lavender, the colour picked above, and its combo is enabled because
    // the stored flag is true.
    EXPECT_EQ(again.ui.comboSyncColor->currentText(), QStringLiteral("Lavender"));
    EXPECT_TRUE(again.ui.comboSyncColor->isEnabled());
}

TEST_F(ExportSettingsDialogTest, AnEmptyNameKeepsTheDialogOpenUntilOneIsTyped)
{
    uiExportSettingsDialog dialog(&options, &owner);
    testmodal::ModalAnswers answers;
    bool bOpenAfterWarning = false;
    // The answers meet four modals in turn: the frame on exec(), the warning raised by Escape with
    // an empty name, the frame again once Ok dismisses the warning, and the frame a last time for
    // the close that now passes.
    answers
        .act([&](QWidget*) {
            dialog.ui.editSeqNameSuffix->clear();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        })
        .click(QMessageBox::Ok)
        .act([&](QWidget* pModal) {
            // After the warning, the modal on top is again the dialog's frame and the dialog is
            // still visible, so the refused close did not end exec().
            bOpenAfterWarning = pModal == static_cast<QWidget*>(dialog.frame()) && dialog.isVisible();
            // A blank name of one space is enough to pass the check.
            dialog.ui.editSeqName->setText(QStringLiteral(" ")); // one space passes
        })
        .closeFrame();
    dialog.exec();
    // The second modal seen is the warning box, and this is its text.
    EXPECT_EQ(answers.seen().mid(1, 1), QStringList{QStringLiteral("Sequence name should contain at least one character")});
    EXPECT_TRUE(bOpenAfterWarning);
    EXPECT_EQ(options.sequenceName, QStringLiteral(" "));
    // The suffix cleared before Escape is stored empty because only the name is required.
    EXPECT_EQ(options.seqNameSuffix, QString());
}

TEST_F(ExportSettingsDialogTest, AColourIndexOffTheTableShowsAndStoresTheDefault)
{
    // The values cover one below the table, one just past its last index 15, and one far beyond
    // it.
    for (const int iIndex : {-1, 16, 1000}) {
        SCOPED_TRACE(iIndex);
        options.colorLabelSynced = iIndex;
        options.colorLabelUnsynced = iIndex;
        options.labelSynced = true;
        uiExportSettingsDialog dialog(&options, &owner);
        EXPECT_EQ(dialog.ui.comboSyncColor->currentText(), QStringLiteral("Teal (2018+)"));
        EXPECT_EQ(dialog.ui.comboUnsyncColor->currentText(), QStringLiteral("Rose"));
        // reject() closes and stores, so the out-of-range indexes are written back as the defaults
        // 10 and 6.
        dialog.reject();
        EXPECT_EQ(options.colorLabelSynced, 10);
        EXPECT_EQ(options.colorLabelUnsynced, 6);
    }
}

} // namespace
