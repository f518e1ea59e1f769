/*
 * Turns an object by frame time and offsets it from the position Start stored, so bobbing never
 * drifts.
 */
#include "town/Spinner.h"

#include <cmath>

#include "platform/Time.h"

void Spinner::Start() { origin_ = transform()->localPosition(); }

void Spinner::Update() {
    transform()->Rotate(degreesPerSecond * Time::deltaTime());
    if (bobHeight != 0 && bobPeriod > 0) {
        // With bobPeriod 2, time 0.5 gives phase pi/2, so the object stands bobHeight above
        // origin_.
        float phase = Time::time() / bobPeriod * 2.0f * Mathf::PI;
        transform()->SetLocalPosition(origin_ + Vector3::up() * (std::sin(phase) * bobHeight));
    }
}

void Spinner::Reflect(Reflector<Spinner>& r) {
    r.field("degreesPerSecond", &Spinner::degreesPerSecond)
        .field("bobHeight", &Spinner::bobHeight)
        .field("bobPeriod", &Spinner::bobPeriod);
}
LONGSHOT_COMPONENT(Spinner)
