/*
 * Polls a character's animator and raises one alarm when it is found off. The once flag is the
 * latch: Start sets it and Update clears it before calling Alarm, so later frames with the
 * animator still off do nothing.
 */
#include "town/AnimCheck.h"

#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "town/DeathWatch.h"

LONGSHOT_COMPONENT(AnimCheck)

void AnimCheck::Reflect(Reflector<AnimCheck>& r) {
    r.field("Anim", &AnimCheck::Anim)
        .field("Mask", &AnimCheck::Mask)
        .field("radius", &AnimCheck::radius)
        .min(0)
        .unit("units");
}

void AnimCheck::Start() {
    once = true;
}

void AnimCheck::Update() {
    if (!RequireReference((bool)Anim, reportedMissing_, *this, "AnimCheck", "Anim", "no panic is spread"))
        return;
    if (!once || !KillSignalSeen(*Anim)) return;
    once = false;
    Alarm();
}

void AnimCheck::Alarm() {
    if (NavAgent* own = GetComponent<NavAgent>()) Destroy(own);
    // The others keep their destinations: only their gait and pace change.
    for (Collider* c : Physics::OverlapSphere(transform()->position(), radius, (uint32_t)Mask)) {
        // Searched through the parents, as a collider may sit on a child; a character hit twice
        // just gets the same values again.
        if (Animator* anim = c->GetComponentInParent<Animator>()) anim->SetBool("Run", true);
        if (NavAgent* agent = c->GetComponentInParent<NavAgent>()) agent->SetSpeed(2.0f);
    }
}
