#include "gameplay/GunHanddle.h"

#include "gameplay/Gun.h"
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

// Skeleton: the behaviour is filled in by the controls' own change.
void GunHanddle::Start() {}
void GunHanddle::Shoot() {}
void GunHanddle::Reload() {}
void GunHanddle::Zoom() {}
void GunHanddle::ZoomToggle() {}
void GunHanddle::ZoomAdjust(int) {}
void GunHanddle::HoldBreath(int) {}
void GunHanddle::SwitchGun(int) {}
void GunHanddle::SwitchGun() {}
