/*
 * Schedules the object's delayed destruction at Start, reading Sholy at that moment.
 */
#include "town/Dest.h"

LONGSHOT_COMPONENT(Dest)

void Dest::Reflect(Reflector<Dest>& r) {
    r.field("Sholy", &Dest::Sholy);
}

void Dest::Start() {
    Destroy(gameObject(), Sholy ? kShortLifetime : kLifetime);
}
