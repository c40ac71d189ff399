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

    // showPopupMsg's durations (ms) and popup types, as the popup reads them.
    static constexpr int kPopupDefaultMs = 5000;
    static constexpr int kPopupUntilMouseMoves = -2;
    static constexpr int kSmallPopup = 0; // at the anchor corner
    static constexpr int kLargePopup = 1; // large, centred

    bool stopRequested() const { return m_bStop.load(); }
    bool continueFlag() const { return m_bContinue.load(); }

signals:
    void showPopupMsg(QString str, int duration = kPopupDefaultMs, int popupType = kSmallPopup);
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
