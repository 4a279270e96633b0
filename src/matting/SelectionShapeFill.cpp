/*
 * Converts the outline's points to the fill's own type and turns its zero-for-success result into
 * 1, or 0 on failure.
 */
#include "matting/SelectionShapeFill.h"

#include <vector>

#include "matting/PolygonFill.h"

int32_t FillSelectionOutline(std::span<const SpritePoint> closedOutline, Gray8& plane)
{
    std::vector<PolygonPoint> points;
    points.reserve(closedOutline.size());
    for (const SpritePoint& p : closedOutline) points.push_back({p.x, p.y});
    return FillPolygonMask(static_cast<int32_t>(points.size()), points.data(), plane) == 0 ? 1 : 0;
}
