#include "gameplay/HudShortcuts.h"

#include "platform/Input.h"
#include "platform/Time.h"
#include "platform/UI.h"

LONGSHOT_COMPONENT(HudShortcuts)

void HudShortcuts::Reflect(Reflector<HudShortcuts>& r) {
    r.field("Fire", &HudShortcuts::Fire)
        .field("Reload", &HudShortcuts::Reload)
        .field("Scope", &HudShortcuts::Scope)
        .field("Instruction", &HudShortcuts::Instruction)
        .field("HoldBreath", &HudShortcuts::HoldBreath)
        .field("Zoom", &HudShortcuts::Zoom)
        .field("ZoomStep", &HudShortcuts::ZoomStep)
        .min(0)
        .unit("deg");
}

namespace {
// A key is a press of the button only when a finger could press it now.
void Press(const Ref<Button>& b) {
    if (b && b->IsInteractable()) b->onClick.Invoke();
}
}  // namespace

void HudShortcuts::Update() {
    // A stopped game (pause, orders panel) and a typed text take no shortcuts.
    const bool live = Time::timeScale() > 0 && !EventSystem::textInputActive();

    if (live) {
        if (Input::GetKeyDown(KeyCode::Space) || Input::GetKeyDown(KeyCode::Return)) Press(Fire);
        if (Input::GetKeyDown(KeyCode::R)) Press(Reload);
        if (Input::GetKeyDown(KeyCode::F) || Input::GetMouseButtonDown(1)) Press(Scope);
        if (Input::GetKeyDown(KeyCode::I)) Press(Instruction);
        if (Zoom && Zoom->IsInteractable()) {
            const float wheel = Input::mouseScrollDelta();
            // The slider's value is the field of view: rolling away from you zooms in.
            if (wheel != 0) Zoom->SetValue(Zoom->value() - wheel * ZoomStep);
        }
    }

    // The breath is held while the key is; a release always reaches the button that was pressed.
    GameObject* breath = HoldBreath.get();
    if (!holding_ && live && Input::GetKey(KeyCode::LeftShift) && breath && breath->activeInHierarchy()) {
        if (auto* down = breath->GetComponent<PointerDownHandler>(); down && down->isActiveAndEnabled()) {
            down->onPointerDown.Invoke();
            holding_ = true;
        }
    } else if (holding_ && (!Input::GetKey(KeyCode::LeftShift) || !breath || !breath->activeInHierarchy())) {
        holding_ = false;
        if (breath)
            if (auto* up = breath->GetComponent<PointerUpHandler>()) up->onPointerUp.Invoke();
    }
}
