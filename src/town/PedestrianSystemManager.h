// One pedestrian network: its waypoints are the children of this object, its people copies of
// the templates, created on a fixed period (automatic mode) or by the spawner volumes.
#pragma once
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"

namespace PedestrianSystem {

/// The root of a network: counts its people and, in AUTO mode, creates them on a period.
class PedestrianSystemManager : public Behaviour {
public:
    /// How the pedestrians of this network are created.
    enum class SpawnType { SPAWNER = 0, AUTO = 1 };

    SpawnType spawnType = SpawnType::SPAWNER;  ///< SPAWNER: spawner volumes create them; AUTO: this manager
    float timeDelay = 3.0f;                    ///< period of automatic spawning, seconds of game time
    Prefab waypoint;                           ///< the waypoint template AddWaypoint copies
    std::vector<Prefab> pedestrians;           ///< pedestrian templates; every spawn picks one at random
    int maxSpawnLimit = 3;                     ///< most pedestrians of this network alive at once
    int curPedestiansSpawned = 0;              ///< pedestrians of this network alive now
    std::vector<Ref<GameObject>> waypointObjects;  ///< the waypoints in ring order, first entry first

    void Start() override;
    void Update() override;

    /// Creates a pedestrian at a random waypoint of the list (never the last of two or more).
    void InstantiateAutoPedestrian();
    /// A template drawn at random; empty (with a warning once) when there is none.
    Prefab Get_Pedestrian();
    /// True while fewer than maxSpawnLimit pedestrians of the network are alive.
    bool CanSpawnPedi() const { return curPedestiansSpawned < maxSpawnLimit; }

    // Laying out a network (authoring; never called during play).
    /// Lists every child object, in child order, as the network's waypoints.
    void GetWaypoints();
    /// Adds a copy of the waypoint template 5 units north of the last one and closes the ring on it.
    void AddWaypoint();
    /// Removes the last waypoint and closes the ring on the one before (never below two).
    void RemoveLastWaypoint();
    /// Logs how many waypoints the list holds.
    void AssignRandomWayPoint();

    /// Seconds left until the next automatic spawn.
    float countdown() const { return time; }

    static void Reflect(Reflector<PedestrianSystemManager>& r);

private:
    float time = 0;  // countdown to the next automatic spawn
    bool reportedNoWaypoints_ = false;
    bool reportedBadWaypoint_ = false;
    bool reportedNoTemplates_ = false;
};

}  // namespace PedestrianSystem

LONGSHOT_ENUM(PedestrianSystem::PedestrianSystemManager::SpawnType, SPAWNER, AUTO)
