/*
 * Runs one pedestrian network: it times automatic spawns, draws waypoints and templates at random,
 * and edits the ring of waypoints. In AUTO mode Update counts time down and calls
 * InstantiateAutoPedestrian, which hands the creation to the Waypoint it drew. Play and authoring
 * share waypointObjects, whose order is the ring order, so AddWaypoint and RemoveLastWaypoint must
 * change the list and the nextWaypoint links together. The three reported flags keep a fault that
 * recurs at every spawn to a single warning.
 */
#include "town/PedestrianSystemManager.h"

#include <string>

#include "platform/Debug.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "town/Waypoint.h"

namespace PedestrianSystem {

LONGSHOT_COMPONENT(PedestrianSystemManager)

void PedestrianSystemManager::Reflect(Reflector<PedestrianSystemManager>& r) {
    r.field("spawnType", &PedestrianSystemManager::spawnType)
        .field("timeDelay", &PedestrianSystemManager::timeDelay).min(0).unit("s")
        .field("waypoint", &PedestrianSystemManager::waypoint)
        .field("pedestrians", &PedestrianSystemManager::pedestrians)
        .field("maxSpawnLimit", &PedestrianSystemManager::maxSpawnLimit).min(0)
        .field("curPedestiansSpawned", &PedestrianSystemManager::curPedestiansSpawned)
        .field("waypointObjects", &PedestrianSystemManager::waypointObjects)
        .method("InstantiateAutoPedestrian", &PedestrianSystemManager::InstantiateAutoPedestrian)
        .method("GetWaypoints", &PedestrianSystemManager::GetWaypoints)
        .method("AddWaypoint", &PedestrianSystemManager::AddWaypoint)
        .method("RemoveLastWaypoint", &PedestrianSystemManager::RemoveLastWaypoint)
        .method("AssignRandomWayPoint", &PedestrianSystemManager::AssignRandomWayPoint);
}

void PedestrianSystemManager::Start() {
    // Starting from a full period puts the first automatic spawn timeDelay seconds after start,
    // not in the first frame.
    time = timeDelay;
}

void PedestrianSystemManager::Update() {
    // In SPAWNER mode the countdown stands still, so a later switch to AUTO resumes from whatever
    // was left.
    if (spawnType != SpawnType::AUTO) return;
    time -= Time::deltaTime();
    if (time > 0) return;
    // The overshoot of this frame is dropped: the next attempt is a whole period away.
    time = timeDelay;
    InstantiateAutoPedestrian();
}

void PedestrianSystemManager::InstantiateAutoPedestrian() {
    // With four entries the draw covers 0 to 2; with one entry it is 0.
    const int count = (int)waypointObjects.size();
    // The last waypoint of the list is left out of the draw while there are two or more.
    const int index = Random::Range(0, count - 1);
    if (index >= count) {
        if (!reportedNoWaypoints_)
            Debug::LogWarning("PedestrianSystemManager on '" + name() +
                              "': waypointObjects is empty; no pedestrian is created");
        reportedNoWaypoints_ = true;
        return;
    }
    GameObject* go = waypointObjects[index].get();
    Waypoint* at = go ? go->GetComponent<Waypoint>() : nullptr;
    // An unset entry and an object without a Waypoint share one flag, so only the first bad entry
    // drawn is named in the log. The attempt is lost, and the next one comes a full period later.
    if (!at) {
        if (!reportedBadWaypoint_)
            Debug::LogWarning("PedestrianSystemManager on '" + name() + "': waypointObjects entry " +
                              std::to_string(index) + (go ? " has no Waypoint" : " is not set") +
                              "; no pedestrian is created there");
        reportedBadWaypoint_ = true;
        return;
    }
    at->Instatiate_Pedestrian();
}

// Unlike the waypoint draw, this one takes in the last entry: with three templates the index is 0,
// 1 or 2. An entry that is not loaded is not redrawn, so callers must expect an empty Prefab even
// when other templates are usable.
Prefab PedestrianSystemManager::Get_Pedestrian() {
    const int count = (int)pedestrians.size();
    const int index = Random::Range(0, count);
    if (index < count && pedestrians[index]) return pedestrians[index];
    if (!reportedNoTemplates_)
        Debug::LogWarning("PedestrianSystemManager on '" + name() + "': " +
                          (count == 0 ? std::string("pedestrians is empty")
                                      : "pedestrians entry " + std::to_string(index) + " is not a loaded prefab") +
                          "; no pedestrian is created");
    reportedNoTemplates_ = true;
    return Prefab();
}

void PedestrianSystemManager::GetWaypoints() {
    // Clearing first lets the list be rebuilt repeatedly without duplicates. Children without a
    // Waypoint are listed too and are only noticed when drawn for a spawn.
    waypointObjects.clear();
    for (Transform* child : transform()->children()) waypointObjects.emplace_back(child->gameObject());
}

void PedestrianSystemManager::AddWaypoint() {
    GameObject* last = waypointObjects.empty() ? nullptr : waypointObjects.back().get();
    if (!last) {
        Debug::LogError("PedestrianSystemManager on '" + name() +
                        "': AddWaypoint needs a last waypoint to add after; nothing is added");
        return;
    }
    if (!waypoint) {
        Debug::LogError("PedestrianSystemManager on '" + name() + "': waypoint is not set; nothing is added");
        return;
    }
    // The offset is along the world z axis, whatever way the last waypoint faces; only its
    // rotation is copied.
    Transform* lt = last->transform();
    GameObject* added = Instantiate(waypoint, lt->position() + Vector3{0, 0, 5}, lt->rotation(), transform());
    if (!added) return;
    // The name is taken before the list grows: with three waypoints listed, the new one is called
    // "4".
    added->SetName(std::to_string(waypointObjects.size() + 1));
    GameObject* firstObject = waypointObjects.front().get();
    Waypoint* first = firstObject ? firstObject->GetComponent<Waypoint>() : nullptr;
    Waypoint* fresh = added->GetComponent<Waypoint>();
    if (fresh) {
        // Closes the ring. With A, B, C listed and D added, D leads to A here and C is led to D
        // below. With A alone, A is both first and last, giving A to D to A.
        fresh->nextWaypoint = first;
        fresh->manager = this;
    } else {
        Debug::LogError("PedestrianSystemManager on '" + name() +
                        "': the waypoint template has no Waypoint; the ring cannot lead through the new one");
    }
    // If the template has no Waypoint, fresh is null and the former last waypoint then leads
    // nowhere, though the object is still listed.
    if (Waypoint* before = last->GetComponent<Waypoint>()) before->nextWaypoint = fresh;
    waypointObjects.emplace_back(added);
}

void PedestrianSystemManager::RemoveLastWaypoint() {
    // Two waypoints are the smallest ring kept, so front() and back() below are valid after the
    // removal. From A, B, C the result is A to B to A.
    if (waypointObjects.size() <= 2) {
        Debug::LogError("Not allowed to destroy first two waypoints.");
        return;
    }
    Destroy(waypointObjects.back().get());
    waypointObjects.pop_back();
    GameObject* firstObject = waypointObjects.front().get();
    Waypoint* first = firstObject ? firstObject->GetComponent<Waypoint>() : nullptr;
    if (GameObject* last = waypointObjects.back().get())
        if (Waypoint* w = last->GetComponent<Waypoint>()) w->nextWaypoint = first;
}

void PedestrianSystemManager::AssignRandomWayPoint() {
    Debug::Log(std::to_string(waypointObjects.size()));
}

}  // namespace PedestrianSystem
