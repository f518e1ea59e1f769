// The town's crowd: what the pedestrian networks add to a frame of the sandbox (the town with
// every network full), and the walkers' own steps, which must not touch the heap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_goal.h"
#include "engine/core/World.h"
#include "platform/Object.h"
#include "town/Pedestrian.h"
#include "town/PedestrianSystemManager.h"

namespace {

using Clock = std::chrono::steady_clock;
using PedestrianSystem::Pedestrian;
using PedestrianSystem::PedestrianSystemManager;
constexpr double kDt = 1.0 / 60.0;

// The sandbox after a minute: the automatic networks are full and walking.
void LoadCrowd() {
    World& w = World::Get();
    w.LoadSceneNow("Sandbox");
    for (int i = 0; i < 60 * 60; ++i) w.RunFrame(kDt, false);
}

// Milliseconds of one frame, median of frames.
double FrameMs(int frames) {
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        auto t0 = Clock::now();
        World::Get().RunFrame(kDt, false);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void BM_WalkerSteps(benchmark::State& state) {
    auto walkers = Object::FindObjectsOfType<Pedestrian>();
    for (auto _ : state)
        for (Pedestrian* p : walkers) p->Update();
    state.counters["walkers"] = (double)walkers.size();
}

}  // namespace

int main(int argc, char** argv) {
    StartHeadlessSystems("longshot-pedestrianbench", /*noAds=*/true);
    LoadCrowd();
    auto walkers = Object::FindObjectsOfType<Pedestrian>();
    auto managers = Object::FindObjectsOfType<PedestrianSystemManager>();
    benchmark::RegisterBenchmark("BM_WalkerSteps", BM_WalkerSteps)->Iterations(2000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The walkers' and managers' own steps over ten seconds: no allocation at all.
    const uint64_t before = HeapAllocations();
    for (int f = 0; f < 600; ++f) {
        for (Pedestrian* p : walkers) p->Update();
        for (PedestrianSystemManager* m : managers)
            if (m->spawnType == PedestrianSystemManager::SpawnType::SPAWNER) m->Update();
    }
    const uint64_t allocs = HeapAllocations() - before;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%llu allocations in 600 steps of %zu walkers", (unsigned long long)allocs,
                  walkers.size());
    ReportGoal("pedestrians_alloc", buf, "none", allocs == 0);

    // The whole crowd's share of a frame: the sandbox with its networks, then without them.
    LoadCrowd();
    const size_t crowd = Object::FindObjectsOfType<Pedestrian>().size();
    const double with = FrameMs(600);
    for (PedestrianSystemManager* m : Object::FindObjectsOfType<PedestrianSystemManager>())
        Object::Destroy(m->transform()->root()->gameObject());
    for (Pedestrian* p : Object::FindObjectsOfType<Pedestrian>()) Object::Destroy(p->gameObject());
    World::Get().RunFrame(kDt, false);
    const double without = FrameMs(600);
    std::snprintf(buf, sizeof buf, "%.3f ms for %zu walkers (frame %.3f ms, %.3f ms without them)", with - without,
                  crowd, with, without);
    ReportGoal("pedestrians_frame", buf, "at most 1.5 ms", with - without <= 1.5);

    World::Get().DestroyAll();
    World::Get().ShutdownSystems();
    return 0;
}
