// Road traffic as the game sees it: a manager that drives cars along the lanes of a lane file and
// a spawner that fills the streets and lets new cars in at the edges of town. The simulation
// (car following, junctions, crossings, the pool of car bodies) lives in engine/traffic;
// docs/traffic.md describes the model and the lane file.
//
// Rules worth knowing:
// - Switching is by activation. While a TrafficManager is enabled on an active object its cars
//   drive; when it goes off every car leaves the road at once. While a TrafficSpawner is on as
//   well, the streets are filled with `initialCars` (each into a free gap, never into another
//   car) the first frame both are on, and new cars come in at the edges; with the spawner off
//   the cars on the road drive on and leave at the edges, and none come.
// - The cars are objects under the manager's object: copies of `carPrefabs`, made once when
//   the manager first runs (`maxCars` of them) and reused. Each has its prefab's collider, so a
//   ray or a bullet stops on a car like on any wall. A car off the road is parked out of reach
//   with its renderers off.
// - Cars move after Update in game time (slow motion slows them), in the lane file's world
//   coordinates. A car keeps its distance to the one ahead by the Intelligent Driver Model and
//   never comes closer than `hardGap`; it stops before a zebra crossing while anything on the
//   character layer (11) or tagged "Pedestrian" is on it, and it enters a junction only when no
//   car is in the junction on a movement that crosses or merges with its own.
// - Draws (turns, speeds, spawns) come from a stream of the manager's own, seeded from `seed`,
//   or from Random when `seed` is 0, once each time the manager comes on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

/// One car on the road, as TrafficManager::GetCar reports it.
struct TrafficCarInfo {
    Ref<GameObject> body;  ///< the car's object (its collider stops rays and bullets)
    Vector3 position;      ///< centre of the car on the road
    Vector3 forward;       ///< the way it faces (from its rear to its front)
    float speed = 0;       ///< units per second
    float length = 0;      ///< bumper to bumper, units
    int lane = -1;         ///< index of the lane its front is on, in the lane file
    bool waiting = false;  ///< held at a junction's stop line or before a crossing
};

/// Drives the cars of one lane network.
class TrafficManager : public Behaviour {
public:
    /// The lane file under content/ ("traffic/lanes.json").
    std::string lanes = "traffic/lanes.json";
    /// The car bodies; each copy takes one of them at random.
    std::vector<Prefab> carPrefabs;
    /// Most cars on the road at once (the number of bodies made).
    int maxCars = 40;
    /// Speed a driver would like on a free road, units/s (the lane's limit caps it).
    float desiredSpeed = 11.0f;
    /// Each driver's desired speed differs from desiredSpeed by up to this share either way.
    float speedSpread = 0.15f;
    /// Time gap a driver keeps to the car ahead, seconds.
    float timeHeadway = 1.2f;
    /// Bumper gap at a standstill, units.
    float minimumGap = 2.0f;
    /// Acceleration on a free road, units/s².
    float acceleration = 1.5f;
    /// Braking a driver finds comfortable, units/s².
    float deceleration = 2.5f;
    /// Hardest braking any car does, units/s².
    float maxDeceleration = 8.0f;
    /// Gap no car ever closes on the car ahead, whatever happens, units.
    float hardGap = 0.5f;
    /// Seed of the traffic's draws; 0 takes one from Random when the manager comes on.
    int seed = 0;

    ~TrafficManager() override;
    /// Cars on the road now.
    int carCount() const;
    /// Car number index (0 .. carCount() - 1, in no set order); false when out of range.
    bool GetCar(int index, TrafficCarInfo& out) const;
    /// True while the manager drives cars (its lane file loaded and its bodies made).
    bool isRunning() const;
    /// Cars that left the road at an edge since the manager came on.
    int carsLeft() const;
    /// Cars that came onto the road since the manager came on (the initial ones included).
    int carsEntered() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    /// Reflects the designer fields.
    static void Reflect(Reflector<TrafficManager>& r);

private:
    friend struct TrafficAccess;
    int slot_ = -1;  // index in the traffic system's manager list, -1 when not registered
};

/// Fills the streets of a manager and lets new cars in at the edges of town.
class TrafficSpawner : public Behaviour {
public:
    /// The manager it feeds; empty: a manager on the same object, else the first one running.
    Ref<TrafficManager> manager;
    /// Cars put on the streets the first frame the spawner and its manager are both on.
    int initialCars = 20;
    /// Mean seconds between two cars coming in at one edge.
    float spawnInterval = 3.0f;

    ~TrafficSpawner() override;
    void OnEnable() override;
    void OnDestroy() override;
    /// Reflects the designer fields.
    static void Reflect(Reflector<TrafficSpawner>& r);

private:
    friend struct TrafficAccess;
    int slot_ = -1;             // index in the traffic system's spawner list
    uint32_t filledRun_ = 0;    // the manager run it last filled the streets of
};
