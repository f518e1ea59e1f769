// A townsperson for the sandbox: walks the navmesh to random places, pauses, and walks on.
#pragma once
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

class NavAgent;
class Animator;

/// Walks its character between random reachable places of the navmesh.
class SandboxWalker : public Behaviour {
public:
    /// Destinations are this object's children when set; otherwise random points round wanderCenter.
    Ref<Transform> pointsRoot;
    /// Centre of the random destinations when there is no pointsRoot.
    Vector3 wanderCenter;
    /// Radius of the random destinations round wanderCenter.
    float wanderRadius = 30;
    /// A new destination is at least this far away.
    float minTravel = 8;
    /// Walking speed given to the agent.
    float walkSpeed = 1.4f;
    /// Shortest and longest pause at a destination, seconds of game time.
    float pauseMin = 0.5f;
    float pauseMax = 3.0f;
    /// Closer than this to the destination counts as arrived.
    float arriveDistance = 0.7f;
    /// A walk that makes no headway for this long is given up for another destination.
    float stuckSeconds = 6;
    /// Ground covered by one walk cycle (two steps); paces the walk animation to the speed.
    float strideLength = 1.6f;

    /// Reflects the designer fields.
    static void Reflect(Reflector<SandboxWalker>& r);

    void Start() override;
    void Update() override;

    /// Chooses a new reachable destination and starts walking; false when none was found.
    bool PickDestination();
    /// True while walking to a destination (false while pausing).
    bool walking() const { return walking_; }
    /// The destination being walked to (or last walked to).
    Vector3 target() const { return target_; }
    /// Destinations chosen so far.
    int destinationsChosen() const { return chosen_; }

private:
    bool Candidate(Vector3& out) const;
    void SetWalkAnimation(bool on);
    void PaceWalkAnimation();

    Ref<NavAgent> agent_;
    Ref<Animator> animator_;
    bool walking_ = false;
    float pause_ = 0;
    float stuckTimer_ = 0;
    float bestRemaining_ = 0;
    Vector3 target_;
    int chosen_ = 0;
};
