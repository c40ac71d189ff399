#include "ui/log_list.h"

#include "engine/user_log.h"

#include <QMutexLocker>
#include <QPropertyAnimation>

uiLogList::uiLogList(QWidget* parent) : QFrame(parent), m_animation(new QPropertyAnimation(this))
{
    ui.setupUi(this);
    ui.tableWidget->setFocusPolicy(Qt::NoFocus);
    // 60 px holds "hh:mm:ss" in the theme's narrow font; a wider substitute
    // font gets the width it needs instead of an elided time.
    const int timeWidth = ui.tableWidget->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 12;
    ui.tableWidget->setColumnWidth(0, qMax(60, timeWidth));
    ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui.tableWidget->horizontalHeader()->setStretchLastSection(true);
    ui.tableWidget->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_animation->setTargetObject(this);
    m_animation->setPropertyName("geometry");
}

void uiLogList::setUserLog(UserLog* pLog)
{
    if (pLog == m_userLog)
        return;
    if (m_userLog) {
        // Only the panel's own connections go: the main window listens too.
        disconnect(m_userLog, nullptr, this, nullptr);
        clearRows();
    }
    m_userLog = pLog;
    // Connected and read under the log's lock, which `added` is emitted under:
    // every record is either in the list read here or announced afterwards.
    QMutexLocker locker(&pLog->mutex());
    connect(pLog, &UserLog::added, this, &uiLogList::addLogRecord, Qt::UniqueConnection);
    connect(pLog, &UserLog::cleared, this, &uiLogList::clear, Qt::UniqueConnection);
    connect(pLog, &UserLog::destroyed, this, &uiLogList::close, Qt::UniqueConnection);
    const QList<LogRecord> records = pLog->records();
    clearRows();
    ui.tableWidget->setRowCount(records.size());
    for (int i = 0; i < records.size(); ++i)
        fillRow(records.size() - 1 - i, records.at(i));
}

bool uiLogList::fromBoundLog() const
{
    // sender() is null for a queued signal whose connection is gone (a log
    // unbound or dead since it was emitted), so such signals are dropped too.
    const QObject* pSender = sender();
    return pSender && pSender == m_userLog;
}

void uiLogList::fillRow(int row, const LogRecord& record)
{
    ui.tableWidget->setItem(row, 0, new QTableWidgetItem(record.time.toString(Qt::TextDate)));
    ui.tableWidget->setItem(row, 1, new QTableWidgetItem(record.text));
}

void uiLogList::addLogRecord(const LogRecord* pRecord)
{
    if (!fromBoundLog() || !pRecord)
        return;
    ui.tableWidget->insertRow(0);
    fillRow(0, *pRecord);
}

void uiLogList::clear()
{
    if (fromBoundLog())
        clearRows();
}

void uiLogList::clearRows()
{
    ui.tableWidget->clearContents();
    ui.tableWidget->setRowCount(0);
}

void uiLogList::close()
{
    if (fromBoundLog())
        m_userLog = nullptr;
}

void uiLogList::hideAnimated(quint16 duration)
{
    if (m_animation->state() == QAbstractAnimation::Running)
        return;
    connect(m_animation, &QPropertyAnimation::finished, this, &uiLogList::onHideFinished, Qt::UniqueConnection);
    m_animation->setDuration(duration);
    m_savedGeometry = geometry();
    QRect collapsed = geometry();
    collapsed.setHeight(0);
    m_animation->setStartValue(geometry());
    m_animation->setEndValue(collapsed);
    m_animation->start();
}

void uiLogList::onHideFinished()
{
    QWidget::hide();
    if (!m_savedGeometry.isNull())
        setGeometry(m_savedGeometry);
}

void uiLogList::showAnimated(quint16 duration)
{
    if (m_animation->state() == QAbstractAnimation::Running)
        return;
    disconnect(m_animation, &QPropertyAnimation::finished, this, &uiLogList::onHideFinished);
    m_animation->setDuration(duration);
    QRect collapsed = geometry();
    collapsed.setHeight(0);
    m_animation->setStartValue(collapsed);
    m_animation->setEndValue(geometry());
    m_animation->start();
    QWidget::show();
}
