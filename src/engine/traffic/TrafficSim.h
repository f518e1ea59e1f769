// The traffic simulation itself, free of objects: cars on the lanes of a network, following each
// other by the Intelligent Driver Model (Treiber, Hennecke and Helbing, 2000) under a hard gap
// constraint, yielding at junctions through reservations of the junction's movements, stopping
// before occupied zebra crossings, coming in at the edges and leaving there. The traffic system
// runs one per manager and moves the car bodies after it; tests and benchmarks drive it alone.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/traffic/TrafficNetwork.h"

/// The drivers' parameters (the manager's designer fields).
struct TrafficParams {
    float desiredSpeed = 11.0f;     ///< v0, units/s
    float speedSpread = 0.15f;      ///< each driver's v0 differs by up to this share
    float timeHeadway = 1.2f;       ///< T, s
    float minimumGap = 2.0f;        ///< s0, units
    float acceleration = 1.5f;      ///< a, units/s²
    float deceleration = 2.5f;      ///< b, units/s²
    float maxDeceleration = 8.0f;   ///< the hardest braking
    float hardGap = 0.5f;           ///< the gap never closed
};

/// Tells the simulation whether anybody is on a crossing.
class TrafficCrossingProbe {
public:
    virtual ~TrafficCrossingProbe() = default;
    /// True while something that holds the cars stands in the crossing's box.
    virtual bool Occupied(int crossing) = 0;
};

/// What holds a car back.
enum class TrafficHold : uint8_t { None, Junction, Crossing };

/// One car slot.
struct TrafficCar {
    bool active = false;     ///< on the road
    bool usable = true;      ///< the slot has a body to show
    int lane = -1;           ///< lane its front is on
    int prev = -1;           ///< lane before it (its rear may still be there), -1 when it came in on this one
    int next = -1;           ///< the lane it goes on to (-1: it leaves at this lane's end)
    float s = 0;             ///< front position along the lane
    float v = 0;             ///< speed
    float length = 3.9f;     ///< bumper to bumper
    float desired = 11.0f;   ///< its driver's v0
    int held = -1;           ///< the junction movement it holds, -1 for none
    int pendingExit = -1;    ///< the lane it has reserved room on past the junction
    double requestTime = -1; ///< when it asked for the junction it waits at, -1 when not asking
    TrafficHold hold = TrafficHold::None;  ///< what stops it now (set each step)
    // Scratch of a step.
    float accel = 0;
    float room = 0;          ///< how far its front may move this step
    TrafficHold limiter = TrafficHold::None;
};

/// A car's pose on the road.
struct TrafficPose {
    Vector2 center;   ///< x, z
    Vector2 forward;  ///< unit, from rear to front
};

class TrafficSim {
public:
    /// capacity car slots on net, every draw from seed.
    TrafficSim(std::shared_ptr<const TrafficNetwork> net, const TrafficParams& params, int capacity, uint64_t seed);

    /// Takes every car off the road and starts the draws anew from seed.
    void Reset(uint64_t seed);
    /// Changes the drivers' parameters (cars on the road keep their own desired speeds).
    void SetParams(const TrafficParams& params) { params_ = params; }
    /// Sets a slot's car length (its body's).
    void SetCarLength(int slot, float length);
    /// Marks a slot without a body: its car leaves the road and it takes no other.
    void SetSlotUsable(int slot, bool usable);
    /// Sets the desired speed of a car on the road (its draw otherwise).
    void SetDesiredSpeed(int slot, float v);

    /// Puts up to count cars on random street lanes, each into a free gap; returns how many.
    int Populate(int count);
    /// Puts one car with its front at s on a lane if the gap is free; returns its slot or -1.
    /// v < 0 takes a safe speed.
    int Place(int lane, float s, float v = -1.0f);
    /// Lets new cars in at the entries, one per entry every meanInterval seconds on average.
    void SetSpawning(bool on, float meanInterval);
    /// Advances dt seconds (long steps are cut into pieces of at most 1/20 s).
    void Step(float dt, TrafficCrossingProbe* probe);
    /// Takes every car off the road.
    void Clear();

    int capacity() const { return (int)cars_.size(); }
    const TrafficCar& car(int slot) const { return cars_[(size_t)slot]; }
    int activeCount() const { return active_; }
    int entered() const { return entered_; }
    int left() const { return left_; }
    double time() const { return time_; }
    const TrafficNetwork& network() const { return *net_; }
    const TrafficParams& params() const { return params_; }
    /// Cars on a lane, front first.
    const std::vector<int>& carsOn(int lane) const { return laneCars_[(size_t)lane]; }
    /// Cars holding a junction movement.
    int holders(int lane) const { return held_[(size_t)lane]; }
    /// Pose of a slot's car (meaningful while it is on the road).
    TrafficPose Pose(int slot) const;

private:
    struct Request {
        int junction;
        double time;
        int slot;
    };
    void SubStep(float h);
    void UpdateRequests();
    void Grant();
    void Drive(int slot);
    void Move(int slot, float h);
    void Transitions();
    void Releases();
    void Spawns(float h);
    bool SpawnAtEntry(int entry);
    bool Occupied(int crossing);
    int ChooseNext(int lane);
    int FreeSlot();
    void TakeSlot(int slot);
    void FreeSlotUp(int slot);
    int Place(int lane, float s, float v, int slot);
    void Insert(int slot);
    void RemoveFromLane(int slot);
    void Despawn(int slot);
    void Release(int slot);
    bool GapFree(int lane, float s, float length) const;
    float SafeSpeed(int slot) const;
    float DesiredDraw();
    float Idm(float v, float v0, float gap, float dv) const;
    double Uniform();
    uint64_t NextBits();

    std::shared_ptr<const TrafficNetwork> net_;
    TrafficParams params_;
    std::vector<TrafficCar> cars_;
    std::vector<std::vector<int>> laneCars_;
    std::vector<int> held_;            // per lane: cars holding it
    std::vector<float> pendingRoom_;   // per lane: room reserved by cars on their way in
    std::vector<int8_t> crossingState_;  // per crossing this step: -1 unknown, 0 clear, 1 held
    std::vector<Request> requests_;
    std::vector<int> waiting_;         // scratch of Grant
    std::vector<int> free_;            // usable slots off the road, in no order
    std::vector<int> freeAt_;          // per slot: its index in free_, -1 when not there
    std::vector<float> spawnTimer_;    // per entry
    std::vector<float> streetWeights_; // cumulative lengths of the street lanes, for Populate
    std::vector<int> streets_;
    TrafficCrossingProbe* probe_ = nullptr;
    uint64_t rng_ = 1;
    double time_ = 0;
    bool spawning_ = false;
    float spawnInterval_ = 3.0f;
    float maxLength_ = 3.9f;           // the longest car of any slot
    int active_ = 0;
    int entered_ = 0;
    int left_ = 0;
};
