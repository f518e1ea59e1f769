// A character that walks from one wander point of the level to another; the gameplay handler
// picks each next point. Its limbs hang asleep until a bullet wakes them.
#pragma once
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"

class NavAgent;
class Rigidbody;

/// Wandering character: touching a point tagged "Point" sends it on to another.
class Wanderer : public Behaviour {
public:
    Ref<NavAgent> Agent;  ///< moves the character on the navigation mesh
    Ref<Transform> Dest;  ///< where it is heading (designer-set for a runner, else by the handler)
    bool Runner = false;  ///< run once to Dest at speed 2 and skip wandering at start

    void Start() override;
    void OnTriggerEnter(Collider* other) override;
    /// true wakes every gathered rigid body, false puts them to sleep; nothing else changes.
    void EnableRigidBody(bool isEnable);
    static void Reflect(Reflector<Wanderer>& r);

    /// The bodies gathered at start, in order.
    const std::vector<Ref<Rigidbody>>& bodies() const { return objectRigidBodies; }

private:
    std::vector<Ref<Rigidbody>> objectRigidBodies;
};
