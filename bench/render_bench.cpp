// Drawing the town with 50 walking characters at 1280x720 on the software rasterizer: whole
// frames (CPU and rasterizer), the CPU time of the render submission alone, draw calls and
// heap allocations per submitted frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_goal.h"
#include "engine/core/EngineContext.h"
#include "engine/core/Loader.h"
#include "engine/core/World.h"
#include "engine/render/Window.h"
#include "platform/Animation.h"
#include "platform/Object.h"
#include "platform/Render.h"


namespace {

// Benchmarks run from the source folder (make bench) unless LONGSHOT_CONTENT_DIR says otherwise.
std::string ContentDir() {
    if (const char* e = std::getenv("LONGSHOT_CONTENT_DIR"); e && *e) return e;
    return EngineContext::DefaultContentDir();
}

// The town from its vantage point (or, zoomed, down one street), 50 characters on the
// streets and squares, and a HUD line.
std::string TownScene(float fov, Vector3 lookEuler) {
    std::string s = R"({"name": "RenderBench", "settings": {"render": {"skyTop": "#4f86c6", "skyHorizon": "#cfdde8",
        "ambientSky": "#8ea4c0", "ambientGround": "#6a5f50", "ambientIntensity": 0.9, "fogStart": 70, "fogDensity": 0.006,
        "shadowDistance": 140, "shadowMapSize": 2048}},
      "objects": [
        {"name": "Sun", "rotation": [48, 28, 0], "components": [{"type": "Light", "fields": {"intensity": 1.15, "shadowStrength": 0.7}}]},
        {"prefab": "town", "name": "Town"},
        {"name": "Camera", "tag": "MainCamera", "position": [0, 27.55, -29.6], "rotation": [)" +
                    std::to_string(lookEuler.x) + "," + std::to_string(lookEuler.y) + "," + std::to_string(lookEuler.z) +
                    R"(], "components": [{"type": "Camera", "fields": {"fieldOfView": )" + std::to_string(fov) +
                    R"(, "nearClipPlane": 0.2, "farClipPlane": 700}}]},
        {"name": "HUD", "components": [{"type": "Canvas"}, {"type": "RectTransform"}], "children": [
          {"name": "Ammo", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
             "pivot": [0, 0], "anchoredPosition": [20, 20], "sizeDelta": [300, 60]}},
             {"type": "Text", "fields": {"text": "5 / 90", "fontSize": 40}}]}]})";
    const char* kinds[] = {"pedestrian_a", "pedestrian_b", "pedestrian_c", "target_a", "target_b"};
    for (int i = 0; i < 50; ++i) {
        // Spread along the two main streets and around the square.
        float x = -30.0f + (float)(i % 10) * 6.5f + (i / 10 % 2) * 2.0f;
        float z = -14.0f + (float)(i / 10) * 7.0f;
        s += ",{\"prefab\": \"" + std::string(kinds[i % 5]) + "\", \"name\": \"P" + std::to_string(i) +
             "\", \"position\": [" + std::to_string(x) + ", 0.2, " + std::to_string(z) + "], \"rotation\": [0, " +
             std::to_string(i * 37 % 360) + ", 0]}";
    }
    s += "]}";
    return s;
}

bool g_started = false;

bool StartOffscreen() {
    if (g_started) return RenderAvailable();
    std::string data = (std::filesystem::temp_directory_path() / ("longshot-render-bench-" + std::to_string(::getpid()))).string();
    EngineContext::Configure(data, ContentDir());
    EngineConfig cfg;
    cfg.offscreen = true;
    cfg.width = 1280;
    cfg.height = 720;
    cfg.contentDir = ContentDir();
    cfg.dataDir = data;
    World::Get().StartupSystems(cfg);
    g_started = true;
    return RenderAvailable();
}

bool LoadTown(float fov, Vector3 look) {
    World& w = World::Get();
    w.NotifySceneUnloading();
    w.DestroyAll();
    auto parsed = SceneLoader::ParseSceneText("RenderBench", TownScene(fov, look));
    if (!parsed) return false;
    SceneLoader::Instantiate(*parsed);
    w.NotifySceneLoaded(parsed->settings);
    for (Animator* a : Object::FindObjectsOfType<Animator>()) a->SetBool("Walk", true);
    for (int i = 0; i < 30; ++i) w.RunFrame(1.0 / 60.0, false);  // into the walk cycle
    return true;
}

double g_submitMs = 0, g_submitMeanMs = 0, g_submitWithDrawsMs = 0, g_frameMs = 0, g_scopeFrameMs = 0;
int g_drawCalls = 0, g_instances = 0;
double g_allocsPerSubmit = 0, g_sceneAllocsPerSubmit = 0;

// One whole frame: simulation, posing, submission and rasterization (glFinish).
void BM_TownFrame(benchmark::State& state, float fov, Vector3 look, double* frameOut) {
    if (!StartOffscreen()) {
        state.SkipWithError(("no GL context: " + RenderUnavailableReason()).c_str());
        return;
    }
    if (!LoadTown(fov, look)) {
        state.SkipWithError("the town scene did not load");
        return;
    }
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        World::Get().RunFrame(1.0 / 60.0, true);
        FinishGpuWork();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++n;
    }
    *frameOut = total / std::max(n, 1);
    if (frameOut == &g_frameMs) {
        g_drawCalls = LastRenderStats().drawCalls;
        g_instances = LastRenderStats().instances;
    }
    state.counters["draw_calls"] = LastRenderStats().drawCalls;
    state.counters["instances"] = LastRenderStats().instances;
    state.counters["triangles"] = LastRenderStats().triangles;
    state.counters["frame_ms"] = *frameOut;
}

void BM_TownFrameOverview(benchmark::State& state) { BM_TownFrame(state, 50, {18, 0, 0}, &g_frameMs); }
void BM_TownFrameScope(benchmark::State& state) { BM_TownFrame(state, 8, {8, 15, 0}, &g_scopeFrameMs); }

// The submission alone: culling, sorting, instance upload and GL calls, measured on the CPU
// by the renderer itself; the rasterizer finishes outside the measured span.
void BM_RenderSubmit(benchmark::State& state) {
    if (!StartOffscreen()) {
        state.SkipWithError(("no GL context: " + RenderUnavailableReason()).c_str());
        return;
    }
    if (!LoadTown(50, {18, 0, 0})) {
        state.SkipWithError("the town scene did not load");
        return;
    }
    RenderFrameOnly();  // first sight of every mesh: uploads happen here, not in the measure
    FinishGpuWork();
    double total = 0, withDraws = 0;
    std::vector<double> samples;
    uint64_t allocs = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        World::Get().RunFrame(1.0 / 60.0, false);  // animate the walkers between draws
        FinishGpuWork();
        state.ResumeTiming();
        // Everything but the draws themselves: on llvmpipe a draw call runs the vertex shaders
        // on this thread, work a phone's GPU does.
        SetDrawsEnabled(false);
        uint64_t a0 = HeapAllocations();
        RenderFrameOnly();
        allocs += HeapAllocations() - a0;
        SetDrawsEnabled(true);
        state.PauseTiming();
        total += LastRenderStats().submitMs;
        samples.push_back(LastRenderStats().submitMs);
        RenderFrameOnly();
        withDraws += LastRenderStats().submitMs;
        FinishGpuWork();
        ++n;
        state.ResumeTiming();
    }
    // The median: the build machine runs other work too, and a stolen time slice is not ours.
    std::sort(samples.begin(), samples.end());
    g_submitMs = samples.empty() ? 0 : samples[samples.size() / 2];
    g_submitMeanMs = total / std::max(n, 1);
    g_submitWithDrawsMs = withDraws / std::max(n, 1);
    g_allocsPerSubmit = (double)allocs / std::max(n, 1);
    // The same without the HUD: what the scene submission itself allocates.
    if (GameObject* hud = GameObject::Find("HUD")) hud->SetActive(false);
    SetDrawsEnabled(false);
    uint64_t a0 = HeapAllocations();
    for (int i = 0; i < 20; ++i) RenderFrameOnly();
    g_sceneAllocsPerSubmit = (double)(HeapAllocations() - a0) / 20;
    SetDrawsEnabled(true);
    state.counters["submit_ms"] = g_submitMs;
    state.counters["submit_with_draws_ms"] = g_submitWithDrawsMs;
    state.counters["allocs_per_frame"] = g_allocsPerSubmit;
}

BENCHMARK(BM_TownFrameOverview)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_TownFrameScope)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_RenderSubmit)->Unit(benchmark::kMillisecond)->Iterations(240);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_started && RenderAvailable()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f ms", g_submitMs);
        ReportGoal("render_submit", buf, "2 ms", g_submitMs < 2.0);
        std::printf("town frame (overview, llvmpipe 1280x720): %.1f ms, %d draw calls, %d instances\n", g_frameMs,
                    g_drawCalls, g_instances);
        std::printf("town frame (scope, 8 degrees): %.1f ms\n", g_scopeFrameMs);
        std::printf("submission: median %.3f ms, mean %.3f ms; with the draws issued to llvmpipe: %.1f ms\n", g_submitMs,
                    g_submitMeanMs, g_submitWithDrawsMs);
        std::printf("heap allocations per submitted frame: %.1f (without the HUD: %.1f)\n", g_allocsPerSubmit,
                    g_sceneAllocsPerSubmit);
    }
    World::Get().NotifySceneUnloading();
    World::Get().DestroyAll();
    World::Get().ShutdownSystems();
    return 0;
}
