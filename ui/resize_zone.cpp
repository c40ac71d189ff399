/*
 * Maps a mouse position near a frameless window's border to one of eight resize zones, and maps
 * each zone to its cursor, its resize factors and the Qt edges that a compositor resize moves.
 * hitResizeZone finds the zone; resizeRule indexes kRules by the zone's integer value, and
 * resizeEdges switches on it.
 */
#include "ui/resize_zone.h"

#include <array>
#include <cstdlib>

namespace {
// The band reaches 11 px to both sides of an edge, because every test compares an absolute
// distance.
constexpr int kBand = 12;
constexpr int kCorner = 25;

// Indexed by the zone's value; entry 0 stands for None and is never used.
const std::array<ResizeRule, 9> kRules = {{
    {Qt::ArrowCursor, 0, 0, 0, 0},
    {Qt::SizeFDiagCursor, -1, -1, 1, 1},
    {Qt::SizeVerCursor, 0, -1, 0, 1},
    {Qt::SizeBDiagCursor, 1, -1, 0, 1},
    {Qt::SizeHorCursor, 1, 0, 0, 0},
    {Qt::SizeFDiagCursor, 1, 1, 0, 0},
    {Qt::SizeVerCursor, 0, 1, 0, 0},
    {Qt::SizeBDiagCursor, -1, 1, 1, 0},
    {Qt::SizeHorCursor, -1, 0, 1, 0},
}};

ResizeHit zone(ResizeZone z)
{
    return ResizeHit{z, false};
}
} // namespace

// None gives the arrow entry, with all four factors at 0.
const ResizeRule& resizeRule(ResizeZone zone)
{
    return kRules[static_cast<size_t>(zone)];
}

Qt::Edges resizeEdges(ResizeZone zone)
{
    switch (zone) {
    case ResizeZone::TopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case ResizeZone::Top: return Qt::TopEdge;
    case ResizeZone::TopRight: return Qt::TopEdge | Qt::RightEdge;
    case ResizeZone::Right: return Qt::RightEdge;
    case ResizeZone::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
    case ResizeZone::Bottom: return Qt::BottomEdge;
    case ResizeZone::BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case ResizeZone::Left: return Qt::LeftEdge;
    case ResizeZone::None: break;
    }
    return {};
}

ResizeHit hitResizeZone(QPoint offset, QSize size)
{
    const int dx = offset.x();
    const int dy = offset.y();
    const int w = size.width();
    const int h = size.height();
    // The first band that matches decides; the side bands win over top and bottom.
    if (std::abs(dx) < kBand) {
        if (std::abs(dy) < kCorner)
            return zone(ResizeZone::TopLeft);
        if (std::abs(dy - h) < kCorner)
            return zone(ResizeZone::BottomLeft);
        // In the side band but beyond both corner reaches, only a dy strictly between -h and h
        // gives Left.
        return zone(std::abs(dy) < h ? ResizeZone::Left : ResizeZone::None);
    }
    if (std::abs(dx - w) < kBand) {
        if (std::abs(dy) < kCorner)
            return zone(ResizeZone::TopRight);
        if (std::abs(dy - h) < kCorner)
            return zone(ResizeZone::BottomRight);
        return zone(std::abs(dy) < h ? ResizeZone::Right : ResizeZone::None);
    }
    if (std::abs(dy) < kBand) {
        // A top-band point within 25 px of a side, but outside both side bands, still counts as a
        // corner: for example (20, 3) is TopLeft.
        if (std::abs(dx) < kCorner)
            return zone(ResizeZone::TopLeft);
        if (std::abs(dx - w) < kCorner)
            return zone(ResizeZone::TopRight);
        return zone(std::abs(dx) < w ? ResizeZone::Top : ResizeZone::None);
    }
    if (std::abs(dy - h) < kBand) {
        if (std::abs(dx) < kCorner)
            return zone(ResizeZone::BottomLeft);
        if (std::abs(dx - w) < kCorner)
            return zone(ResizeZone::BottomRight);
        return zone(std::abs(dx) < w ? ResizeZone::Bottom : ResizeZone::None);
    }
    return ResizeHit{ResizeZone::None, true};
}
