/*
 * Hosts one content dialog in a frameless, translucent window that has its own title bar and a
 * shadowed panel. wrapIntoFrame turns the content into a plain child of the panel and ties its
 * finished signal to the frame's done, so ending the content ends the frame. Each show sizes the
 * frame to its content and, in compact mode, places it by its close button.
 */
#include "ui/frame_dummy_dlg.h"

#include "ui/window_shadow.h"

#include <QShowEvent>

namespace {
// Without a border rule the native button face is drawn and the image is not.
const char* const kCloseButtonSheet = "QToolButton { border: none; image: url(:/icons/close); padding: 6px; } "
                                      "QToolButton:pressed { padding: 7px; }";
} // namespace

uiFrameDummyDlg::uiFrameDummyDlg(QWidget* parent) : uiResizableDialog(parent)
{
    ui.setupUi(this);
    // After the form: the title bar replaced the flags while it was built.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    ui.titleBar->setWindow(this);

    addWindowShadow(ui.centralWidget);
    ui.centralWidget->installEventFilter(this);
}

void uiFrameDummyDlg::wrapIntoFrame(QDialog* pContent)
{
    m_contentDlg = pContent;
    // Empty flags turn the dialog from a top-level window into a child widget, so it can sit in
    // the panel's layout.
    pContent->setWindowFlags({});
    // UniqueConnection keeps a repeated wrap of the same dialog from calling done more than once.
    connect(pContent, &QDialog::finished, this, &QDialog::done, Qt::UniqueConnection);
    pContent->setObjectName(QStringLiteral("contentWidget"));
    pContent->setStyleSheet(QString());
    pContent->setAttribute(Qt::WA_ShowWithoutActivating);
    pContent->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    pContent->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    pContent->setCursor(Qt::ArrowCursor);
    // Added only on the first wrap; later wraps find it already in the layout.
    if (ui.verticalLayout->indexOf(pContent) < 0)
        ui.verticalLayout->addWidget(pContent);
    // An earlier done() hid the content; it shows with the frame again.
    pContent->setVisible(true);
}

void uiFrameDummyDlg::reject()
{
    if (m_contentDlg)
        m_contentDlg->reject();
    else
        QDialog::reject();
}

void uiFrameDummyDlg::applyCompactLayout()
{
    layout()->setContentsMargins(3, 3, 3, 3);
    ui.titleBar->setMinimumHeight(20);
    ui.titleBar->layout()->setContentsMargins(2, 0, 0, 0);
    ui.titleAppName->hide();
    ui.btnClose->setFixedSize(20, 20);
    ui.btnClose->setStyleSheet(QString::fromLatin1(kCloseButtonSheet));
}

void uiFrameDummyDlg::showEvent(QShowEvent* event)
{
    if (compactMode)
        applyCompactLayout();
    ui.titleWndName->setText(m_contentDlg ? m_contentDlg->windowTitle() : QString());
    ui.centralWidget->adjustSize();
    adjustSize();
    if (compactMode) {
        const QPoint corner =
            ui.btnClose->parentWidget()->mapTo(this, ui.btnClose->frameGeometry().topRight());
        // The frame moves by the button's corner offset within it, so that corner lands exactly on
        // compactAnchor.
        move(compactAnchor - corner);
    }
    QDialog::showEvent(event);
}
