#pragma once

#include <QPushButton>

// A push button that draws its own text while disabled, in the palette's
// foreground, instead of the style's greyed-out disabled text.
class uiPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit uiPushButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
