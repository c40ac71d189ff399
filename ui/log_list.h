#pragma once

#include "ui_log_list.h"

#include <QFrame>
#include <QRect>

class QPropertyAnimation;
class UserLog;
struct LogRecord;

using LogListUi = Ui::widgetLogList;

// The panel that shows a result sequence's user log as a table of time and
// text, newest entry on top, following the log live. It slides in and out by
// animating its height.
class uiLogList : public QFrame {
    Q_OBJECT
public:
    explicit uiLogList(QWidget* parent = nullptr);

    // Binds the panel to a log (not null) and shows its records. Binding the
    // log already shown changes nothing.
    void setUserLog(UserLog* pLog);
    UserLog* userLog() const { return m_userLog; }
    int rowCount() const { return ui.tableWidget->rowCount(); }

    void showAnimated(quint16 duration);
    void hideAnimated(quint16 duration);
    // Empties the table at once, whatever the bound log holds (a new run starts).
    void clearRows();

    LogListUi ui;

public slots:
    // The slots act only on signals of the bound log: queued signals of a log
    // unbound since, or already dead, still arrive and are dropped.
    void addLogRecord(const LogRecord* pRecord);
    void clear();
    // The log announced its destruction: the panel keeps its rows and follows no log.
    void close();

private:
    void onHideFinished();
    bool fromBoundLog() const;
    void fillRow(int row, const LogRecord& record);

    UserLog* m_userLog = nullptr;
    QPropertyAnimation* m_animation = nullptr;
    QRect m_savedGeometry;
};
