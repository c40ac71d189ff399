/*
 * Declares the widget pointers of the report dialog form and the two calls that fill them. Every
 * pointer stays null until setupUi creates its widget with the dialog as parent.
 */
#pragma once

class QCheckBox;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The form "dlgReport" of the problem-report dialog, built in code. Texts are translated in the
// form's context.
struct ReportDialogForm {
    QGridLayout* gridLayout = nullptr;
    QLabel* labelRun_2 = nullptr;
    QFrame* line_2 = nullptr;
    QLabel* labelRun = nullptr;
    // Items 0 to 2 are Always, Current run and Previous run; uiReportDialog may trim them or
    // append run dates after them.
    QComboBox* comboRun = nullptr;
    QFrame* line = nullptr;
    QLabel* labelProblem = nullptr;
    QCheckBox* checkXml = nullptr;
    QComboBox* comboXml = nullptr;
    QCheckBox* checkSeq = nullptr;
    QComboBox* comboSeq = nullptr;
    QCheckBox* checkSync = nullptr;
    QCheckBox* checkOther = nullptr;
    QFrame* line_3 = nullptr;
    QCheckBox* checkReplyTo = nullptr;
    QLabel* labelEmail = nullptr;
    QLineEdit* editEmail = nullptr;
    QLabel* labelName = nullptr;
    QLineEdit* editName = nullptr;
    QFrame* line_4 = nullptr;
    QLabel* labelSubject = nullptr;
    QLineEdit* editSubject = nullptr;
    QLabel* labelMessage = nullptr;
    QPlainTextEdit* textMessage = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog);
    void retranslateUi(QDialog* pDialog);
};
