#include "ui/file_dialog.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QShowEvent>
#include <QTreeView>
#include <QWindow>

namespace {

// Qt's own dialog sizes its date column for a shorter date than the one it shows ("13 Dec ...8:10"):
// give the column the width of a long date in the system's own short format.
void fitDateColumn(QFileDialog& dialog)
{
    auto* pDetails = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!pDetails)
        return; // the desktop's own dialog
    const int iDateColumn = 3;
    const QDateTime longDate(QDate(2000, 12, 28), QTime(23, 58, 58));
    const QString sSample = QLocale::system().toString(longDate, QLocale::ShortFormat);
    const int iWidth = pDetails->fontMetrics().horizontalAdvance(sSample + QStringLiteral("MM"));
    pDetails->header()->resizeSection(iDateColumn, qMax(pDetails->header()->sectionSize(iDateColumn), iWidth));
}

} // namespace

uiFileDialog::uiFileDialog(QWidget* pOwner, const QString& sCaption)
    : QFileDialog(nullptr, sCaption), m_owner(pOwner ? pOwner->window() : nullptr)
{
    setWindowModality(Qt::ApplicationModal);
    // Room for the name, size, type and date columns beside the places.
    resize(980, 540);
}

void uiFileDialog::showEvent(QShowEvent* pEvent)
{
    QFileDialog::showEvent(pEvent);
    fitDateColumn(*this);
    if (pEvent->spontaneous() || !m_owner)
        return;
    QRect placed = frameGeometry();
    placed.moveCenter(m_owner->frameGeometry().center());
    move(placed.topLeft());
    if (windowHandle() && m_owner->windowHandle())
        windowHandle()->setTransientParent(m_owner->windowHandle());
}
