// Lane files (content/traffic/lanes.json). The bytes are read as a lane file is read; a network
// that is accepted then carries traffic for a while: the streets filled, cars let in at the
// edges, crossings held and cleared. Whatever the file says, every car stays on a usable lane of
// the network, inside it, at a finite speed, and the lanes' lists of cars stay in order.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "engine/core/Json.h"
#include "engine/traffic/TrafficSim.h"

namespace {
class Alternating : public TrafficCrossingProbe {
public:
    int frame = 0;
    bool Occupied(int crossing) override { return ((frame / 20) + crossing) % 3 == 0; }
};

void CheckState(const TrafficSim& sim) {
    const TrafficNetwork& net = sim.network();
    int onLists = 0;
    for (size_t l = 0; l < net.lanes.size(); ++l) {
        const auto& list = sim.carsOn((int)l);
        onLists += (int)list.size();
        FUZZ_CHECK(sim.holders((int)l) >= 0, "a movement is held by fewer than no cars");
        for (size_t k = 0; k < list.size(); ++k) {
            const TrafficCar& c = sim.car(list[k]);
            FUZZ_CHECK(c.active && c.lane == (int)l, "a lane lists a car that is not on it");
            if (k > 0) FUZZ_CHECK(sim.car(list[k - 1]).s >= c.s, "a lane's cars are out of order");
        }
    }
    FUZZ_CHECK(onLists == sim.activeCount(), "the lanes list a different number of cars than drive");
    for (int i = 0; i < sim.capacity(); ++i) {
        const TrafficCar& c = sim.car(i);
        if (!c.active) continue;
        FUZZ_CHECK(c.lane >= 0 && c.lane < (int)net.lanes.size() && net.lanes[(size_t)c.lane].usable,
                   "a car is on no usable lane");
        FUZZ_CHECK(std::isfinite(c.s) && c.s >= -1e-3f && c.s <= net.lanes[(size_t)c.lane].length + 1e-3f,
                   "a car is off its lane");
        FUZZ_CHECK(std::isfinite(c.v) && c.v >= 0, "a car's speed is not a speed");
        const TrafficPose p = sim.Pose(i);
        FUZZ_CHECK(std::isfinite(p.center.x) && std::isfinite(p.center.y) && std::isfinite(p.forward.x) &&
                       std::isfinite(p.forward.y),
                   "a car's pose is not finite");
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartEngine("lanes", false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto doc = ParseContentJson(fuzz::Text(data, size), error);
    if (!doc) return 0;
    std::vector<std::string> problems;
    auto net = TrafficNetwork::FromJson(*doc, "fuzz.json", problems);
    if (!net) return 0;
    for (const TrafficLane& l : net->lanes)
        for (int n : l.next) FUZZ_CHECK(n >= 0 && n < (int)net->lanes.size(), "a kept link leads nowhere");
    TrafficSim sim(net, TrafficParams(), 24, 7);
    sim.Populate(16);
    sim.SetSpawning(true, 0.3f);
    Alternating probe;
    const float steps[] = {1.0f / 60, 1.0f / 60, 0.2f, 0, 1.0f};
    for (probe.frame = 0; probe.frame < 200; ++probe.frame) {
        sim.Step(steps[probe.frame % 5], &probe);
        CheckState(sim);
    }
    return 0;
}
