#pragma once

#include <QSplitter>

// A vertical splitter whose handles move together with those of a partner
// splitter (the track headers and the track rows keep equal heights).
class uiBoundSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit uiBoundSplitter(QWidget* pParent);

    void setPartner(uiBoundSplitter* pPartner) { m_pPartner = pPartner; }

public slots:
    // Moves the partner's handle of that index to pos without its echo.
    void moveSplitterBind(int pos, int index);
    // Moves this splitter's own handle without emitting splitterMoved.
    void moveSplitterSolo(int pos, int index);

private:
    uiBoundSplitter* m_pPartner = nullptr;
};
