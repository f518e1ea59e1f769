// Rectangle math of the UI, free of the object model so it can be tested on its own.
#pragma once
#include "platform/Math.h"

namespace ui {

/// Anchors, pivot, position and size of one element (the RectTransform's fields).
struct RectSpec {
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100, 100};
};

/// The element's rectangle in its parent's space, given the parent's rectangle in that space.
Rect ComputeRect(const Rect& parent, const RectSpec& spec);
/// Position of a rectangle's pivot.
Vector2 PivotPoint(const Rect& r, Vector2 pivot);

/// Pixels per canvas unit: with scaleWithScreen, the reference resolution is blended toward
/// the screen by width (match 0) or height (match 1) in log space; otherwise constantFactor.
float CanvasScale(Vector2 screen, Vector2 reference, float match, bool scaleWithScreen, float constantFactor);

/// Maps a space to screen pixels: screen = origin + scale * p (per axis).
struct SpaceToScreen {
    Vector2 origin;
    Vector2 scale{1, 1};
    /// Maps a point.
    Vector2 Point(Vector2 p) const { return {origin.x + scale.x * p.x, origin.y + scale.y * p.y}; }
    /// Maps a rectangle (negative scales flip it back to a positive size).
    Rect Map(const Rect& r) const;
    /// The space of a child scaled by localScale around pivotPoint (given in this space).
    SpaceToScreen Scaled(Vector2 pivotPoint, Vector2 localScale) const;
};

}  // namespace ui
