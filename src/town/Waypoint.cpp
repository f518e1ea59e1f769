#include "town/Waypoint.h"

#include <charconv>
#include <string>

#include "platform/Debug.h"
#include "platform/Random.h"
#include "town/Pedestrian.h"
#include "town/PedestrianSystemManager.h"

namespace PedestrianSystem {

LONGSHOT_COMPONENT(Waypoint)

void Waypoint::Reflect(Reflector<Waypoint>& r) {
    r.field("manager", &Waypoint::manager)
        .field("nextWaypoint", &Waypoint::nextWaypoint)
        .method("Instatiate_Pedestrian", &Waypoint::Instatiate_Pedestrian);
}

void Waypoint::Start() {
    BuildPoints();
    ParseNumber();
}

void Waypoint::BuildPoints() {
    points.clear();
    if (!manager) {
        if (!reportedNoManager_)
            Debug::LogError("Waypoint on '" + name() +
                            "': manager is not set; it belongs to no network and creates nobody");
        reportedNoManager_ = true;
        return;
    }
    // A child without a Waypoint keeps its place as an empty entry, so indices follow child order.
    const std::vector<Transform*>& children = manager->transform()->children();
    points.reserve(children.size());
    for (Transform* child : children) points.emplace_back(child->gameObject()->GetComponent<Waypoint>());
}

void Waypoint::ParseNumber() {
    const std::string& text = name();
    int value = 0;
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (err == std::errc() && end == text.data() + text.size()) {
        pointNumber = value;
        return;
    }
    // -1 equals no draw: a random walk from here may then choose this waypoint again.
    pointNumber = -1;
    Debug::LogWarning("Waypoint on '" + name() + "': the name is not a whole number; random walks from it may pick it again");
}

Transform* Waypoint::GetNextWaypoint(bool walkStright) {
    if (walkStright) return nextWaypoint ? nextWaypoint->transform() : nullptr;
    const int count = (int)points.size();
    int index = Random::Range(0, count);
    // The drawn index is compared with the number as it stands (no shift between counting from
    // 1 and indexing from 0): waypoints named from 0 never choose themselves.
    if (index == pointNumber) index = index + 1 == count ? index - 1 : index + 1;
    if (index < 0 || index >= count) {
        // An empty network, or a lone waypoint numbered 0: there is nowhere else to go.
        if (!reportedNoOther_)
            Debug::LogWarning("Waypoint on '" + name() + "': the network has " + std::to_string(count) +
                              " waypoint(s) and none to walk on to; walkers stay with this one");
        reportedNoOther_ = true;
        return transform();
    }
    Waypoint* chosen = points[index].get();
    return chosen ? chosen->transform() : nullptr;
}

void Waypoint::Instatiate_Pedestrian() {
    PedestrianSystemManager* network = manager.get();
    if (!network) {
        if (!reportedNoManager_)
            Debug::LogError("Waypoint on '" + name() +
                            "': manager is not set; it belongs to no network and creates nobody");
        reportedNoManager_ = true;
        return;
    }
    if (network->curPedestiansSpawned >= network->maxSpawnLimit) {
        Debug::Log("FULL");
        return;
    }
    const Prefab chosen = network->Get_Pedestrian();
    if (!chosen) return;
    Transform* self = transform();
    GameObject* made = Instantiate(chosen, self->position(), self->rotation());
    if (!made) return;
    if (Pedestrian* walker = made->GetComponent<Pedestrian>()) {
        // The first leg always follows the ring, whatever the pedestrian's own habit.
        walker->target = GetNextWaypoint(true);
    } else {
        if (!reportedNoPedestrian_)
            Debug::LogWarning("Waypoint on '" + name() + "': the template '" + chosen.name() +
                              "' has no Pedestrian; its copy stands where it was made");
        reportedNoPedestrian_ = true;
    }
    network->curPedestiansSpawned += 1;
}

}  // namespace PedestrianSystem
