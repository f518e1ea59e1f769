#include "gameplay/FPSInputController.h"

#include "core/PlayerOptions.h"
#include "gameplay/FPSController.h"
#include "gameplay/GunHanddle.h"
#include "gameplay/Handler.h"
#include "gameplay/LaserPointer.h"
#include "platform/Animation.h"
#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/Debug.h"
#include "platform/Input.h"
#include "platform/Navigation.h"
#include "platform/UI.h"

LONGSHOT_COMPONENT(FPSInputController)

void FPSInputController::Reflect(Reflector<FPSInputController>& r) {
    r.field("Laserpoint", &FPSInputController::Laserpoint)
        .field("Slide", &FPSInputController::Slide)
        .field("Source", &FPSInputController::Source)
        .field("zoomclip", &FPSInputController::zoomclip)
        .field("aimButton", &FPSInputController::aimButton)
        .field("reloadButton", &FPSInputController::reloadButton)
        .field("fireButton", &FPSInputController::fireButton)
        .method("OnShoot", &FPSInputController::OnShoot)
        .method("OnReload", &FPSInputController::OnReload)
        .method("OnZoom", &FPSInputController::OnZoom)
        .method("OnHoldBreath", &FPSInputController::OnHoldBreath)
        .method("OnHoldBreathRelease", &FPSInputController::OnHoldBreathRelease)
        .method("OnSliderChangeForZoom", &FPSInputController::OnSliderChangeForZoom);
}

namespace {
constexpr float kLockSeconds = 5.0f;
}

void FPSInputController::Awake() {
    FPSmotor = GetComponent<FPSController>();
    gunHanddle = GetComponent<GunHanddle>();
}

void FPSInputController::Start() { Application::SetTargetFrameRate(60); }

void FPSInputController::Update() {
    if (FPSmotor) FPSmotor->Aim({Input::GetAxis("Mouse X"), Input::GetAxis("Mouse Y")});
    // A breath held by a tap goes with its button: leaving the scope or a bullet-camera shot
    // breathes again, as lifting the finger does in the hold mode.
    if (breathLatched_)
        if (const Handler* h = Handler::Instance; h && h->HoldBreath && !h->HoldBreath->activeInHierarchy()) LetBreathGo();
}

void FPSInputController::OnDisable() {
    // Sequences end with the rig: a lock running now would leave the shared HUD buttons locked.
    if (locked_) UnlockButtons();
    if (breathLatched_) LetBreathGo();
}

// ---- buttons ------------------------------------------------------------------------------

void FPSInputController::OnShoot() {
    if (!isActiveAndEnabled()) return;  // the HUD calls every rig; only the one in use answers
    TakeAimSnapshot();
    if (gunHanddle) gunHanddle->Shoot();
    LockButtons();  // also when the rifle refused the shot
}

void FPSInputController::OnReload() {
    if (!isActiveAndEnabled()) return;
    if (gunHanddle) gunHanddle->Reload();
    LockButtons();
}

void FPSInputController::OnZoom() {
    if (!isActiveAndEnabled()) return;
    if (gunHanddle) gunHanddle->Zoom();
    if (Source && zoomclip) Source->PlayOneShot(zoomclip);
}

// Held while pressed, or, with the toggle option, from one tap to the next.
void FPSInputController::OnHoldBreath() {
    if (!isActiveAndEnabled()) return;
    if (PlayerOptions::Load().breathToggle) {
        breathLatched_ = !breathLatched_;
        if (FPSmotor) FPSmotor->Holdbreath(breathLatched_ ? 0.0f : 1.0f);
        return;
    }
    if (FPSmotor) FPSmotor->Holdbreath(0);
}

void FPSInputController::OnHoldBreathRelease() {
    if (!isActiveAndEnabled()) return;
    if (PlayerOptions::Load().breathToggle) return;  // the next tap lets go
    breathLatched_ = false;
    if (FPSmotor) FPSmotor->Holdbreath(1);
}

void FPSInputController::LetBreathGo() {
    breathLatched_ = false;
    if (FPSmotor) FPSmotor->Holdbreath(1);
}

void FPSInputController::OnSliderChangeForZoom() {}  // the rifle reads the slider every frame

// ---- the button lock ---------------------------------------------------------------------------

void FPSInputController::LockButtons() {
    if (locked_) {
        // A lock already runs: the new one replaces it, so the buttons come back once, 5 s
        // after the last shot or reload, to the states they had before the first.
        StopSequence(reloadSequence);
    } else {
        const Ref<Button>* buttons[] = {&aimButton, &reloadButton, &fireButton};
        for (int i = 0; i < 3; ++i) interactableBeforeLock_[i] = *buttons[i] && (*buttons[i])->interactable();
        locked_ = true;
    }
    reloadSequence = StartSequence(StartReload());
}

Sequence FPSInputController::StartReload() {
    ChangeButtonsState();
    co_await Wait(kLockSeconds);
    UnlockButtons();
}

void FPSInputController::ChangeButtonsState() {
    for (const Ref<Button>* button : {&aimButton, &reloadButton, &fireButton})
        if (*button) (*button)->SetInteractable(false);
}

void FPSInputController::UnlockButtons() {
    const Ref<Button>* buttons[] = {&aimButton, &reloadButton, &fireButton};
    for (int i = 0; i < 3; ++i)
        if (*buttons[i]) (*buttons[i])->SetInteractable(interactableBeforeLock_[i]);
    locked_ = false;
    reloadSequence = {};
}

// ---- the aim snapshot ------------------------------------------------------------------------

void FPSInputController::TakeAimSnapshot() {
    if (!Laserpoint) {
        Debug::LogError("FPSInputController \"" + name() + "\": no Laserpoint; the shot has no aim state");
        poionttomove = nullptr;
        Tag.clear();
        Anim = nullptr;
    } else {
        // What is under the crosshair now, and nothing older: a shot at the sky or a wall must
        // not reach a character aimed at before.
        poionttomove = Laserpoint->hitThisFrame() ? Laserpoint->hitcol : Ref<Transform>();
        Tag = Laserpoint->Tag;
        Anim = nullptr;
        if (NavAgent* agent = Laserpoint->Agent.get()) {
            agent->SetSpeed(0);  // the aimed character stops walking
            Anim = agent->GetComponent<Animator>();
        }
    }
    if (Handler* handler = Handler::Instance) {
        handler->firstDistance = handler->Distance * 5 / 100;
        handler->Second = handler->Distance * 85 / 100;
    }
}
