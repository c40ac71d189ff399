#pragma once

#include <QMessageBox>
#include <QString>

// Answers the next message box that opens modally: clicks the given button (or closes its frame
// with NoButton) and keeps the box's text. Polls for 5 s at most; without a box, seen() stays
// false and nothing hangs.
class ModalBoxAnswer {
public:
    explicit ModalBoxAnswer(QMessageBox::StandardButton button = QMessageBox::Ok);
    ~ModalBoxAnswer();
    ModalBoxAnswer(const ModalBoxAnswer&) = delete;
    ModalBoxAnswer& operator=(const ModalBoxAnswer&) = delete;

    bool seen() const;
    QString text() const;

private:
    struct State;
    State* state;
};
