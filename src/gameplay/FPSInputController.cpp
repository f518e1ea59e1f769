#include "gameplay/FPSInputController.h"

#include "gameplay/FPSController.h"
#include "gameplay/GunHanddle.h"
#include "gameplay/LaserPointer.h"
#include "platform/Animation.h"
#include "platform/Audio.h"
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

// Skeleton: the behaviour is filled in by the controls' own change.
void FPSInputController::Awake() {}
void FPSInputController::Start() {}
void FPSInputController::Update() {}
void FPSInputController::OnShoot() {}
void FPSInputController::OnReload() {}
Sequence FPSInputController::StartReload() { co_return; }
void FPSInputController::OnZoom() {}
void FPSInputController::OnHoldBreath() {}
void FPSInputController::OnHoldBreathRelease() {}
void FPSInputController::OnSliderChangeForZoom() {}
void FPSInputController::TakeAimSnapshot() {}
