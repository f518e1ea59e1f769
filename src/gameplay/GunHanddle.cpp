/*
 * Keeps one rifle of the rig in use and passes commands to it. Start collects the rifles, gives
 * them the shared scope camera and switches to the first; afterwards each command goes through
 * ActiveGun, which drops it when no rifle is active.
 */
#include "gameplay/GunHanddle.h"

#include <string>

#include "gameplay/FPSController.h"
#include "gameplay/Gun.h"
#include "platform/Debug.h"
#include "platform/Render.h"

LONGSHOT_COMPONENT(GunHanddle)

void GunHanddle::Reflect(Reflector<GunHanddle>& r) {
    r.field("FPScamera", &GunHanddle::FPScamera)
        .field("Guns", &GunHanddle::Guns)
        .field("GunIndex", &GunHanddle::GunIndex)
        .min(0)
        .field("CurrentGun", &GunHanddle::CurrentGun)
        .method("Shoot", &GunHanddle::Shoot)
        .method("Reload", &GunHanddle::Reload)
        .method("Zoom", &GunHanddle::Zoom)
        .method("ZoomToggle", &GunHanddle::ZoomToggle)
        .method("ZoomAdjust", &GunHanddle::ZoomAdjust)
        .method("HoldBreath", &GunHanddle::HoldBreath);
}

void GunHanddle::Start() {
    if (Guns.empty()) {
        for (Gun* gun : GetComponentsInChildren<Gun>(true)) Guns.emplace_back(gun);
        if (!Guns.empty()) CurrentGun = Guns.front();
    }
    // Has to precede SwitchGun, because Gun::SetActive writes fovTemp into the rifle's
    // NormalCamera.
    for (const Ref<Gun>& gun : Guns) {
        if (!gun || !FPScamera) continue;
        gun->NormalCamera = FPScamera;
        gun->fovTemp = FPScamera->fieldOfView;
    }
    SwitchGun(0);
}

Gun* GunHanddle::ActiveGun() const {
    Gun* gun = CurrentGun.get();
    return gun && gun->Active ? gun : nullptr;
}

void GunHanddle::Shoot() {
    if (Gun* gun = ActiveGun()) gun->Shoot();
}

void GunHanddle::Reload() {
    if (Gun* gun = ActiveGun()) gun->Reload();
}

void GunHanddle::Zoom() {
    if (Gun* gun = ActiveGun()) gun->Zoom();
}

void GunHanddle::ZoomToggle() {
    if (Gun* gun = ActiveGun()) gun->ZoomToggle();
}

void GunHanddle::ZoomAdjust(int delta) {
    if (Gun* gun = ActiveGun()) gun->ZoomDelta(delta);
}

void GunHanddle::HoldBreath(int noiseMult) {
    if (Gun* gun = ActiveGun())
        if (gun->FPSmotor) gun->FPSmotor->Holdbreath((float)noiseMult);
}

void GunHanddle::SwitchGun(int index) {
    // With the camera disabled nothing changes, and the present rifle stays active.
    if (!FPScamera || !FPScamera->enabled()) return;
    for (const Ref<Gun>& gun : Guns)
        if (gun) gun->SetActive(false);
    // An index outside the list leaves all rifles off. CurrentGun still refers to the old one, but
    // ActiveGun rejects it because its Active flag is false.
    if (index < 0 || index >= (int)Guns.size()) return;
    if (!Guns[(size_t)index]) {
        Debug::LogError("GunHanddle: Guns entry " + std::to_string(index) + " is empty; no rifle is active");
        return;
    }
    GunIndex = index;
    CurrentGun = Guns[(size_t)index];
    CurrentGun->SetActive(true);
}

void GunHanddle::SwitchGun() {
    // With three rifles, index 2 leads to 0. An empty list also gives 0, which the overload then
    // turns down.
    const int next = GunIndex + 1 < (int)Guns.size() ? GunIndex + 1 : 0;
    SwitchGun(next);
}
