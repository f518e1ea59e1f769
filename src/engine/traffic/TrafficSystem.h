// The traffic system: runs the simulation of every TrafficManager that is on, feeds it from its
// TrafficSpawner, asks physics who stands on the zebra crossings, and moves the car bodies after
// Update (after the navigation agents, so the people on a crossing are where they walked to).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/EngineSystem.h"
#include "engine/traffic/TrafficSim.h"
#include "platform/Object.h"

class TrafficManager;
class TrafficSpawner;

/// Everything the system keeps for one manager.
struct TrafficRun {
    TrafficManager* manager = nullptr;
    std::unique_ptr<TrafficSim> sim;
    struct Body {
        Ref<GameObject> object;
        std::vector<Ref<Behaviour>> shown;  ///< renderers and the like, off while the car is off the road
        bool onRoad = false;
        Vector2 lastCenter{1e9f, 1e9f};
        Vector2 lastForward;
        int lastLane = -1;   ///< where its car was when the body was last placed
        float lastS = -1;
    };
    std::vector<Body> bodies;
    uint32_t run = 0;        ///< counts the times the manager came on
    uint64_t seed = 0;       ///< of the current run
    bool built = false;      ///< lane file read, bodies made
    bool failed = false;     ///< could not be built; reported once
    bool running = false;    ///< on this run: the sim is driven
    bool lostBodyReported = false;
};

class TrafficSystem : public EngineSystem {
public:
    /// The one system.
    static TrafficSystem& Get();

    const char* systemName() const override { return "traffic"; }
    void PostUpdate(float dt) override;
    void Shutdown() override;

    // Used by the components.
    void ManagerOn(TrafficManager* m);
    void ManagerOff(TrafficManager* m);
    void ManagerGone(TrafficManager* m, bool destroyBodies);
    void SpawnerOn(TrafficSpawner* s);
    void SpawnerGone(TrafficSpawner* s);

    /// The run of a manager, or null.
    TrafficRun* RunOf(const TrafficManager* m);
    const TrafficRun* RunOf(const TrafficManager* m) const;
    /// Drives one manager for dt seconds, as PostUpdate does (tests and benchmarks).
    void Drive(TrafficRun& run, float dt);
    /// Moves the bodies of a run to their cars (part of Drive).
    void SyncBodies(TrafficRun& run);
    /// Hands the bodies moved since the last call to physics (PostUpdate does, after every run).
    void PushMovedBodies();

private:
    bool Build(TrafficRun& run);
    TrafficSpawner* SpawnerFor(const TrafficManager* m) const;

    std::vector<std::unique_ptr<TrafficRun>> runs_;
    std::vector<TrafficSpawner*> spawners_;
    bool moved_ = false;  // a body moved since the last push to physics
};
