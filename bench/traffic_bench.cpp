// Road traffic: what the cars cost a frame (car following, junctions, crossings, spawns at the
// edges, moving the car bodies, and physics taking the moved bodies) for 200 cars at a level's
// density and for 200 and 800 on one network of sixteen towns side by side; the simulation alone,
// without bodies; and how the town's traffic flows as it fills.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench_goal.h"
#include "engine/core/World.h"
#include "engine/traffic/TrafficSim.h"
#include "engine/traffic/TrafficSystem.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Traffic.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kTownSpacing = 600.0f;  // towns side by side: far enough apart to never meet
// The crowds drive at the density of a level with traffic (about 50 cars to a town): the streets
// flow and nearly every car moves every frame, the dearest case for the frame. 200 cars crammed
// into one town stand in queues most of the time and cost less.
constexpr int kTownsFor200 = 4;
constexpr int kTownsFor800 = 4 * kTownsFor200;

/// CPU milliseconds of this thread (a busy machine's other work does not count).
double CpuMs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    StartHeadlessSystems("longshot-trafficbench");
}

/// The town's lanes, or `towns` copies of them side by side, under a path a manager can name.
std::string Lanes(int towns) {
    if (towns == 1) return "traffic/lanes.json";
    const std::string path = "bench/town_x" + std::to_string(towns);
    std::string error;
    auto town = TrafficNetwork::Load("traffic/lanes.json", error);
    if (!town) {
        std::fprintf(stderr, "traffic bench: %s\n", error.c_str());
        return "";
    }
    TrafficNetwork::Define(path, town->Tiled(towns, kTownSpacing));
    return path;
}

/// A manager and its spawner driving `cars` cars over `towns` towns, the count kept up by spawns
/// at the edges.
class Traffic {
public:
    Traffic(int cars, int towns) {
        Setup();
        object_ = GameObject::Create("Traffic");
        auto* m = object_->AddComponent<TrafficManager>();
        m->lanes = Lanes(towns);
        m->maxCars = cars;
        m->seed = 17;
        for (const char* colour : {"red", "blue", "yellow", "white", "black", "green", "orange"})
            m->carPrefabs.push_back(Prefab::Load(std::string("traffic_car_") + colour));
        auto* s = object_->AddComponent<TrafficSpawner>();
        s->initialCars = cars;
        s->spawnInterval = 0.5f;
        manager_ = m;
        for (int f = 0; f < 600; ++f) Frame();  // the streets filled and under way
    }
    ~Traffic() {
        Object::Destroy(object_);
        World::Get().FlushEndOfFrame();
    }
    /// One frame of this manager's traffic, as the system's frame runs it: the CPU milliseconds
    /// of the traffic's own work (simulation, bodies) and of handing the moved bodies to physics.
    double Frame(double* physicsMs = nullptr) {
        TrafficRun* run = TrafficSystem::Get().RunOf(manager_);
        const double t0 = CpuMs();
        TrafficSystem::Get().Drive(*run, kDt);
        const double t1 = CpuMs();
        TrafficSystem::Get().PushMovedBodies();
        if (physicsMs) *physicsMs = CpuMs() - t1;
        return t1 - t0;
    }
    TrafficManager* manager() const { return manager_; }
    const TrafficSim& sim() const { return *TrafficSystem::Get().RunOf(manager_)->sim; }

private:
    GameObject* object_ = nullptr;
    TrafficManager* manager_ = nullptr;
};

void BM_TrafficFrame(benchmark::State& state) {
    const int towns = (int)state.range(1);
    Traffic traffic((int)state.range(0), towns);
    for (auto _ : state) TrafficSystem::Get().PostUpdate(kDt);
    state.counters["cars"] = traffic.manager()->carCount();
}
BENCHMARK(BM_TrafficFrame)->Args({50, 1})->Args({200, 1})->Args({200, 4})->Args({800, 16})->Unit(benchmark::kMillisecond)->Iterations(600);

void BM_TrafficSimOnly(benchmark::State& state) {
    Setup();
    std::string error;
    auto net = TrafficNetwork::Load("traffic/lanes.json", error);
    TrafficSim sim(net, TrafficParams(), (int)state.range(0), 5);
    sim.Populate((int)state.range(0));
    sim.SetSpawning(true, 0.5f);
    for (int f = 0; f < 600; ++f) sim.Step(kDt, nullptr);
    for (auto _ : state) sim.Step(kDt, nullptr);
    state.counters["cars"] = sim.activeCount();
}
BENCHMARK(BM_TrafficSimOnly)->Arg(200)->Unit(benchmark::kMicrosecond)->Iterations(2000);

struct Figures {
    double ms = 0;         // the traffic's own work per frame
    double physicsMs = 0;  // physics taking the moved bodies, per frame
    double cars = 0;
    double speed = 0;
    int spawned = 0, left = 0;
    uint64_t allocs = 0;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/// Crowds of different sizes side by side, measured in turns of a few seconds each so that
/// whatever else the machine does weighs on all alike; each figure is the median of its turns.
std::vector<Figures> MeasureTogether(const std::vector<std::pair<int, int>>& crowds, int rounds, int framesPerRound) {
    std::vector<std::unique_ptr<Traffic>> all;
    for (auto [cars, towns] : crowds) all.push_back(std::make_unique<Traffic>(cars, towns));
    const size_t n = all.size();
    std::vector<Figures> out(n);
    std::vector<std::vector<double>> turns(n), physicsTurns(n);
    std::vector<double> carsSum(n, 0);
    std::vector<int> entered0(n), left0(n);
    for (size_t k = 0; k < n; ++k) {
        entered0[k] = all[k]->manager()->carsEntered();
        left0[k] = all[k]->manager()->carsLeft();
    }
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < n; ++k) {
            const uint64_t before = HeapAllocations();
            double total = 0, physics = 0;
            for (int f = 0; f < framesPerRound; ++f) {
                double p = 0;
                total += all[k]->Frame(&p);
                physics += p;
                carsSum[k] += all[k]->manager()->carCount();
            }
            out[k].allocs += HeapAllocations() - before;
            turns[k].push_back(total / framesPerRound);
            physicsTurns[k].push_back(physics / framesPerRound);
        }
    for (size_t k = 0; k < n; ++k) {
        Figures& f = out[k];
        const TrafficSim& sim = all[k]->sim();
        int moving = 0;
        double speed = 0;
        for (int i = 0; i < sim.capacity(); ++i)
            if (sim.car(i).active) speed += sim.car(i).v, ++moving;
        f.ms = Median(turns[k]);
        f.physicsMs = Median(physicsTurns[k]);
        f.cars = carsSum[k] / (rounds * framesPerRound);
        f.speed = moving ? speed / moving : 0;
        f.spawned = all[k]->manager()->carsEntered() - entered0[k];
        f.left = all[k]->manager()->carsLeft() - left0[k];
    }
    return out;
}

/// How the town's traffic flows with more and more cars (the simulation alone, four minutes).
void DensityTable() {
    std::string error;
    auto net = TrafficNetwork::Load("traffic/lanes.json", error);
    if (!net) return;
    std::printf("\n%8s %12s %14s %14s %10s\n", "cars", "mean m/s", "at junctions", "at crossings", "left/min");
    for (int n : {30, 48, 100, 200}) {
        TrafficSim sim(net, TrafficParams(), n, 5);
        sim.Populate(n);
        sim.SetSpawning(true, 2.5f);
        double speed = 0;
        int samples = 0, junction = 0, crossing = 0;
        for (int f = 0; f < 60 * 240; ++f) {
            sim.Step(kDt, nullptr);
            if (f < 60 * 60 || f % 30) continue;
            for (int i = 0; i < sim.capacity(); ++i) {
                const TrafficCar& c = sim.car(i);
                if (!c.active) continue;
                speed += c.v;
                ++samples;
                junction += c.hold == TrafficHold::Junction;
                crossing += c.hold == TrafficHold::Crossing;
            }
        }
        std::printf("%8d %12.2f %13.0f%% %13.0f%% %10.1f\n", n, samples ? speed / samples : 0.0,
                    samples ? 100.0 * junction / samples : 0.0, samples ? 100.0 * crossing / samples : 0.0,
                    sim.left() / 4.0);
    }
}

void ReportGoals() {
    DensityTable();
    char buf[240];
    std::printf("\n%8s %6s %10s %12s %10s %10s %8s %8s %8s\n", "cars", "towns", "own ms", "physics ms", "mean cars",
                "mean m/s", "spawned", "left", "allocs");
    // 200 cars at a level's density; then 200 and 800 on one network big enough for 800.
    const std::vector<std::pair<int, int>> crowds = {{200, kTownsFor200}, {200, kTownsFor800}, {800, kTownsFor800}};
    const std::vector<Figures> f = MeasureTogether(crowds, 15, 120);
    for (size_t k = 0; k < f.size(); ++k)
        std::printf("%8d %6d %10.4f %12.4f %10.1f %10.2f %8d %8d %8llu\n", crowds[k].first, crowds[k].second, f[k].ms,
                    f[k].physicsMs, f[k].cars, f[k].speed, f[k].spawned, f[k].left, (unsigned long long)f[k].allocs);
    const Figures &at200 = f[0], &small = f[1], &big = f[2];
    const double all200 = at200.ms + at200.physicsMs;
    std::snprintf(buf, sizeof buf,
                  "%.3f ms per frame for %.0f cars on %d towns' lanes (simulation, bodies, spawns and exits, and "
                  "physics taking the moved bodies)",
                  all200, at200.cars, kTownsFor200);
    ReportGoal("traffic_200", buf, "at most 0.3 ms", all200 <= 0.3);
    // What the cars cost the frame: the traffic's own work and physics taking the moved bodies.
    const double scaling = (big.ms + big.physicsMs) / (small.ms + small.physicsMs);
    std::snprintf(buf, sizeof buf,
                  "%.0f cars cost %.2fx %.0f on the same %d towns (%.3f ms vs %.3f ms; the traffic's own work "
                  "alone %.2fx)",
                  big.cars, scaling, small.cars, kTownsFor800, big.ms + big.physicsMs, small.ms + small.physicsMs,
                  big.ms / small.ms);
    ReportGoal("traffic_scaling", buf, "at most 4.5x", scaling <= 4.5);
    const uint64_t allocs = at200.allocs + small.allocs + big.allocs;
    std::snprintf(buf, sizeof buf, "%llu allocations over %d measured frames of each crowd", (unsigned long long)allocs,
                  15 * 120);
    ReportGoal("traffic_allocs", buf, "0", allocs == 0);
}

}  // namespace

int main(int argc, char** argv) {
    // LONGSHOT_TRAFFICBENCH_ONLY=cars,towns: only that crowd's frames, for profiling one size.
    if (const char* only = std::getenv("LONGSHOT_TRAFFICBENCH_ONLY")) {
        int cars = 200, towns = 1;
        std::sscanf(only, "%d,%d", &cars, &towns);
        {
            Traffic traffic(std::max(1, cars), std::max(1, towns));
            double total = 0;
            for (int f = 0; f < 3000; ++f) total += traffic.Frame();
            std::printf("%d cars on %d towns: %.4f ms per frame\n", traffic.manager()->carCount(), towns, total / 3000);
        }
        World::Get().DestroyAll();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportGoals();
    World::Get().DestroyAll();
    return 0;
}
