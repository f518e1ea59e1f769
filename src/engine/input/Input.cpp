// The input state behind platform/Input.h, rebuilt from the raw event queue once per frame.
#include "platform/Input.h"

#include <bitset>
#include <set>
#include <string>

#include "engine/EngineSystem.h"
#include "engine/input/InputSystem.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/Time.h"

namespace {

constexpr int kKeySlots = 512;
constexpr int kMouseButtons = 3;
// Keyboard axes move toward their target at this many units per second, like a thumb stick.
constexpr float kKeyAxisSpeed = 3.0f;
// Used only while no screen size is known yet, so the axes never divide by zero.
constexpr float kFallbackScreenHeight = 720.0f;

struct TouchState {
    Touch touch;
    bool steering = false;    // began outside interactive UI: feeds the look axes
    bool endPending = false;  // lifted in the frame it began: reported as Ended next frame
};

// Held flags last until a release; the down and up flags, scroll, typed text and back live for one
// frame and are cleared by StartFrame. ResetState replaces the whole struct, so a new member needs
// a default that suits a fresh run.
struct State {
    std::vector<TouchState> touches;  // in order of first contact
    std::vector<InputEvent> frameEvents;
    std::bitset<kKeySlots> keyHeld, keyDown, keyUp;
    bool mouseHeld[kMouseButtons] = {}, mouseDown[kMouseButtons] = {}, mouseUp[kMouseButtons] = {};
    bool pointerMouseHeld = false;  // pointer 0 down, as opposed to the Mouse0 key
    Vector2 mousePosition;
    bool mouseSeen = false;
    float scroll = 0;
    std::string typed;
    bool back = false;
    bool anyDown = false;
    Vector2 steerDelta;  // pixels this frame
    float horizontal = 0, vertical = 0;  // smoothed keyboard axes
    float horizontalRaw = 0, verticalRaw = 0;
    std::set<std::string, std::less<>> reportedAxes;
    bool cancelPending = false;
};

State& S() {
    static State s;
    return s;
}

input::InteractiveUIQuery& Query() {
    static input::InteractiveUIQuery q;
    return q;
}

float& FractionPerUnit() {
    static float f = 0.1f;
    return f;
}

// Codes outside 0 to 511 share slot 0, which OnKey and the GetKey functions treat as "no key", so
// a strange code never indexes past the bitsets.
int KeySlot(KeyCode k) {
    int v = (int)k;
    return v >= 0 && v < kKeySlots ? v : 0;
}

TouchState* FindTouch(int id) {
    for (auto& t : S().touches)
        if (t.touch.fingerId == id) return &t;
    return nullptr;
}

// An ending touch takes no further moves or ups, and a new press with the same id replaces it.
bool TouchEnding(const TouchState& t) {
    return t.endPending || t.touch.phase == TouchPhase::Ended || t.touch.phase == TouchPhase::Canceled;
}

// Edges are set only on a real change, so repeating the current state gives no second down or up.
// A press and release within one frame leave both edges set and the button not held.
void SetMouseButton(int b, bool down) {
    auto& s = S();
    if (b < 0 || b >= kMouseButtons) return;
    if (down && !s.mouseHeld[b]) {
        s.mouseHeld[b] = true;
        s.mouseDown[b] = true;
        s.anyDown = true;
    } else if (!down && s.mouseHeld[b]) {
        s.mouseHeld[b] = false;
        s.mouseUp[b] = true;
    }
}

// The delta adds up over the frame: moves from x 10 to 14 and then 20 report 10. A touch that
// began this frame keeps its Began phase, so the game does not miss the start.
void MoveTouch(TouchState& t, Vector2 pos) {
    t.touch.deltaPosition += pos - t.touch.position;
    t.touch.position = pos;
    if (t.touch.phase == TouchPhase::Stationary) t.touch.phase = TouchPhase::Moved;
}

void OnPointerDown(const InputEvent& e) {
    auto& s = S();
    if (e.pointerId == 0) {
        s.mousePosition = e.position;
        s.mouseSeen = true;
        s.pointerMouseHeld = true;
        SetMouseButton(0, true);
    }
    TouchState* existing = FindTouch(e.pointerId);
    if (existing && !TouchEnding(*existing)) {
        // A second down without an up in between: the window lost an event; keep the touch.
        MoveTouch(*existing, e.position);
        return;
    }
    // An id is in the list at most once, or FindTouch would keep returning the old entry. The new
    // touch joins at the back, which keeps the order of first contact.
    if (existing) {
        auto& v = s.touches;
        v.erase(v.begin() + (existing - v.data()));
    }
    TouchState t;
    t.touch.fingerId = e.pointerId;
    t.touch.position = e.position;
    t.touch.phase = TouchPhase::Began;
    const auto& q = Query();
    // Decided once, at the press: a drag that starts on a control never steers, even after it
    // slides off. Without a query the touch steers.
    t.steering = !(q && q(e.position));
    s.touches.push_back(t);
}

void OnPointerMove(const InputEvent& e) {
    auto& s = S();
    if (e.pointerId == 0) {
        s.mousePosition = e.position;
        s.mouseSeen = true;
    }
    TouchState* t = FindTouch(e.pointerId);
    if (t && !TouchEnding(*t)) MoveTouch(*t, e.position);
}

void OnPointerUp(const InputEvent& e) {
    auto& s = S();
    if (e.pointerId == 0) {
        s.mousePosition = e.position;
        s.mouseSeen = true;
        s.pointerMouseHeld = false;
        // The Mouse0 key may still be down, and then the button stays held although the pointer
        // has lifted.
        SetMouseButton(0, s.keyHeld[KeySlot(KeyCode::Mouse0)]);
    }
    TouchState* t = FindTouch(e.pointerId);
    if (!t || TouchEnding(*t)) return;
    MoveTouch(*t, e.position);
    // A tap that begins and lifts between two frames would otherwise lose its Began phase.
    // StartFrame turns the pending flag into Ended on the next frame.
    if (t->touch.phase == TouchPhase::Began)
        t->endPending = true;
    else
        t->touch.phase = TouchPhase::Ended;
}

void OnKey(const InputEvent& e, bool down) {
    auto& s = S();
    int slot = KeySlot(e.key);
    if (slot == 0) return;
    // Repeated key-down events for a held key fall through here, so they raise neither keyDown nor
    // back again.
    if (down && !s.keyHeld[slot]) {
        s.keyHeld[slot] = true;
        s.keyDown[slot] = true;
        s.anyDown = true;
        if (e.key == KeyCode::Escape) s.back = true;
    } else if (!down && s.keyHeld[slot]) {
        s.keyHeld[slot] = false;
        s.keyUp[slot] = true;
    }
    // Relies on the codes of the mouse buttons following Mouse0 one by one. Button 0 has two
    // sources, this key and pointer 0, and is released only when both have let go.
    int mouse = (int)e.key - (int)KeyCode::Mouse0;
    if (mouse >= 0 && mouse < kMouseButtons) {
        bool held = s.keyHeld[slot] || (mouse == 0 && s.pointerMouseHeld);
        SetMouseButton(mouse, held);
    }
}

// Turns every live touch into a cancelled one and lets go of every key and button.
void ApplyCancel() {
    auto& s = S();
    s.cancelPending = false;
    for (auto& t : s.touches) {
        if (t.touch.phase == TouchPhase::Ended || t.touch.phase == TouchPhase::Canceled) continue;
        t.touch.phase = TouchPhase::Canceled;
        t.endPending = false;
    }
    for (int k = 0; k < kKeySlots; ++k)
        if (s.keyHeld[k]) {
            s.keyHeld[k] = false;
            s.keyUp[k] = true;
        }
    // Left set, a later release of the Mouse0 key would find the pointer still "down" and press
    // button 0 again.
    s.pointerMouseHeld = false;
    for (int b = 0; b < kMouseButtons; ++b) SetMouseButton(b, false);
}

// Moves the state from the previous frame to this one before new events are applied. Ended and
// cancelled touches were visible for one frame and go now; the others start as Stationary with no
// movement, unless their end was pending.
void StartFrame() {
    auto& s = S();
    auto& v = s.touches;
    for (size_t i = 0; i < v.size();) {
        TouchPhase p = v[i].touch.phase;
        if (p == TouchPhase::Ended || p == TouchPhase::Canceled) {
            // The next touch slides into index i, so i must not advance.
            v.erase(v.begin() + i);
            continue;
        }
        v[i].touch.deltaPosition = {};
        if (v[i].endPending) {
            v[i].endPending = false;
            v[i].touch.phase = TouchPhase::Ended;
        } else {
            v[i].touch.phase = TouchPhase::Stationary;
        }
        ++i;
    }
    s.keyDown.reset();
    s.keyUp.reset();
    for (int b = 0; b < kMouseButtons; ++b) s.mouseDown[b] = s.mouseUp[b] = false;
    s.scroll = 0;
    s.typed.clear();
    s.back = false;
    s.anyDown = false;
    // Comes after the clears so that the release edges and Canceled phases it sets stay visible
    // for this frame, and before the new events so that fresh presses survive it.
    if (s.cancelPending) ApplyCancel();
}

// Opposite keys cancel out: D with A gives 0, while D with the right arrow still gives 1.
float KeyAxis(KeyCode plusA, KeyCode plusB, KeyCode minusA, KeyCode minusB) {
    auto& s = S();
    float v = 0;
    if (s.keyHeld[KeySlot(plusA)] || s.keyHeld[KeySlot(plusB)]) v += 1;
    if (s.keyHeld[KeySlot(minusA)] || s.keyHeld[KeySlot(minusB)]) v -= 1;
    return v;
}

float Smooth(float current, float target, float dt) {
    // Reversing direction snaps through zero so a quick left-right tap does not lag.
    if (target != 0 && current * target < 0) current = 0;
    // At 3 units per second a step of 0.1 s goes from 0 to 0.3, and full deflection takes a third
    // of a second. From 0.8 toward -1 the same step gives -0.3.
    return Mathf::MoveTowards(current, target, kKeyAxisSpeed * dt);
}

// Runs after the frame's events, since it reads the final key states and touch movement.
void UpdateAxes() {
    auto& s = S();
    s.steerDelta = {};
    for (const auto& t : s.touches) {
        if (!t.steering) continue;
        // Only the earliest steering touch drives the look axes; a second finger adds nothing
        // while that one is in the list.
        s.steerDelta = t.touch.deltaPosition;
        break;
    }
    s.horizontalRaw = KeyAxis(KeyCode::D, KeyCode::RightArrow, KeyCode::A, KeyCode::LeftArrow);
    s.verticalRaw = KeyAxis(KeyCode::W, KeyCode::UpArrow, KeyCode::S, KeyCode::DownArrow);
    // Real time, so the keyboard axes also move while game time is slowed or paused.
    float dt = Time::unscaledDeltaTime();
    s.horizontal = Smooth(s.horizontal, s.horizontalRaw, dt);
    s.vertical = Smooth(s.vertical, s.verticalRaw, dt);
}

// Raw matters only for the two keyboard axes. The look axes are pixels divided by pixels per unit:
// on a screen 720 high with the fraction at 0.1, one unit is 72 pixels and a 36 pixel drag reads
// 0.5.
float AxisValue(std::string_view name, bool raw) {
    auto& s = S();
    if (name == "Mouse X") return s.steerDelta.x / TouchAxes::pixelsPerUnit();
    if (name == "Mouse Y") return s.steerDelta.y / TouchAxes::pixelsPerUnit();
    if (name == "Horizontal") return raw ? s.horizontalRaw : s.horizontal;
    if (name == "Vertical") return raw ? s.verticalRaw : s.vertical;
    if (name == "Mouse ScrollWheel") return s.scroll;
    // Axes are usually polled each frame, so an unknown name is logged once and then reads 0
    // quietly until ResetState forgets it.
    if (s.reportedAxes.find(name) == s.reportedAxes.end()) {
        s.reportedAxes.emplace(name);
        Debug::LogError("Input axis \"" + std::string(name) + "\" is not set up");
    }
    return 0;
}

class InputEngineSystem final : public EngineSystem {
public:
    const char* systemName() const override { return "input"; }
    void Startup(const EngineConfig&) override { input::ResetState(); }
    void NewRun() override { input::ResetState(); }
    void BeginFrame() override { input::ProcessFrame(); }
};

InputEngineSystem g_inputSystem;
const bool g_inputRegistered = RegisterEngineSystem(&g_inputSystem, SystemOrder::Input);

}  // namespace

// ---- engine side ----

namespace input {

// The events handled by the latest ProcessFrame, valid until the next one or a reset.
const std::vector<InputEvent>& FrameEvents() { return S().frameEvents; }

void SetInteractiveUIQuery(InteractiveUIQuery query) { Query() = std::move(query); }

bool LandsOnInteractiveUI(Vector2 screenPosition) {
    const auto& q = Query();
    return q && q(screenPosition);
}

bool IsPointerDown(int pointerId) {
    const TouchState* t = FindTouch(pointerId);
    return t && t->touch.phase != TouchPhase::Ended && t->touch.phase != TouchPhase::Canceled;
}

// A touch that is ending still gives its last position. Pointer 0 falls back to the mouse position
// once one has been seen; on false, out is left untouched.
bool PointerPosition(int pointerId, Vector2& out) {
    if (const TouchState* t = FindTouch(pointerId)) {
        out = t->touch.position;
        return true;
    }
    if (pointerId == 0 && S().mouseSeen) {
        out = S().mousePosition;
        return true;
    }
    return false;
}

// Only a request: the next StartFrame carries it out. A call made earlier in the same frame, as
// the replay does, therefore still counts for that frame.
void CancelAll() { S().cancelPending = true; }
bool CancelPending() { return S().cancelPending; }

void ProcessFrame() {
    auto& s = S();
    StartFrame();
    s.frameEvents.clear();
    // Swapping after the clear takes the queue without copying and leaves it empty, so an event
    // added while these are handled waits for the next frame.
    s.frameEvents.swap(InputEventQueue());
    for (const InputEvent& e : s.frameEvents) {
        switch (e.type) {
            case InputEventType::PointerDown: OnPointerDown(e); break;
            case InputEventType::PointerMove: OnPointerMove(e); break;
            case InputEventType::PointerUp: OnPointerUp(e); break;
            case InputEventType::KeyDown: OnKey(e, true); break;
            case InputEventType::KeyUp: OnKey(e, false); break;
            case InputEventType::TextInput: s.typed += e.text; break;
            case InputEventType::Back: s.back = true; break;
            case InputEventType::Scroll: s.scroll += e.scroll; break;
        }
    }
    UpdateAxes();
}

// The UI query and the screen fraction live outside State and survive. The queue is emptied too,
// or old events would leak into the new run.
void ResetState() {
    S() = State{};
    InputEventQueue().clear();
}

}  // namespace input

// ---- the game's API ----

int Input::touchCount() { return (int)S().touches.size(); }

Touch Input::GetTouch(int i) {
    const auto& v = S().touches;
    if (i < 0 || i >= (int)v.size()) {
        Debug::LogError("Input.GetTouch: index " + std::to_string(i) + " is out of range (" +
                        std::to_string(v.size()) + " touches)");
        return {};
    }
    return v[i].touch;
}

Vector2 Input::mousePosition() { return S().mousePosition; }

bool Input::GetMouseButton(int b) { return b >= 0 && b < kMouseButtons && S().mouseHeld[b]; }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < kMouseButtons && S().mouseDown[b]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < kMouseButtons && S().mouseUp[b]; }
float Input::mouseScrollDelta() { return S().scroll; }

// The slot check comes first because slot 0 stands for an unusable code, not a key.
bool Input::GetKey(KeyCode k) { return KeySlot(k) != 0 && S().keyHeld[KeySlot(k)]; }
bool Input::GetKeyDown(KeyCode k) { return KeySlot(k) != 0 && S().keyDown[KeySlot(k)]; }
bool Input::GetKeyUp(KeyCode k) { return KeySlot(k) != 0 && S().keyUp[KeySlot(k)]; }
bool Input::anyKeyDown() { return S().anyDown; }
const std::string& Input::inputString() { return S().typed; }
bool Input::backPressed() { return S().back; }

float Input::GetAxis(std::string_view name) { return AxisValue(name, false); }
float Input::GetAxisRaw(std::string_view name) { return AxisValue(name, true); }

float TouchAxes::screenFractionPerUnit() { return FractionPerUnit(); }

void TouchAxes::SetScreenFractionPerUnit(float fraction) {
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(fraction > 0) || !std::isfinite(fraction)) {
        Debug::LogError("TouchAxes: the screen fraction per unit must be positive, got " + std::to_string(fraction));
        return;
    }
    FractionPerUnit() = fraction;
}

float TouchAxes::pixelsPerUnit() {
    float h = (float)Screen::height();
    if (h <= 0) h = kFallbackScreenHeight;
    return h * FractionPerUnit();
}
