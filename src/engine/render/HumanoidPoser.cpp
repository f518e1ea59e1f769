// Procedural character poses. Angles are offsets from the rest pose recorded at Start; a
// positive swing moves a hanging limb forward (toward the character's +Z).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/Animation.h"
#include "platform/Debug.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Time.h"

namespace {

enum Pivot { kHips, kSpine, kHead, kLeftArm, kRightArm, kLeftForearm, kRightForearm, kLeftLeg, kRightLeg, kLeftShin, kRightShin };

struct Pose {
    Vector3 euler[11];  // offsets per pivot, Euler degrees
    Vector3 hips;       // offset of the hips position
};

constexpr float kTwoPi = 2.0f * Mathf::PI;
// How long a body without a ragdoll takes to fall once its animator is switched off.
constexpr float kFallSeconds = 1.0f;

float Fract(float t) { return t - std::floor(t); }

// Forward swing of a hanging limb is a negative turn about its X axis.
Vector3 Swing(float forward, float yaw = 0, float roll = 0) { return {-forward, yaw, roll}; }

Pose Blend(const Pose& a, const Pose& b, float w) {
    Pose p;
    for (int i = 0; i < 11; ++i) p.euler[i] = Vector3::LerpUnclamped(a.euler[i], b.euler[i], w);
    p.hips = Vector3::LerpUnclamped(a.hips, b.hips, w);
    return p;
}

Pose Compute(AnimatorPose kind, float t, const HumanoidPoser& h, float hipsHeight) {
    Pose p;
    const float phase = Fract(t) * kTwoPi;
    const float s = std::sin(phase);
    switch (kind) {
        // A character has no motion of its own for the rifle's bolt and reload: it stands.
        case AnimatorPose::Bolt:
        case AnimatorPose::Reload:
        case AnimatorPose::Idle: {
            float breath = std::sin(phase);
            p.euler[kSpine] = Swing(1.5f * breath);
            p.euler[kLeftArm] = Swing(2.0f * breath, 0, -4);
            p.euler[kRightArm] = Swing(2.0f * breath, 0, 4);
            p.euler[kHead] = {0, 6.0f * std::sin(phase * 0.5f), 0};
            p.hips = {0, -0.005f * (1 - std::cos(phase)), 0};
            break;
        }
        case AnimatorPose::Walk:
        case AnimatorPose::Run: {
            const bool run = kind == AnimatorPose::Run;
            const float legs = h.stride * (run ? 1.6f : 1.0f);
            const float arms = h.armSwing * (run ? 1.8f : 1.0f);
            p.euler[kLeftLeg] = Swing(legs * s);
            p.euler[kRightLeg] = Swing(-legs * s);
            // The knee bends while its leg comes forward off the ground.
            p.euler[kLeftShin] = Swing(-legs * (run ? 1.4f : 1.0f) * std::max(0.0f, std::cos(phase)));
            p.euler[kRightShin] = Swing(-legs * (run ? 1.4f : 1.0f) * std::max(0.0f, -std::cos(phase)));
            p.euler[kLeftArm] = Swing(-arms * s, 0, -4);
            p.euler[kRightArm] = Swing(arms * s, 0, 4);
            p.euler[kLeftForearm] = Swing(run ? 70.0f : 15.0f);
            p.euler[kRightForearm] = Swing(run ? 70.0f : 15.0f);
            p.euler[kSpine] = Swing(run ? 12.0f : 2.0f, 4.0f * s);
            p.hips = {0, -h.bob * (run ? 2.0f : 1.0f) * 0.5f * (1 - std::cos(2 * phase)), 0};
            break;
        }
        case AnimatorPose::Shoot: {
            // Rifle up at the shoulder; every loop begins with a kick that lifts the arms.
            float kick = std::exp(-Fract(t) * 12.0f);
            p.euler[kRightArm] = Swing(82.0f + 8.0f * kick, -12, 0);
            p.euler[kLeftArm] = Swing(72.0f + 8.0f * kick, 28, 0);
            p.euler[kRightForearm] = Swing(10);
            p.euler[kLeftForearm] = Swing(25);
            p.euler[kSpine] = Swing(-3.0f * kick, -8, 0);
            p.euler[kHead] = Swing(4, 8, 0);
            p.euler[kLeftLeg] = Swing(8);
            p.euler[kRightLeg] = Swing(-6);
            break;
        }
        case AnimatorPose::Dead: {
            // Fall onto the back: the body tips over its heels while the hips drop to the ground.
            float d = Mathf::Clamp01(t);
            d = d * d * (3 - 2 * d);
            p.euler[kHips] = {-88.0f * d, 0, 0};
            p.hips = {0, -(hipsHeight - 0.18f) * d, -0.3f * d};
            p.euler[kLeftArm] = Swing(30.0f * d, 0, -70.0f * d);
            p.euler[kRightArm] = Swing(30.0f * d, 0, 70.0f * d);
            p.euler[kHead] = Swing(-15.0f * d);
            p.euler[kLeftLeg] = Swing(12.0f * d, 0, -8.0f * d);
            p.euler[kRightLeg] = Swing(5.0f * d, 0, 8.0f * d);
            p.euler[kLeftShin] = Swing(-20.0f * d);
            break;
        }
    }
    return p;
}

// Bit for bit: an offset of -0 is not taken for one of 0, nor the reverse.
bool SameOffset(const Vector3& a, const Vector3& b) { return std::memcmp(&a, &b, sizeof(Vector3)) == 0; }

}  // namespace

void HumanoidPoser::Reflect(Reflector<HumanoidPoser>& r) {
    r.field("animator", &HumanoidPoser::animator)
        .field("hips", &HumanoidPoser::hips)
        .field("spine", &HumanoidPoser::spine)
        .field("head", &HumanoidPoser::head)
        .field("leftArm", &HumanoidPoser::leftArm)
        .field("rightArm", &HumanoidPoser::rightArm)
        .field("leftForearm", &HumanoidPoser::leftForearm)
        .field("rightForearm", &HumanoidPoser::rightForearm)
        .field("leftLeg", &HumanoidPoser::leftLeg)
        .field("rightLeg", &HumanoidPoser::rightLeg)
        .field("leftShin", &HumanoidPoser::leftShin)
        .field("rightShin", &HumanoidPoser::rightShin)
        .field("stride", &HumanoidPoser::stride).unit("deg")
        .field("armSwing", &HumanoidPoser::armSwing).unit("deg")
        .field("bob", &HumanoidPoser::bob).unit("units");
}
LONGSHOT_COMPONENT(HumanoidPoser)

Transform* HumanoidPoser::Pivot(int i) const {
    const Ref<Transform>* refs[kPivots] = {&hips, &spine, &head, &leftArm, &rightArm, &leftForearm,
                                           &rightForearm, &leftLeg, &rightLeg, &leftShin, &rightShin};
    return i >= 0 && i < kPivots ? refs[i]->get() : nullptr;
}

void HumanoidPoser::Start() {
    // The remembered turn starts as that of an offset no pose gives, so the first frame turns
    // every pivot afresh (and the pair agrees even so).
    const float none = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < kPivots; ++i) {
        if (Transform* t = Pivot(i)) rest_[i] = t->localRotation();
        turnEuler_[i] = {none, none, none};
        turn_[i] = rest_[i] * Quaternion::Euler(turnEuler_[i]);
    }
    if (Transform* h = hips.get()) hipsRest_ = h->localPosition();
    if (!animator) animator = GetComponentInParent<Animator>();
    if (!animator) Debug::LogWarning("HumanoidPoser on \"" + name() + "\" has no Animator; it keeps the rest pose");
    for (Rigidbody* rb : GetComponentsInChildren<Rigidbody>(true)) bodies_.push_back(rb);
    started_ = true;
}

void HumanoidPoser::LateUpdate() {
    if (!started_ || released_) return;
    // Kinematic first: while the character lives every body is, and that is the cheapest test.
    for (const Ref<Rigidbody>& ref : bodies_)
        if (Rigidbody* rb = ref.get(); rb && !rb->isKinematic() && !rb->IsSleeping() && rb->isActiveAndEnabled()) {
            // The ragdoll has the limbs now; touching them again would fight the physics.
            released_ = true;
            return;
        }
    Animator* a = animator.get();
    if (!a) return;
    const float hipsHeight = hipsRest_.y;
    Pose pose;
    if (!a->isActiveAndEnabled()) {
        // The kill signal without a ragdoll to catch the body: fall down by ourselves.
        if (deadTime_ < 0) deadTime_ = 0;
        deadTime_ += Time::deltaTime();
        pose = Compute(AnimatorPose::Dead, deadTime_ / kFallSeconds, *this, hipsHeight);
    } else {
        deadTime_ = -1;
        const AnimatorPoseTime cur = a->currentPoseTime();
        pose = Compute(cur.pose, cur.normalizedTime, *this, hipsHeight);
        if (a->IsInTransition()) {
            const AnimatorPoseTime next = a->nextPoseTime();
            pose = Blend(pose, Compute(next.pose, next.normalizedTime, *this, hipsHeight), Mathf::Clamp01(a->blendWeight()));
        }
    }
    const Ref<Transform>* pivots[kPivots] = {&hips, &spine, &head, &leftArm, &rightArm, &leftForearm,
                                             &rightForearm, &leftLeg, &rightLeg, &leftShin, &rightShin};
    Transform* hipsPivot = nullptr;
    for (int i = 0; i < kPivots; ++i)
        if (Transform* t = pivots[i]->get()) {
            if (!SameOffset(pose.euler[i], turnEuler_[i])) {
                turnEuler_[i] = pose.euler[i];
                turn_[i] = rest_[i] * Quaternion::Euler(pose.euler[i]);
            }
            t->SetLocalRotation(turn_[i]);
            if (i == kHips) hipsPivot = t;
        }
    if (hipsPivot) hipsPivot->SetLocalPosition(hipsRest_ + pose.hips);
}
