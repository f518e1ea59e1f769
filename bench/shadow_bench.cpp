// The sun's shadow pass against the colour pass on the sandbox overview, rendered offscreen at
// 1280x720 on the software rasterizer: both passes timed in the same frame with the GL work
// finished around each. Also the main thread's frame times of plain offscreen frames, which show
// whether frames pile up in the rasterizer or are paced.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_goal.h"
#include "engine/core/EngineContext.h"
#include "engine/core/World.h"
#include "engine/render/Window.h"
#include "platform/Object.h"
#include "town/SandboxCamera.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDt = 1.0 / 60.0;

bool StartOffscreen() {
    const std::string data =
        (std::filesystem::temp_directory_path() / ("longshot-shadow-bench-" + std::to_string(::getpid()))).string();
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    EngineContext::Configure(data, EngineContext::DefaultContentDir());
    EngineConfig cfg;
    cfg.offscreen = true;
    cfg.width = 1280;
    cfg.height = 720;
    cfg.contentDir = EngineContext::DefaultContentDir();
    cfg.dataDir = data;
    cfg.noAds = true;
    World::Get().StartupSystems(cfg);
    return RenderAvailable();
}

// The sandbox from its tower, held still on the designer's overview, walkers on their way.
bool LoadOverview() {
    World& w = World::Get();
    if (!w.LoadSceneNow("Sandbox")) return false;
    for (SandboxCamera* c : Object::FindObjectsOfType<SandboxCamera>()) c->SetEnabled(false);
    for (int i = 0; i < 120; ++i) w.RunFrame(kDt, false);
    for (int i = 0; i < 10; ++i) w.RunFrame(kDt, true);  // every mesh uploaded, caches warm
    FinishGpuWork();
    return true;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<double> g_frameMs;
double g_shadowMs = 0, g_colourMs = 0, g_share = 0;
int g_casters = 0, g_instances = 0;

// Plain frames as the offscreen game runs them: simulation, submission and swap, no glFinish.
// The main thread's time per frame, in order.
void BM_OffscreenFrames(benchmark::State& state) {
    for (auto _ : state) {
        auto t0 = Clock::now();
        World::Get().RunFrame(kDt, true);
        g_frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    FinishGpuWork();
    state.counters["median_ms"] = Median(g_frameMs);
    state.counters["max_ms"] = g_frameMs.empty() ? 0 : *std::max_element(g_frameMs.begin(), g_frameMs.end());
}

// Frames with the two passes timed; the share is the median over frames of shadow / colour.
void BM_ShadowShare(benchmark::State& state) {
    SetPassTiming(true);
    std::vector<double> shares, shadow, colour;
    for (auto _ : state) {
        World::Get().RunFrame(kDt, true);
        const RenderStats& st = LastRenderStats();
        shadow.push_back(st.shadowPassMs);
        colour.push_back(st.colourPassMs);
        shares.push_back(st.colourPassMs > 0 ? st.shadowPassMs / st.colourPassMs : 0);
        g_casters = st.shadowCasters;
        g_instances = st.instances;
    }
    SetPassTiming(false);
    g_share = Median(shares);
    g_shadowMs = Median(shadow);
    g_colourMs = Median(colour);
    state.counters["shadow_ms"] = g_shadowMs;
    state.counters["colour_ms"] = g_colourMs;
    state.counters["share"] = g_share;
    state.counters["casters"] = g_casters;
}

}  // namespace

int main(int argc, char** argv) {
    if (!StartOffscreen()) {
        std::fprintf(stderr, "shadow_bench: no GL context: %s\n", RenderUnavailableReason().c_str());
        World::Get().ShutdownSystems();
        return 1;
    }
    if (!LoadOverview()) {
        std::fprintf(stderr, "shadow_bench: the Sandbox scene did not load\n");
        World::Get().ShutdownSystems();
        return 1;
    }
    benchmark::RegisterBenchmark("BM_OffscreenFrames", BM_OffscreenFrames)->Unit(benchmark::kMillisecond)->Iterations(90);
    benchmark::RegisterBenchmark("BM_ShadowShare", BM_ShadowShare)->Unit(benchmark::kMillisecond)->Iterations(60);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("offscreen main-thread frame times (ms):");
    for (size_t i = 0; i < std::min<size_t>(g_frameMs.size(), 30); ++i) std::printf(" %.0f", g_frameMs[i]);
    std::printf("\n");
    if (!g_frameMs.empty()) {
        std::vector<double> sorted = g_frameMs;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : g_frameMs) sum += v;
        std::printf("  mean %.1f ms, median %.1f ms, 10th %.1f ms, 90th %.1f ms, max %.1f ms over %zu frames\n",
                    sum / (double)sorted.size(), Median(g_frameMs), sorted[sorted.size() / 10],
                    sorted[sorted.size() * 9 / 10], sorted.back(), sorted.size());
    }
    std::printf("sandbox overview: shadow pass %.2f ms, colour pass %.2f ms (%d casters, %d instances drawn)\n",
                g_shadowMs, g_colourMs, g_casters, g_instances);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3fx the colour pass", g_share);
    ReportGoal("shadow_share", buf, "0.35x", g_share > 0 && g_share <= 0.35);

    World::Get().NotifySceneUnloading();
    World::Get().DestroyAll();
    World::Get().ShutdownSystems();
    return 0;
}
