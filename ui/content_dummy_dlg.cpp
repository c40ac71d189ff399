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
    return m_frameDlg;
}

int uiContentDummyDlg::exec()
{
    if (!m_frameDlg)
        return QDialog::Rejected;
    m_frameDlg->wrapIntoFrame(this);
    ModalArrowCursor arrow;
    return m_frameDlg->exec();
}

void uiContentDummyDlg::open()
{
    if (!m_frameDlg)
        return;
    m_frameDlg->wrapIntoFrame(this);
    m_frameDlg->open();
}

void uiContentDummyDlg::show()
{
    if (!m_frameDlg)
        return;
    m_frameDlg->setWindowModality(windowModality());
    m_frameDlg->wrapIntoFrame(this);
    m_frameDlg->show();
    m_frameDlg->raise();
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
