/*
 * Schedules the object's removal once at start, then steps it along its local forward axis every
 * frame.
 */
#include "town/Move.h"

#include "platform/Time.h"

LONGSHOT_COMPONENT(Move)

void Move::Reflect(Reflector<Move>& r) {
    r.field("SpeedMove", &Move::SpeedMove).unit("units/s");
}

void Move::Start() {
    Destroy(gameObject(), kLifetime);
}

void Move::Update() {
    transform()->TranslateLocal(Vector3::forward() * (SpeedMove * Time::deltaTime()));
}
