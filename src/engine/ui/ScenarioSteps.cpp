// Scenario steps that work the UI the way a player would: taps, holds and drags go through
// the input queue and the event system; sliders and input fields are set directly.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "engine/InputEvents.h"
#include "engine/Scenario.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/RichText.h"
#include "engine/ui/UIEventSystem.h"
#include "platform/Application.h"
#include "platform/Time.h"
#include "platform/UI.h"

using nlohmann::json;

namespace {

// Pointers held down by press steps, by pointer id, with the path they pressed.
std::map<int, std::string>& Held() {
    // Shared by all steps, so a pointer that a press step leaves down can be found by a later
    // release step.
    static std::map<int, std::string> m;
    return m;
}

// Builds the path from the object up to its root. Null is accepted because a step may report on an
// object that its own press destroyed.
std::string PathOf(const GameObject* go) {
    if (!go) return "(nothing)";
    std::string p = go->name();
    for (const Transform* t = go->transform()->parent(); t; t = t->parent()) p = t->gameObject()->name() + "/" + p;
    return p;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The active object a step names by "path"; an error text naming the path otherwise.
std::optional<std::string> FindTarget(const json& step, const std::string& op, GameObject*& out) {
    // Checks in order that the step is well formed, that the path is given, that the object exists
    // and that it is active, so the message names the first thing that failed.
    StepArgs a(step);
    std::string path = a.text("path");
    if (!a.fault() && path.empty()) a.Fault("needs a \"path\"");
    if (a.fault()) return op + ": " + *a.fault();
    out = FindObjectByPath(path);
    if (!out) return op + ": no object at path " + Quoted(path);
    if (!out->activeInHierarchy()) return op + ": " + Quoted(path) + " is inactive";
    return std::nullopt;
}

std::optional<std::string> CenterOf(GameObject* go, const std::string& op, Vector2& out) {
    auto* rt = go->GetComponent<RectTransform>();
    if (!rt) return op + ": " + Quoted(PathOf(go)) + " has no RectTransform";
    out = rt->screenCenter();
    return std::nullopt;
}

int ChoosePointer(StepArgs& a) {
    // Forget holds whose pointer is no longer down (its scene or the input state was reset).
    for (auto it = Held().begin(); it != Held().end();)
        it = input::IsPointerDown(it->first) ? std::next(it) : Held().erase(it);
    // An explicit pointer is used as given, even if it is held; Press tests for that itself.
    if (a.has("pointer")) return a.integer("pointer", 0);
    // Otherwise takes the lowest id no press step holds: with 0 and 1 held, the result is 2.
    int id = 0;
    while (Held().count(id)) ++id;
    return id;
}

// Only queues the event. Its outcome can be read once the event system has processed it, which is
// why the steps that check a press return Again first and look on a later call.
void Push(InputEventType type, int pointer, Vector2 p) {
    InputEvent e;
    e.type = type;
    e.pointerId = pointer;
    e.position = p;
    PushInputEvent(e);
}

// True in both directions of the hierarchy, so a step may name a label inside a button or a panel
// around it and still match the control that took the press.
bool Related(const GameObject* a, const GameObject* b) {
    if (!a || !b) return false;
    return a == b || a->transform()->IsChildOf(b->transform()) || b->transform()->IsChildOf(a->transform());
}

// Checks that the press queued in frame `frame` landed on the object the step named.
std::optional<std::string> CheckPress(const std::string& op, GameObject* go, int pointer, uint64_t frame,
                                      bool allowBlocked) {
    const ui::PointerOutcome& o = ui::LastPress(pointer);
    char at[64];
    std::snprintf(at, sizeof at, " at (%.0f, %.0f)", o.position.x, o.position.y);
    const std::string where = at;
    // The outcome must carry the frame in which the step queued its press; any other frame belongs
    // to a different press of this pointer.
    if (o.frame != frame) return op + ": the press on " + Quoted(PathOf(go)) + " was not processed";
    // allowBlocked waives where the press landed and whether it was accepted, but not that it was
    // processed.
    if (allowBlocked) return std::nullopt;
    // A control that reacted and then removed itself (a close button, say) still counts.
    if (o.accepted && (!go || !o.target)) return std::nullopt;
    if (!o.target) {
        std::string hit = o.hit ? " (the pointer hit " + Quoted(PathOf(o.hit.get())) + ")" : " (nothing there)";
        return op + ": no control under " + Quoted(PathOf(go)) + where + hit;
    }
    if (!Related(o.target.get(), go))
        return op + ": the press meant for " + Quoted(PathOf(go)) + " landed on " + Quoted(PathOf(o.target.get())) + where;
    // The right control was hit but refused the press.
    if (!o.accepted) return op + ": " + Quoted(PathOf(o.target.get())) + " is not interactable";
    return std::nullopt;
}

// Reads back the position that Press and Drag saved. The scratch JSON is what carries a step's
// state from one call to the next.
Vector2 FromScratch(const json& s) { return {s.value("x", 0.0f), s.value("y", 0.0f)}; }

// Call only when a holds a fault, since it is dereferenced here.
StepResult Bad(const std::string& op, const StepArgs& a) { return StepResult::Fail(op + ": " + *a.fault()); }

// Works in two calls: the first queues press and release together and asks to be called again, the
// second reads what the event system made of them.
StepResult Click(const json& step, ScenarioContext& ctx) {
    const std::string op = "click";
    GameObject* go = nullptr;
    StepArgs a(step);
    const std::string path = a.text("path");
    bool allowBlocked = a.flag("allowBlocked", false);
    if (ctx.callCount == 0) {
        int pointer = ChoosePointer(a);
        if (a.fault()) return Bad(op, a);
        if (auto e = FindTarget(step, op, go)) return StepResult::Fail(*e);
        Vector2 p;
        if (auto e = CenterOf(go, op, p)) return StepResult::Fail(*e);
        Push(InputEventType::PointerDown, pointer, p);
        Push(InputEventType::PointerUp, pointer, p);
        // The pointer and frame are kept so that the second call can pick out the outcome of
        // exactly this press.
        ctx.scratch = {{"pointer", pointer}, {"frame", Time::frameCount()}};
        return StepResult::Again();
    }
    // The click may have hidden or destroyed the object; it is looked up again, inactive or not.
    go = FindObjectByPath(path);
    int pointer = ctx.scratch.value("pointer", 0);
    uint64_t frame = ctx.scratch.value("frame", (uint64_t)0);
    if (auto e = CheckPress(op, go, pointer, frame, allowBlocked)) return StepResult::Fail(*e);
    const ui::PointerOutcome& r = ui::LastRelease(pointer);
    // A click needs the release accepted as well as the press, and in the same frame, because both
    // were queued together.
    if (!allowBlocked && (r.frame != frame || !r.accepted))
        return StepResult::Fail(op + ": " + Quoted(PathOf(go)) + " took the press but not the click");
    return StepResult::Ok();
}

void ReleaseHeld(int pointer, const std::string& path, Vector2 pressedAt);

// Reads the members a press-like step uses besides its own (a fault is kept in a).
struct PressArgs {
    std::string path;
    // Lets the step pass when something else, or nothing, takes the press.
    bool allowBlocked;
};
PressArgs ReadPress(StepArgs& a) { return {a.text("path"), a.flag("allowBlocked", false)}; }

// On success the pointer stays down until a release step or the hold that called this lets it go.
// The op parameter makes failures name the step the scenario wrote, "press" or "hold".
StepResult Press(const json& step, ScenarioContext& ctx, const std::string& op) {
    GameObject* go = nullptr;
    StepArgs a(step);
    const PressArgs args = ReadPress(a);
    if (ctx.callCount == 0) {
        int pointer = ChoosePointer(a);
        if (a.fault()) return Bad(op, a);
        if (auto e = FindTarget(step, op, go)) return StepResult::Fail(*e);
        Vector2 p;
        if (auto e = CenterOf(go, op, p)) return StepResult::Fail(*e);
        // Can only happen with an explicit "pointer", as ChoosePointer otherwise returns a free
        // id.
        if (Held().count(pointer)) return StepResult::Fail(op + ": pointer " + std::to_string(pointer) + " is already held");
        Push(InputEventType::PointerDown, pointer, p);
        // Recorded before the outcome is known, so that a failed check can undo it through
        // ReleaseHeld. The path is stored because a release step may name only the path.
        Held()[pointer] = args.path;
        ctx.scratch = {{"pointer", pointer}, {"frame", Time::frameCount()}, {"x", p.x}, {"y", p.y}};
        return StepResult::Again();
    }
    go = FindObjectByPath(args.path);
    int pointer = ctx.scratch.value("pointer", 0);
    if (auto e = CheckPress(op, go, pointer, ctx.scratch.value("frame", (uint64_t)0), args.allowBlocked)) {
        // A press that failed its check must not leave the pointer down for the steps that follow.
        ReleaseHeld(pointer, args.path, FromScratch(ctx.scratch));
        return StepResult::Fail(*e);
    }
    return StepResult::Ok();
}

// Releases a held pointer over the object, or where it was pressed when the object is gone.
void ReleaseHeld(int pointer, const std::string& path, Vector2 pressedAt) {
    Vector2 p = pressedAt;
    // The centre is read again because the object may have moved during the hold; a release at the
    // old spot could then miss it.
    if (GameObject* go = FindObjectByPath(path); go && go->activeInHierarchy())
        if (auto* rt = go->GetComponent<RectTransform>()) p = rt->screenCenter();
    Push(InputEventType::PointerUp, pointer, p);
    Held().erase(pointer);
}

StepResult Release(const json& step, ScenarioContext&) {
    StepArgs a(step);
    std::string path = a.text("path");
    int pointer = a.integer("pointer", -1);
    if (a.fault()) return Bad("release", a);
    if (path.empty()) return StepResult::Fail("release: needs a \"path\"");
    // Without a pointer id the path is looked up among the holds. The loop runs to the end in id
    // order, so if pointers 0 and 2 both hold the path, 2 is released.
    if (!a.has("pointer")) {
        for (const auto& [id, p] : Held())
            if (p == path) pointer = id;
    }
    // The id is still -1 when no hold matched the path. An explicit id only has to be held; the
    // path then decides where the release lands.
    if (pointer < 0 || !Held().count(pointer))
        return StepResult::Fail("release: " + Quoted(path) + " is not held by a press step");
    ReleaseHeld(pointer, path, ui::LastPress(pointer).position);
    return StepResult::Ok();
}

// Runs over several calls: the first hands over to Press, the second checks that the press landed,
// and from then on each call tests whether the hold has lasted long enough. Arguments are read
// again on every call, since only the scratch data is kept.
StepResult Hold(const json& step, ScenarioContext& ctx) {
    const std::string op = "hold";
    StepArgs a(step);
    const PressArgs args = ReadPress(a);
    const int frames = a.integer("frames", 1);
    const double seconds = a.number("seconds", 0.5);
    if (a.fault()) return Bad(op, a);
    if (ctx.callCount == 0) return Press(step, ctx, op);
    int pointer = ctx.scratch.value("pointer", 0);
    const std::string& path = args.path;
    if (ctx.callCount == 1) {
        GameObject* go = FindObjectByPath(path);
        auto e = CheckPress(op, go, pointer, ctx.scratch.value("frame", (uint64_t)0), args.allowBlocked);
        if (e) {
            ReleaseHeld(pointer, path, FromScratch(ctx.scratch));
            return StepResult::Fail(*e);
        }
    }
    // "frames" takes precedence over "seconds". With frames = 3 the release comes when callCount
    // is 3. The seconds are unscaled, so a changed time scale does not alter the hold, and 1e-9
    // keeps rounding from adding one more call.
    bool done = a.has("frames") ? ctx.callCount >= frames
                                : Time::unscaledTimeAsDouble() - ctx.startRealtime + 1e-9 >= seconds;
    if (!done) return StepResult::Again();
    ReleaseHeld(pointer, path, FromScratch(ctx.scratch));
    return StepResult::Ok();
}

StepResult Drag(const json& step, ScenarioContext& ctx) {
    const std::string op = "drag";
    StepArgs a(step);
    // At least one frame, because the count is a divisor below.
    int frames = std::max(1, a.integer("frames", 10));
    Vector2 delta{a.real("dx", 0.0f), a.real("dy", 0.0f)};
    const json* from = a.array("from");
    if (a.fault()) return Bad(op, a);
    if (ctx.callCount == 0) {
        int pointer = ChoosePointer(a);
        if (a.fault()) return Bad(op, a);
        // The start is the screen centre unless the step gives "from", which wins over "path".
        Vector2 start{Screen::width() * 0.5f, Screen::height() * 0.5f};
        if (from) {
            const json& f = *from;
            // The value is tested as a double before it is narrowed to float, so numbers outside
            // the float range are refused.
            auto pixel = [](const json& v) { return v.is_number() && std::fabs(v.get<double>()) <= FLT_MAX; };
            if (f.size() != 2 || !pixel(f[0]) || !pixel(f[1]))
                return StepResult::Fail(op + ": \"from\" must be [x, y] in pixels");
            start = {f[0].get<float>(), f[1].get<float>()};
        } else if (a.has("path")) {
            GameObject* go = nullptr;
            if (auto e = FindTarget(step, op, go)) return StepResult::Fail(*e);
            if (auto e = CenterOf(go, op, start)) return StepResult::Fail(*e);
        }
        // The pointer is not entered in Held, since the drag lifts it itself. Where the press
        // lands is not checked either, so a drag may start over empty space.
        Push(InputEventType::PointerDown, pointer, start);
        ctx.scratch = {{"pointer", pointer}, {"x", start.x}, {"y", start.y}};
        return StepResult::Again();
    }
    int pointer = ctx.scratch.value("pointer", 0);
    Vector2 start = FromScratch(ctx.scratch);
    // The position is worked out from the start each time, so rounding does not build up. With
    // frames = 10 and dx = 200, call 3 gives t = 0.3 and a shift of 60; call 10 gives t = 1, the
    // full delta, and the release follows at that same point.
    float t = (float)ctx.callCount / frames;
    Vector2 p = start + delta * t;
    Push(InputEventType::PointerMove, pointer, p);
    if (ctx.callCount < frames) return StepResult::Again();
    Push(InputEventType::PointerUp, pointer, p);
    return StepResult::Ok();
}

// The first active object of that name, depth first through the scene in hierarchy order.
GameObject* FindActiveNamed(Transform* t, const std::string& name) {
    // An inactive object hides its whole subtree, so its children are not searched.
    if (!t->gameObject()->activeInHierarchy()) return nullptr;
    if (t->gameObject()->name() == name) return t->gameObject();
    for (int i = 0; i < t->childCount(); ++i)
        if (GameObject* found = FindActiveNamed(t->GetChild(i), name)) return found;
    return nullptr;
}

// A click on the fire button in view: "FireButton" wherever the HUD puts it, or "path".
StepResult Fire(const json& step, ScenarioContext& ctx) {
    const std::string op = "fire";
    StepArgs a(step);
    std::string path = a.text("path");
    if (a.fault()) return Bad(op, a);
    // Later calls reuse the path found first. Searching again could fail or find a different
    // button if the click changed the HUD.
    if (ctx.callCount > 0) {
        path = ctx.scratch.value("button", std::string());
    } else if (path.empty()) {
        GameObject* button = nullptr;
        for (GameObject* go : World::Get().objects()) {
            // Only roots start a search, as FindActiveNamed reaches the children itself; objects
            // already marked for destruction are passed over.
            if (go->destroyRequested() || go->transform()->parent()) continue;
            if ((button = FindActiveNamed(go->transform(), "FireButton"))) break;
        }
        if (!button) return StepResult::Fail(op + ": no active \"FireButton\" on screen");
        path = PathOf(button);
    }
    // The click carries only the path, so it takes the first free pointer and does not allow a
    // blocked press.
    json click = {{"do", "click"}, {"path", path}};
    std::string button = path;
    StepResult r = Click(click, ctx);
    // Must come after Click, whose first call replaces the whole scratch object.
    ctx.scratch["button"] = button;
    // Click's failure messages begin with "click", which is swapped for this step's name: "click:
    // no object..." becomes "fire: no object...".
    if (r.status == StepResult::Failed) r.message = op + r.message.substr(std::string("click").size());
    return r;
}

StepResult SetSlider(const json& step, ScenarioContext&) {
    const std::string op = "setSlider";
    StepArgs a(step);
    float value = a.real("value", 0);
    if (a.fault()) return Bad(op, a);
    // The default of 0 cannot tell a missing value from a given 0, so presence is tested
    // separately.
    if (!a.has("value")) return StepResult::Fail(op + ": needs a numeric \"value\"");
    GameObject* go = nullptr;
    if (auto e = FindTarget(step, op, go)) return StepResult::Fail(*e);
    auto* s = go->GetComponent<Slider>();
    if (!s) return StepResult::Fail(op + ": " + Quoted(PathOf(go)) + " has no Slider");
    // Setting the value directly bypasses the pointer, so the step itself refuses a slider the
    // player could not move.
    if (!s->IsInteractable()) return StepResult::Fail(op + ": " + Quoted(PathOf(go)) + " is not interactable");
    s->SetValue(value);
    return StepResult::Ok();
}

StepResult SetText(const json& step, ScenarioContext&) {
    const std::string op = "setText";
    StepArgs a(step);
    std::string text = a.text("text");
    if (a.fault()) return Bad(op, a);
    // Tests for presence, not for content, so an empty string is accepted.
    if (!a.has("text")) return StepResult::Fail(op + ": needs a \"text\"");
    GameObject* go = nullptr;
    if (auto e = FindTarget(step, op, go)) return StepResult::Fail(*e);
    auto* f = go->GetComponent<InputField>();
    if (!f) return StepResult::Fail(op + ": " + Quoted(PathOf(go)) + " has no InputField");
    if (!f->IsInteractable()) return StepResult::Fail(op + ": " + Quoted(PathOf(go)) + " is not interactable");
    // As if the player tapped the field, typed the text over the old one and closed the keyboard.
    f->ActivateInputField();
    f->SetText(text);
    f->DeactivateInputField();
    return StepResult::Ok();
}

// Returns nothing when the check passes and the message when it fails.
std::optional<std::string> ExpectText(const json& step) {
    const std::string op = "expectText";
    GameObject* go = nullptr;
    StepArgs a(step);
    const std::string text = a.text("text"), contains = a.text("contains");
    if (a.fault()) return op + ": " + *a.fault();
    if (auto e = FindTarget(step, op, go)) return *e;
    std::string raw;
    bool rich = true;
    // The object's own Text comes first, then an InputField, and only then a Text further down,
    // such as a button's label. An InputField is thus read by its value and not by a Text below
    // it.
    if (auto* t = go->GetComponent<Text>()) {
        raw = t->text;
        rich = t->richText;
    } else if (auto* f = go->GetComponent<InputField>()) {
        raw = f->text();
        rich = false;
    } else if (auto* child = go->GetComponentInChildren<Text>()) {
        raw = child->text;
        rich = child->richText;
    } else {
        return op + ": " + Quoted(PathOf(go)) + " has no Text or InputField";
    }
    std::string plain = rich ? ui::StripRichText(raw) : raw;
    bool ok;
    if (a.has("text")) {
        // Either form may match: a rich Text holding "<b>Go</b>" passes for "Go" and for the
        // markup itself. When the step has both members, "text" decides and "contains" is not
        // looked at.
        ok = raw == text || plain == text;
    } else if (a.has("contains")) {
        ok = raw.find(contains) != std::string::npos || plain.find(contains) != std::string::npos;
    } else {
        return op + ": needs \"text\" or \"contains\"";
    }
    if (ok) return std::nullopt;
    return op + ": " + Quoted(PathOf(go)) + " shows \"" + raw + "\"";
}

std::optional<std::string> ExpectInteractable(const json& step) {
    const std::string op = "expectInteractable";
    GameObject* go = nullptr;
    StepArgs a(step);
    // Expects an interactable control by default; "interactable": false turns the check round.
    bool want = a.flag("interactable", true);
    if (a.fault()) return op + ": " + *a.fault();
    if (auto e = FindTarget(step, op, go)) return *e;
    auto* s = go->GetComponent<Selectable>();
    if (!s) return op + ": " + Quoted(PathOf(go)) + " has no control (Button, Toggle, Slider, InputField)";
    bool is = s->IsInteractable();
    if (is == want) return std::nullopt;
    // Narrows down the cause in order: the control's own flag, then the component being disabled,
    // and a CanvasGroup as what remains. FindTarget has already turned away inactive objects, so
    // "disabled" here refers to the component.
    std::string why = is ? "" : (!s->interactable() ? " (its flag is off)" : !s->isActiveAndEnabled() ? " (disabled)" : " (a CanvasGroup locks it)");
    return op + ": " + Quoted(PathOf(go)) + (is ? " is interactable" : " is not interactable" + why);
}

// Registers the steps and checks during static initialisation; the returned true only gives the
// constant a value. Press is wrapped in a lambda because it takes the step's name as an extra
// argument.
const bool kRegistered = [] {
    RegisterScenarioStep("click", Click);
    RegisterScenarioStep("press", [](const json& s, ScenarioContext& c) { return Press(s, c, "press"); });
    RegisterScenarioStep("release", Release);
    RegisterScenarioStep("hold", Hold);
    RegisterScenarioStep("drag", Drag);
    RegisterScenarioStep("fire", Fire);
    RegisterScenarioStep("setSlider", SetSlider);
    RegisterScenarioStep("setText", SetText);
    RegisterScenarioCheck("expectText", ExpectText);
    RegisterScenarioCheck("expectInteractable", ExpectInteractable);
    return true;
}();

}  // namespace
