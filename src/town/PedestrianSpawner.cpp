#include "town/PedestrianSpawner.h"

#include <algorithm>
#include <string>

#include "platform/Debug.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "town/Pedestrian.h"
#include "town/PedestrianSystemManager.h"
#include "town/Waypoint.h"

namespace PedestrianSystem {

LONGSHOT_COMPONENT(PedestrianSpawner)

namespace {

// The pedestrian a collider is part of: the one on the collider's body (a pedestrian hears the
// world through the sensor on its root body). A limb with its own ragdoll body, or a collider
// of anyone walking no network, belongs to none.
Pedestrian* PedestrianOf(Collider* c) {
    Rigidbody* body = c->attachedRigidbody();
    GameObject* owner = body ? body->gameObject() : c->gameObject();
    return owner->GetComponent<Pedestrian>();
}

}  // namespace

void PedestrianSpawner::Reflect(Reflector<PedestrianSpawner>& r) {
    r.field("instantiatePediOnEnter", &PedestrianSpawner::instantiatePediOnEnter)
        .field("destroyPediOnExit", &PedestrianSpawner::destroyPediOnExit)
        .field("afterKillSpawnPedi", &PedestrianSpawner::afterKillSpawnPedi)
        .field("pediSystemManager", &PedestrianSpawner::pediSystemManager)
        .method("InstantiatePediOnRandomInTriggerWaypoint", &PedestrianSpawner::InstantiatePediOnRandomInTriggerWaypoint);
}

void PedestrianSpawner::OnTriggerEnter(Collider* other) {
    if (!other || !other->CompareTag("Waypoint")) return;  // pedestrians walking in are no business of ours
    Waypoint* w = other->GetComponent<Waypoint>();
    if (!w) {
        if (!reportedNoWaypoint_)
            Debug::LogWarning("PedestrianSpawner on '" + name() + "': '" + other->name() +
                              "' is tagged Waypoint but has no Waypoint; it is left out");
        reportedNoWaypoint_ = true;
        return;
    }
    if (instantiatePediOnEnter) w->Instatiate_Pedestrian();
    inTriggerWaypoints.emplace_back(w);
}

void PedestrianSpawner::OnTriggerExit(Collider* other) {
    if (!other) return;
    if (other->CompareTag("Waypoint")) {
        Waypoint* w = other->GetComponent<Waypoint>();
        auto it = std::find(inTriggerWaypoints.begin(), inTriggerWaypoints.end(), Ref<Waypoint>(w));
        if (w && it != inTriggerWaypoints.end()) inTriggerWaypoints.erase(it);
        return;
    }
    if (!other->CompareTag("Pedestrian") || !destroyPediOnExit) return;
    Pedestrian* walker = PedestrianOf(other);
    if (!walker) return;
    walker->DestroyPedestrian(pediSystemManager.get());
    // Scheduled even for one already removed (it left another volume first).
    if (afterKillSpawnPedi) Invoke("InstantiatePediOnRandomInTriggerWaypoint", 1.0f);
}

void PedestrianSpawner::InstantiatePediOnRandomInTriggerWaypoint() {
    const int count = (int)inTriggerWaypoints.size();
    if (count == 0) return;
    // The waypoint that entered last is left out of the draw while there are two or more.
    const int index = Random::Range(0, count - 1);
    if (Waypoint* w = inTriggerWaypoints[index].get()) w->Instatiate_Pedestrian();
}

}  // namespace PedestrianSystem
