/*
 * Alternates a character between pausing and walking to random reachable places on the navmesh.
 * While walking_ is false, Update runs pause_ down and then calls PickDestination, which sets the
 * agent going and resets the headway record. While it is true, Update paces the animation and
 * watches for arrival or a stall, either of which returns to the pausing state. The NavAgent does
 * the moving; without one the component disables itself.
 */
#include "town/SandboxWalker.h"

#include "platform/Animation.h"
#include "platform/Debug.h"
#include "platform/Navigation.h"
#include "platform/Random.h"
#include "platform/Time.h"

void SandboxWalker::Reflect(Reflector<SandboxWalker>& r) {
    r.needs<NavAgent>()
        .field("pointsRoot", &SandboxWalker::pointsRoot)
        .field("wanderCenter", &SandboxWalker::wanderCenter)
        .field("wanderRadius", &SandboxWalker::wanderRadius)
        .field("minTravel", &SandboxWalker::minTravel)
        .field("walkSpeed", &SandboxWalker::walkSpeed)
        .field("pauseMin", &SandboxWalker::pauseMin)
        .field("pauseMax", &SandboxWalker::pauseMax)
        .field("arriveDistance", &SandboxWalker::arriveDistance)
        .field("stuckSeconds", &SandboxWalker::stuckSeconds)
        .field("strideLength", &SandboxWalker::strideLength);
}
LONGSHOT_COMPONENT(SandboxWalker)

void SandboxWalker::Start() {
    agent_ = GetComponent<NavAgent>();
    animator_ = GetComponent<Animator>();
    if (!agent_) {
        Debug::LogError("SandboxWalker on " + name() + ": no NavAgent on the object");
        SetEnabled(false);
        return;
    }
    agent_->SetSpeed(walkSpeed);
    // People in a crowd do not all set off in the same frame.
    pause_ = Random::Range(0.0f, pauseMax);
}

void SandboxWalker::Update() {
    if (!agent_) return;
    const float dt = Time::deltaTime();
    if (!walking_) {
        pause_ -= dt;
        if (pause_ <= 0 && !PickDestination()) pause_ = 1;  // mesh not ready or nothing reachable: retry
        return;
    }
    // Arrival and headway are judged only once the agent has its path.
    if (agent_->pathPending()) return;
    PaceWalkAnimation();
    const float remaining = agent_->remainingDistance();
    if (remaining <= arriveDistance) {
        walking_ = false;
        pause_ = Random::Range(pauseMin, pauseMax);
        SetWalkAnimation(false);
        return;
    }
    // Headway means beating the best distance by more than 0.25. From a best of 10, reaching 9.8
    // lets the stall timer run on, while 9.7 resets it and becomes the new best. Jostling back and
    // forth on the spot thus still counts as stuck.
    if (remaining < bestRemaining_ - 0.25f) {
        bestRemaining_ = remaining;
        stuckTimer_ = 0;
    } else if ((stuckTimer_ += dt) > stuckSeconds) {
        // Held up (a crowd knot, a parked car): try somewhere else rather than stand forever.
        walking_ = false;
        pause_ = 0;
    }
}

bool SandboxWalker::Candidate(Vector3& out) const {
    if (Transform* root = pointsRoot.get()) {
        const int n = root->childCount();
        if (n == 0) return false;
        out = root->GetChild(Random::Range(0, n))->position();
        return true;
    }
    const Vector2 c = Random::insideUnitCircle() * wanderRadius;
    out = wanderCenter + Vector3(c.x, 0, c.y);
    return true;
}

bool SandboxWalker::PickDestination() {
    if (!agent_ || !NavMesh::isAvailable()) return false;
    const Vector3 from = transform()->position();
    // Bounds the work done in one frame. After twelve failed candidates the caller gets false, and
    // Update tries again a second later.
    for (int attempt = 0; attempt < 12; ++attempt) {
        Vector3 wanted;
        // Fails only when pointsRoot has no children, which further attempts would not change.
        if (!Candidate(wanted)) return false;
        NavMeshHit hit;
        if (!NavMesh::SamplePosition(wanted, 3.0f, hit)) continue;
        // Measured in a straight line from the point snapped to the mesh, which may lie up to 3
        // units from the candidate.
        if (Vector3::Distance(hit.position, from) < minTravel) continue;
        // A partial path is refused as well, since it would end short of the destination.
        NavMeshPath path;
        if (!NavMesh::CalculatePath(from, hit.position, path) || path.status != NavMeshPathStatus::PathComplete)
            continue;
        if (!agent_->SetDestination(hit.position)) continue;
        target_ = hit.position;
        walking_ = true;
        stuckTimer_ = 0;
        // The length along the path, not the straight line, is the starting mark for headway.
        bestRemaining_ = path.length();
        ++chosen_;
        SetWalkAnimation(true);
        return true;
    }
    return false;
}

void SandboxWalker::PaceWalkAnimation() {
    // Feet that keep pace with the ground do not slide, also while the agent brakes or queues.
    if (!animator_ || !animator_->HasParameter("WalkSpeed") || strideLength <= 0) return;
    // At 1.4 units per second and a stride of 1.6 this is 0.875 cycles per second. The clamp keeps
    // a halted agent at 0.2 and caps the pace from 3.2 units per second upward.
    const float cycles = agent_->velocity().magnitude() / strideLength;
    animator_->SetFloat("WalkSpeed", Mathf::Clamp(cycles, 0.2f, 2.0f));
}

void SandboxWalker::SetWalkAnimation(bool on) {
    if (!animator_) return;
    if (animator_->HasParameter("Walk")) animator_->SetBool("Walk", on);
}
