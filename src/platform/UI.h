// The UI the game builds its screens and HUD from: canvases, rectangles, images, texts and
// the controls (buttons, toggles, sliders, input fields, pointer handlers).
//
// Layout. Every UI element carries a RectTransform beside its Transform. The RectTransform is
// the source of truth for where the element sits: its rectangle follows from the parent's
// rectangle (or the canvas) through anchors, pivot, anchoredPosition and sizeDelta, in canvas
// units. Each frame the UI writes the pivot's offset from the parent's pivot into the
// Transform's localPosition (z is kept), so code that reads transforms sees UI positions too;
// code that moves a UI object's Transform (a tween, say) moves its anchoredPosition by the
// same amount at the next layout. The Transform's localScale scales an element and its
// children around its pivot; its z rotation turns the drawn image around the pivot.
//
// Drawing order: canvases by sortOrder (equal orders in creation order), inside a canvas depth
// first in child order, so later siblings are drawn over earlier ones and receive the pointer
// first.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

namespace ui {
/// Loaded TrueType faces of a font (engine side).
struct FontFaces;
/// Cached layout of a Text (engine side).
struct TextCache;
}  // namespace ui

/// A picture for UI images: decoded pixels from content/ or a built-in procedural picture.
struct Sprite {
    std::string name;                    ///< path under content/ or "builtin:<name>"
    std::shared_ptr<const ImageData> image;  ///< RGBA pixels, rows from the top
    /// Width in pixels (0 without an image).
    int width() const { return image ? image->width : 0; }
    /// Height in pixels (0 without an image).
    int height() const { return image ? image->height : 0; }
};
/// Sprites are assets of kind "sprite": a path under content/ or "builtin:white", "builtin:circle",
/// "builtin:ring", "builtin:scope_overlay", "builtin:scope_reticle" (the whole scoped view, 10:3),
/// "builtin:crosshair".
template <>
struct AssetTraits<const Sprite> {
    static constexpr const char* kind = "sprite";
};

/// A TrueType font (with its bold face when one sits beside it as <name>-Bold.ttf).
class Font {
public:
    /// Wraps loaded faces (engine side).
    Font(std::string name, std::shared_ptr<const ui::FontFaces> faces) : name_(std::move(name)), faces_(std::move(faces)) {}
    /// Path under content/ the font came from.
    const std::string& name() const { return name_; }
    /// The loaded faces (engine side).
    const std::shared_ptr<const ui::FontFaces>& faces() const { return faces_; }

private:
    std::string name_;
    std::shared_ptr<const ui::FontFaces> faces_;
};
/// Fonts are assets of kind "font": a .ttf path under content/ ("fonts/DejaVuSans.ttf").
template <>
struct AssetTraits<const Font> {
    static constexpr const char* kind = "font";
};

/// Where text sits inside its rectangle.
enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
LONGSHOT_ENUM(TextAnchor, UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
              LowerCenter, LowerRight)
/// Whether text breaks lines at the rectangle's width.
enum class HorizontalWrapMode { Wrap, Overflow };
LONGSHOT_ENUM(HorizontalWrapMode, Wrap, Overflow)
/// Whether lines below the rectangle are dropped.
enum class VerticalWrapMode { Truncate, Overflow };
LONGSHOT_ENUM(VerticalWrapMode, Truncate, Overflow)
/// How an image is drawn.
enum class ImageType { Simple, Filled };
LONGSHOT_ENUM(ImageType, Simple, Filled)
/// Which way a filled image grows with its fill amount.
enum class FillMethod { Horizontal, Vertical, Radial360 };
LONGSHOT_ENUM(FillMethod, Horizontal, Vertical, Radial360)
/// Which way a slider's value grows.
enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
LONGSHOT_ENUM(SliderDirection, LeftToRight, RightToLeft, BottomToTop, TopToBottom)
/// How a control shows its state.
enum class SelectableTransition { None, ColorTint };
LONGSHOT_ENUM(SelectableTransition, None, ColorTint)

/// The root of a UI tree, scaled from its reference resolution to the screen.
class Canvas final : public Behaviour {
public:
    /// Layout size the screens were designed for (canvas units).
    Vector2 referenceResolution{1280, 720};
    /// Scale with the screen size (true) or use scaleFactor as is (false).
    bool scaleWithScreenSize = true;
    /// 0 matches the reference width, 1 the height, between blends them (logarithmically).
    float matchWidthOrHeight = 0.5f;
    /// Pixels per canvas unit when not scaling with the screen size.
    float scaleFactor = 1.0f;
    /// Canvases with a higher order are drawn over and receive the pointer before lower ones.
    int sortOrder = 0;
    /// Pixels per canvas unit at the current screen size.
    float effectiveScale() const;
    /// Size of the canvas in canvas units (the screen divided by the scale).
    Vector2 size() const;
    /// Registers the canvas for drawing and hit tests.
    void OnEnable() override;
    /// Unregisters the canvas.
    void OnDisable() override;
    /// Designer fields.
    static void Reflect(Reflector<Canvas>& r);
};

/// The rectangle of a UI element relative to its parent's rectangle (see the top of this file).
class RectTransform final : public Component {
public:
    /// Lower-left anchor as a fraction of the parent's rectangle.
    Vector2 anchorMin{0.5f, 0.5f};
    /// Upper-right anchor as a fraction of the parent's rectangle.
    Vector2 anchorMax{0.5f, 0.5f};
    /// The element's own reference point as a fraction of its rectangle.
    Vector2 pivot{0.5f, 0.5f};
    /// Offset of the pivot from the anchors' reference point, canvas units.
    Vector2 anchoredPosition;
    /// Size added to the anchors' span (the plain size when both anchors coincide).
    Vector2 sizeDelta{100, 100};

    /// Rectangle relative to the pivot, canvas units.
    Rect rect() const;
    /// Rectangle in the parent's space (the space anchors refer to), canvas units.
    Rect rectInParent() const;
    /// Rectangle on the screen in pixels (origin lower left), scales of the hierarchy applied.
    Rect screenRect() const;
    /// Centre of screenRect, pixels.
    Vector2 screenCenter() const;
    /// The canvas this element is drawn by, or null outside any active canvas.
    Canvas* canvas() const;
    /// Sets anchors, pivot and position so the element fills its parent.
    void StretchToParent();
    /// Designer fields.
    static void Reflect(Reflector<RectTransform>& r);

    /// Local position last written to the Transform (engine side).
    Vector3 syncedLocalPosition_;
    /// True once the layout has written the Transform (engine side).
    bool synced_ = false;
};

/// Fades and locks a whole subtree.
class CanvasGroup final : public Behaviour {
public:
    /// Multiplies the alpha of every graphic below.
    float alpha = 1.0f;
    /// False makes every control below non-interactable.
    bool interactable = true;
    /// False lets the pointer pass through every graphic below.
    bool blocksRaycasts = true;
    /// True ignores the groups above this one.
    bool ignoreParentGroups = false;
    /// Designer fields.
    static void Reflect(Reflector<CanvasGroup>& r);
};

/// Base of everything a canvas draws.
class Graphic : public Behaviour {
public:
    /// Colour of the graphic (multiplied with its sprite or glyphs).
    Color color = Color::white();
    /// False lets the pointer pass through this graphic.
    bool raycastTarget = true;
    /// The element's RectTransform, or null.
    RectTransform* rectTransform() const;
    /// Tint set by a control that uses this graphic as its target (engine side).
    Color tint_ = Color::white();
    /// Designer fields.
    static void Reflect(Reflector<Graphic>& r);

protected:
    Graphic() = default;
};

/// A sprite or a flat colour, optionally filled part way.
class Image final : public Graphic {
public:
    /// The picture; none draws a flat colour.
    std::shared_ptr<const Sprite> sprite;
    /// Simple or Filled.
    ImageType type = ImageType::Simple;
    /// Fill direction of a Filled image.
    FillMethod fillMethod = FillMethod::Horizontal;
    /// Horizontal: 0 left, 1 right; Vertical: 0 bottom, 1 top; Radial360: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    /// Filled part from 0 to 1.
    float fillAmount = 1.0f;
    /// Radial fill turns clockwise.
    bool fillClockwise = true;
    /// Keeps the sprite's aspect ratio inside the rectangle (centred).
    bool preserveAspect = false;
    /// Designer fields.
    static void Reflect(Reflector<Image>& r);
};

/// A text with optional colour, bold, italic and size tags.
///
/// Rich text: <color=#rrggbb>, <color=#rrggbbaa>, <color=name>, <b>, <i>, <size=n> and their
/// closing tags; anything else between angle brackets is shown as written.
class Text final : public Graphic {
public:
    /// The text, tags included.
    std::string text;
    /// The font; none uses fonts/DejaVuSans.ttf.
    std::shared_ptr<const Font> font;
    /// Size in canvas units (the em size).
    int fontSize = 14;
    /// Placement inside the rectangle.
    TextAnchor alignment = TextAnchor::UpperLeft;
    /// Honour rich-text tags.
    bool richText = true;
    /// Line height factor.
    float lineSpacing = 1.0f;
    /// Wrap lines at the rectangle's width or let them run on.
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    /// Drop lines below the rectangle or draw them.
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Overflow;
    /// Shows only this many characters (tags do not count); -1 shows all.
    int maxVisibleCharacters = -1;

    /// The text with its tags removed.
    std::string plainText() const;
    /// Number of characters that can be shown (tags do not count).
    int visibleCharacterCount() const;
    /// Width the text needs on one line per paragraph, canvas units.
    float preferredWidth() const;
    /// Height the text needs at the current width, canvas units.
    float preferredHeight() const;
    /// Layout cache (engine side).
    std::shared_ptr<ui::TextCache> cache_;
    /// Designer fields.
    static void Reflect(Reflector<Text>& r);
};

/// A pointer event as the controls receive it.
struct PointerEventData {
    int pointerId = 0;        ///< finger id, 0 for the mouse
    Vector2 position;         ///< current position, screen pixels
    Vector2 pressPosition;    ///< where the press began
    Vector2 delta;            ///< movement since the previous event
};

/// Base of every component that reacts to the pointer; its object becomes the press target.
class PointerTarget : public Behaviour {
public:
    /// True when this target reacts to presses now; a target that does not still takes the press.
    virtual bool acceptsPointer() const;
    /// The pointer went down on the object.
    virtual void OnPointerDown(const PointerEventData& e) {}
    /// The pointer that went down on the object was released (anywhere).
    virtual void OnPointerUp(const PointerEventData& e) {}
    /// Down and up on the same object.
    virtual void OnPointerClick(const PointerEventData& e) {}
    /// The pointer that went down on the object moved.
    virtual void OnDrag(const PointerEventData& e) {}

protected:
    PointerTarget() = default;
};

/// Tints of a control's states.
struct ColorBlock {
    Color normalColor = Color::white();                       ///< idle
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};        ///< mouse over
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};            ///< held down
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};           ///< not interactable
    float colorMultiplier = 1.0f;                             ///< scales the tint
    /// Designer fields.
    static void Reflect(Reflector<ColorBlock>& r);
};

/// Base of the controls: interactable flag and state tint of a target graphic.
class Selectable : public PointerTarget {
public:
    /// Graphic that shows the state tint (the Graphic on the same object when unset).
    Ref<Graphic> targetGraphic;
    /// How the state is shown.
    SelectableTransition transition = SelectableTransition::ColorTint;
    /// State tints.
    ColorBlock colors;
    /// The control's own interactable flag.
    bool interactable() const { return interactable_; }
    /// Sets the flag; a press in progress is dropped when it turns false.
    void SetInteractable(bool on);
    /// Flag set, active and enabled, and no CanvasGroup above forbids interaction.
    bool IsInteractable() const;
    /// True while a pointer holds the control down.
    bool isPressed() const { return pressed_; }
    /// Whether the control takes presses now.
    bool acceptsPointer() const override { return IsInteractable(); }
    /// Presses the control.
    void OnPointerDown(const PointerEventData& e) override;
    /// Releases the control.
    void OnPointerUp(const PointerEventData& e) override;
    /// Finds the default target graphic.
    void Awake() override;
    /// Drops a press and restores the tint.
    void OnDisable() override;
    /// Pushes the state tint to the target graphic (engine side; hovered: the mouse is over it).
    void ApplyTint(bool hovered);
    /// Designer fields.
    static void Reflect(Reflector<Selectable>& r);

protected:
    Selectable() = default;
    /// The designer's interactable flag.
    bool interactable_ = true;
    /// A pointer holds the control down.
    bool pressed_ = false;
};

/// A push button.
class Button final : public Selectable {
public:
    /// Runs when the button is clicked while interactable.
    UIEvent onClick;
    /// Clicks the button.
    void OnPointerClick(const PointerEventData& e) override;
    /// Designer fields.
    static void Reflect(Reflector<Button>& r);
};

/// An on/off switch.
class Toggle final : public Selectable {
public:
    /// Shown while on (the check mark).
    Ref<Graphic> graphic;
    /// Runs with the new state (bool) when it changes.
    UIEvent onValueChanged;
    /// The state.
    bool isOn() const { return isOn_; }
    /// Changes the state; onValueChanged runs when it changed.
    void SetIsOn(bool on);
    /// Changes the state without running onValueChanged.
    void SetIsOnWithoutNotify(bool on);
    /// Flips the state.
    void OnPointerClick(const PointerEventData& e) override;
    /// Shows the check mark for the loaded state.
    void Awake() override;
    /// Designer fields.
    static void Reflect(Reflector<Toggle>& r);

private:
    void UpdateGraphic();
    bool isOn_ = true;
};

/// A value picked by dragging along a bar.
class Slider final : public Selectable {
public:
    /// Stretched from the start to the value (anchors rewritten).
    Ref<RectTransform> fillRect;
    /// Placed at the value (anchors rewritten); its parent is the drag area.
    Ref<RectTransform> handleRect;
    /// Which way the value grows.
    SliderDirection direction = SliderDirection::LeftToRight;
    /// Runs with the new value (float) whenever it changes.
    UIEvent onValueChanged;

    /// The value, within the range.
    float value() const { return value_; }
    /// Sets the value (clamped, rounded with wholeNumbers); onValueChanged runs when it changed.
    void SetValue(float v);
    /// Sets the value without running onValueChanged.
    void SetValueWithoutNotify(float v);
    /// Lower end of the range.
    float minValue() const { return minValue_; }
    /// Sets the lower end; the value is clamped again (and notifies when that changes it).
    void SetMinValue(float v);
    /// Upper end of the range.
    float maxValue() const { return maxValue_; }
    /// Sets the upper end; the value is clamped again (and notifies when that changes it).
    void SetMaxValue(float v);
    /// True when the value is rounded to integers.
    bool wholeNumbers() const { return wholeNumbers_; }
    /// Turns rounding on or off; the value is rounded again.
    void SetWholeNumbers(bool on);
    /// The value as a fraction of the range.
    float normalizedValue() const;
    /// Sets the value from a fraction of the range.
    void SetNormalizedValue(float t);
    /// Rewrites the fill and handle anchors for the value.
    void UpdateVisuals();
    /// Jumps to the pressed point.
    void OnPointerDown(const PointerEventData& e) override;
    /// Follows the pointer.
    void OnDrag(const PointerEventData& e) override;
    /// Clamps the loaded value.
    void Awake() override;
    /// Designer fields.
    static void Reflect(Reflector<Slider>& r);

private:
    float Clamped(float v) const;
    void SetFromPointer(Vector2 screenPos);
    void Set(float v, bool notify);
    float minValue_ = 0, maxValue_ = 1, value_ = 0;
    bool wholeNumbers_ = false;
};

/// A one-line text entry.
class InputField final : public Selectable {
public:
    /// Shows the entered text.
    Ref<Text> textComponent;
    /// Shown while the text is empty.
    Ref<Graphic> placeholder;
    /// Most characters accepted; 0 for no limit.
    int characterLimit = 0;
    /// Runs with the text (string) after every change.
    UIEvent onValueChanged;
    /// Runs with the text (string) when editing ends (Return, a press elsewhere, deselection).
    UIEvent onEndEdit;

    /// The entered text.
    const std::string& text() const { return text_; }
    /// Sets the text (cut to characterLimit); onValueChanged runs when it changed.
    void SetText(const std::string& t);
    /// Sets the text without running onValueChanged.
    void SetTextWithoutNotify(const std::string& t);
    /// True while the field takes typing.
    bool isFocused() const { return focused_; }
    /// Gives the field the keyboard.
    void ActivateInputField();
    /// Ends editing (runs onEndEdit when it was focused).
    void DeactivateInputField();
    /// Adds typed text at the end, within the limit (engine side).
    void Type(const std::string& utf8);
    /// Removes the last character (engine side).
    void Backspace();
    /// Takes the keyboard on click.
    void OnPointerClick(const PointerEventData& e) override;
    /// Shows the loaded text.
    void Awake() override;
    /// Ends editing.
    void OnDisable() override;
    /// Designer fields.
    static void Reflect(Reflector<InputField>& r);

private:
    void Changed(bool notify);
    std::string text_;
    bool focused_ = false;
};

/// Designer bindings for presses, releases and clicks of the object (a hold button, say).
class EventTrigger final : public PointerTarget {
public:
    /// Runs when a pointer goes down on the object.
    UIEvent onPointerDown;
    /// Runs when that pointer is released, even away from the object.
    UIEvent onPointerUp;
    /// Runs on down and up over the object.
    UIEvent onPointerClick;
    /// Runs onPointerDown.
    void OnPointerDown(const PointerEventData& e) override;
    /// Runs onPointerUp.
    void OnPointerUp(const PointerEventData& e) override;
    /// Runs onPointerClick.
    void OnPointerClick(const PointerEventData& e) override;
    /// Designer fields.
    static void Reflect(Reflector<EventTrigger>& r);
};

/// Binding for presses of the object.
class PointerDownHandler final : public PointerTarget {
public:
    /// Runs when a pointer goes down on the object.
    UIEvent onPointerDown;
    /// Runs onPointerDown.
    void OnPointerDown(const PointerEventData& e) override;
    /// Designer fields.
    static void Reflect(Reflector<PointerDownHandler>& r);
};

/// Binding for releases of a press that began on the object.
class PointerUpHandler final : public PointerTarget {
public:
    /// Runs when the pointer that went down on the object is released, even away from it.
    UIEvent onPointerUp;
    /// Runs onPointerUp.
    void OnPointerUp(const PointerEventData& e) override;
    /// Designer fields.
    static void Reflect(Reflector<PointerUpHandler>& r);
};

/// The UI's pointer routing (one for the whole game; no scene object needed).
///
/// A press goes to the topmost raycast-target graphic under the pointer; the press target is
/// the first object from there up the hierarchy that carries a PointerTarget. A graphic
/// without one still stops the press (a panel blocks what lies behind it), and so does a
/// control that is not interactable: it swallows the press without reacting.
class EventSystem {
public:
    /// True when the pointer (0 the mouse, -1 any pointer) is over a raycast-target graphic.
    static bool IsPointerOverUI(int pointerId = -1);
    /// The control selected by the last press (an input field keeps the keyboard), or null.
    static GameObject* currentSelected();
    /// Selects an object (null deselects; a focused input field ends editing).
    static void SetSelectedGameObject(GameObject* go);
    /// True while an input field has the keyboard (the window then turns on text input).
    static bool textInputActive();
};
