/*
 * Shows a QMessageBox inside a frameless frame dialog instead of as its own window. The box is
 * built without a parent and its frame takes it in at exec, which wraps it in the frame, runs the
 * frame modally under an arrow cursor and turns a frame close into the result Close. The static
 * warning and information helpers log the text and then return the box's result. The destructor
 * schedules the frame's deletion.
 */
#include "ui/message_box.h"

#include "ui/cursor_guards.h"
#include "ui/frame_dummy_dlg.h"

#include <QDebug>
#include <QGridLayout>
#include <QSpacerItem>

uiMessageBox::uiMessageBox(Icon icon, const QString& sTitle, const QString& sText, StandardButtons buttons,
                           QWidget* parent, Qt::WindowFlags flags) :
    QMessageBox(icon, sTitle, sText, buttons, nullptr, flags), m_frame(new uiFrameDummyDlg(parent))
{
    setTextFormat(Qt::PlainText);
    frame()->ui.titleAppName->hide();
}

uiMessageBox::~uiMessageBox()
{
    if (m_frame)
        m_frame->deleteLater();
}

uiFrameDummyDlg* uiMessageBox::frame() const
{
    return static_cast<uiFrameDummyDlg*>(m_frame.data());
}

void uiMessageBox::placeIntoFrame()
{
    if (!m_frame)
        return;
    frame()->wrapIntoFrame(this);
    // Keeps the box at least 250 px wide inside the frame.
    if (auto* pGrid = qobject_cast<QGridLayout*>(layout()))
        pGrid->addItem(new QSpacerItem(250, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), pGrid->rowCount(),
                       0, 1, pGrid->columnCount());
}

int uiMessageBox::exec()
{
    // The frame has already been destroyed, for example along with its parent, so the box is never
    // shown and reports Close.
    if (!m_frame) {
        setResult(Close);
        return 0;
    }
    placeIntoFrame();
    int frameResult = 0;
    {
        // The inner scope ends the arrow-cursor guard as soon as the frame's loop returns.
        ModalArrowCursor arrow;
        frameResult = frame()->exec();
    }
    // A frame result of 0 means the frame was closed, or a button with no standard role ended the
    // box.
    if (frameResult == 0) {
        setResult(Close);
        return 0;
    }
    return frameResult;
}

void uiMessageBox::done(int r)
{
    KeepMousePosition keep;
    QMessageBox::done(r);
}

int uiMessageBox::run(Icon icon, QWidget* parent, const QString& sTitle, const QString& sText,
                      StandardButtons buttons, StandardButton defaultButton)
{
    uiMessageBox box(icon, sTitle, sText, buttons, parent);
    box.setDefaultButton(defaultButton);
    box.exec();
    // Returns result() rather than exec's value, so a closed frame gives Close instead of 0.
    return box.result();
}

int uiMessageBox::warning(QWidget* parent, const QString& sTitle, const QString& sText, StandardButtons buttons,
                          StandardButton defaultButton)
{
    qDebug() << "WARNING msgbox: " << sText;
    return run(Warning, parent, sTitle, sText, buttons, defaultButton);
}

int uiMessageBox::information(QWidget* parent, const QString& sTitle, const QString& sText,
                              StandardButtons buttons, StandardButton defaultButton)
{
    qDebug() << "INFORMATION msgbox: " << sText;
    return run(Information, parent, sTitle, sText, buttons, defaultButton);
}
