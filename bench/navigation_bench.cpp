// Navigation: building the town's navmesh at scene load, loading it from the cache, and the
// crowd's frame for 50 to 5,000 walking agents, against DetourCrowd's bare update.
#include <benchmark/benchmark.h>

#include <DetourCrowd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <random>
#include <vector>

#include "bench_goal.h"
#include "engine/core/World.h"
#include "engine/navigation/NavCrowd.h"
#include "engine/navigation/NavSceneGeometry.h"
#include "engine/navigation/NavigationSystem.h"
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

// Counts every heap allocation in the process (the crowd's frame must make none). GCC takes the
// malloc/free pair behind the replaced operators for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<uint64_t> g_allocs{0};
void* operator new(size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kDt = 1.0f / 60.0f;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

/// CPU milliseconds of this thread (the crowd's step is single-threaded; other processes on a
/// busy machine do not count against it).
double CpuMs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

NavigationSystem& Nav() { return NavigationSystem::Get(); }

/// The town prefab when the content has it, else a synthetic town of the same scale: a 200 m
/// ground, 40 blocks of varied size in a grid, trees and parked cars.
const char* g_world = "";
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    NavCrowd::SetTimingDetour(true);
    StartHeadlessSystems("longshot-navbench");
    if (Prefab town = Prefab::Load("town"); town && Object::Instantiate(town)) {
        g_world = "content/prefabs/town.json";
        return;
    }
    g_world = "synthetic 200 m town";
    auto add = [](const char* name, Vector3 at, Vector3 size, NavArea area) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPosition(at);
        go->transform()->SetLocalScale(size);
        go->AddComponent("BoxCollider");
        go->AddComponent<NavMeshSource>()->area = area;
    };
    add("Ground", {0, -0.05f, 0}, {200, 0.1f, 200}, NavArea::Walkable);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0, 1);
    for (int i = 0; i < 40; ++i) {
        const float x = -90 + (i % 8) * 24 + 4, z = -90 + (i / 8) * 36 + 6;
        const Vector3 size{8 + u(rng) * 10, 6 + u(rng) * 20, 10 + u(rng) * 16};
        add("Building", {x + size.x / 2, size.y / 2, z + size.z / 2}, size, NavArea::NotWalkable);
    }
    for (int i = 0; i < 80; ++i)
        add("Tree", {-95 + u(rng) * 190, 1.5f, -95 + u(rng) * 190}, {0.4f, 3, 0.4f}, NavArea::NotWalkable);
    for (int i = 0; i < 40; ++i)
        add("Car", {-95 + u(rng) * 190, 0.8f, -95 + u(rng) * 190}, {4.3f, 1.6f, 1.9f}, NavArea::NotWalkable);
}

nlohmann::json Settings(bool cache, int maxAgents = 128, int steerInterval = 0) {
    return {{"cache", cache}, {"maxAgents", maxAgents}, {"steerInterval", steerInterval}};
}

// --- navmesh build and cache ---

void BM_NavmeshBuildAtSceneLoad(benchmark::State& state) {
    Setup();
    for (auto _ : state) Nav().LoadSceneMesh(Settings(false));
    state.counters["polygons"] = Nav().lastLoad().build.polygons;
    state.counters["tiles"] = Nav().lastLoad().build.tilesBuilt;
    state.counters["threads"] = Nav().lastLoad().build.threads;
}
BENCHMARK(BM_NavmeshBuildAtSceneLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NavmeshBuildOneThread(benchmark::State& state) {
    Setup();
    const NavGeometry g = CollectSceneNavGeometry();
    NavBuildSettings s;
    s.buildThreads = 1;
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(BuildNavMesh(g, s, error));
    state.counters["triangles"] = (double)g.triangleCount();
}
BENCHMARK(BM_NavmeshBuildOneThread)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NavmeshLoadFromDiskCache(benchmark::State& state) {
    Setup();
    Nav().LoadSceneMesh(Settings(true));  // leaves the file behind
    for (auto _ : state) {
        Nav().cache().ClearMemory();
        Nav().LoadSceneMesh(Settings(true));
    }
    if (Nav().lastLoad().origin != NavMeshOrigin::DiskCache) state.SkipWithError("not loaded from the disk cache");
}
BENCHMARK(BM_NavmeshLoadFromDiskCache)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_NavmeshLoadFromMemoryCache(benchmark::State& state) {
    Setup();
    Nav().LoadSceneMesh(Settings(true));
    for (auto _ : state) Nav().LoadSceneMesh(Settings(true));
    if (Nav().lastLoad().origin != NavMeshOrigin::MemoryCache) state.SkipWithError("not loaded from memory");
}
BENCHMARK(BM_NavmeshLoadFromMemoryCache)->Unit(benchmark::kMillisecond)->Iterations(20);

// --- crowd ---

/// n walking agents spread over the mesh, each sent to a random point and sent on again when
/// it arrives (like the town's wanderers, but all at once).
class Crowd {
public:
    /// steerInterval 0 leaves the steering interval to the crowd's size.
    explicit Crowd(int n, int steerInterval = 0) : rng_(1234) {
        Nav().LoadSceneMesh(Settings(true, n + 16, steerInterval));
        for (int i = 0; i < n; ++i) {
            GameObject* go = GameObject::Create("Walker");
            go->transform()->SetPosition(RandomPoint());
            NavAgent* a = go->AddComponent<NavAgent>();
            a->SetSpeed(1.4f + 0.6f * unit_(rng_));
            agents_.push_back(a);
            objects_.push_back(go);
        }
        for (NavAgent* a : agents_) SendOn(a);
        for (int f = 0; f < 120; ++f) GlueFrame();  // paths planned, everyone under way
    }
    ~Crowd() {
        for (GameObject* go : objects_) Object::Destroy(go);
        World::Get().FlushEndOfFrame();
    }
    /// Game code of the frame: agents that arrived get a new destination (not timed as crowd work).
    void Redirect() {
        const auto t0 = Clock::now();
        for (NavAgent* a : agents_)
            if (!a->hasPath() && !a->pathPending()) SendOn(a), ++redirects_;
        redirectMs_ += Ms(t0, Clock::now());
    }
    /// Our whole per-frame path (level of detail, DetourCrowd, arrival and transform sync) and,
    /// inside it, DetourCrowd's own update on the same agents in the same step.
    double GlueFrame(double* detourMs = nullptr) {
        Redirect();
        const double t0 = CpuMs();
        Nav().PostUpdate(kDt);
        const double ms = CpuMs() - t0;
        if (detourMs) *detourMs = Nav().crowd()->lastDetourSeconds() * 1000;
        return ms;
    }
    int redirects() const { return redirects_; }
    double redirectMs() const { return redirectMs_; }

private:
    Vector3 RandomPoint() {
        std::uniform_real_distribution<float> coord(-68, 68);
        for (;;) {
            NavMeshHit hit;
            if (NavMesh::SamplePosition({coord(rng_), 0, coord(rng_)}, 1.5f, hit)) return hit.position;
        }
    }
    void SendOn(NavAgent* a) {
        for (int tries = 0; tries < 20 && !a->SetDestination(RandomPoint()); ++tries) {
        }
    }
    std::mt19937 rng_;
    std::uniform_real_distribution<float> unit_{0, 1};
    std::vector<NavAgent*> agents_;
    std::vector<GameObject*> objects_;
    int redirects_ = 0;
    double redirectMs_ = 0;
};

void BM_CrowdFrame(benchmark::State& state) {
    Setup();
    Crowd crowd((int)state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        crowd.Redirect();
        state.ResumeTiming();
        Nav().PostUpdate(kDt);
    }
    state.counters["agents"] = (double)state.range(0);
}
BENCHMARK(BM_CrowdFrame)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(300);

// --- goal lines ---

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / v.size();
}

struct CrowdFigures {
    double glue = 0, raw = 0, redirectUs = 0;
    uint64_t allocs = 0;
};

/// Mean frame times over a run of frames: ours, and DetourCrowd's share of the same frames.
CrowdFigures MeasureCrowd(int n, int frames, int steerInterval = 0) {
    Crowd crowd(n, steerInterval);
    std::vector<double> glue, raw;
    glue.reserve(frames);
    raw.reserve(frames);
    const uint64_t before = g_allocs.load();
    for (int f = 0; f < frames; ++f) {
        double detour = 0;
        glue.push_back(crowd.GlueFrame(&detour));
        raw.push_back(detour);
    }
    CrowdFigures r;
    r.allocs = g_allocs.load() - before;
    r.glue = Mean(glue);
    r.raw = Mean(raw);
    r.redirectUs = crowd.redirects() ? crowd.redirectMs() * 1000 / crowd.redirects() : 0;
    return r;
}

void ReportGoals() {
    Setup();
    char buf[200];
    std::printf("\nnavigation world: %s\n", g_world);

    std::vector<double> build, cached, memory;
    for (int i = 0; i < 5; ++i) {
        Nav().LoadSceneMesh(Settings(false));
        build.push_back(Nav().lastLoad().seconds * 1000);
    }
    const NavLoadReport built = Nav().lastLoad();
    Nav().LoadSceneMesh(Settings(true));  // stores the cache file
    for (int i = 0; i < 20; ++i) {
        Nav().cache().ClearMemory();
        Nav().LoadSceneMesh(Settings(true));
        if (Nav().lastLoad().origin == NavMeshOrigin::DiskCache) cached.push_back(Nav().lastLoad().seconds * 1000);
        Nav().LoadSceneMesh(Settings(true));
        if (Nav().lastLoad().origin == NavMeshOrigin::MemoryCache) memory.push_back(Nav().lastLoad().seconds * 1000);
    }
    const double b = Median(build);
    std::printf("navmesh: %zu input triangles, %d x %d tiles (%d with polygons), %d polygons, %d build threads\n",
                built.triangles, built.build.tilesX, built.build.tilesZ, built.build.tilesBuilt, built.build.polygons,
                built.build.threads);
    std::snprintf(buf, sizeof buf, "%.1f ms at scene load (collect + build, %d threads)", b, built.build.threads);
    ReportGoal("navmesh_build", buf, "under 1000 ms", b < 1000);
    if (cached.empty()) {
        ReportGoal("navmesh_cached", "the cache was never used", "at most a tenth of the build", false);
    } else {
        const double c = Median(cached);
        std::snprintf(buf, sizeof buf, "%.2f ms from the disk cache, %.1fx faster than building (memory cache %.2f ms)",
                      c, b / c, memory.empty() ? 0.0 : Median(memory));
        ReportGoal("navmesh_cached", buf, "at most a tenth of the build", c * 10 <= b);
    }

    std::printf("\n%8s %12s %12s %10s %14s %8s\n", "agents", "glue ms", "detour ms", "glue/raw", "re-path us", "allocs");
    CrowdFigures at[6];
    const int sizes[6] = {50, 500, 1000, 4000, 5000, 0};
    for (int i = 0; sizes[i]; ++i) {
        at[i] = MeasureCrowd(sizes[i], sizes[i] >= 4000 ? 200 : 400);
        std::printf("%8d %12.3f %12.3f %10.2f %14.1f %8llu\n", sizes[i], at[i].glue, at[i].raw, at[i].glue / at[i].raw,
                    at[i].redirectUs, (unsigned long long)at[i].allocs);
    }
    const CrowdFigures& k1 = at[2];
    const CrowdFigures& k4 = at[3];
    std::snprintf(buf, sizeof buf, "%.3f ms per frame for 1,000 walking agents", k1.glue);
    ReportGoal("crowd_1000", buf, "under 2 ms", k1.glue < 2.0);
    const double scaling = k4.glue / k1.glue;
    std::snprintf(buf, sizeof buf, "4,000 agents cost %.2fx 1,000 (%.3f ms vs %.3f ms)", scaling, k4.glue, k1.glue);
    ReportGoal("crowd_scaling", buf, "at most 4.5x", scaling <= 4.5);
    // The same comparison with every crowd steering at the interval 1,000 agents use: what is
    // left is the cost per agent itself (neighbour searches, cache misses), not the level of detail.
    // Rounds alternate between the two sizes and each keeps its quietest round, so a burst of
    // other work on the machine does not land on one side only.
    constexpr int fixedInterval = 3;
    CrowdFigures f1, f4;
    f1.glue = f4.glue = 1e18;
    for (int round = 0; round < 3; ++round) {
        const CrowdFigures a = MeasureCrowd(1000, 400, fixedInterval);
        const CrowdFigures b = MeasureCrowd(4000, 200, fixedInterval);
        if (a.glue < f1.glue) f1 = a;
        if (b.glue < f4.glue) f4 = b;
    }
    const double fixedScaling = f4.glue / f1.glue;
    std::snprintf(buf, sizeof buf, "4,000 agents cost %.2fx 1,000 steering every %d frames (%.3f ms vs %.3f ms)",
                  fixedScaling, fixedInterval, f4.glue, f1.glue);
    ReportGoal("crowd_scaling_fixed", buf, "at most 4.5x", fixedScaling <= 4.5);
    const double glue = k1.glue / k1.raw;
    std::snprintf(buf, sizeof buf, "%.2fx bare dtCrowd::update at 1,000 agents (%.3f ms vs %.3f ms)", glue, k1.glue,
                  k1.raw);
    ReportGoal("crowd_glue", buf, "at most 1.25x", glue <= 1.25);
    uint64_t allocs = 0;
    for (int i = 0; sizes[i]; ++i) allocs += at[i].allocs;
    std::snprintf(buf, sizeof buf, "%llu allocations over every measured crowd frame", (unsigned long long)allocs);
    ReportGoal("crowd_allocs", buf, "0", allocs == 0);
}

}  // namespace

int main(int argc, char** argv) {
    // LONGSHOT_NAVBENCH_AGENTS=n: only n agents' crowd frames, for profiling one crowd size
    // (LONGSHOT_NAVBENCH_FRAMES sets how many, LONGSHOT_NAVBENCH_STEER the steering interval).
    if (const char* only = std::getenv("LONGSHOT_NAVBENCH_AGENTS")) {
        Setup();
        const int n = std::max(1, std::atoi(only));
        const char* frames = std::getenv("LONGSHOT_NAVBENCH_FRAMES");
        const char* interval = std::getenv("LONGSHOT_NAVBENCH_STEER");
        const CrowdFigures f = MeasureCrowd(n, frames ? std::max(1, std::atoi(frames)) : (n >= 4000 ? 200 : 400),
                                            interval ? std::atoi(interval) : 0);
        std::printf("%d agents: glue %.3f ms, detour %.3f ms, %llu allocations\n", n, f.glue, f.raw,
                    (unsigned long long)f.allocs);
        World::Get().DestroyAll();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportGoals();
    World::Get().DestroyAll();  // before static teardown, while every system is still there
    return 0;
}
