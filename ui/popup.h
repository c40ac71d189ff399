#pragma once

#include <QFrame>
#include <QPoint>

class QGridLayout;
class QLabel;
class QPropertyAnimation;
class QTimer;

// Where a small popup sits in its parent: a side code (0 left, 1 top, 2 right,
// 3 bottom) and an offset from that side, once horizontally and once vertically.
struct PopupAnchor {
    int horizontalSide = 0;
    int xOffset = 0;
    int verticalSide = 1;
    int yOffset = 0;
};

// A fading notice over its parent window: small at the anchored corner
// (type 0) or large in the middle (type 1). It fades in, stays for the given
// duration (longer while the mouse is over it) and fades out.
// Special durations: -2 stays until the mouse has moved; -3, -1 and 0 stay
// until the next showing.
class uiPopup : public QFrame {
    Q_OBJECT
public:
    static constexpr int kDefaultDuration = 5000;
    static constexpr int kUntilMouseMoves = -2;
    static constexpr int kUntilNextShow = -3;

    explicit uiPopup(QWidget* parent = nullptr);

    void setAnchor(const PopupAnchor& anchor) { m_anchor = anchor; }
    const PopupAnchor& anchor() const { return m_anchor; }
    int showDuration() const { return m_showDuration; }

    // The one way to show markup (the update notice): the other texts are plain,
    // since they may quote names taken from the user's files.
    void showRichText(const QString& sHtml, int showDuration, int popupType);

public slots:
    void show(int showDuration, int popupType);
    void show(int showDuration) { show(showDuration, 0); }
    void show() { show(kDefaultDuration, 0); }
    void show(const QString& sText, int showDuration, int popupType);
    void show(const QString& sText, int showDuration) { show(sText, showDuration, 0); }
    void show(const QString& sText) { show(sText, kDefaultDuration, 0); }

private slots:
    // The timer's check: fade out unless the popup must stay.
    void hideAnimation();
    // The animation's end: hides the popup at the end of a fade-out only.
    void hide();

private:
    QSize parentSize() const;
    void placeSmall();
    void placeLarge();
    void armTimer();

    QLabel* m_label = nullptr;
    QGridLayout* m_layout = nullptr;
    QPropertyAnimation* m_animation = nullptr;
    QTimer* m_timer = nullptr;
    PopupAnchor m_anchor;
    int m_showDuration = kDefaultDuration;
    QPoint m_cursorPos;
};
