#pragma once

#include <QMessageBox>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <atomic>

// The base of the synchronization engine: the signals by which a background
// job reports to the GUI thread and the slot by which the controller answers
// a message box. The job never waits for that answer.
class Engine : public QObject {
    Q_OBJECT
public:
    Engine();
    ~Engine() override;

    // The job body; runs on a pool thread.
    virtual void run() = 0;

    bool stopRequested() const { return m_bStop.load(); }
    bool continueFlag() const { return m_bContinue.load(); }

signals:
    void showPopupMsg(QString str, int duration = 5000, int popupType = 0);
    void showWindowMsg(QString str, QFlags<QMessageBox::StandardButton> buttons);
    void progressUpdated();
    void finished();

public slots:
    void continueProcess(bool bContinue = true);

protected:
    // Written by the GUI thread, read by the job between operations.
    std::atomic<bool> m_bStop{false};

private:
    QWaitCondition m_continued;
    QMutex m_mutex;
    std::atomic<bool> m_bContinue{true};
};
