#include "gameplay/GunMecanim.h"

#include "platform/Animation.h"

LONGSHOT_COMPONENT(GunMecanim)

void GunMecanim::Reflect(Reflector<GunMecanim>& r) {
    r.base<Gun>().field("animator", &GunMecanim::animator);
}

// Skeleton: the behaviour is filled in by the rifle's own change.
void GunMecanim::Start() {}
void GunMecanim::UpdateGun() {}
void GunMecanim::ShootAnimation() {}
