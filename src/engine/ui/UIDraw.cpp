/*
 * Turns the UI elements of a frame into draw items with final colours and screen geometry.
 * CollectUIDrawItems takes the elements from CollectFrame in draw order; images become triangles
 * through ImageTrianglesInto, which are then rotated, while texts get a glyph layout from
 * LayoutFor. That layout is cached in the Text and shared with the item. Item slots and the frame
 * are reused between calls, so each slot must be reset before it is filled.
 */
#include "engine/ui/UIDraw.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/UITree.h"

// The inputs of a text's last layout next to its result; LayoutFor reuses the result while they
// all match.
struct ui::TextCache {
    std::string text;
    const Font* font = nullptr;
    TextLayoutSettings settings;
    std::shared_ptr<const TextLayoutResult> result;
};

namespace ui {
namespace {

// Flips y, since screen y grows upward while v = 0 is the top row. A rectangle without width or
// height yields 0 instead of dividing by zero.
Vector2 UV(const Rect& r, Vector2 p) {
    float u = r.width > 0 ? (p.x - r.x) / r.width : 0;
    float v = r.height > 0 ? 1 - (p.y - r.y) / r.height : 0;
    return {u, v};
}

// Texture coordinates are measured against full, not q, so a partial fill crops the picture
// instead of squeezing it.
void Quad(std::vector<UIVertex>& out, const Rect& full, const Rect& q) {
    Vector2 a{q.x, q.y}, b{q.x + q.width, q.y}, c{q.x + q.width, q.y + q.height}, d{q.x, q.y + q.height};
    for (Vector2 p : {a, b, c, a, c, d}) out.push_back({p, UV(full, p)});
}

// Where a ray from the centre at angle a (radians) leaves the rectangle.
Vector2 EdgePoint(const Rect& r, float a) {
    Vector2 c{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    float dx = std::cos(a), dy = std::sin(a);
    float hw = r.width * 0.5f, hh = r.height * 0.5f;
    // A ray parallel to a pair of sides never meets them; infinity lets the other distance win. In
    // a 200 x 100 rectangle, angle 0 gives tx = 100 and lands mid-right.
    float tx = std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : INFINITY;
    float ty = std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : INFINITY;
    float t = std::min(tx, ty);
    return {c.x + dx * t, c.y + dy * t};
}

// Builds a triangle fan from the centre, for an amount strictly between 0 and 1. On a square with
// origin 2, clockwise, amount 0.25, the sweep is -90 degrees from 90; the corner at 45 lies at
// fraction 0.5, so the angles 90, 45, 0 give two triangles covering the top right quarter.
void Radial(std::vector<UIVertex>& out, const Rect& r, int origin, float amount, bool clockwise) {
    constexpr float kPi = 3.14159265358979f;
    // Origins: 0 bottom, 1 right, 2 top, 3 left.
    static constexpr float kStart[4] = {-0.5f * kPi, 0.0f, 0.5f * kPi, kPi};
    float start = kStart[std::clamp(origin, 0, 3)];
    float sweep = amount * 2 * kPi * (clockwise ? -1 : 1);
    std::vector<float> angles{start};
    float hw = r.width * 0.5f, hh = r.height * 0.5f;
    float corners[4] = {std::atan2(hh, hw), std::atan2(hh, -hw), std::atan2(-hh, -hw), std::atan2(-hh, hw)};
    // Corners crossed by the sweep, in sweep order, so every fan triangle spans one edge.
    std::vector<float> crossed;
    for (float c : corners) {
        // atan2 gives angles within half a turn of zero, while the sweep can run beyond that, so
        // each corner is also tried whole turns away.
        for (int k = -2; k <= 2; ++k) {
            float a = c + k * 2 * kPi;
            float rel = (a - start) / sweep;
            if (sweep != 0 && rel > 0 && rel < 1) crossed.push_back(a);
        }
    }
    // Sorting by the fraction of the sweep works for both directions, as a clockwise sweep is
    // negative.
    std::sort(crossed.begin(), crossed.end(),
              [&](float x, float y) { return (x - start) / sweep < (y - start) / sweep; });
    angles.insert(angles.end(), crossed.begin(), crossed.end());
    angles.push_back(start + sweep);
    Vector2 c{r.x + hw, r.y + hh};
    for (size_t i = 0; i + 1 < angles.size(); ++i) {
        Vector2 p = EdgePoint(r, angles[i]), q = EdgePoint(r, angles[i + 1]);
        for (Vector2 v : {c, p, q}) out.push_back({v, UV(r, v)});
    }
}

// Largest centred rectangle with the sprite's proportions: a square sprite in 200 x 100 becomes
// 100 x 100, moved 50 to the right. Without usable sizes r comes back unchanged.
Rect FitAspect(const Rect& r, const Sprite* s) {
    if (!s || s->width() <= 0 || s->height() <= 0 || r.width <= 0 || r.height <= 0) return r;
    float sa = (float)s->width() / s->height(), ra = r.width / r.height;
    if (ra > sa) {
        float w = r.height * sa;
        return Rect{r.x + (r.width - w) * 0.5f, r.y, w, r.height};
    }
    float h = r.width / sa;
    return Rect{r.x, r.y + (r.height - h) * 0.5f, r.width, h};
}

void Rotate(std::vector<UIVertex>& v, Vector2 pivot, float deg) {
    if (deg == 0) return;
    float a = deg * Mathf::Deg2Rad, c = std::cos(a), s = std::sin(a);
    for (auto& p : v) {
        Vector2 d = p.position - pivot;
        p.position = {pivot.x + d.x * c - d.y * s, pivot.y + d.x * s + d.y * c};
    }
}

Color Final(const Graphic& g, float alpha) {
    Color c = g.color * g.tint_;
    c.a *= alpha;
    return c;
}

// A field added to TextLayoutSettings must be compared here too, or LayoutFor returns an outdated
// layout.
bool SameSettings(const TextLayoutSettings& a, const TextLayoutSettings& b) {
    return a.rect == b.rect && a.unitScale == b.unitScale && a.fontSize == b.fontSize && a.alignment == b.alignment &&
           a.wrap == b.wrap && a.truncate == b.truncate && a.lineSpacing == b.lineSpacing && a.color == b.color &&
           a.rich == b.rich && a.maxVisible == b.maxVisible;
}

// The colour is part of the cached settings because it is baked into the quads, so a fade lays the
// text out anew at each change.
std::shared_ptr<const TextLayoutResult> LayoutFor(Text& t, const UIElement& e, Color color) {
    TextLayoutSettings s;
    s.rect = e.screenRect;
    s.unitScale = e.unitScale;
    s.fontSize = t.fontSize;
    s.alignment = t.alignment;
    s.wrap = t.horizontalOverflow == HorizontalWrapMode::Wrap;
    s.truncate = t.verticalOverflow == VerticalWrapMode::Truncate;
    s.lineSpacing = t.lineSpacing;
    s.color = color;
    s.rich = t.richText;
    s.maxVisible = t.maxVisibleCharacters;
    auto& cache = t.cache_;
    if (cache && cache->result && cache->font == t.font.get() && cache->text == t.text && SameSettings(cache->settings, s))
        return cache->result;
    if (!cache) cache = std::make_shared<TextCache>();
    cache->text = t.text;
    cache->font = t.font.get();
    cache->settings = s;
    // A new object replaces the old result rather than overwriting it, so draw items still holding
    // the previous layout keep it intact.
    cache->result = std::make_shared<TextLayoutResult>(LayoutText(t.font.get(), t.text, s));
    return cache->result;
}

}  // namespace

std::vector<UIVertex> ImageTriangles(const Rect& r, ImageType type, FillMethod method, int origin, float amount,
                                     bool clockwise) {
    std::vector<UIVertex> out;
    ImageTrianglesInto(out, r, type, method, origin, amount, clockwise);
    return out;
}

void ImageTrianglesInto(std::vector<UIVertex>& out, const Rect& r, ImageType type, FillMethod method, int origin,
                        float amount, bool clockwise) {
    out.clear();
    float f = Mathf::Clamp01(amount);
    // Simple images ignore the fill amount, so this comes before the test for an empty fill.
    if (type == ImageType::Simple) {
        Quad(out, r, r);
        return;
    }
    if (f <= 0) return;
    switch (method) {
        case FillMethod::Horizontal: {
            float w = r.width * f;
            // Origin 1 fills from the right, other values from the left: width 200 at 0.25 with
            // origin 1 covers the last 50 pixels.
            Quad(out, r, Rect{origin == 1 ? r.x + r.width - w : r.x, r.y, w, r.height});
            break;
        }
        case FillMethod::Vertical: {
            float h = r.height * f;
            Quad(out, r, Rect{r.x, origin == 1 ? r.y + r.height - h : r.y, r.width, h});
            break;
        }
        case FillMethod::Radial360:
            if (f >= 1) Quad(out, r, r);
            else Radial(out, r, origin, f, clockwise);
            break;
    }
}

void CollectUIDrawItems(std::vector<UIDrawItem>& out) {
    // The walk and the items keep their storage from frame to frame: a steady HUD allocates nothing.
    static UIFrame frame;
    CollectFrame(frame);
    size_t used = 0;
    for (const UIElement& e : frame.elements) {
        Graphic* g = e.graphic;
        Color color = Final(*g, e.alpha);
        if (color.a <= 0) continue;
        // A slot counts only once used is raised at the end of the loop body; an element skipped
        // after this point leaves its slot to the next one.
        if (used == out.size()) out.emplace_back();
        UIDrawItem& item = out[used];
        item.text.reset();
        item.sprite.reset();
        item.triangles.clear();
        item.id = g->GetInstanceID();
        item.canvasSortOrder = e.canvas ? e.canvas->sortOrder : 0;
        item.pivot = e.screenPivot;
        item.rotation = e.rotation;
        item.color = color;
        item.rect = e.screenRect;
        if (auto* img = dynamic_cast<Image*>(g)) {
            item.kind = UIDrawItem::Kind::Image;
            item.sprite = img->sprite;
            if (img->preserveAspect) item.rect = FitAspect(item.rect, img->sprite.get());
            ImageTrianglesInto(item.triangles, item.rect, img->type, img->fillMethod, img->fillOrigin, img->fillAmount,
                               img->fillClockwise);
            if (item.triangles.empty()) continue;
            // Must follow the triangle building, which works on an upright rectangle. The pivot is
            // the element's own, even when FitAspect shrank the rectangle.
            Rotate(item.triangles, item.pivot, item.rotation);
        } else if (auto* text = dynamic_cast<Text*>(g)) {
            if (text->text.empty()) continue;
            item.kind = UIDrawItem::Kind::Text;
            // The glyph quads stay upright; for text the turn is carried by the item's pivot and
            // rotation.
            item.text = LayoutFor(*text, e, color);
            if (item.text->glyphs.empty()) continue;
        } else {
            continue;
        }
        ++used;
    }
    // Drops items left from a longer previous list, and a last slot that was begun but skipped.
    out.resize(used);
}

}  // namespace ui
