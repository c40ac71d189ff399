/*
 * Fills the export options dialog from an ExportOptions record and writes the edits back when the
 * dialog is dismissed. The constructor loads the record once, and the two checkbox slots enable or
 * disable the matching colour combo. reject() checks the name fields and, only if at least one is
 * filled, copies every control back into the record before closing.
 */
#include "ui/export_settings_dialog.h"

#include "model/constants.h"
#include "model/settings/export_options.h"
#include "ui/message_box.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QStyle>

namespace {

// Labels from the first Premiere CC releases; the rest came in 2018.
constexpr int kFirstLabelOf2018 = 8;

// A stored index that names no label colour falls back on its default.
int labelIndexOrDefault(int iIndex, int iDefault)
{
    // A key that is present is kept. A missing one, for example a stored 20 with a default of 5,
    // gives 5.
    return labelColors.count(iIndex) ? iIndex : iDefault;
}

} // namespace

uiExportSettingsDialog::uiExportSettingsDialog(ExportOptions* pOptions, QWidget* parent, Qt::WindowFlags flags) :
    uiContentDummyDlg(parent, flags), m_options(pOptions)
{
    ui.setupUi(this);
    loadSettings();
}

void uiExportSettingsDialog::loadSettings()
{
    ui.editSeqName->setText(m_options->sequenceName);
    ui.editSeqNameSuffix->setText(m_options->seqNameSuffix);

    // Emptied first, so a second loadSettings call does not append the labels a second time.
    ui.comboSyncColor->clear();
    ui.comboUnsyncColor->clear();
    const int iSwatch = ui.comboUnsyncColor->style()->pixelMetric(QStyle::PM_SmallIconSize);
    QPixmap swatch(iSwatch, iSwatch - 5);
    int i = 0;
    for (const auto& entry : labelColors) {
        QColor color;
        color.setNamedColor(entry.second.color);
        // QPixmap is implicitly shared, so filling the same pixmap for the next colour detaches it
        // and leaves the swatches already stored unchanged.
        swatch.fill(color);
        // Colour names as the editing program has them, never translated.
        QString sText = entry.second.name;
        if (i >= kFirstLabelOf2018)
            sText += QStringLiteral(" (2018+)");
        for (QComboBox* pCombo : {ui.comboSyncColor, ui.comboUnsyncColor}) {
            pCombo->addItem(sText);
            // Both combos were emptied above and gain one item per entry, so i is the row just
            // added in each.
            pCombo->setItemData(i, swatch, Qt::DecorationRole);
        }
        ++i;
    }
    // The table's keys run 0..15 in order, so a combo index is the table key.

    const ExportOptions defaults;
    ui.checkSyncColor->setChecked(m_options->labelSynced);
    ui.checkUnsyncColor->setChecked(m_options->labelUnsynced);
    // A default-constructed record supplies the fallback colour for a stored index outside the
    // table.
    ui.comboSyncColor->setCurrentIndex(labelIndexOrDefault(m_options->colorLabelSynced, defaults.colorLabelSynced));
    ui.comboUnsyncColor->setCurrentIndex(
        labelIndexOrDefault(m_options->colorLabelUnsynced, defaults.colorLabelUnsynced));
    ui.comboSyncColor->setEnabled(m_options->labelSynced);
    ui.comboUnsyncColor->setEnabled(m_options->labelUnsynced);
}

void uiExportSettingsDialog::onCheckLabelUnsynced(int state)
{
    ui.comboUnsyncColor->setEnabled(state == Qt::Checked);
}

void uiExportSettingsDialog::onCheckLabelSynced(int state)
{
    ui.comboSyncColor->setEnabled(state == Qt::Checked);
}

void uiExportSettingsDialog::reject()
{
    // One non-empty field is enough: an empty name with a suffix passes.
    if (ui.editSeqName->text().isEmpty() && ui.editSeqNameSuffix->text().isEmpty()) {
        uiMessageBox::warning(this, QCoreApplication::applicationName(),
                              tr("Sequence name should contain at least one character"), QMessageBox::Ok);
        return;
    }
    // Combo indexes are stored directly as colour keys, which relies on the index-equals-key order
    // built in loadSettings.
    m_options->colorLabelSynced = ui.comboSyncColor->currentIndex();
    m_options->colorLabelUnsynced = ui.comboUnsyncColor->currentIndex();
    m_options->labelSynced = ui.checkSyncColor->isChecked();
    m_options->labelUnsynced = ui.checkUnsyncColor->isChecked();
    m_options->sequenceName = ui.editSeqName->text();
    m_options->seqNameSuffix = ui.editSeqNameSuffix->text();
    QDialog::reject();
}
