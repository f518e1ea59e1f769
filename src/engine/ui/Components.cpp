// Canvas, RectTransform, CanvasGroup and the graphics.
#include <algorithm>

#include "engine/ui/RichText.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/UITree.h"
#include "platform/Application.h"
#include "platform/UI.h"

// ---- Canvas ----

float Canvas::effectiveScale() const {
    // A window can report a size of 0, for instance when minimised; at least 1 pixel keeps the
    // scale computation away from an empty screen.
    Vector2 screen{(float)std::max(Screen::width(), 1), (float)std::max(Screen::height(), 1)};
    return ui::CanvasScale(screen, referenceResolution, matchWidthOrHeight, scaleWithScreenSize, scaleFactor);
}

Vector2 Canvas::size() const {
    // Screen pixels divided by the scale give canvas units: 1920 pixels at scale 2 are 960 units
    // wide.
    float s = effectiveScale();
    return {std::max(Screen::width(), 1) / s, std::max(Screen::height(), 1) / s};
}

// Registration follows the enabled state, so a canvas that is disabled is taken off the UI's list
// until it is enabled again.
void Canvas::OnEnable() { ui::RegisterCanvas(this, true); }
void Canvas::OnDisable() { ui::RegisterCanvas(this, false); }

void Canvas::Reflect(Reflector<Canvas>& r) {
    // scaleFactor is held above 0, not just at 0 or more, because it feeds the scale that size()
    // divides by.
    r.field("referenceResolution", &Canvas::referenceResolution)
        .field("scaleWithScreenSize", &Canvas::scaleWithScreenSize)
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight).range(0, 1)
        .field("scaleFactor", &Canvas::scaleFactor).above(0)
        .field("sortOrder", &Canvas::sortOrder);
}
LONGSHOT_COMPONENT(Canvas)

// ---- RectTransform ----

Rect RectTransform::rectInParent() const { return ui::PlacementOf(gameObject()).rect; }

Rect RectTransform::rect() const {
    // Same size as rectInParent, but in the element's own space with the pivot at the origin. A
    // 200 by 100 rect with pivot (0.5, 0.5) gives x -100, y -50; with pivot (0, 0) it starts at 0,
    // 0.
    Rect r = rectInParent();
    return Rect{-r.width * pivot.x, -r.height * pivot.y, r.width, r.height};
}

Rect RectTransform::screenRect() const {
    // The rect and its mapping to the screen are taken from one placement, so they belong to the
    // same layout.
    ui::Placement p = ui::PlacementOf(gameObject());
    return p.toScreen.Map(p.rect);
}

Vector2 RectTransform::screenCenter() const {
    // The middle of the mapped rect, wherever the pivot lies.
    Rect r = screenRect();
    return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
}

Canvas* RectTransform::canvas() const { return ui::PlacementOf(gameObject()).canvas; }

void RectTransform::StretchToParent() {
    // Anchors in opposite corners with no offset and no extra size make the rect fill its parent
    // and follow it when it is resized. The previous pivot, offset and size are lost.
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    anchoredPosition = {};
    sizeDelta = {};
    // Whatever the Transform held is no longer an offset to adopt.
    synced_ = false;
}

void RectTransform::Reflect(Reflector<RectTransform>& r) {
    r.field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("anchoredPosition", &RectTransform::anchoredPosition)
        .field("sizeDelta", &RectTransform::sizeDelta);
}
LONGSHOT_COMPONENT(RectTransform)

// ---- CanvasGroup ----

void CanvasGroup::Reflect(Reflector<CanvasGroup>& r) {
    r.field("alpha", &CanvasGroup::alpha).range(0, 1)
        .field("interactable", &CanvasGroup::interactable)
        .field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}
LONGSHOT_COMPONENT(CanvasGroup)

// ---- Graphic, Image ----

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }

void Graphic::Reflect(Reflector<Graphic>& r) {
    r.field("color", &Graphic::color).field("raycastTarget", &Graphic::raycastTarget);
}
LONGSHOT_COMPONENT(Graphic)

void Image::Reflect(Reflector<Image>& r) {
    // Takes over the fields Graphic reflects, color and raycastTarget, so a field added there
    // shows up here as well.
    r.base<Graphic>()
        .field("sprite", &Image::sprite)
        .field("type", &Image::type)
        .field("fillMethod", &Image::fillMethod)
        .field("fillOrigin", &Image::fillOrigin).range(0, 3)
        .field("fillAmount", &Image::fillAmount).range(0, 1)
        .field("fillClockwise", &Image::fillClockwise)
        .field("preserveAspect", &Image::preserveAspect);
}
LONGSHOT_COMPONENT(Image)

// ---- Text ----

std::string Text::plainText() const { return richText ? ui::StripRichText(text) : text; }

// Counts code points, not bytes, and leaves maxVisibleCharacters out of account. With richText on,
// "<b>é</b>" counts 1; with it off, the tags count too and the result is 8.
int Text::visibleCharacterCount() const { return (int)ui::CountCodePoints(plainText()); }

namespace {
// Lays the text out at unit scale, so the result does not depend on the canvas scale. Alignment
// and maxVisibleCharacters are not passed on, so revealing a text bit by bit through that limit
// leaves its preferred size alone.
ui::TextLayoutResult MeasureText(const Text& t, float width, bool wrap) {
    ui::TextLayoutSettings s;
    s.rect = Rect{0, 0, width, 0};
    s.unitScale = 1;
    s.fontSize = t.fontSize;
    s.wrap = wrap;
    s.lineSpacing = t.lineSpacing;
    s.rich = t.richText;
    return ui::LayoutText(t.font.get(), t.text, s);
}
}  // namespace

// Wrapping is off, so the width of 0 passed here does not break the lines.
float Text::preferredWidth() const { return MeasureText(*this, 0, false).width; }

float Text::preferredHeight() const {
    RectTransform* rt = rectTransform();
    // The height depends on the width the element has now, so the width must be settled first.
    // Without a RectTransform there is no width to wrap to, and wrapping is turned off rather than
    // done at 0.
    float width = rt ? rt->rectInParent().width : 0;
    bool wrap = horizontalOverflow == HorizontalWrapMode::Wrap && rt;
    return MeasureText(*this, width, wrap).height;
}

void Text::Reflect(Reflector<Text>& r) {
    // The lower limit of -1 lets maxVisibleCharacters hold a value below any real count, while
    // fontSize stays at 1 or more.
    r.base<Graphic>()
        .field("text", &Text::text)
        .field("font", &Text::font)
        .field("fontSize", &Text::fontSize).min(1)
        .field("alignment", &Text::alignment)
        .field("richText", &Text::richText)
        .field("lineSpacing", &Text::lineSpacing).min(0)
        .field("horizontalOverflow", &Text::horizontalOverflow)
        .field("verticalOverflow", &Text::verticalOverflow)
        .field("maxVisibleCharacters", &Text::maxVisibleCharacters).min(-1);
}
LONGSHOT_COMPONENT(Text)
