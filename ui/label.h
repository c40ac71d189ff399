#pragma once

#include <QLabel>

// A label that draws its own text while disabled, in the palette's foreground,
// instead of the style's greyed-out disabled text.
class uiLabel : public QLabel {
    Q_OBJECT
public:
    explicit uiLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
