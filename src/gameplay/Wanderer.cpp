#include "gameplay/Wanderer.h"

#include "platform/Navigation.h"
#include "platform/Physics.h"

LONGSHOT_COMPONENT(Wanderer)

void Wanderer::Reflect(Reflector<Wanderer>& r) {
    r.field("Agent", &Wanderer::Agent).field("Dest", &Wanderer::Dest).field("Runner", &Wanderer::Runner)
        .method("EnableRigidBody", &Wanderer::EnableRigidBody);
}

// Skeleton: the behaviour is filled in by the handler's own change.
void Wanderer::Start() {}
void Wanderer::OnTriggerEnter(Collider*) {}
void Wanderer::EnableRigidBody(bool) {}
