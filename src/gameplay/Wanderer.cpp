/*
 * Moves a character from point to point by leaving each choice to the Handler: Start asks for a
 * first point unless the character is a runner or already has a Dest, and each touched point's
 * number goes back through assignNextPoint. Start also gathers the limb bodies that
 * EnableRigidBody later walks, so a call before Start affects none.
 */
#include "gameplay/Wanderer.h"

#include "gameplay/Handler.h"
#include "gameplay/PointNo.h"
#include "platform/Debug.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"

LONGSHOT_COMPONENT(Wanderer)

void Wanderer::Reflect(Reflector<Wanderer>& r) {
    r.field("Agent", &Wanderer::Agent).field("Dest", &Wanderer::Dest).field("Runner", &Wanderer::Runner)
        .method("EnableRigidBody", &Wanderer::EnableRigidBody);
}

namespace {
Handler* TheHandler(const Wanderer& who) {
    if (!Handler::Instance)
        Debug::LogError("Wanderer \"" + who.name() + "\": no Handler in the scene; it is not sent to a wander point");
    return Handler::Instance;
}
}  // namespace

void Wanderer::Start() {
    if (Runner) {
        if (Agent && Dest) {
            Agent->SetDestination(Dest->position());
            Agent->SetSpeed(2.0f);
        } else {
            Debug::LogError("Wanderer \"" + name() + "\": a runner needs an Agent and a Dest; it stands still");
        }
    } else if (!Dest) {
        // Never index 2 as the first point, when there is another one.
        if (Handler* handler = TheHandler(*this)) handler->assignNextPoint(2, gameObject());
    }
    // Emptied first so that running Start again does not list a body twice; the list must be
    // filled before the limbs are put to sleep below.
    objectRigidBodies.clear();
    for (Rigidbody* body : GetComponentsInChildren<Rigidbody>(true)) objectRigidBodies.emplace_back(body);
    EnableRigidBody(false);
}

void Wanderer::OnTriggerEnter(Collider* other) {
    if (!other || !other->CompareTag("Point")) return;
    PointNo* point = other->GetComponent<PointNo>();
    if (!point) {
        Debug::LogError("Wanderer \"" + name() + "\": the point \"" + other->name() + "\" has no PointNo; it is passed by");
        return;
    }
    // Runner is not checked here, so a runner touching a point is given a next one too.
    if (Handler* handler = TheHandler(*this)) handler->assignNextPoint(point->No, gameObject());
}

void Wanderer::EnableRigidBody(bool isEnable) {
    for (const Ref<Rigidbody>& body : objectRigidBodies) {
        if (!body) continue;
        if (isEnable)
            body->WakeUp();
        else
            body->Sleep();
    }
}
