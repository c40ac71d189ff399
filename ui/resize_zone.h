#pragma once

#include <QPoint>
#include <QSize>
#include <Qt>

// The corner or edge of a frameless window grabbed for resizing; None while no
// resize is in progress. The values are the resize states 1..8, clockwise from
// the top-left corner.
enum class ResizeZone : int {
    None = 0,
    TopLeft = 1,
    Top = 2,
    TopRight = 3,
    Right = 4,
    BottomRight = 5,
    Bottom = 6,
    BottomLeft = 7,
    Left = 8,
};

// How a zone resizes: kx and ky scale the mouse travel into the new width and
// height; mx and my say whether the left or top side follows the mouse.
struct ResizeRule {
    Qt::CursorShape cursor;
    int kx;
    int ky;
    int mx;
    int my;
};

// The rule of a zone other than None.
const ResizeRule& resizeRule(ResizeZone zone);

// The window edges a zone moves, for a compositor-driven resize.
Qt::Edges resizeEdges(ResizeZone zone);

// Where a mouse point lies relative to the resize bands (12 px wide; corners
// reach 25 px along each side). A point in a band but beyond the window's
// extent has neither a zone nor bInside.
struct ResizeHit {
    ResizeZone zone = ResizeZone::None;
    bool bInside = false;
};

// offset: the global mouse position minus the top-left corner of the window's
// frame geometry; size: the window's own width and height.
ResizeHit hitResizeZone(QPoint offset, QSize size);
