// The tracer streak follows its object's motion; the renderer draws it as a glowing ribbon.
#include "engine/render/LiveList.h"
#include "platform/Render.h"
#include "platform/Time.h"

void Tracer::Reflect(Reflector<Tracer>& r) {
    r.field("color", &Tracer::color)
        .field("width", &Tracer::width).min(0).unit("units")
        .field("length", &Tracer::length).min(0).unit("units")
        .field("minDistance", &Tracer::minDistance).min(0).unit("units");
}
LONGSHOT_COMPONENT(Tracer)

Tracer::~Tracer() { OnDisable(); }

void Tracer::OnEnable() {
    head_ = tail_ = transform()->position();
    moved_ = false;
    JoinLiveList(this);
}

void Tracer::OnDisable() {
    LeaveLiveList(this);
}

const std::vector<Tracer*>& Tracer::all() { return LiveList<Tracer>(); }

void Tracer::LateUpdate() {
    Vector3 p = transform()->position();
    Vector3 step = p - head_;
    head_ = p;
    if (step.magnitude() >= minDistance) {
        // The tail stays where the flight began until the streak is `length` long, then it
        // trails at that distance along the line of flight.
        float maxLen = std::max(length, 0.0f);
        if ((tail_ - head_).magnitude() > maxLen) tail_ = head_ - step.normalized() * maxLen;
        moved_ = true;
    } else if (moved_) {
        // Standing still (time frozen or the bullet stopped): let the streak shrink away.
        float dt = Time::unscaledDeltaTime();
        tail_ = Vector3::MoveTowards(tail_, head_, std::max(length, 0.0f) * 4.0f * dt);
    }
}
