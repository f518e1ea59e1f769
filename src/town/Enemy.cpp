/*
 * Drives a character by timed random decisions. Update counts timethink down or calls Decide,
 * which draws a new target, delay and state. The frame then checks the ground, turns towards the
 * target, sets the clip and move direction for the state, and makes one controller move. The fall
 * speed is kept apart in fallvelocity and written into the direction's y just before the move, so
 * steering does not disturb it.
 */
#include "town/Enemy.h"

#include "platform/Random.h"
#include "platform/Time.h"
#include "town/DeathWatch.h"

LONGSHOT_COMPONENT(Enemy)

void Enemy::Reflect(Reflector<Enemy>& r) {
    r.field("GravityMult", &Enemy::GravityMult)
        .field("Slip", &Enemy::Slip)
        .min(0)
        .unit("1/s")
        .field("AnimationObject", &Enemy::AnimationObject)
        .field("Speed", &Enemy::Speed)
        .min(0)
        .field("PatolDistance", &Enemy::PatolDistance)
        .min(0)
        .unit("units")
        .field("AiDelayMax", &Enemy::AiDelayMax)
        .min(0)
        .unit("s")
        .field("AiDelayMin", &Enemy::AiDelayMin)
        .min(0)
        .unit("s")
        .field("targetPosition", &Enemy::targetPosition)
        .field("RunPose", &Enemy::RunPose)
        .field("IdlePose", &Enemy::IdlePose)
        .field("DistanceToGround", &Enemy::DistanceToGround)
        .min(0)
        .unit("units")
        .needs<CharacterController>();
}

void Enemy::Start() {
    if (!AnimationObject) AnimationObject = GetComponent<ClipPlayer>();
    characterController = GetComponent<CharacterController>();
    if (AnimationObject) AnimationObject->PlayQueued(IdlePose);
}

void Enemy::Decide() {
    // Around the world origin, not around the character.
    const float x = Random::Range(-PatolDistance, PatolDistance);
    const float z = Random::Range(-PatolDistance, PatolDistance);
    targetPosition = Vector3(x, 0, z);
    timethink = Random::Range(AiDelayMin, AiDelayMax);
    // The upper bound is left out, so the draw is 0 (kGoToTarget) or 1 (kStand).
    state = Random::Range(0, 2);
}

void Enemy::Face(Vector3 direction) {
    if (direction.sqrMagnitude() == 0) return;  // standing on the target: no way to face
    const Quaternion wanted = Quaternion::LookRotation(direction);
    transform()->SetRotation(Quaternion::Lerp(transform()->rotation(), wanted, 5.0f * Time::deltaTime()));
}

void Enemy::Update() {
    const float dt = Time::deltaTime();
    // timethink starts at 0, so the first update decides at once instead of waiting out a delay.
    if (timethink <= 0)
        Decide();
    else
        timethink -= dt;

    isGrounded = GroundChecking();

    const Vector3 position = transform()->position();
    // Levelling the target with the character keeps the direction horizontal, so it neither tilts
    // while turning nor steers up or down.
    targetPosition.y = position.y;
    const Vector3 toTarget = (targetPosition - position).normalized();
    Face(toTarget);

    if (state == kGoToTarget) {
        if (AnimationObject) AnimationObject->CrossFade(RunPose, 0.3f);
        // With Slip 10 and a 0.02 s frame the direction closes 0.2 of the gap to the wanted one,
        // so turns are eased; standing drops it to zero at once.
        moveDirection = Vector3::Lerp(moveDirection, toTarget, Slip * dt);
    } else if (state == kStand) {
        if (AnimationObject) AnimationObject->CrossFade(IdlePose, 0.3f);
        moveDirection = Vector3::zero();
    }

    // The fall speed is scaled by Speed like the rest of the move.
    moveDirection.y = fallvelocity;
    if (RequireReference((bool)characterController, reportedController_, *this, "Enemy",
                         "a CharacterController on its object", "it does not move"))
        characterController->Move(moveDirection * (Speed * dt));

    // Added after the move, so it counts from the next frame: with GravityMult 1, a 0.02 s frame
    // adds -1.8.
    if (!isGrounded) fallvelocity += -90.0f * GravityMult * dt;
}

bool Enemy::GroundChecking() {
    const Collider* body = GetComponent<Collider>();
    if (!body) return false;
    // The controller's own contact result is enough; otherwise a ray decides, reaching 0.2 below
    // the collider's centre with the default DistanceToGround.
    if (characterController && characterController->isGrounded()) return true;
    return Physics::Raycast(body->bounds().center, Vector3::down(), DistanceToGround + 0.1f,
                            Physics::kAllLayers);
}
