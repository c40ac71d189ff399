#include "ui/file_dialog.h"

#include <QShowEvent>
#include <QWindow>

uiFileDialog::uiFileDialog(QWidget* pOwner, const QString& sCaption)
    : QFileDialog(nullptr, sCaption), m_owner(pOwner ? pOwner->window() : nullptr)
{
    setWindowModality(Qt::ApplicationModal);
    // Room for the name, size, type and date columns beside the places.
    resize(900, 540);
}

void uiFileDialog::showEvent(QShowEvent* pEvent)
{
    QFileDialog::showEvent(pEvent);
    if (pEvent->spontaneous() || !m_owner)
        return;
    QRect placed = frameGeometry();
    placed.moveCenter(m_owner->frameGeometry().center());
    move(placed.topLeft());
    if (windowHandle() && m_owner->windowHandle())
        windowHandle()->setTransientParent(m_owner->windowHandle());
}
