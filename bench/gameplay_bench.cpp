// The mission scene's load: from LoadSceneAsync to the first frame of GamePlay, headless, with
// the town's navmesh already in the cache (as on every load after the first).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_goal.h"
#include "engine/core/GameLifecycleRunner.h"
#include "engine/core/World.h"
#include "platform/SceneManager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDt = 1.0 / 60.0;

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    StartHeadlessSystems("longshot-gameplaybench", /*noAds=*/true);
    GameLifecycleRunner::Start();
    // The first load builds the navmesh and fills the cache; it is not measured.
    World::Get().LoadSceneNow("Sample");
    GameLifecycleRunner::DirectMission(2, 0);
    World::Get().LoadSceneNow("GamePlay");
    World::Get().RunFrame(kDt, false);
    World::Get().LoadSceneNow("Sample");
}

/// Milliseconds from LoadSceneAsync("GamePlay") to the end of the first frame in it.
double LoadOnce() {
    World& w = World::Get();
    w.LoadSceneNow("Sample");
    w.RunFrame(kDt, false);
    auto t0 = Clock::now();
    auto op = SceneManager::LoadSceneAsync("GamePlay");
    for (int i = 0; i < 10000 && w.activeSceneName() != "GamePlay"; ++i) w.RunFrame(kDt, false);
    w.RunFrame(kDt, false);  // the first frame of the mission: its start-up runs here
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_GamePlayLoad(benchmark::State& state) {
    Setup();
    for (auto _ : state) benchmark::DoNotOptimize(LoadOnce());
}
BENCHMARK(BM_GamePlayLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Setup();
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) runs.push_back(LoadOnce());
    std::sort(runs.begin(), runs.end());
    const double median = runs[runs.size() / 2];
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f ms (median of 5)", median);
    ReportGoal("gameplay_load", buf, "at most 1000 ms", median <= 1000.0);
    GameLifecycleRunner::Stop();
    World::Get().DestroyAll();
    World::Get().ShutdownSystems();
    return 0;
}
