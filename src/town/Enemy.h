// A simple patrolling character: picks a random spot around the world origin, runs to it or
// stands, and thinks again after a random delay. Moved by a character controller, animated by
// named clips.
#pragma once
#include <string>

#include "platform/Animation.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"

/// Patrols within ±PatolDistance of the world origin on x and z; decisions every AiDelayMin to
/// AiDelayMax seconds, half of them to stand. Falls at 90 × GravityMult units/s² off the ground.
class Enemy : public Behaviour {
public:
    float GravityMult = 1;            ///< scale of the fall acceleration
    float Slip = 10;                  ///< how fast the move direction follows the wanted one, per second
    Ref<ClipPlayer> AnimationObject;  ///< plays RunPose and IdlePose; the character's own when empty
    float Speed = 3;                  ///< move speed factor
    float PatolDistance = 200;        ///< half the side of the square patrol targets are drawn in
    float AiDelayMax = 10;            ///< longest time before the next decision, seconds
    float AiDelayMin = 1;             ///< shortest time before the next decision, seconds
    Vector3 targetPosition;           ///< the current patrol target
    std::string RunPose = "Run";      ///< clip played while moving
    std::string IdlePose = "Idle";    ///< clip played while standing
    float DistanceToGround =
        0.1f;  ///< from the collider's centre down to the ground; the probe is 0.1 longer

    /// Decision states.
    static constexpr int kGoToTarget = 0;
    static constexpr int kStand = 1;

    void Start() override;
    void Update() override;
    /// True when the character stands on something (false without a collider).
    bool GroundChecking();
    static void Reflect(Reflector<Enemy>& r);

    /// 0 going to the target, 1 standing.
    int currentState() const { return state; }
    /// Seconds left until the next decision.
    float timeToThink() const { return timethink; }
    /// Vertical speed.
    float fallVelocity() const { return fallvelocity; }
    /// Current move direction.
    Vector3 currentMoveDirection() const { return moveDirection; }
    /// Result of the last ground check.
    bool grounded() const { return isGrounded; }

private:
    void Decide();
    void Face(Vector3 direction);
    float fallvelocity = 0;
    Vector3 moveDirection;
    int state = 0;
    float timethink = 0;
    Ref<CharacterController> characterController;
    bool isGrounded = false;
    bool reportedController_ = false;
};
