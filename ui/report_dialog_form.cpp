/*
 * Builds the report dialog's widgets in code, lays them out on a four-column QGridLayout and then
 * sets their texts. setupUi stores every widget in the form and ends by calling retranslateUi,
 * which writes into those widgets, so setupUi must run first. Labels and check boxes span columns
 * 0 to 2, while combos and edit fields sit in column 3. Fixed spacers in columns 0 and 1 indent
 * the sequence and synchronization checks under the XML check. Every widget gets the dialog as its
 * parent, so the dialog owns and deletes them.
 */
#include "ui/report_dialog_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpacerItem>

namespace {

// A sunken horizontal rule one pixel high, used to separate the groups of fields.
QFrame* horizontalLine(QDialog* pDialog, const char* sName)
{
    auto* pLine = new QFrame(pDialog);
    pLine->setObjectName(QLatin1String(sName));
    pLine->setFrameShape(QFrame::HLine);
    pLine->setFrameShadow(QFrame::Sunken);
    pLine->setFixedHeight(1);
    return pLine;
}

template <typename T> T* named(QDialog* pDialog, const char* sName)
{
    auto* pWidget = new T(pDialog);
    pWidget->setObjectName(QLatin1String(sName));
    return pWidget;
}

// The popup list is given a wider minimum (167) than the combo's own minimum width (150). The
// combo grows only horizontally and never takes keyboard focus.
QComboBox* choiceCombo(QDialog* pDialog, const char* sName)
{
    auto* pCombo = named<QComboBox>(pDialog, sName);
    pCombo->setMinimumWidth(150);
    pCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pCombo->setFocusPolicy(Qt::NoFocus);
    pCombo->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView\n{\nmin-width: 167px;\n}"));
    return pCombo;
}

QCheckBox* choiceCheck(QDialog* pDialog, const char* sName)
{
    auto* pCheck = named<QCheckBox>(pDialog, sName);
    pCheck->setFocusPolicy(Qt::NoFocus);
    return pCheck;
}

// Each call returns a new 10-pixel fixed-width item; the layout takes ownership of it when it is
// added.
QSpacerItem* indent()
{
    return new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

} // namespace

void ReportDialogForm::setupUi(QDialog* pDialog)
{
    // A name the caller has already given the dialog is kept.
    if (pDialog->objectName().isEmpty())
        pDialog->setObjectName(QStringLiteral("dlgReport"));
    pDialog->resize(360, 649);
    pDialog->setMinimumWidth(360);
    // With a fixed size policy, the dialog keeps the 360 by 649 size set above as its size.
    pDialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pDialog->setAutoFillBackground(true);

    gridLayout = new QGridLayout(pDialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    labelRun_2 = named<QLabel>(pDialog, "labelRun_2");
    gridLayout->addWidget(labelRun_2, 0, 0, 1, 4);
    line_2 = horizontalLine(pDialog, "line_2");
    gridLayout->addWidget(line_2, 1, 0, 1, 4);
    labelRun = named<QLabel>(pDialog, "labelRun");
    gridLayout->addWidget(labelRun, 2, 0, 1, 3);
    comboRun = choiceCombo(pDialog, "comboRun");
    // Three placeholders stand for Always, Current run and Previous run; uiReportDialog later
    // trims them or appends run dates after them.
    comboRun->addItems({QString(), QString(), QString()}); // texts come with retranslateUi
    gridLayout->addWidget(comboRun, 2, 3);
    line = horizontalLine(pDialog, "line");
    gridLayout->addWidget(line, 3, 0, 1, 4);

    labelProblem = named<QLabel>(pDialog, "labelProblem");
    gridLayout->addWidget(labelProblem, 6, 0, 1, 3);
    checkXml = choiceCheck(pDialog, "checkXml");
    gridLayout->addWidget(checkXml, 7, 0, 1, 3);
    comboXml = choiceCombo(pDialog, "comboXml");
    gridLayout->addWidget(comboXml, 7, 3);
    // The sequence row is indented by one spacer column, and the synchronization row below it by
    // two.
    gridLayout->addItem(indent(), 14, 0);
    checkSeq = choiceCheck(pDialog, "checkSeq");
    gridLayout->addWidget(checkSeq, 14, 1, 1, 2);
    comboSeq = choiceCombo(pDialog, "comboSeq");
    gridLayout->addWidget(comboSeq, 14, 3);
    gridLayout->addItem(indent(), 15, 0);
    gridLayout->addItem(indent(), 15, 1);
    checkSync = choiceCheck(pDialog, "checkSync");
    gridLayout->addWidget(checkSync, 15, 2);
    checkOther = choiceCheck(pDialog, "checkOther");
    gridLayout->addWidget(checkOther, 17, 0, 1, 3);
    line_3 = horizontalLine(pDialog, "line_3");
    gridLayout->addWidget(line_3, 20, 0, 1, 4);

    checkReplyTo = choiceCheck(pDialog, "checkReplyTo");
    // "Reply to" starts checked, so the e-mail and name fields start enabled.
    checkReplyTo->setChecked(true);
    gridLayout->addWidget(checkReplyTo, 22, 0, 1, 4);
    labelEmail = named<QLabel>(pDialog, "labelEmail");
    gridLayout->addWidget(labelEmail, 23, 0, 1, 3);
    editEmail = named<QLineEdit>(pDialog, "editEmail");
    gridLayout->addWidget(editEmail, 23, 3);
    labelName = named<QLabel>(pDialog, "labelName");
    gridLayout->addWidget(labelName, 24, 0, 1, 3);
    editName = named<QLineEdit>(pDialog, "editName");
    gridLayout->addWidget(editName, 24, 3);
    line_4 = horizontalLine(pDialog, "line_4");
    gridLayout->addWidget(line_4, 27, 0, 1, 4);

    labelSubject = named<QLabel>(pDialog, "labelSubject");
    gridLayout->addWidget(labelSubject, 28, 0, 1, 3);
    editSubject = named<QLineEdit>(pDialog, "editSubject");
    gridLayout->addWidget(editSubject, 29, 0, 1, 4);
    labelMessage = named<QLabel>(pDialog, "labelMessage");
    gridLayout->addWidget(labelMessage, 31, 0, 1, 4);
    textMessage = named<QPlainTextEdit>(pDialog, "textMessage");
    textMessage->setMaximumHeight(150);
    gridLayout->addWidget(textMessage, 32, 0, 1, 4);
    buttonBox = named<QDialogButtonBox>(pDialog, "buttonBox");
    // uiReportDialog relabels OK as "Send report".
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttonBox->setCenterButtons(false);
    gridLayout->addWidget(buttonBox, 33, 0, 1, 4);

    QWidget::setTabOrder(comboRun, checkXml);
    QWidget::setTabOrder(checkXml, comboXml);
    QWidget::setTabOrder(comboXml, checkSeq);
    QWidget::setTabOrder(checkSeq, comboSeq);
    QWidget::setTabOrder(comboSeq, checkSync);
    QWidget::setTabOrder(checkSync, checkOther);
    QWidget::setTabOrder(checkOther, editEmail);
    QWidget::setTabOrder(editEmail, editName);
    QWidget::setTabOrder(editName, editSubject);
    QWidget::setTabOrder(editSubject, textMessage);

    retranslateUi(pDialog);
}

void ReportDialogForm::retranslateUi(QDialog* pDialog)
{
    // Texts are looked up under the "dlgReport" context, the same name setupUi gives the dialog by
    // default.
    const auto tr = [](const char* sText) { return QCoreApplication::translate("dlgReport", sText); };
    pDialog->setWindowTitle(tr("Report the problem"));
    labelRun_2->setText(tr("Please carefully fill in the following fields!"));
    labelRun->setText(tr("When the problem was occur?"));
    const char* const runItems[] = {"Always", "Current run", "Previous run"};
    // The loop is bounded by count because the run combo can have fewer than 3 items after
    // trimming; for example, with 1 item only "Always" is set. Items past index 2 are dates and
    // are left as they are.
    for (int i = 0; i < 3 && i < comboRun->count(); ++i)
        comboRun->setItemText(i, tr(runItems[i]));
    labelProblem->setText(tr("The problem is relate to:"));
    checkXml->setText(tr("Specific XML file"));
    checkSeq->setText(tr("Specific Sequence"));
    checkSync->setText(tr("Synchronization specific"));
    checkOther->setText(tr("Other"));
    checkReplyTo->setText(tr("Reply to"));
    labelEmail->setText(tr("Your E-mail for back response:"));
    labelName->setText(tr("Your name (optionally):"));
    labelSubject->setText(tr("Short description of the problem:"));
    labelMessage->setText(tr("Describe the problem in as much detail as possible:"));
}
