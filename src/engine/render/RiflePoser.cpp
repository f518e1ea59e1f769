// Procedural rifle motions from the rifle animator's state and normalised time.
#include <algorithm>
#include <cmath>

#include "platform/Animation.h"
#include "platform/Render.h"

namespace {
// Clamping first keeps out-of-range input at 0 or 1. The cubic has zero slope at both ends, so
// motions start and stop without a jerk: 0.25 gives 0.156, 0.5 gives 0.5.
float Smooth(float x) {
    x = Mathf::Clamp01(x);
    return x * x * (3 - 2 * x);
}
// 0 -> 1 over [a, b], held at 1, then 1 -> 0 over [c, d].
float Trapezoid(float t, float a, float b, float c, float d) {
    // Testing the outer ends first also protects the divisions: past this line a < t < d, so b - a
    // is above zero when t < b, and d - c is above zero when t > c.
    if (t <= a || t >= d) return 0;
    if (t < b) return Smooth((t - a) / (b - a));
    if (t <= c) return 1;
    return 1 - Smooth((t - c) / (d - c));
}
}  // namespace

void RiflePoser::Reflect(Reflector<RiflePoser>& r) {
    r.field("animator", &RiflePoser::animator)
        .field("model", &RiflePoser::model)
        .field("bolt", &RiflePoser::bolt)
        .field("magazine", &RiflePoser::magazine)
        .field("kickDistance", &RiflePoser::kickDistance).unit("units")
        .field("kickAngle", &RiflePoser::kickAngle).unit("deg")
        .field("boltTravel", &RiflePoser::boltTravel).unit("units")
        .field("boltLift", &RiflePoser::boltLift).unit("deg")
        .field("magazineDrop", &RiflePoser::magazineDrop).unit("units")
        .field("reloadTilt", &RiflePoser::reloadTilt).unit("deg");
}
LONGSHOT_COMPONENT(RiflePoser)

Transform* RiflePoser::Model() const { return model ? model.get() : transform(); }

// Records the rest pose that LateUpdate offsets from. Because each frame starts from these stored
// values and not from the current transform, offsets cannot pile up.
void RiflePoser::Start() {
    if (!animator) animator = GetComponentInParent<Animator>();
    Transform* m = Model();
    modelPos_ = m->localPosition();
    modelRot_ = m->localRotation();
    if (bolt) {
        boltPos_ = bolt->localPosition();
        boltRot_ = bolt->localRotation();
    }
    if (magazine) {
        magPos_ = magazine->localPosition();
        magRot_ = magazine->localRotation();
    }
    started_ = true;
}

void RiflePoser::LateUpdate() {
    if (!started_) return;
    // With no enabled animator these defaults stand, every offset stays 0 and the parts return to
    // their rest pose.
    AnimatorPose pose = AnimatorPose::Idle;
    float t = 0;
    if (Animator* a = animator.get(); a && a->isActiveAndEnabled()) {
        AnimatorStateInfo s = a->GetCurrentStateInfo();
        // Past half of a cross-fade the next state is what the eye follows.
        if (a->IsInTransition() && a->blendWeight() > 0.5f) s = a->GetNextStateInfo();
        pose = s.pose;
        // A looping state keeps only the fraction (2.3 becomes 0.3); a one-shot state holds at 1
        // once it has run out.
        t = s.loop ? s.normalizedTime - std::floor(s.normalizedTime) : Mathf::Clamp01(s.normalizedTime);
    }
    float kick = 0, lift = 0, pull = 0, drop = 0, tilt = 0;
    switch (pose) {
        // The two branches meet at 1 when t is 0.08, so there is no jump; by t = 1 the kick has
        // decayed to about 0.002.
        case AnimatorPose::Shoot:
            // A sharp shove back that settles over the rest of the state.
            kick = t < 0.08f ? Smooth(t / 0.08f) : std::exp(-(t - 0.08f) * 7.0f);
            break;
        case AnimatorPose::Bolt:
            // The lift is complete at 0.2, when the pull begins, and falls only from 0.8, when the
            // pull is back to 0, so the bolt never turns and slides at once.
            lift = Trapezoid(t, 0.0f, 0.2f, 0.8f, 1.0f);
            pull = Trapezoid(t, 0.2f, 0.4f, 0.55f, 0.8f);
            break;
        case AnimatorPose::Reload:
            drop = Trapezoid(t, 0.1f, 0.35f, 0.6f, 0.85f);
            tilt = Trapezoid(t, 0.0f, 0.15f, 0.85f, 1.0f);
            break;
        // A rifle carried by a walking, running or fallen character rests in its hands.
        case AnimatorPose::Idle:
        case AnimatorPose::Walk:
        case AnimatorPose::Run:
        case AnimatorPose::Dead:
            break;
    }
    Transform* m = Model();
    m->SetLocalPosition(modelPos_ + Vector3{0, 0, -kickDistance * kick});
    // Multiplying on the right turns the model about its own rest axes.
    m->SetLocalRotation(modelRot_ * Quaternion::Euler(-kickAngle * kick, 0, reloadTilt * tilt));
    if (Transform* b = bolt.get()) {
        b->SetLocalPosition(boltPos_ + Vector3{0, 0, -boltTravel * pull});
        b->SetLocalRotation(boltRot_ * Quaternion::Euler(0, 0, boltLift * lift));
    }
    if (Transform* g = magazine.get()) {
        g->SetLocalPosition(magPos_ + Vector3{0, -magazineDrop * drop, 0});
        g->SetLocalRotation(magRot_);
    }
}
