/*
 * Counts heap allocations, reports goal results and configures the engine to run headless. The
 * counter only grows, so callers read HeapAllocations before and after a stretch of frames and
 * subtract. Engine setup comes before the frames being measured.
 */
#include "bench_goal.h"

#include "engine/core/EngineContext.h"
#include "engine/core/World.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

// Counts every heap allocation in the process (malloc underneath, so free pairs with it).
// Weak, so a benchmark that still counts on its own keeps its definitions.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<uint64_t> g_allocs{0};
// Relaxed order is enough, as the counter guards no other data. Direct malloc calls are not
// counted.
__attribute__((weak)) void* operator new(size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhaustion here, so a request for 0 bytes
    // asks for 1.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((weak)) void* operator new[](size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((weak)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((weak)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((weak)) void operator delete(void* p, size_t) noexcept { std::free(p); }
__attribute__((weak)) void operator delete[](void* p, size_t) noexcept { std::free(p); }

uint64_t HeapAllocations() { return g_allocs.load(std::memory_order_relaxed); }

void ReportGoal(const std::string& name, const std::string& measured, const std::string& bound, bool ok) {
    std::string line = "goal " + name + ": " + measured + " (goal " + bound + ") " + (ok ? "ok" : "over");
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (const char* path = std::getenv("LONGSHOT_GOALS_FILE")) {
        // Append mode keeps the lines of earlier programs; if the file cannot be opened, only the
        // printed line remains.
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
}

void StartHeadlessSystems(const std::string& folder, bool noAds) {
    const std::string data = (std::filesystem::temp_directory_path() / folder).string();
    std::error_code ec;
    // Clears what an earlier run left, before the engine is pointed at the folder. With ec, a
    // failed removal does not throw.
    std::filesystem::remove_all(data, ec);
    EngineContext::Configure(data, EngineContext::DefaultContentDir());
    EngineConfig cfg;
    cfg.headless = true;
    cfg.dataDir = data;
    cfg.noAds = noAds;
    World::Get().StartupSystems(cfg);
}

// Only sets the configuration, without calling StartupSystems or emptying the folder; repeat calls
// return at once.
void SetupHeadlessEngine() {
    static bool done = false;
    if (done) return;
    done = true;
    EngineContext::Configure("/tmp/longshot-bench", "content");
    EngineConfig cfg;
    cfg.headless = true;
    World::Get().SetConfig(cfg);
}
