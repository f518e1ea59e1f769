/*
 * Turns its object towards a target whose position is read afresh each update.
 */
#include "town/LookAt.h"

LONGSHOT_COMPONENT(LookAt)

void LookAt::Reflect(Reflector<LookAt>& r) {
    r.field("_Transform", &LookAt::_Transform);
}

void LookAt::Update() {
    if (_Transform) transform()->LookAt(_Transform->position(), Vector3::up());
}
