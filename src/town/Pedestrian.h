// A bystander of the town walking a pedestrian network: straight ahead at its gait's speed,
// turning towards its target waypoint, choosing the next one on arrival.
#pragma once
#include "platform/Animation.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

namespace PedestrianSystem {

class PedestrianSystemManager;

/// Walks from waypoint to waypoint; removed by a spawner volume it walks out of.
class Pedestrian : public Behaviour {
public:
    /// Gait: chooses the speed and the animation.
    enum class MovementType { WALK = 0, RUN = 1 };

    MovementType movementType = MovementType::WALK;
    Ref<Transform> target;      ///< the waypoint being walked to; empty: walk straight on
    float walkSpeed = 0.2f;     ///< units per second when walking
    float runSpeed = 0.2f;      ///< units per second when running
    float rotationSpeed = 1.0f; ///< turning rate: interpolation factor per second
    bool WalkStright = false;   ///< true: follow the ring; false: a random waypoint at each arrival

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider* other) override;
    void OnCollisionEnter(const Collision& collision) override;

    /// One frame of walking: straight ahead along its own forward.
    void PedestrianMovement();
    /// Removes the pedestrian and counts it off pedestrianSystem; only the first call counts.
    void DestroyPedestrian(PedestrianSystemManager* pedestrianSystem);

    /// True once DestroyPedestrian has removed it.
    bool destroyed() const { return isDestroyed; }

    static void Reflect(Reflector<Pedestrian>& r);

private:
    void TurnTowardsTarget();
    void ArriveAt(Collider* waypoint);
    void MeetObstacle(GameObject* other);
    bool isDestroyed = false;
    Ref<Animator> anim_;
    bool reportedNoAnimator_ = false;
    bool reportedNoManager_ = false;
};

}  // namespace PedestrianSystem

LONGSHOT_ENUM(PedestrianSystem::Pedestrian::MovementType, WALK, RUN)
