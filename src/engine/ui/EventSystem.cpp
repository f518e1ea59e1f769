// The UI phase of the frame: presses, drags, releases and clicks routed to the controls,
// typing routed to the focused input field, state tints refreshed.
#include <algorithm>

#include "engine/EngineSystem.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/UIEventSystem.h"
#include "platform/Input.h"
#include "platform/Time.h"

namespace ui {
namespace {

struct PointerState {
    int id = 0;
    Ref<GameObject> target;
    std::vector<Ref<PointerTarget>> receivers;  // the handlers that took the press
    Vector2 pressPosition, lastPosition;
};

struct State {
    std::vector<PointerState> pointers;
    Ref<GameObject> selected;
    UIFrame frame;
    bool frameStale = true;
    uint64_t frameBuiltAt = UINT64_MAX;
    std::vector<std::pair<int, PointerOutcome>> presses, releases;
};

State& S() {
    static State s;
    return s;
}

const UIFrame& FreshFrame() {
    auto& s = S();
    if (s.frameStale || s.frameBuiltAt != Time::frameCount()) {
        CollectFrame(s.frame);
        s.frameStale = false;
        s.frameBuiltAt = Time::frameCount();
    }
    return s.frame;
}

PointerOutcome& Outcome(std::vector<std::pair<int, PointerOutcome>>& v, int id) {
    for (auto& [pid, o] : v)
        if (pid == id) return o;
    v.emplace_back(id, PointerOutcome{});
    return v.back().second;
}

PointerState* FindPointer(int id) {
    for (auto& p : S().pointers)
        if (p.id == id) return &p;
    return nullptr;
}

GameObject* HitObject(Vector2 p) {
    const UIElement* e = HitTest(FreshFrame(), p);
    return e ? e->graphic->gameObject() : nullptr;
}

PointerEventData Data(const PointerState& ps, Vector2 pos) {
    PointerEventData d;
    d.pointerId = ps.id;
    d.position = pos;
    d.pressPosition = ps.pressPosition;
    d.delta = pos - ps.lastPosition;
    return d;
}

InputField* FocusedField() {
    GameObject* go = S().selected.get();
    if (!go) return nullptr;
    auto* f = go->GetComponent<InputField>();
    return f && f->isFocused() ? f : nullptr;
}

void Release(PointerState& ps, Vector2 pos, bool allowClick);

void HandleDown(const InputEvent& e) {
    auto& s = S();
    if (PointerState* old = FindPointer(e.pointerId)) {
        // The window lost a release: finish the old press without a click.
        PointerState copy = *old;
        Release(copy, copy.lastPosition, false);
    }
    GameObject* hit = HitObject(e.position);
    GameObject* target = FindPressTarget(hit);
    PointerState ps;
    ps.id = e.pointerId;
    ps.target = Ref<GameObject>(target);
    ps.pressPosition = ps.lastPosition = e.position;

    auto* sel = target ? target->GetComponent<Selectable>() : nullptr;
    EventSystem::SetSelectedGameObject(sel && sel->IsInteractable() ? target : nullptr);

    bool accepted = false;
    if (target) {
        PointerEventData d = Data(ps, e.position);
        for (PointerTarget* p : target->GetComponents<PointerTarget>()) {
            if (!p->isActiveAndEnabled() || !p->acceptsPointer()) continue;
            ps.receivers.push_back(Ref<PointerTarget>(p));
            p->OnPointerDown(d);
            accepted = true;
        }
    }
    PointerOutcome& o = Outcome(s.presses, e.pointerId);
    o = PointerOutcome{Time::frameCount(), e.position, Ref<GameObject>(hit), Ref<GameObject>(target), accepted};
    s.pointers.push_back(std::move(ps));
    s.frameStale = true;
}

void HandleMove(const InputEvent& e) {
    PointerState* ps = FindPointer(e.pointerId);
    if (!ps) return;
    PointerEventData d = Data(*ps, e.position);
    ps->lastPosition = e.position;
    // Copied: a drag handler may press or release other pointers.
    auto receivers = ps->receivers;
    for (const auto& r : receivers)
        if (PointerTarget* p = r.get(); p && p->isActiveAndEnabled()) p->OnDrag(d);
    S().frameStale = true;
}

void Release(PointerState& ps, Vector2 pos, bool allowClick) {
    auto& s = S();
    int id = ps.id;
    PointerEventData d = Data(ps, pos);
    Ref<GameObject> target = ps.target;
    auto receivers = ps.receivers;
    auto& v = s.pointers;
    v.erase(std::remove_if(v.begin(), v.end(), [id](const PointerState& p) { return p.id == id; }), v.end());
    // A release reaches every handler that took the press while it exists, even when the
    // pointer left the object or the object was hidden meanwhile, so holds always end.
    for (const auto& r : receivers)
        if (PointerTarget* p = r.get()) p->OnPointerUp(d);
    s.frameStale = true;

    PointerOutcome& o = Outcome(s.releases, id);
    GameObject* hit = allowClick ? HitObject(pos) : nullptr;
    GameObject* over = allowClick ? FindPressTarget(hit) : nullptr;
    o = PointerOutcome{Time::frameCount(), pos, Ref<GameObject>(hit), Ref<GameObject>(over), false};
    GameObject* t = target.get();
    if (!t || over != t || !t->activeInHierarchy()) return;
    for (PointerTarget* p : t->GetComponents<PointerTarget>()) {
        if (!p->isActiveAndEnabled() || !p->acceptsPointer()) continue;
        p->OnPointerClick(d);
        o.accepted = true;
    }
    s.frameStale = true;
}

void HandleUp(const InputEvent& e) {
    PointerState* ps = FindPointer(e.pointerId);
    if (!ps) return;
    PointerState copy = *ps;
    Release(copy, e.position, true);
}

void HandleKey(const InputEvent& e) {
    InputField* f = FocusedField();
    if (!f) return;
    if (e.key == KeyCode::Backspace) f->Backspace();
    else if (e.key == KeyCode::Return) f->DeactivateInputField();
}

void RefreshControls() {
    const UIFrame& frame = FreshFrame();
    GameObject* hovered = nullptr;
    Vector2 mouse;
    // Hover only means something for a real mouse; a finger is never "over" a control.
    if (input::PointerPosition(0, mouse) && !input::IsPointerDown(0)) hovered = FindPressTarget(HitObject(mouse));
    for (Selectable* sel : frame.selectables) {
        sel->ApplyTint(hovered && sel->gameObject() == hovered);
        if (auto* slider = dynamic_cast<Slider*>(sel)) slider->UpdateVisuals();
    }
}

class UIEngineSystem final : public EngineSystem {
public:
    const char* systemName() const override { return "ui"; }
    void Startup(const EngineConfig&) override { ResetEventSystem(); }
    void BeginFrame() override { ProcessUIFrame(); }
    // The record of the last press and release outlives the scene: a click that loads the next
    // scene was still processed, and a scenario asks about it after the switch.
    void SceneUnloading() override { ResetEventSystem(/*keepOutcomes=*/true); }
};

UIEngineSystem g_uiSystem;
const bool g_uiRegistered = RegisterEngineSystem(&g_uiSystem, SystemOrder::UI);
// A press on any control, locked or not, belongs to the UI and never steers the look axes.
const bool g_queryInstalled = [] {
    input::SetInteractiveUIQuery([](Vector2 p) { return FindPressTarget(HitObject(p)) != nullptr; });
    return true;
}();

// Presses whose pointer the input state no longer holds (cancelled, reset) end without a click.
void DropLostPointers() {
    auto& s = S();
    std::vector<PointerState> lost;
    for (const auto& p : s.pointers)
        if (!input::IsPointerDown(p.id)) lost.push_back(p);
    for (auto& p : lost) Release(p, p.lastPosition, false);
}

}  // namespace

const PointerOutcome& LastPress(int pointerId) { return Outcome(S().presses, pointerId); }
const PointerOutcome& LastRelease(int pointerId) { return Outcome(S().releases, pointerId); }

void ProcessUIFrame() {
    auto& s = S();
    s.frameStale = true;
    for (const InputEvent& e : input::FrameEvents()) {
        switch (e.type) {
            case InputEventType::PointerDown: HandleDown(e); break;
            case InputEventType::PointerMove: HandleMove(e); break;
            case InputEventType::PointerUp: HandleUp(e); break;
            case InputEventType::KeyDown: HandleKey(e); break;
            case InputEventType::TextInput:
                if (InputField* f = FocusedField()) f->Type(e.text);
                break;
            default: break;
        }
    }
    DropLostPointers();
    RefreshControls();
}

const UIFrame& CurrentFrame() { return FreshFrame(); }

void ResetEventSystem(bool keepOutcomes) {
    auto& s = S();
    s.pointers.clear();
    s.selected = nullptr;
    if (!keepOutcomes) {
        s.presses.clear();
        s.releases.clear();
    }
    s.frameStale = true;
}

void ClearSelectionIf(const GameObject* go) {
    if (S().selected.get() == go) S().selected = nullptr;
}

}  // namespace ui

// ---- the game's API ----

bool EventSystem::IsPointerOverUI(int pointerId) {
    const ui::UIFrame& f = ui::FreshFrame();
    auto over = [&f](int id) {
        Vector2 p;
        return input::PointerPosition(id, p) && ui::HitTest(f, p) != nullptr;
    };
    if (pointerId >= 0) return over(pointerId);
    for (int i = 0, n = Input::touchCount(); i < n; ++i)
        if (over(Input::GetTouch(i).fingerId)) return true;
    return over(0);
}

GameObject* EventSystem::currentSelected() { return ui::S().selected.get(); }

void EventSystem::SetSelectedGameObject(GameObject* go) {
    auto& s = ui::S();
    GameObject* old = s.selected.get();
    if (old == go) return;
    s.selected = Ref<GameObject>(go);
    if (old)
        if (auto* f = old->GetComponent<InputField>(); f && f->isFocused()) f->DeactivateInputField();
}

bool EventSystem::textInputActive() { return ui::FocusedField() != nullptr; }
