// The controls: Selectable and its buttons, toggles, sliders and input fields, and the
// designer pointer bindings.
#include <algorithm>
#include <cmath>

#include "engine/ui/RichText.h"
#include "engine/ui/UIEventSystem.h"
#include "engine/ui/UITree.h"
#include "platform/UI.h"

// ---- PointerTarget ----

bool PointerTarget::acceptsPointer() const { return isActiveAndEnabled() && ui::GroupsAllowInteraction(gameObject()); }

// Registration happens as a side effect of initialising this constant, before main runs; nothing
// reads the value.
static const bool kPointerTargetRegistered = ::detail::RegisterType<PointerTarget>("PointerTarget");

// ---- Selectable ----

void ColorBlock::Reflect(Reflector<ColorBlock>& r) {
    r.field("normalColor", &ColorBlock::normalColor)
        .field("highlightedColor", &ColorBlock::highlightedColor)
        .field("pressedColor", &ColorBlock::pressedColor)
        .field("disabledColor", &ColorBlock::disabledColor)
        .field("colorMultiplier", &ColorBlock::colorMultiplier).min(0);
}
LONGSHOT_RECORD(ColorBlock)

void Selectable::SetInteractable(bool on) {
    if (interactable_ == on) return;
    interactable_ = on;
    // A press held while the control gets locked is forgotten, so unlocking it again does not
    // resume a slider drag until the pointer goes down anew.
    if (!on) pressed_ = false;
    ApplyTint(false);
}

// Computed on each call from the own flag, the active state and the groups above, so a change in a
// parent group needs no notification: the tint refresh of the next frame picks it up.
bool Selectable::IsInteractable() const {
    return interactable_ && isActiveAndEnabled() && ui::GroupsAllowInteraction(gameObject());
}

// The press is recorded without asking whether the control is interactable; ApplyTint tests the
// disabled state first, and the subclasses test IsInteractable before they act.
void Selectable::OnPointerDown(const PointerEventData&) { pressed_ = true; }
void Selectable::OnPointerUp(const PointerEventData&) { pressed_ = false; }

void Selectable::Awake() {
    // An assigned graphic wins over one on the same object. With neither, ApplyTint returns
    // without effect.
    if (!targetGraphic) targetGraphic = Ref<Graphic>(GetComponent<Graphic>());
    ApplyTint(false);
}

void Selectable::OnDisable() {
    pressed_ = false;
    // ApplyTint may not run again while the control is disabled, so the graphic would otherwise
    // keep its last state colour.
    if (Graphic* g = targetGraphic.get()) g->tint_ = Color::white();
}

void Selectable::ApplyTint(bool hovered) {
    Graphic* g = targetGraphic.get();
    if (!g) return;
    if (transition == SelectableTransition::None) {
        g->tint_ = Color::white();
        return;
    }
    // The order sets the priority: disabled beats pressed, and pressed beats hovered.
    Color c = !IsInteractable() ? colors.disabledColor
              : pressed_        ? colors.pressedColor
              : hovered         ? colors.highlightedColor
                                : colors.normalColor;
    float m = colors.colorMultiplier;
    // Each channel, alpha included, is capped at 1 after scaling: with a multiplier of 1.5, 0.5
    // becomes 0.75 and 0.8 becomes 1 instead of 1.2.
    g->tint_ = Color(std::min(c.r * m, 1.0f), std::min(c.g * m, 1.0f), std::min(c.b * m, 1.0f), std::min(c.a * m, 1.0f));
}

void Selectable::Reflect(Reflector<Selectable>& r) {
    r.field("interactable", &Selectable::interactable_)
        .field("targetGraphic", &Selectable::targetGraphic)
        .field("transition", &Selectable::transition)
        .field("colors", &Selectable::colors)
        .method("SetInteractable", &Selectable::SetInteractable);
}
static const bool kSelectableRegistered = ::detail::RegisterType<Selectable>("Selectable");

// ---- Button ----

void Button::OnPointerClick(const PointerEventData&) {
    // Tested at the click and not at the press, so a button locked while it is held does not fire.
    if (IsInteractable()) onClick.Invoke();
}

void Button::Reflect(Reflector<Button>& r) { r.base<Selectable>().field("onClick", &Button::onClick); }
LONGSHOT_COMPONENT(Button)

// ---- Toggle ----

void Toggle::SetIsOn(bool on) {
    // Setting the current value raises no event, which also ends the recursion when a listener
    // sets the toggle to the value it was just told.
    if (on == isOn_) return;
    isOn_ = on;
    UpdateGraphic();
    onValueChanged.Invoke(Arg(on));
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    UpdateGraphic();
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::Awake() {
    Selectable::Awake();
    UpdateGraphic();
}

void Toggle::UpdateGraphic() {
    // Switches the graphic component only; its game object and children stay active.
    if (Graphic* g = graphic.get()) g->SetEnabled(isOn_);
}

void Toggle::Reflect(Reflector<Toggle>& r) {
    r.base<Selectable>()
        .field("isOn", &Toggle::isOn_)
        .field("graphic", &Toggle::graphic)
        .field("onValueChanged", &Toggle::onValueChanged)
        .method("SetIsOn", &Toggle::SetIsOn);
}
LONGSHOT_COMPONENT(Toggle)

// ---- Slider ----

namespace {
bool Horizontal(SliderDirection d) { return d == SliderDirection::LeftToRight || d == SliderDirection::RightToLeft; }
bool Reversed(SliderDirection d) { return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom; }

// The rectangle the pointer moves along: the handle's parent, else the fill's parent, else the slider.
Rect DragArea(const Slider& s) {
    // A part whose parent is missing or has no RectTransform is passed over, and the next
    // candidate is tried.
    for (RectTransform* part : {s.handleRect.get(), s.fillRect.get()}) {
        if (!part) continue;
        if (Transform* p = part->transform()->parent())
            if (auto* prt = p->gameObject()->GetComponent<RectTransform>()) return prt->screenRect();
    }
    if (auto* own = s.GetComponent<RectTransform>()) return own->screenRect();
    return Rect{};
}
}  // namespace

// The limits may be given in either order, so they are sorted first. NaN and both infinities
// become the lower bound.
float Slider::Clamped(float v) const {
    float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    if (!std::isfinite(v)) v = lo;
    v = Mathf::Clamp(v, lo, hi);
    // Rounding can leave the range, hence the second clamp: with limits 0 and 2.7, 2.6 rounds to 3
    // and comes back as 2.7. A fractional limit can therefore still be the value.
    if (wholeNumbers_) v = Mathf::Clamp(std::round(v), lo, hi);
    return v;
}

void Slider::Set(float v, bool notify) {
    float nv = Clamped(v);
    bool changed = nv != value_;
    value_ = nv;
    // Redrawn even when the value is unchanged, because new limits move the same value to another
    // fraction. Value and visuals are up to date before listeners run.
    UpdateVisuals();
    if (changed && notify) onValueChanged.Invoke(Arg(value_));
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::SetMinValue(float v) {
    if (v == minValue_) return;
    minValue_ = v;
    // Brings the value into the new range: raising the minimum from 0 to 5 turns a value of 3 into
    // 5 and notifies listeners.
    Set(value_, true);
}

void Slider::SetMaxValue(float v) {
    if (v == maxValue_) return;
    maxValue_ = v;
    Set(value_, true);
}

void Slider::SetWholeNumbers(bool on) {
    if (on == wholeNumbers_) return;
    wholeNumbers_ = on;
    Set(value_, true);
}

float Slider::normalizedValue() const {
    // Equal limits would divide by zero. Swapped limits work: from 10 to 0, a value of 7.5 gives
    // -2.5 / -10 = 0.25.
    if (maxValue_ == minValue_) return 0;
    return Mathf::Clamp01((value_ - minValue_) / (maxValue_ - minValue_));
}

void Slider::SetNormalizedValue(float t) { SetValue(Mathf::LerpUnclamped(minValue_, maxValue_, Mathf::Clamp01(t))); }

void Slider::UpdateVisuals() {
    float n = normalizedValue();
    bool h = Horizontal(direction), rev = Reversed(direction);
    if (RectTransform* f = fillRect.get()) {
        Vector2 lo{0, 0}, hi{1, 1};
        // Only one edge of the fill moves, the one facing away from the start. At 0.3, LeftToRight
        // spans 0 to 0.3, while RightToLeft moves the low edge and spans 0.7 to 1.
        float& a = h ? (rev ? lo.x : hi.x) : (rev ? lo.y : hi.y);
        a = rev ? 1 - n : n;
        f->anchorMin = lo;
        f->anchorMax = hi;
    }
    if (RectTransform* hr = handleRect.get()) {
        float at = rev ? 1 - n : n;
        // Both anchors share one point along the axis and span the full parent across it, so the
        // handle travels without stretching along the track.
        hr->anchorMin = h ? Vector2{at, 0} : Vector2{0, at};
        hr->anchorMax = h ? Vector2{at, 1} : Vector2{1, at};
    }
}

void Slider::SetFromPointer(Vector2 p) {
    Rect area = DragArea(*this);
    bool h = Horizontal(direction);
    float extent = h ? area.width : area.height;
    if (extent <= 0) return;
    float t = h ? (p.x - area.x) / extent : (p.y - area.y) / extent;
    // Example for RightToLeft: a track at x 100, 200 wide, with the pointer at 150 gives 0.25,
    // flipped to 0.75. Positions past the ends are clamped by SetNormalizedValue.
    if (Reversed(direction)) t = 1 - t;
    SetNormalizedValue(t);
}

void Slider::OnPointerDown(const PointerEventData& e) {
    // The base call must stay: it sets pressed_, without which OnDrag ignores the moves that
    // follow.
    Selectable::OnPointerDown(e);
    if (IsInteractable()) SetFromPointer(e.position);
}

void Slider::OnDrag(const PointerEventData& e) {
    if (pressed_ && IsInteractable()) SetFromPointer(e.position);
}

void Slider::Awake() {
    Selectable::Awake();
    // Loaded fields are bound straight to the members and skip the setters, so the value is
    // brought into range here, without an event.
    value_ = Clamped(value_);
    UpdateVisuals();
}

void Slider::Reflect(Reflector<Slider>& r) {
    r.base<Selectable>()
        .field("minValue", &Slider::minValue_)
        .field("maxValue", &Slider::maxValue_)
        .field("wholeNumbers", &Slider::wholeNumbers_)
        .field("value", &Slider::value_)
        .field("direction", &Slider::direction)
        .field("fillRect", &Slider::fillRect)
        .field("handleRect", &Slider::handleRect)
        .field("onValueChanged", &Slider::onValueChanged)
        .method("SetValue", &Slider::SetValue)
        .method("SetNormalizedValue", &Slider::SetNormalizedValue);
}
LONGSHOT_COMPONENT(Slider)

// ---- InputField ----

namespace {
// The limit counts code points, not bytes, so a multi-byte character is never cut in half. Zero or
// less means no limit.
std::string Limited(const std::string& t, int limit) {
    if (limit <= 0) return t;
    return t.substr(0, ui::Utf8PrefixBytes(t, (size_t)limit));
}
}  // namespace

void InputField::Changed(bool notify) {
    if (Text* t = textComponent.get()) t->text = text_;
    if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
    if (notify) onValueChanged.Invoke(Arg(text_));
}

void InputField::SetText(const std::string& t) {
    // Cut before comparing, so a long text that shortens to the current one raises no event.
    std::string cut = Limited(t, characterLimit);
    if (cut == text_) return;
    text_ = std::move(cut);
    Changed(true);
}

void InputField::SetTextWithoutNotify(const std::string& t) {
    text_ = Limited(t, characterLimit);
    Changed(false);
}

// Appends at the end and raises one event for the whole batch. With a limit of 5 and "abcd"
// present, typing e, newline, f adds e, skips the newline and stops at f.
void InputField::Type(const std::string& utf8) {
    size_t count = ui::CountCodePoints(text_);
    bool changed = false;
    for (uint32_t cp : ui::DecodeUtf8(utf8)) {
        // One line of printable text: control characters (newlines, tabs) are not typed.
        if (cp < 0x20 || cp == 0x7F) continue;
        if (characterLimit > 0 && count >= (size_t)characterLimit) break;
        ui::AppendUtf8(text_, cp);
        ++count;
        changed = true;
    }
    if (changed) Changed(true);
}

void InputField::Backspace() {
    if (text_.empty()) return;
    size_t n = ui::CountCodePoints(text_);
    // Removes the last code point whole: a two-byte letter goes in one step, while a letter
    // followed by a combining accent takes two.
    text_.resize(ui::Utf8PrefixBytes(text_, n - 1));
    Changed(true);
}

void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    // Selection alone does not route typing; FocusedField needs this flag too. The press has
    // usually selected the object already, in which case the call below returns at once.
    focused_ = true;
    EventSystem::SetSelectedGameObject(gameObject());
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the calls below, so re-entering returns early and onEndEdit fires once per
    // focus. SetSelectedGameObject stores the new selection before calling here, and
    // ClearSelectionIf leaves it alone.
    focused_ = false;
    ui::ClearSelectionIf(gameObject());
    onEndEdit.Invoke(Arg(text_));
}

void InputField::OnPointerClick(const PointerEventData&) { ActivateInputField(); }

void InputField::Awake() {
    Selectable::Awake();
    // What the player types is shown as typed, never read as markup.
    if (Text* t = textComponent.get()) t->richText = false;
    // A loaded text may exceed the limit; it is trimmed and shown without notifying listeners.
    text_ = Limited(text_, characterLimit);
    Changed(false);
}

void InputField::OnDisable() {
    // Disabling a focused field ends the edit, so onEndEdit is raised with the text typed so far.
    DeactivateInputField();
    Selectable::OnDisable();
}

void InputField::Reflect(Reflector<InputField>& r) {
    r.base<Selectable>()
        .field("text", &InputField::text_)
        .field("characterLimit", &InputField::characterLimit).min(0)
        .field("textComponent", &InputField::textComponent)
        .field("placeholder", &InputField::placeholder)
        .field("onValueChanged", &InputField::onValueChanged)
        .field("onEndEdit", &InputField::onEndEdit)
        .method("SetText", &InputField::SetText)
        .method("ActivateInputField", &InputField::ActivateInputField)
        .method("DeactivateInputField", &InputField::DeactivateInputField);
}
LONGSHOT_COMPONENT(InputField)

// ---- pointer bindings ----

void EventTrigger::OnPointerDown(const PointerEventData&) { onPointerDown.Invoke(); }
// Also raised when the object was hidden or locked during the hold, since Release tells every
// receiver that still exists. Listeners can rely on it to end what onPointerDown began.
void EventTrigger::OnPointerUp(const PointerEventData&) { onPointerUp.Invoke(); }
// Comes after onPointerUp, and only when the release lands on the object that was pressed.
void EventTrigger::OnPointerClick(const PointerEventData&) { onPointerClick.Invoke(); }

void EventTrigger::Reflect(Reflector<EventTrigger>& r) {
    r.field("onPointerDown", &EventTrigger::onPointerDown)
        .field("onPointerUp", &EventTrigger::onPointerUp)
        .field("onPointerClick", &EventTrigger::onPointerClick);
}
LONGSHOT_COMPONENT(EventTrigger)

void PointerDownHandler::OnPointerDown(const PointerEventData&) { onPointerDown.Invoke(); }
void PointerDownHandler::Reflect(Reflector<PointerDownHandler>& r) {
    r.field("onPointerDown", &PointerDownHandler::onPointerDown);
}
LONGSHOT_COMPONENT(PointerDownHandler)

void PointerUpHandler::OnPointerUp(const PointerEventData&) { onPointerUp.Invoke(); }
// Hears only releases of presses this component itself received; a pointer pressed elsewhere and
// let go here does not count.
void PointerUpHandler::Reflect(Reflector<PointerUpHandler>& r) { r.field("onPointerUp", &PointerUpHandler::onPointerUp); }
LONGSHOT_COMPONENT(PointerUpHandler)
