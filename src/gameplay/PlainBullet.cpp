#include "gameplay/PlainBullet.h"

#include <algorithm>

#include "platform/Time.h"

LONGSHOT_COMPONENT(PlainBullet)

void PlainBullet::Reflect(Reflector<PlainBullet>& r) {
    r.field("speed", &PlainBullet::speed).min(0).unit("units/s")
        .field("range", &PlainBullet::range).min(0).unit("units")
        .field("mask", &PlainBullet::mask);
}

void PlainBullet::Update() {
    if (stopped_) return;
    Transform* self = transform();
    float left = range - flown_;
    if (left <= 0) {
        stopped_ = true;
        return;
    }
    float step = std::min(speed * Time::deltaTime(), left);
    if (step <= 0) return;  // the game is paused
    // The whole step is swept, so a fast round cannot pass through a thin wall between frames.
    RaycastHit hit;
    if (Physics::Raycast(self->position(), self->forward(), hit, step, (uint32_t)mask,
                         QueryTriggerInteraction::Ignore)) {
        self->SetPosition(hit.point);
        stopped_ = true;
        return;
    }
    self->SetPosition(self->position() + self->forward() * step);
    flown_ += step;
    if (flown_ >= range) stopped_ = true;
}
