/*
 * Forwards an agent's lifecycle, commands and tuning values to the NavigationSystem singleton,
 * passing the agent's own pointer as the handle. Setters store a sanitised value first, and those
 * that matter to the system then call PushParams, so the field must be written before the push.
 * Path state, velocity and remaining distance are not kept in this code; the getters ask free
 * functions that sit beside the system's bookkeeping.
 */
#include "platform/Navigation.h"

#include <algorithm>
#include <cmath>

#include "engine/navigation/NavigationSystem.h"

// Crowd-side reads, in NavigationSystem.cpp next to the bookkeeping they read.
float NavAgentRemainingDistance(const NavAgent* agent);
Vector3 NavAgentVelocity(const NavAgent* agent);
int NavAgentPathState(const NavAgent* agent);
bool NavAgentOnMesh(const NavAgent* agent);

namespace {
/// Negative, infinite or NaN inputs from game code or data become 0.
float NonNegative(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }
}  // namespace

// Disable, destroy and destruction can follow one another on the same agent, so Unregister has to
// accept an agent that is already gone.
NavAgent::~NavAgent() { NavigationSystem::Get().Unregister(this); }

void NavAgent::OnEnable() { NavigationSystem::Get().Register(this); }
void NavAgent::OnDisable() { NavigationSystem::Get().Unregister(this); }
void NavAgent::OnDestroy() { NavigationSystem::Get().Unregister(this); }

bool NavAgent::SetDestination(Vector3 position) {
    // One NaN or infinite coordinate refuses the request before the system is called, so no path
    // request is made for it.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return false;
    return NavigationSystem::Get().SetDestination(this, position);
}

void NavAgent::ResetPath() { NavigationSystem::Get().ResetPath(this); }

bool NavAgent::Warp(Vector3 position) { return NavigationSystem::Get().Warp(this, position); }

void NavAgent::SetSpeed(float s) {
    speed_ = NonNegative(s);
    NavigationSystem::Get().PushParams(this);
}

void NavAgent::SetAcceleration(float a) {
    acceleration_ = NonNegative(a);
    NavigationSystem::Get().PushParams(this);
}

void NavAgent::SetAngularSpeed(float a) { angularSpeed_ = NonNegative(a); }

void NavAgent::SetStoppingDistance(float d) { stoppingDistance_ = NonNegative(d); }

void NavAgent::SetRadius(float r) {
    // NonNegative runs first so that NaN becomes 0 before the comparison; both -3 and NaN end up
    // as 0.01.
    radius_ = std::max(0.01f, NonNegative(r));
    NavigationSystem::Get().PushParams(this);
}

void NavAgent::SetHeight(float h) {
    height_ = std::max(0.01f, NonNegative(h));
    NavigationSystem::Get().PushParams(this);
}

void NavAgent::SetIsStopped(bool stopped) {
    isStopped_ = stopped;
    NavigationSystem::Get().PushParams(this);
}

void NavAgent::SetObstacleAvoidance(bool on) {
    obstacleAvoidance_ = on;
    NavigationSystem::Get().PushParams(this);
}

float NavAgent::remainingDistance() const { return NavAgentRemainingDistance(this); }
Vector3 NavAgent::velocity() const { return NavAgentVelocity(this); }
// State 2 means a usable path and 1 a pending one, so hasPath and pathPending cannot both be true
// for one state value.
bool NavAgent::hasPath() const { return NavAgentPathState(this) == 2; }
bool NavAgent::pathPending() const { return NavAgentPathState(this) == 1; }
bool NavAgent::isOnNavMesh() const { return NavAgentOnMesh(this); }

void NavAgent::Reflect(Reflector<NavAgent>& r) {
    // Fields are registered together with their setters, so the clamping and the push are
    // available to reflected writes too.
    r.field("speed", &NavAgent::speed_, &NavAgent::SetSpeed).min(0).unit("units/s")
        .field("acceleration", &NavAgent::acceleration_, &NavAgent::SetAcceleration).min(0).unit("units/s2")
        .field("angularSpeed", &NavAgent::angularSpeed_, &NavAgent::SetAngularSpeed).min(0).unit("deg/s")
        .field("stoppingDistance", &NavAgent::stoppingDistance_, &NavAgent::SetStoppingDistance).min(0).unit("units")
        .field("radius", &NavAgent::radius_, &NavAgent::SetRadius).min(0).unit("units")
        .field("height", &NavAgent::height_, &NavAgent::SetHeight).min(0).unit("units")
        .field("obstacleAvoidance", &NavAgent::obstacleAvoidance_, &NavAgent::SetObstacleAvoidance)
        .method("SetSpeed", &NavAgent::SetSpeed)
        .method("SetIsStopped", &NavAgent::SetIsStopped)
        .method("ResetPath", &NavAgent::ResetPath);
}
LONGSHOT_COMPONENT(NavAgent)
