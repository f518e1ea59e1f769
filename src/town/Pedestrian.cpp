#include "town/Pedestrian.h"

#include "platform/Debug.h"
#include "platform/Physics.h"
#include "platform/Time.h"
#include "town/DeathWatch.h"
#include "town/PedestrianSystemManager.h"
#include "town/Waypoint.h"

namespace PedestrianSystem {

LONGSHOT_COMPONENT(Pedestrian)

void Pedestrian::Reflect(Reflector<Pedestrian>& r) {
    r.field("movementType", &Pedestrian::movementType)
        .field("target", &Pedestrian::target)
        .field("walkSpeed", &Pedestrian::walkSpeed).min(0).unit("units/s")
        .field("runSpeed", &Pedestrian::runSpeed).min(0).unit("units/s")
        .field("rotationSpeed", &Pedestrian::rotationSpeed).min(0).unit("1/s")
        .field("WalkStright", &Pedestrian::WalkStright);
}

void Pedestrian::Start() {
    anim_ = GetComponent<Animator>();
    if (!anim_) {
        if (!reportedNoAnimator_)
            Debug::LogWarning("Pedestrian on '" + name() + "': no Animator on the object; it glides without a walk");
        reportedNoAnimator_ = true;
        return;
    }
    anim_->SetInteger("MoveState", movementType == MovementType::RUN ? 2 : 1);
}

void Pedestrian::Update() {
    // A pedestrian shot dead (its state machine switched off) lies where it fell.
    if (anim_ && KillSignalSeen(*anim_)) return;
    PedestrianMovement();
    if (target) TurnTowardsTarget();
}

void Pedestrian::PedestrianMovement() {
    const float speed = movementType == MovementType::RUN ? runSpeed : walkSpeed;
    Transform* self = transform();
    self->SetPosition(self->position() + self->forward() * (Time::deltaTime() * speed));
}

void Pedestrian::TurnTowardsTarget() {
    Transform* self = transform();
    const Quaternion look = Quaternion::LookRotation(target->position() - self->position(), self->up());
    // Only the turn about the vertical axis: a waypoint above or below does not tip the walker.
    const Quaternion goal{0, look.y, 0, look.w};
    if (goal.y * goal.y + goal.w * goal.w < 1e-12f) return;
    self->SetRotation(Quaternion::Lerp(self->rotation(), goal, rotationSpeed * Time::deltaTime()));
}

// The sensor hears waypoints (triggers) and what the walker runs into (solids). Other people's
// limbs are hit boxes, not bodies that bump: brushing past them is no collision.
void Pedestrian::OnTriggerEnter(Collider* other) {
    if (!other) return;
    if (other->CompareTag("Waypoint")) {
        ArriveAt(other);
        return;
    }
    if (other->isTrigger() || other->gameObject()->layer() == Physics::kCharacterLayer) return;
    MeetObstacle(other->gameObject());
}

void Pedestrian::OnCollisionEnter(const Collision& collision) {
    MeetObstacle(collision.gameObject.get());
}

void Pedestrian::ArriveAt(Collider* entered) {
    // Waypoints crossed on the way to the target do not count.
    if (!target || entered->gameObject() != target->gameObject()) return;
    if (Waypoint* w = entered->GetComponent<Waypoint>()) target = w->GetNextWaypoint(WalkStright);
}

void Pedestrian::MeetObstacle(GameObject* other) {
    Debug::Log("collide");
    if (!other || !other->CompareTag("Obstical")) return;
    Debug::Log("here");
    target = nullptr;
    // Any one waypoint of the scene gives the new heading, not one near the walker.
    if (Waypoint* any = FindObjectOfType<Waypoint>()) target = any->GetNextWaypoint(WalkStright);
}

void Pedestrian::DestroyPedestrian(PedestrianSystemManager* pedestrianSystem) {
    if (isDestroyed) return;
    isDestroyed = true;
    if (pedestrianSystem) {
        pedestrianSystem->curPedestiansSpawned -= 1;
    } else if (!reportedNoManager_) {
        reportedNoManager_ = true;
        Debug::LogWarning("Pedestrian on '" + name() + "': removed with no network to count it off");
    }
    Destroy(gameObject());
}

}  // namespace PedestrianSystem
