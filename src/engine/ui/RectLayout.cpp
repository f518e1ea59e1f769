/*
 * Computes UI rectangles from plain numbers: a child's box from its parent's, the canvas scale
 * from the screen size, and the mapping to pixels through nested scales.
 */
#include "engine/ui/RectLayout.h"

#include <cmath>

namespace ui {

Rect ComputeRect(const Rect& parent, const RectSpec& s) {
    float ax0 = parent.x + parent.width * s.anchorMin.x;
    float ax1 = parent.x + parent.width * s.anchorMax.x;
    float ay0 = parent.y + parent.height * s.anchorMin.y;
    float ay1 = parent.y + parent.height * s.anchorMax.y;
    // In a parent 200 wide, anchors 0 and 1 with a sizeDelta of -20 give 180; with equal anchors
    // sizeDelta is the size itself.
    float w = (ax1 - ax0) + s.sizeDelta.x;
    float h = (ay1 - ay0) + s.sizeDelta.y;
    // The pivot sits at the pivot fraction of the anchor span, moved by the anchored position.
    float px = ax0 + (ax1 - ax0) * s.pivot.x + s.anchoredPosition.x;
    float py = ay0 + (ay1 - ay0) * s.pivot.y + s.anchoredPosition.y;
    return Rect{px - w * s.pivot.x, py - h * s.pivot.y, w, h};
}

Vector2 PivotPoint(const Rect& r, Vector2 pivot) { return {r.x + r.width * pivot.x, r.y + r.height * pivot.y}; }

float CanvasScale(Vector2 screen, Vector2 reference, float match, bool scaleWithScreen, float constantFactor) {
    if (!scaleWithScreen) return constantFactor > 0 ? constantFactor : 1.0f;
    if (reference.x <= 0 || reference.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1.0f;
    float m = match < 0 ? 0 : (match > 1 ? 1 : match);
    // Logarithms make doubling and halving cancel: ratios 2 and 0.5 at match 0.5 give 1, where a
    // plain average gives 1.25.
    float lw = std::log2(screen.x / reference.x), lh = std::log2(screen.y / reference.y);
    return std::exp2(lw + (lh - lw) * m);
}

Rect SpaceToScreen::Map(const Rect& r) const {
    Vector2 a = Point({r.x, r.y}), b = Point({r.x + r.width, r.y + r.height});
    float x0 = std::fmin(a.x, b.x), y0 = std::fmin(a.y, b.y);
    return Rect{x0, y0, std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

SpaceToScreen SpaceToScreen::Scaled(Vector2 p, Vector2 l) const {
    SpaceToScreen c;
    c.scale = {scale.x * l.x, scale.y * l.y};
    // Shifts the origin so the pivot stays put: pivot 50 scaled by 2 from origin 0 gives origin
    // -50, and -50 + 2 * 50 is 50.
    c.origin = {origin.x + scale.x * p.x * (1 - l.x), origin.y + scale.y * p.y * (1 - l.y)};
    return c;
}

}  // namespace ui
