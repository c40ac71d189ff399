#include "modal_answers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <gtest/gtest.h>

namespace testmodal {
namespace {

void rejectModal(QWidget* pModal)
{
    if (auto* pDialog = qobject_cast<QDialog*>(pModal))
        pDialog->reject();
    else
        pModal->close();
}

QAbstractButton* findButton(QWidget* pModal, const QString& sName)
{
    const auto buttons = pModal->findChildren<QAbstractButton*>();
    for (QAbstractButton* pButton : buttons) {
        if (pButton->isVisibleTo(pModal) &&
            (pButton->objectName() == sName || pButton->text().remove(QLatin1Char('&')) == sName))
            return pButton;
    }
    return nullptr;
}

QMessageBox* messageBoxOf(QWidget* pModal)
{
    if (auto* pBox = qobject_cast<QMessageBox*>(pModal))
        return pBox;
    return pModal->findChild<QMessageBox*>();
}

void clickOrReject(QWidget* pModal, QAbstractButton* pButton, const QString& sWhat)
{
    if (pButton) {
        pButton->click();
        return;
    }
    ADD_FAILURE() << "modal " << pModal->metaObject()->className() << " has no button " << sWhat.toStdString();
    rejectModal(pModal);
}

} // namespace

ModalAnswers::ModalAnswers(int timeoutMs) : m_timeoutMs(timeoutMs)
{
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

ModalAnswers::~ModalAnswers()
{
    m_timer.stop();
    if (!m_answers.isEmpty())
        ADD_FAILURE() << m_answers.size() << " modal answer(s) never used";
}

ModalAnswers& ModalAnswers::act(Action action)
{
    m_answers.enqueue(std::move(action));
    if (!m_timer.isActive()) {
        m_sinceLastAnswer.start();
        m_timer.start();
    }
    return *this;
}

ModalAnswers& ModalAnswers::click(const QString& sName)
{
    return act([sName](QWidget* pModal) { clickOrReject(pModal, findButton(pModal, sName), sName); });
}

ModalAnswers& ModalAnswers::click(QMessageBox::StandardButton button)
{
    return act([button](QWidget* pModal) {
        QMessageBox* pBox = messageBoxOf(pModal);
        clickOrReject(pModal, pBox ? pBox->button(button) : nullptr,
                      QStringLiteral("standard button %1").arg(static_cast<int>(button)));
    });
}

ModalAnswers& ModalAnswers::closeFrame()
{
    return act([](QWidget* pModal) {
        clickOrReject(pModal, findButton(pModal, QStringLiteral("btnClose")), QStringLiteral("btnClose"));
    });
}

ModalAnswers& ModalAnswers::chooseFile(const QString& sPath)
{
    return act([sPath](QWidget* pModal) {
        auto* pDialog = qobject_cast<QFileDialog*>(pModal);
        if (!pDialog) {
            ADD_FAILURE() << "expected a file dialog, met " << pModal->metaObject()->className();
            rejectModal(pModal);
            return;
        }
        pDialog->selectFile(sPath);
        static_cast<QDialog*>(pDialog)->accept(); // public in the base, overridden by the file dialog
    });
}

void ModalAnswers::tick()
{
    // Slower polls after the first: a modal that comes from a queued signal
    // needs a few event-loop turns.
    m_timer.setInterval(5);
    QWidget* pModal = QApplication::activeModalWidget();
    if (!pModal || !pModal->isVisible()) {
        if (!m_answers.isEmpty() && m_sinceLastAnswer.elapsed() > m_timeoutMs) {
            ADD_FAILURE() << "no modal came within " << m_timeoutMs << " ms; " << m_answers.size()
                          << " answer(s) unused";
            m_answers.clear();
        }
        return;
    }
    // An answer that turns the event loop (a wait inside it) meets its own
    // modal again; only a modal it opened is the next one.
    if (m_acting.contains(pModal))
        return;
    const QMessageBox* pBox = messageBoxOf(pModal);
    m_seen.append(pBox ? pBox->text() : pModal->windowTitle());
    if (m_answers.isEmpty()) {
        ADD_FAILURE() << "unexpected modal " << pModal->metaObject()->className() << ": "
                      << m_seen.last().toStdString();
        rejectModal(pModal);
        return;
    }
    // Taken before acting: the answer may open the next modal from inside.
    const Action action = m_answers.dequeue();
    m_sinceLastAnswer.start();
    m_acting.append(pModal);
    action(pModal);
    m_acting.removeLast(); // answers nest, so the last entry is this one (null if it died)
}

} // namespace testmodal
