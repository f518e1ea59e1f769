// The traffic simulation on its own: the car-following model, crossings, junctions, the edges,
// filling the streets, and a long run over the town's lanes in which no two cars ever touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/traffic/TrafficSim.h"
#include "TrafficTestSupport.h"

using namespace traffic_test;

namespace {

// Drives the simulation directly at a fixed 60 steps a second, without a scene. A typical test
// builds a small network from JSON text, places cars by lane, position and speed, steps the sim
// and reads the cars back; a fake probe says which crossings are occupied. Throughout, s is a
// car's front along its lane, so s minus length is its rear, and carsOn lists a lane's cars
// front-most first. Small roads check one rule each against a formula or a bound, while TownRun
// checks the rules against each other on the town's lanes. The last tests cover reading and
// linking lane files.
constexpr float kDt = 1.0f / 60.0f;

/// One long straight lane that leaves the map at its end.
std::shared_ptr<TrafficNetwork> LongRoad(float length = 5000, float speed = 50) {
    // The default 50 lies above every desired speed used on this road, and 5000 m is longer than
    // any of these runs drives, so neither the lane's speed nor its end disturbs the result.
    return Net(File({Straight("Road", 0, length, 0, "\"speed\": " + std::to_string(speed))}));
}

/// dv/dt = a (1 - (v/v0)^4), integrated finely: the free-road law of the model.
float FreeRoadSpeed(float a, float v0, float seconds) {
    // Double precision matters here: 30 seconds take 300,000 additions of very small increments,
    // and in float their rounding would add up against the 0.02 tolerance of the caller.
    double v = 0;
    const double h = 1e-4;
    for (double t = 0; t < seconds; t += h) v += h * a * (1 - std::pow(v / v0, 4));
    return (float)v;
}

}  // namespace

// One car starts from rest with nobody ahead and no probe, and once a second its speed is held
// against the finely integrated law. This catches an error in the shape of the curve, not just in
// the final speed.
TEST(TrafficSim, FreeRoadAccelerationFollowsTheModel) {
    struct Case {
        float a, v0;
    } cases[] = {{1.5f, 12}, {2.5f, 8}, {1.0f, 20}};
    for (const Case& c : cases) {
        TrafficParams p = Even(c.v0);
        p.acceleration = c.a;
        TrafficSim sim(LongRoad(), p, 1, 1);
        const int car = sim.Place(0, 10, 0);
        ASSERT_GE(car, 0);
        float top = 0;
        for (int f = 1; f <= 30 * 60; ++f) {
            sim.Step(kDt, nullptr);
            top = std::max(top, sim.car(car).v);
            // Frame 60 is t = 1 s, frame 120 is t = 2 s. Comparing only on whole seconds keeps the
            // cost down, since FreeRoadSpeed integrates again from zero on each call.
            if (f % 60 == 0) {
                const float want = FreeRoadSpeed(c.a, c.v0, f * kDt);
                ASSERT_NEAR(sim.car(car).v, want, 0.02f) << "a " << c.a << ", v0 " << c.v0 << ", t " << f * kDt;
            }
        }
        // This bound has no tolerance, unlike the curve above: the speed must approach v0 from
        // below, and overshooting by even a little in a single frame fails.
        EXPECT_LE(top, c.v0) << "a free car never drives faster than it wants to";
        // The slowest case, a = 1 and v0 = 20, needs about 26 s to reach 95 percent of v0, so the
        // 30 s run leaves a few seconds to spare. A gentler case would need a longer run.
        EXPECT_GT(sim.car(car).v, 0.95f * c.v0);
    }
}

// A leader held to a constant speed lets the follower settle where its acceleration is zero, and
// the gap there has a closed form to compare with. The 200 s run gives the slow approach to that
// gap time to die out.
TEST(TrafficSim, AFollowerSettlesAtTheModelsEquilibriumGap) {
    struct Case {
        float lead, v0, T, s0;
    } cases[] = {{6, 12, 1.2f, 2}, {9, 12, 1.5f, 2}, {4, 14, 1.0f, 3}};
    for (const Case& c : cases) {
        TrafficParams p = Even(c.v0);
        p.timeHeadway = c.T;
        p.minimumGap = c.s0;
        TrafficSim sim(LongRoad(), p, 2, 1);
        const int leader = sim.Place(0, 150, c.lead);
        const int follower = sim.Place(0, 100, c.lead);
        ASSERT_GE(leader, 0);
        ASSERT_GE(follower, 0);
        // Without this the leader would speed up to v0 like the follower, and there would be no
        // steady following speed below v0 to measure.
        sim.SetDesiredSpeed(leader, c.lead);
        for (int f = 0; f < 200 * 60; ++f) sim.Step(kDt, nullptr);
        // Bumper to bumper: the leader's front less its length is its rear, and the follower's s
        // is already its front.
        const float gap = sim.car(leader).s - sim.car(leader).length - sim.car(follower).s;
        // Setting the model's acceleration to zero at speed v gives (s0 + vT) / sqrt(1 -
        // (v/v0)^4). For the first case that is (2 + 6 * 1.2) / sqrt(1 - 0.5^4) = 9.2 / 0.968,
        // about 9.5 m. The lead speed must stay below v0, or the root has no usable value.
        const float want = (c.s0 + c.lead * c.T) / std::sqrt(1 - std::pow(c.lead / c.v0, 4.0f));
        EXPECT_NEAR(sim.car(follower).v, c.lead, 0.02f);
        EXPECT_NEAR(gap, want, 0.05f) << "lead " << c.lead << ", v0 " << c.v0 << ", T " << c.T << ", s0 " << c.s0;
    }
}

TEST(TrafficSim, CarsStopBeforeAnOccupiedCrossingAndGoOnOnceItIsClear) {
    // A zebra whose stop point is at 200 m; the road leaves the map at 400 m.
    auto net = Net(File({Straight("Road", 0, 400, 0, R"("speed": 15, "crossings": [{"crossing": 0, "stop": 200, "end": 206}])")},
                        R"([{"name": "Zebra", "center": [203, 1, 0], "size": [5, 2, 9]}])"));
    struct Case {
        const char* what;
        float s, v;
        // Zero means the zebra is occupied from the start; a value beyond the starting position
        // lets the car build up its approach first.
        float stepsOnAt;  // someone steps onto the zebra once the car's front passes this
        bool stops;
    } cases[] = {
        {"far away at speed", 20, 12, 0, true},
        {"standing close to it", 190, 0, 0, true},
        {"too close to stop even braking hard", 150, 12, 195, false},
        {"its front already past the stop point", 150, 6, 200.3f, false},
    };
    for (const Case& c : cases) {
        TrafficSim sim(net, Even(12), 2, 1);
        FakeProbe probe;
        probe.occupied = {c.stepsOnAt <= 0};
        const int car = sim.Place(0, c.s, c.v);
        ASSERT_GE(car, 0) << c.what;
        for (int f = 0; f < 40 * 60; ++f) {
            // The active check comes first because a car that has left has no position worth
            // comparing. Once set, the zebra stays occupied for the rest of the loop.
            if (sim.car(car).active && sim.car(car).s >= c.stepsOnAt) probe.occupied = {true};
            sim.Step(kDt, &probe);
        }
        // Having left is the proof that nothing stopped it: the zebra is still occupied after 40
        // s, so a car that had yielded would still be waiting at 200 m.
        if (!c.stops) {
            EXPECT_FALSE(sim.car(car).active) << c.what << ": it drove on and left";
            continue;
        }
        ASSERT_TRUE(sim.car(car).active) << c.what;
        EXPECT_LE(sim.car(car).s, 200.0f) << c.what;
        // The lower bound matters as much as the upper one: a car that stops far short of the
        // zebra would also satisfy the check that it did not cross.
        EXPECT_GE(sim.car(car).s, 195.0f) << c.what << ": it waits near the stop point";
        EXPECT_LT(sim.car(car).v, 0.01f) << c.what;
        EXPECT_EQ(sim.car(car).hold, TrafficHold::Crossing) << c.what;
        probe.occupied = {false};
        for (int f = 0; f < 4 * 60; ++f) sim.Step(kDt, &probe);
        // 206 is the far end of the crossing, so the car has driven over it and not merely crept
        // up to the stop point.
        EXPECT_GT(sim.car(car).s, 206.0f) << c.what << ": once clear it goes on";
        EXPECT_EQ(sim.car(car).hold, TrafficHold::None) << c.what;
    }
}

// At standstill the equilibrium gap loses its speed terms and is just the minimum gap. The three
// cars start at uneven distances, so the even spacing at the end comes from the model and not from
// the placing.
TEST(TrafficSim, AQueueBehindAWaitingCarStandsAtTheMinimumGap) {
    auto net = Net(File({Straight("Road", 0, 400, 0, R"("speed": 15, "crossings": [{"crossing": 0, "stop": 200, "end": 206}])")},
                        R"([{"name": "Zebra", "center": [203, 1, 0], "size": [5, 2, 9]}])"));
    TrafficParams p = Even(12);
    TrafficSim sim(net, p, 4, 1);
    FakeProbe probe;
    probe.occupied = {true};
    const int first = sim.Place(0, 120, 10);
    const int second = sim.Place(0, 90, 10);
    const int third = sim.Place(0, 50, 10);
    for (int f = 0; f < 60 * 60; ++f) sim.Step(kDt, &probe);
    const TrafficCar &a = sim.car(first), &b = sim.car(second), &c = sim.car(third);
    EXPECT_NEAR(a.s - a.length - b.s, p.minimumGap, 0.1f);
    EXPECT_NEAR(b.s - b.length - c.s, p.minimumGap, 0.1f);
    EXPECT_LT(c.v, 0.01f);
}

// The gap is sampled after every step and its smallest value kept, because a car could dip below
// the hard gap and recover before the run ends.
TEST(TrafficSim, NoFollowerEverClosesTheHardGapWhateverItsBrakesCanDo) {
    // A car that cannot brake hard enough for what stands ahead still stops at the hard gap: the
    // model alone would run into the car in front.
    struct Case {
        float gap, v, brakes;
    } cases[] = {{3, 10, 3}, {6, 14, 2}, {2.5f, 6, 8}, {12, 16, 1}};
    for (const Case& c : cases) {
        TrafficParams p = Even(16);
        // Braking is made too weak on purpose. From 10 m/s at 3 m/s2 a car needs 100 / 6, about
        // 16.7 m, yet has a gap of only 3 m in the first case.
        p.maxDeceleration = c.brakes;
        TrafficSim sim(LongRoad(), p, 2, 1);
        const int standing = sim.Place(0, 300, 0);
        // The front of the coming car goes c.gap behind the rear of the standing one, hence the
        // length in the sum.
        const int coming = sim.Place(0, 300 - sim.car(standing).length - c.gap, c.v);
        ASSERT_GE(standing, 0);
        ASSERT_GE(coming, 0);
        // Otherwise the standing car would pull away towards 16 m/s and open the gap by itself. At
        // 0.5 m/s it moves at most 5 m in the 10 s run.
        sim.SetDesiredSpeed(standing, 0.5f);
        float least = 1e9f;
        for (int f = 0; f < 10 * 60; ++f) {
            sim.Step(kDt, nullptr);
            least = std::min(least, sim.car(standing).s - sim.car(standing).length - sim.car(coming).s);
        }
        EXPECT_GE(least, p.hardGap - 1e-4f) << "gap " << c.gap << ", speed " << c.v << ", brakes " << c.brakes;
    }
}

namespace {
// A junction of two streets. Lanes: 0 south approach, 1 the south-north movement, 2 north exit,
// 3 the other approach, 4 its movement, 5 its exit. Crossing: the other street runs west-east
// over the origin and the two movements conflict. Otherwise the other lane runs north-south the
// opposite way a little to the west, clear of the first.
std::string CrossJunction(bool crossing) {
    // Conflicts are written on both movements, 1 naming 4 and 4 naming 1, so that neither
    // direction depends on the other's entry. The indices follow the order of the lanes in the
    // returned file.
    const std::string c1 = crossing ? "[4]" : "[]", c2 = crossing ? "[1]" : "[]";
    // Without a crossing the other street runs at x = -2. Bodies 1.7 m wide then pass with 0.3 m
    // between them, so RunJunction's body check holds even when both are in the junction side by
    // side.
    const std::string in = crossing ? "[[-300, 0], [-6, 0]]" : "[[-2, 300], [-2, 6]]";
    const std::string move = crossing ? "[[-6, 0], [6, 0]]" : "[[-2, 6], [-2, -6]]";
    const std::string out = crossing ? "[[6, 0], [300, 0]]" : "[[-2, -6], [-2, -300]]";
    return File({R"({"name": "S_in", "points": [[0, -300], [0, -6]], "next": [1]})",
                 R"({"name": "SN", "points": [[0, -6], [0, 6]], "junction": 0, "conflicts": )" + c1 + R"(, "next": [2]})",
                 R"({"name": "N_out", "points": [[0, 6], [0, 300]]})",
                 R"({"name": "Other_in", "points": )" + in + R"(, "next": [4]})",
                 R"({"name": "Other", "points": )" + move + R"(, "junction": 0, "conflicts": )" + c2 + R"(, "next": [5]})",
                 R"({"name": "Other_out", "points": )" + out + "}"},
                "[]", R"([{"name": "J", "center": [0, 0]}])");
}

/// Steps the sim, failing when two conflicting movements are held at once or two bodies meet;
/// true when both movements were driven on at the same time at least once.
bool RunJunction(TrafficSim& sim, int frames, std::vector<int>* entryOrder = nullptr) {
    bool together = false;
    // Remembers whether each car was on a movement in the previous frame, so that entryOrder
    // receives a car once as it enters and not once for each frame it spends there.
    std::vector<bool> inside(sim.capacity(), false);
    for (int f = 0; f < frames; ++f) {
        sim.Step(kDt, nullptr);
        const auto& net = sim.network();
        const bool sn = !sim.carsOn(1).empty(), we = !sim.carsOn(4).empty();
        together = together || (sn && we);
        // Only conflicting movements must exclude each other. The reservation, the cars on the
        // lanes and the bodies are checked separately, as each could go wrong while the others
        // hold.
        if (!net.lanes[1].conflicts.empty()) {
            EXPECT_FALSE(sim.holders(1) > 0 && sim.holders(4) > 0) << "frame " << f;
            EXPECT_FALSE(sn && we) << "frame " << f;
        }
        for (int i = 0; i < sim.capacity(); ++i) {
            if (!sim.car(i).active) continue;
            const bool in = sim.car(i).lane == 1 || sim.car(i).lane == 4;
            if (in && !inside[(size_t)i] && entryOrder) entryOrder->push_back(i);
            inside[(size_t)i] = in;
            for (int k = i + 1; k < sim.capacity(); ++k)
                if (sim.car(k).active) EXPECT_GT(BodyGap(sim, i, k, 1.7f), 0.0f) << "frame " << f;
        }
        // EXPECT does not end the function, so without this one fault would be reported again on
        // every later frame.
        if (::testing::Test::HasFailure()) return together;
    }
    return together;
}
}  // namespace

TEST(TrafficSim, JunctionsLetOneMovementThroughAtATimeWhenTheyCross) {
    struct Case {
        const char* what;
        float south, west;  // distance of each car from its stop line
        int first;          // 0: the south car enters first, 1: the west car, -1: either
    } cases[] = {
        {"the south car is nearer", 40, 60, 0},
        {"the west car is nearer", 70, 30, 1},
        {"both arrive together", 50, 50, -1},
    };
    for (const Case& c : cases) {
        auto net = Net(CrossJunction(true));
        TrafficSim sim(net, Even(10), 4, 1);
        // The approach lanes run from 300 to 6 m before the centre, so they are 294 m long and end
        // at the stop line. A car 40 m away therefore starts at s = 254.
        const int south = sim.Place(0, 294 - c.south, 8);
        const int west = sim.Place(3, 294 - c.west, 8);
        ASSERT_GE(south, 0);
        ASSERT_GE(west, 0);
        std::vector<int> order;
        RunJunction(sim, 60 * 60, &order);
        // Two entries for two cars mean that each entered the junction exactly once and neither
        // was left waiting.
        ASSERT_EQ(order.size(), 2u) << c.what;
        // With equal distances either car may win; what counts then is that they do not overlap
        // and that both get through.
        if (c.first >= 0) EXPECT_EQ(order[0], c.first == 0 ? south : west) << c.what;
        EXPECT_EQ(sim.left(), 2) << c.what << ": both got through";
    }
}

TEST(TrafficSim, MovementsThatDoNotConflictShareTheJunction) {
    auto net = Net(CrossJunction(false));
    TrafficSim sim(net, Even(10), 4, 1);
    sim.Place(0, 250, 8);
    sim.Place(3, 250, 8);
    // The mirrored start, both cars 44 m before their stop lines at the same speed, brings them to
    // the junction together, so a needless wait of either one would show.
    EXPECT_TRUE(RunJunction(sim, 60 * 60)) << "with nothing to yield to, both drive through at once";
    EXPECT_EQ(sim.left(), 2);
}

TEST(TrafficSim, AStreamOnOneApproachDoesNotStarveTheOther) {
    auto net = Net(CrossJunction(true));
    TrafficSim sim(net, Even(10), 12, 1);
    std::vector<int> stream;
    // Fronts stand 14 m apart, from s = 280 back to 154, so the junction always has another car of
    // the stream close behind the last.
    for (int k = 0; k < 10; ++k) stream.push_back(sim.Place(0, 280 - 14.0f * k, 8));
    for (int car : stream) ASSERT_GE(car, 0);
    // It starts 24 m from its line while the stream's first car has 14 m to go, so the stream
    // rightly enters first and the lone car has to wait for its turn.
    const int west = sim.Place(3, 270, 8);
    ASSERT_GE(west, 0);
    std::vector<int> order;
    RunJunction(sim, 60 * 60, &order);
    ASSERT_EQ(order.size(), 11u);
    // The position in the entry order equals the number of stream cars let in before the lone one;
    // at most one is allowed.
    const auto at = std::find(order.begin(), order.end(), west) - order.begin();
    EXPECT_LE(at, 1) << "the lone car waiting across the stream is let in next, not after all ten";
    EXPECT_GT(sim.left(), 5) << "and the stream kept moving";
}

TEST(TrafficSim, CarsComeInAtTheEdgesOnlyIntoFreeGapsAndLeaveAtTheEnd) {
    // A zebra near the entry, held for the first minute: the queue behind it grows back to the
    // edge, and the edge must stop letting cars in rather than put one inside another.
    auto net = Net(File({Straight("Road", 0, 300, 0, R"("speed": 15, "crossings": [{"crossing": 0, "stop": 60, "end": 66}])")},
                        R"([{"name": "Zebra", "center": [63, 1, 0], "size": [5, 2, 9]}])"));
    // Cars come in only on entry lanes, so the test depends on the single road being recognised as
    // one.
    ASSERT_EQ(net->entries, std::vector<int>{0});
    TrafficParams p = Even(12);
    TrafficSim sim(net, p, 40, 3);
    FakeProbe probe;
    probe.occupied = {true};
    // Cars are asked for far more often than the road can take them, so the free gap at the edge
    // is what limits the inflow.
    sim.SetSpawning(true, 0.05f);
    std::vector<bool> was(40, false);
    std::vector<float> lastS(40, 0);
    int queued = 0;
    for (int f = 0; f < 150 * 60; ++f) {
        if (f == 60 * 60) {
            // Counted after 60 s and before the zebra is released, when the active cars are
            // exactly the queue.
            queued = sim.activeCount();
            probe.occupied = {false};
        }
        sim.Step(kDt, &probe);
        const auto& list = sim.carsOn(0);
        for (size_t k = 1; k < list.size(); ++k) {
            const TrafficCar &lead = sim.car(list[k - 1]), &car = sim.car(list[k]);
            // The hard gap is the limit for cars already driving; a car entering must keep the
            // larger minimum gap, checked below.
            ASSERT_GE(lead.s - lead.length - car.s, p.hardGap - 1e-3f) << "frame " << f;
        }
        for (int i = 0; i < 40; ++i) {
            const TrafficCar& c = sim.car(i);
            // A slot that was inactive after the previous step and is active now holds a car that
            // has just come in.
            if (c.active && !was[(size_t)i]) {
                ASSERT_GE(c.s - c.length, -1e-4f) << "a new car starts wholly on the road";
                // Its gap to the car ahead leaves the minimum gap.
                auto at = std::find(list.begin(), list.end(), i);
                if (at != list.begin()) {
                    const TrafficCar& lead = sim.car(*(at - 1));
                    ASSERT_GE(lead.s - lead.length - c.s, p.minimumGap) << "frame " << f;
                }
            }
            // The position from the previous frame is used because a car that has left no longer
            // has one to rely on. At 12 m/s a car covers 0.2 m in a frame, so it must have been
            // seen beyond 299 m.
            if (!c.active && was[(size_t)i]) ASSERT_GT(lastS[(size_t)i], 299.0f) << "cars leave only at the end";
            was[(size_t)i] = c.active;
            lastS[(size_t)i] = c.s;
        }
    }
    // 60 m of queue hold about ten cars; the edge filled it and stopped.
    EXPECT_GE(queued, 8);
    EXPECT_LE(queued, 12);
    // Ten more than the queue means that the edge resumed letting cars in after it had been
    // blocked, and that those cars also drove to the end within the remaining 90 s.
    EXPECT_GT(sim.left(), queued + 10) << "once the zebra cleared, the queue and the cars after it left at the end";
}

TEST(TrafficSim, FillingTheTownPutsEveryCarIntoAFreeGap) {
    auto net = TownNet();
    ASSERT_TRUE(net);
    TrafficParams p;
    // There are as many slots as cars asked for, so the room on the streets and not the capacity
    // ends the filling.
    TrafficSim sim(net, p, 1500, 11);
    const int placed = sim.Populate(1500);
    EXPECT_GT(placed, 200);
    EXPECT_LT(placed, 1500) << "more than the streets hold were asked for";
    EXPECT_EQ(sim.activeCount(), placed);
    for (int i = 0; i < sim.capacity(); ++i) {
        const TrafficCar& c = sim.car(i);
        if (!c.active) continue;
        EXPECT_EQ(net->lanes[(size_t)c.lane].junction, -1) << "cars start on streets";
        // A body covers the stretch from s - length to s. It overlaps the zebra when its front is
        // past the stop point and its rear is not yet past the end; a front exactly on the stop
        // point is allowed.
        for (const TrafficLaneCrossing& x : net->lanes[(size_t)c.lane].crossings)
            EXPECT_FALSE(c.s > x.stop && c.s - c.length < x.end) << "nobody starts on a zebra";
        for (int k = i + 1; k < sim.capacity(); ++k)
            if (sim.car(k).active) ASSERT_GT(BodyGap(sim, i, k, net->carWidth), 0.0f);
    }
    for (size_t l = 0; l < net->lanes.size(); ++l) {
        const auto& list = sim.carsOn((int)l);
        for (size_t k = 1; k < list.size(); ++k)
            EXPECT_GE(sim.car(list[k - 1]).s - sim.car(list[k - 1]).length - sim.car(list[k]).s, p.minimumGap);
    }
}

namespace {
// What a town run yields for the callers to judge. A run that fails returns early with left still
// 0 and state empty, so callers comparing figures should look at failures first.
struct RunFigures {
    int left = 0;
    // The longest unbroken time, in seconds, that any one car spent below 0.05 m/s.
    float longestStand = 0;
    std::vector<float> state;  // every car's lane and position at the end
};

/// The town with traffic for `seconds`, crossings busy at random; every frame no two bodies meet,
/// no follower is closer than the hard gap, and no two crossing movements are held at once.
RunFigures TownRun(uint64_t seed, float seconds) {
    auto net = TownNet();
    TrafficParams p;
    // Seventy slots for fifty starting cars leave room for those that come in at the edges.
    TrafficSim sim(net, p, 70, seed);
    FakeProbe probe;
    probe.occupied.assign(net->crossings.size(), false);
    // The crossings draw from their own generator but from the same seed, so a seed fixes the
    // whole run, people included. Raw mt19937 output is the same on every standard library, which
    // its distributions are not.
    std::mt19937 people((unsigned)seed);
    sim.Populate(50);
    sim.SetSpawning(true, 2.0f);
    RunFigures out;
    std::vector<float> standing(sim.capacity(), 0);
    std::vector<std::pair<float, int>> order;
    const int frames = (int)(seconds * 60);
    for (int f = 0; f < frames; ++f) {
        // Every 2 s each crossing is drawn afresh and is busy with a chance of about one in three,
        // so no crossing stays blocked for long and waiting cars get their turn.
        if (f % 120 == 0)
            for (size_t k = 0; k < probe.occupied.size(); ++k) probe.occupied[k] = people() % 3 == 0;
        sim.Step(kDt, &probe);
        // Every pair of bodies within reach of each other, found by sorting along x.
        order.clear();
        for (int i = 0; i < sim.capacity(); ++i) {
            const TrafficCar& a = sim.car(i);
            if (!a.active) {
                standing[(size_t)i] = 0;
                continue;
            }
            // Any frame at 0.05 m/s or more resets the count, so stops are measured singly and not
            // summed.
            standing[(size_t)i] = a.v < 0.05f ? standing[(size_t)i] + kDt : 0;
            out.longestStand = std::max(out.longestStand, standing[(size_t)i]);
            order.emplace_back(sim.Pose(i).center.x, i);
        }
        std::sort(order.begin(), order.end());
        for (size_t m = 0; m < order.size(); ++m) {
            // The list is sorted by x, so the inner loop can end at the first centre 6 m or more
            // away. That distance must stay at least as large as the farthest apart two touching
            // bodies can have their centres; longer cars would need a larger one, or touching
            // pairs would be missed.
            for (size_t n = m + 1; n < order.size() && order[n].first - order[m].first < 6; ++n) {
                const int i = order[m].second, k = order[n].second;
                const float gap = BodyGap(sim, i, k, net->carWidth);
                if (gap <= 0) {
                    ADD_FAILURE() << "frame " << f << ": cars on " << net->lanes[(size_t)sim.car(i).lane].name << " and "
                                  << net->lanes[(size_t)sim.car(k).lane].name << " touch (" << gap << ")";
                    return out;
                }
            }
        }
        for (size_t l = 0; l < net->lanes.size(); ++l) {
            const auto& list = sim.carsOn((int)l);
            for (size_t k = 1; k < list.size(); ++k) {
                const TrafficCar &lead = sim.car(list[k - 1]), &car = sim.car(list[k]);
                if (lead.s - lead.length - car.s < p.hardGap - 1e-3f) {
                    ADD_FAILURE() << "frame " << f << ": closer than the hard gap on " << net->lanes[l].name;
                    return out;
                }
            }
            // Tested for lanes with a holder only, which skips nearly all of the network on most
            // frames.
            if (sim.holders((int)l) > 0)
                for (int c : net->lanes[l].conflicts)
                    if (sim.holders(c) > 0) {
                        ADD_FAILURE() << "frame " << f << ": " << net->lanes[l].name << " and "
                                      << net->lanes[(size_t)c].name << " are held together";
                        return out;
                    }
        }
    }
    out.left = sim.left();
    for (int i = 0; i < sim.capacity(); ++i)
        if (sim.car(i).active) {
            // Slots are walked in order and inactive ones skipped, so two equal vectors mean the
            // same number of cars, on the same lanes, at the same positions.
            out.state.push_back((float)sim.car(i).lane);
            out.state.push_back(sim.car(i).s);
        }
    return out;
}
}  // namespace

TEST(TrafficSim, NoTwoCarsEverTouchInALongRunThroughTheTown) {
    for (uint64_t seed : {1ull, 2024ull}) {
        const RunFigures r = TownRun(seed, 200);
        // The figures of a failed run are incomplete, and checking them would only add misleading
        // messages.
        if (::testing::Test::HasFailure()) return;
        EXPECT_GT(r.left, 30) << "seed " << seed << ": the traffic flows out of town";
        EXPECT_LT(r.longestStand, 60.0f) << "seed " << seed << ": nobody is stuck for good";
    }
}

TEST(TrafficSim, ASeedGivesOneRunAndAnotherSeedAnother) {
    const RunFigures a = TownRun(5, 30), b = TownRun(5, 30), c = TownRun(6, 30);
    // Compared bit for bit, without tolerance: any state carried over between runs, or a result
    // depending on anything but the seed, would show up here.
    EXPECT_EQ(a.state, b.state);
    EXPECT_NE(a.state, c.state);
}

TEST(TrafficNetwork, FaultsInALaneFileAreNamedAndTheRestStillDrives) {
    struct Case {
        const char* what;
        std::string lanes;
        const char* message;
    } cases[] = {
        {"a link out of range", Straight("A", 0, 100, 0, R"("next": [7])"), "\"next\" 7 is out of range (2 lanes)"},
        {"a lane without points", R"({"name": "A", "points": [[0, 0]]})", "holds 1 points (2 to 4096 are needed)"},
        {"weights that do not match", Straight("A", 0, 100, 0, R"("next": [1], "weights": [1, 2])"), "\"weights\" must hold"},
        {"a crossing that does not exist", Straight("A", 0, 100, 0, R"("crossings": [{"crossing": 3, "stop": 10, "end": 15}])"),
         "crossing 3 is out of range (0 crossings)"},
        {"a point that is no number", R"({"name": "A", "points": [[0, 0], ["x", 1]]})", "a point is not a pair of numbers"},
        {"a conflict with itself", Straight("A", 0, 100, 0, R"("conflicts": [0])"), "\"conflicts\" 0 is no other lane"},
        {"a junction out of range", Straight("A", 0, 100, 0, R"("junction": 4)"), "\"junction\" 4 is out of range"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        // The faulty lane comes first and B second, so B has index 1 and the faulty one must be
        // reported as lane 0.
        auto net = Net(File({c.lanes, Straight("B", 0, 100, 10)}), &problems);
        ASSERT_TRUE(net) << c.what;
        bool named = false;
        for (const std::string& p : problems) named = named || p.find(c.message) != std::string::npos;
        EXPECT_TRUE(named) << c.what << ": " << (problems.empty() ? "no fault" : problems[0]);
        // rfind with position 0 is a starts-with test: the first message must name the file, the
        // lane's index and its name, so that whoever edits the file can find the place.
        EXPECT_TRUE(problems.empty() || problems[0].rfind("test.json: lane 0 (\"A\")", 0) == 0) << problems[0];
        // The good lane still takes a car and drives it to its end.
        TrafficSim sim(net, Even(), 2, 1);
        const int car = sim.Place(1, 10, 5);
        ASSERT_GE(car, 0) << c.what;
        for (int f = 0; f < 30 * 60; ++f) sim.Step(kDt, nullptr);
        // One car has left, which shows that the good lane was kept at its own index and remained
        // drivable.
        EXPECT_EQ(sim.left(), 1) << c.what;
    }
    std::vector<std::string> problems;
    // A file with no lanes and a root that is no object give no network at all, unlike a fault
    // within a single lane.
    EXPECT_FALSE(TrafficNetwork::FromJson(nlohmann::json::parse(R"({"format": 1, "lanes": []})"), "x.json", problems));
    EXPECT_FALSE(TrafficNetwork::FromJson(nlohmann::json::parse("[1, 2]"), "x.json", problems));
}

TEST(TrafficNetwork, TheTownsLanesLinkUpAndEveryEntryLeadsOutOfTown) {
    auto net = TownNet();
    ASSERT_TRUE(net);
    EXPECT_EQ(net->entries.size(), 8u) << "one way in at the end of each avenue";
    for (const TrafficLane& l : net->lanes) {
        EXPECT_TRUE(l.usable) << l.name;
        for (size_t k = 0; k < l.next.size(); ++k) {
            // The next lane starts where this one ends.
            const Vector2 end = l.points.back(), start = net->lanes[(size_t)l.next[k]].points.front();
            // A gap between linked lanes would make a car jump as it passes from one to the next.
            EXPECT_LT(Vector2::Distance(end, start), 1e-3f) << l.name;
        }
    }
    // From every lane some road leads to an edge: no car can be trapped in a loop for ever.
    std::vector<bool> out(net->lanes.size(), false);
    // Marks lanes backwards from the edges until a pass changes nothing. With A leading to B and B
    // out of town, the first pass marks B, the second A, and the third ends the loop. Lanes that
    // only lead round to each other are never marked. Every pass but the last marks at least one
    // lane, so it ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < net->lanes.size(); ++i) {
            if (out[i]) continue;
            const TrafficLane& l = net->lanes[i];
            bool reaches = l.next.empty();
            for (int n : l.next) reaches = reaches || out[(size_t)n];
            if (reaches) out[i] = changed = true;
        }
    }
    EXPECT_EQ(std::count(out.begin(), out.end(), true), (long)net->lanes.size());
}
