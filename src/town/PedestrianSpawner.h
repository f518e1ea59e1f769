// A trigger zone that keeps a network's people where they are wanted: it creates a pedestrian at
// every waypoint inside it and removes the ones that walk out, replacing each a second later.
#pragma once
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"

namespace PedestrianSystem {

class PedestrianSystemManager;
class Waypoint;

/// A spawner volume (a trigger collider on the same object).
class PedestrianSpawner : public Behaviour {
public:
    bool instantiatePediOnEnter = true;  ///< create a pedestrian at each waypoint that enters the volume
    bool destroyPediOnExit = true;       ///< remove pedestrians that leave the volume
    bool afterKillSpawnPedi = true;      ///< after removing one, create a replacement 1 second later
    Ref<PedestrianSystemManager> pediSystemManager;  ///< the network removals are counted off
    std::vector<Ref<Waypoint>> inTriggerWaypoints;   ///< waypoints inside the volume, in order of entry

    void OnTriggerEnter(Collider* other) override;
    void OnTriggerExit(Collider* other) override;

    /// Creates a pedestrian at a random waypoint inside the volume (never the one that entered
    /// last while there are two or more); nothing when none is inside.
    void InstantiatePediOnRandomInTriggerWaypoint();

    static void Reflect(Reflector<PedestrianSpawner>& r);

private:
    bool reportedNoWaypoint_ = false;
};

}  // namespace PedestrianSystem
