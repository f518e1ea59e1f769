#include "FuzzHarness.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/GameSession.h"
#include "engine/InputEvents.h"
#include "engine/core/EngineContext.h"
#include "engine/core/GameLifecycleRunner.h"
#include "engine/core/Scheduler.h"
#include "engine/core/World.h"
#include "platform/Debug.h"
#include "platform/Random.h"

namespace fs = std::filesystem;

namespace fuzz {
namespace {
std::string g_scratch, g_data, g_content, g_emptyScene;
bool g_started = false;
bool g_restartSystems = false;

// tmpfs when there is one: the loaders fsync what they write, which costs nothing there.
fs::path ScratchRoot() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return fs::temp_directory_path(ec);
}

// A run that crashed leaves its scratch folder behind; those of processes gone are removed.
void RemoveStaleScratch(const fs::path& root) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("longshot-fuzz-", 0) != 0) continue;
        const size_t dash = n.find_last_of('-');
        const long pid = std::strtol(n.c_str() + dash + 1, nullptr, 10);
        if (pid > 0 && ::kill((pid_t)pid, 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
    }
}

void RemoveScratch() {
    if (g_scratch.empty()) return;
    std::error_code ec;
    fs::remove_all(g_scratch, ec);
}

std::string RealContentDir() {
    if (const char* e = std::getenv("LONGSHOT_CONTENT_DIR"); e && *e) return e;
    return std::string(LONGSHOT_SOURCE_DIR) + "/content";
}
}  // namespace

void Fail(const std::string& what) {
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail("cannot create " + path);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) Fail("cannot write " + path);
}

void StartEngine(const char* target, bool restartSystems) {
    if (g_started) return;
    g_started = true;
    // Never a real display or sound card, whatever the machine has.
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    Debug::SetStderr(std::getenv("LONGSHOT_FUZZ_LOG") != nullptr);

    RemoveStaleScratch(ScratchRoot());
    g_scratch = (ScratchRoot() / ("longshot-fuzz-" + std::string(target) + "-" + std::to_string(::getpid()))).string();
    RemoveScratch();
    g_data = g_scratch + "/data";
    g_content = RealContentDir();
    std::error_code ec;
    fs::create_directories(g_data, ec);
    if (ec) Fail("cannot create the scratch folder " + g_scratch + ": " + ec.message());
    std::atexit(RemoveScratch);
    // The scene every run starts in: no objects, no settings.
    g_emptyScene = g_scratch + "/Empty.json";
    WriteFile(g_emptyScene, "{\"objects\": []}");

    EngineContext::Configure(g_data, g_content);
    EngineConfig cfg;
    cfg.headless = true;
    cfg.contentDir = g_content;
    cfg.dataDir = g_data;
    cfg.seed = 12345;
    World::Get().StartupSystems(cfg);
    g_restartSystems = restartSystems;
    FreshRun();
}

const std::string& ScratchDir() { return g_scratch; }
const std::string& DataDir() { return g_data; }
const std::string& ContentDir() { return g_content; }

void EndRun() {
    GameLifecycleRunner::Stop();
    World& w = World::Get();
    // A scene switch still pending would happen in the next run: carry it out now, into the
    // empty scene, which also puts the active scene's name back to the same one every time.
    w.RequestSceneLoad(g_emptyScene, nullptr, 0);
    w.FlushEndOfFrame();
    w.NotifySceneUnloading();
    w.DestroyAll();  // the objects kept across scene loads too
    Scheduler::Get().Clear();
}

void FreshRun(bool keepData) {
    EndRun();
    // The engine's systems end and start again as with a new process: the services, for one,
    // make their folders in the data folder and keep state of their own.
    World& w = World::Get();
    if (g_restartSystems) w.ShutdownSystems();
    w.ResetTime();
    InputEventQueue().clear();

    EngineContext& ctx = EngineContext::Get();
    ctx.quitting = false;
    ctx.exitCode = 0;
    ctx.openedUrls.clear();
    ctx.targetFrameRate = -1;
    ctx.sleepTimeout = -2;
    Random::InitState(12345);
    GameSession::Reset();

    std::error_code ec;
    if (!keepData) fs::remove_all(g_data, ec);
    // Recreates the data folder and forgets the preferences read so far.
    EngineContext::Configure(g_data, ctx.contentDir.empty() ? g_content : ctx.contentDir);
    if (g_restartSystems) w.StartupSystems(w.config());
}

}  // namespace fuzz
