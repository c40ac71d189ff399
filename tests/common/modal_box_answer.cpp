/*
 * Polls every 10 ms on a heap timer for a visible message box, which is either the modal widget
 * itself or a box inside it. On finding one it stops polling, keeps the box's text and clicks the
 * requested button; if the box has no such button, a modal QDialog is rejected instead. State
 * lives on the heap so the lambda holds a pointer that stays valid. The destructor deletes the
 * timer first, which also drops its connection, and then the state.
 */
#include "modal_box_answer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

struct ModalBoxAnswer::State {
    QMessageBox::StandardButton button;
    QPointer<QTimer> timer;
    QElapsedTimer clock;
    bool seen = false;
    QString text;
};

ModalBoxAnswer::ModalBoxAnswer(QMessageBox::StandardButton button) : state(new State)
{
    state->button = button;
    state->clock.start();
    auto* pTimer = new QTimer;
    state->timer = pTimer;
    pTimer->setInterval(10);
    State* pState = state;
    QObject::connect(pTimer, &QTimer::timeout, pTimer, [pState, pTimer] {
        // After 5000 ms the timer stops without answering anything, and seen() stays false.
        if (pState->clock.elapsed() > 5000) {
            pTimer->stop();
            return;
        }
        QWidget* pModal = QApplication::activeModalWidget();
        if (!pModal)
            return;
        auto* pBox = qobject_cast<QMessageBox*>(pModal);
        if (!pBox)
            pBox = pModal->findChild<QMessageBox*>();
        if (!pBox || !pBox->isVisible())
            return;
        pTimer->stop();
        pState->seen = true;
        pState->text = pBox->text();
        if (QAbstractButton* pButton = pBox->button(pState->button))
            pButton->click();
        else if (auto* pDialog = qobject_cast<QDialog*>(pModal))
            pDialog->reject(); // the frame's close
    });
    pTimer->start();
}

ModalBoxAnswer::~ModalBoxAnswer()
{
    delete state->timer;
    delete state;
}

bool ModalBoxAnswer::seen() const
{
    return state->seen;
}

QString ModalBoxAnswer::text() const
{
    return state->text;
}
