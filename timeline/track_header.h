#pragma once

#include <QFrame>

class QLabel;
class uiSynchroTrack;

// The header of one row: the track's icon and name ("CAM1", "REC2+", ...).
class uiSynchroTrackHeader : public QFrame {
    Q_OBJECT
public:
    uiSynchroTrackHeader(uiSynchroTrack* pTrack, QWidget* pPanel);

    QLabel* nameLabel() const { return m_pName; }
    QLabel* iconLabel() const { return m_pIcon; }

public slots:
    void setupUi();
    // Name, icon and tooltip from the track's kind, ordinal and id-group index.
    void updateContent();

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    // The icon above the name, or the name alone in a low row.
    void placeLabels(const QSize& size);
    // Shrinks the name's font until the name fits the column.
    void fitName();

    uiSynchroTrack* m_pTrack;
    QLabel* m_pName = nullptr;
    QLabel* m_pIcon = nullptr;
};
