/*
 * Runs a content dialog inside a frame dialog it creates on construction. Each exec, open or show
 * first wraps the content into that frame and then drives the frame, so the caller gets the
 * frame's result. Once the frame is gone these calls do nothing, and exec returns Rejected.
 */
#include "ui/content_dummy_dlg.h"

#include "ui/cursor_guards.h"
#include "ui/frame_dummy_dlg.h"

uiContentDummyDlg::uiContentDummyDlg(QWidget* parent, Qt::WindowFlags) :
    QDialog(parent), m_frameDlg(new uiFrameDummyDlg(parent))
{
}

uiContentDummyDlg::~uiContentDummyDlg()
{
    if (m_frameDlg)
        m_frameDlg->deleteLater();
}

uiFrameDummyDlg* uiContentDummyDlg::frame() const
{
    return static_cast<uiFrameDummyDlg*>(m_frameDlg.data());
}

int uiContentDummyDlg::exec()
{
    if (!m_frameDlg)
        return QDialog::Rejected;
    frame()->wrapIntoFrame(this);
    ModalArrowCursor arrow;
    return frame()->exec();
}

void uiContentDummyDlg::open()
{
    if (!m_frameDlg)
        return;
    frame()->wrapIntoFrame(this);
    frame()->open();
}

void uiContentDummyDlg::show()
{
    if (!m_frameDlg)
        return;
    // Copied by hand: show, unlike exec and open, sets no modality on the frame.
    frame()->setWindowModality(windowModality());
    frame()->wrapIntoFrame(this);
    frame()->show();
    frame()->raise();
}

void uiContentDummyDlg::done(int r)
{
    KeepMousePosition keep;
    QDialog::done(r);
}

void uiContentDummyDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_wasShown = true;
}
