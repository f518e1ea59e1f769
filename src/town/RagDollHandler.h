// The ragdoll switch: a character's limbs hang asleep and weightless until the rifle kills it.
#pragma once
#include <vector>

#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"

/// Gathers every rigid body of the character at start and puts them to sleep without gravity;
/// EnableRigidBody(true) wakes them with gravity so the body falls.
class RagDollHandler : public Behaviour {
public:
    bool isLevel17Enemy = false;  ///< waking the ragdoll also makes this character's EnemyShoot hold fire

    void Start() override;
    /// true: wake every gathered body with gravity (and hold fire, for a shooter); false: sleep
    /// without gravity. An empty set does nothing.
    void EnableRigidBody(bool isEnable);
    static void Reflect(Reflector<RagDollHandler>& r);

    /// The bodies gathered at start, in order.
    const std::vector<Ref<Rigidbody>>& bodies() const { return objectRigidBodies; }

private:
    std::vector<Ref<Rigidbody>> objectRigidBodies;
};
