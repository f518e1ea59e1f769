/*
 * Trails a target from behind at a set distance and height: each LateUpdate picks a time step, and
 * Follow closes part of the gap in heading, height and, if asked, position, then turns to face the
 * target.
 */
#include <cmath>

#include "platform/FollowCamera.h"
#include "platform/Time.h"

void SmoothFollow::Reflect(Reflector<SmoothFollow>& r) {
    r.field("target", &SmoothFollow::target)
        .field("distance", &SmoothFollow::distance).min(0).unit("units")
        .field("height", &SmoothFollow::height).unit("units")
        .field("rotationDamping", &SmoothFollow::rotationDamping).min(0).unit("1/s")
        .field("heightDamping", &SmoothFollow::heightDamping).min(0).unit("1/s")
        .field("positionDamping", &SmoothFollow::positionDamping).min(0).unit("1/s")
        .field("useRealTime", &SmoothFollow::useRealTime);
}

void SmoothFollow::LateUpdate() { Follow(useRealTime ? Time::unscaledDeltaTime() : Time::deltaTime()); }

namespace {
// Fraction of the remaining gap closed in dt: the same pace at any frame rate.
float Approach(float damping, float dt) {
    if (damping <= 0 || dt <= 0) return 0;
    // With damping 3, one step of 0.1 s closes about 26% of the gap, and so do two steps of 0.05
    // s.
    return 1.0f - std::exp(-damping * dt);
}
}  // namespace

void SmoothFollow::Follow(float dt) {
    if (!target) return;
    Transform* self = transform();
    const Vector3 goal = target->position();
    const float wantedYaw = target->eulerAngles().y;
    const float wantedHeight = goal.y + height;

    float yaw = Mathf::LerpAngle(self->eulerAngles().y, wantedYaw, Approach(rotationDamping, dt));
    float y = Mathf::Lerp(self->position().y, wantedHeight, Approach(heightDamping, dt));

    Vector3 spot = goal - Quaternion::Euler(0, yaw, 0) * Vector3::forward() * distance;
    spot.y = y;
    // Zero damping here means going straight to the spot, while zero rotation or height damping
    // closes none of that gap.
    if (positionDamping > 0) spot = Vector3::Lerp(self->position(), spot, Approach(positionDamping, dt));
    self->SetPosition(spot);
    // At almost no distance there is no direction to look in.
    if ((goal - spot).sqrMagnitude() > 1e-8f) self->LookAt(goal);
}

LONGSHOT_COMPONENT(SmoothFollow)
