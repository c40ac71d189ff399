#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QMessageBox>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

namespace testmodal {

// Answers the modal dialogs that the code under test opens (content dialogs in
// their frame, message boxes, file dialogs), in the order the answers were
// given, from a zero-time timer that runs inside the modal's own event loop.
// It never hangs a test: a modal without an answer left, a button that is not
// there, or no modal within the time-out is a test failure, and the modal met
// is rejected. Answers not used by the end of the scope fail the test too.
class ModalAnswers {
public:
    using Action = std::function<void(QWidget* pModal)>;

    explicit ModalAnswers(int timeoutMs = 10000);
    ~ModalAnswers();
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;

    // Clicks the button whose object name, or text without '&', is sName.
    ModalAnswers& click(const QString& sName);
    // Clicks a message box's standard button.
    ModalAnswers& click(QMessageBox::StandardButton button);
    // Clicks the close button of the frameless frame.
    ModalAnswers& closeFrame();
    // Selects a file in a file dialog and accepts it.
    ModalAnswers& chooseFile(const QString& sPath);
    // Any other answer.
    ModalAnswers& act(Action action);

    // The message-box texts (or window titles) of the modals answered so far.
    const QStringList& seen() const { return m_seen; }
    int pending() const { return m_answers.size(); }

private:
    void tick();

    QQueue<Action> m_answers;
    QStringList m_seen;
    QList<QPointer<QWidget>> m_acting; // modals whose answer is running
    QTimer m_timer;
    QElapsedTimer m_sinceLastAnswer;
    int m_timeoutMs;
};

} // namespace testmodal
