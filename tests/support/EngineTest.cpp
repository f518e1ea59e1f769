/*
 * Runs the engine headless under each test and lets the test drive frames, scenes, screen size and
 * input by hand. The World, the context, the scheduler and the input queue are shared by the whole
 * process, so SetUp resets them and gives the test its own data folder, and TearDown empties them
 * and restores the screen size. The input helpers just queue events; a test has to call Step or
 * StepSeconds afterwards for the game to see them.
 */
#include "support/EngineTest.h"

#include <unistd.h>

#include <filesystem>

#include "engine/InputEvents.h"
#include "engine/core/EngineContext.h"
#include "engine/core/GameLifecycleRunner.h"
#include "engine/core/Loader.h"
#include "engine/core/Scheduler.h"
#include "engine/core/World.h"
#include "platform/Application.h"
#include "platform/Random.h"
#include "platform/Time.h"

namespace fs = std::filesystem;

namespace {
// Tests never open a real display or sound card, whatever the machine has.
const bool kDrivers = [] {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Initialising kDrivers is what sets the variables, before any test runs. The 0 passed to
    // setenv leaves a value already in the environment alone.
    return true;
}();
// The systems start once per process; later tests only hand the World their new config.
bool g_started = false;
std::string ContentDir() {
    // An empty variable counts as unset.
    if (const char* e = std::getenv("LONGSHOT_CONTENT_DIR"); e && *e) return e;
#ifdef LONGSHOT_SOURCE_DIR
    return std::string(LONGSHOT_SOURCE_DIR) + "/content";
#else
    return "content";
#endif
}
}  // namespace

void EngineTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test processes running side by side apart, and the suite and test names
    // keep the tests within one apart.
    dataDir = (fs::temp_directory_path() / ("longshot-test-" + std::to_string(::getpid()) + "-" +
                                            info->test_suite_name() + "-" + info->name()))
                  .string();
    // With an error code remove_all reports a failed clean-up there instead of throwing.
    std::error_code ec;
    fs::remove_all(dataDir, ec);
    EngineContext::Configure(dataDir, ContentDir());
    Debug::SetStderr(std::getenv("LONGSHOT_TEST_LOG") != nullptr);
    World& w = World::Get();
    EngineConfig cfg;
    cfg.headless = true;
    cfg.contentDir = ContentDir();
    cfg.dataDir = dataDir;
    if (!g_started) {
        w.StartupSystems(cfg);
        g_started = true;
    } else {
        w.SetConfig(cfg);
    }
    // Whatever an earlier test in this process left behind: a background load about to fire,
    // a held key or finger, a quit request.
    w.ResetRun();
    w.ResetTime();
    savedScreenWidth_ = EngineContext::Get().screenWidth;
    savedScreenHeight_ = EngineContext::Get().screenHeight;
    Random::InitState(1);
    InputEventQueue().clear();
}

void EngineTest::TearDown() {
    StopGame();
    World& w = World::Get();
    // Comes before DestroyAll, while the scene's objects still exist.
    w.NotifySceneUnloading();
    w.DestroyAll();
    Scheduler::Get().Clear();
    w.ResetRun();
    w.ResetTime();
    InputEventQueue().clear();
    EngineContext::Get().screenWidth = savedScreenWidth_;
    EngineContext::Get().screenHeight = savedScreenHeight_;
    Debug::SetStderr(true);
    std::error_code ec;
    fs::remove_all(dataDir, ec);
}

void EngineTest::Step(int frames, double dt) {
    for (int i = 0; i < frames; ++i) World::Get().RunFrame(dt, false);
}

void EngineTest::StepSeconds(double seconds) {
    // Counts 60 frames to a second and rounds up: 0.16 s is 9.6, so 10 frames. The 1e-9 keeps a
    // product a hair over a whole number from adding a frame.
    int n = (int)std::ceil(seconds * 60.0 - 1e-9);
    Step(n);
}

std::vector<GameObject*> EngineTest::LoadSceneText(const std::string& json, const std::string& name) {
    auto parsed = SceneLoader::ParseSceneText(name, json);
    // Text that doesn't parse gives an empty result and no scene-loaded notice.
    if (!parsed) return {};
    auto roots = SceneLoader::Instantiate(*parsed);
    World::Get().NotifySceneLoaded(parsed->settings);
    return roots;
}

bool EngineTest::LoadScene(const std::string& name) { return World::Get().LoadSceneNow(name); }

std::string EngineTest::ActiveScene() const { return World::Get().activeSceneName(); }

void EngineTest::FlushEndOfFrame() { World::Get().FlushEndOfFrame(); }

void EngineTest::DestroyAll() { World::Get().DestroyAll(); }

void EngineTest::ResetTime() { World::Get().ResetTime(); }

void EngineTest::SetScreenSize(int w, int h) {
    EngineContext::Get().screenWidth = w;
    EngineContext::Get().screenHeight = h;
}

// The data folder stays the test's own; SetUp puts the usual content folder back for the next
// test.
void EngineTest::UseContentDir(const std::string& dir) { EngineContext::Configure(dataDir, dir); }

void EngineTest::StartGame() { GameLifecycleRunner::Start(); }

void EngineTest::StopGame() { GameLifecycleRunner::Stop(); }

void EngineTest::PointerDown(Vector2 position, int finger) {
    PushInputEvent({InputEventType::PointerDown, finger, position});
}
void EngineTest::PointerMove(Vector2 position, int finger) {
    PushInputEvent({InputEventType::PointerMove, finger, position});
}
void EngineTest::PointerUp(Vector2 position, int finger) { PushInputEvent({InputEventType::PointerUp, finger, position}); }
void EngineTest::KeyDown(KeyCode key) { PushInputEvent({InputEventType::KeyDown, 0, {}, key}); }
void EngineTest::KeyUp(KeyCode key) { PushInputEvent({InputEventType::KeyUp, 0, {}, key}); }
void EngineTest::TypeText(const std::string& text) {
    InputEvent e{InputEventType::TextInput};
    e.text = text;
    PushInputEvent(e);
}
void EngineTest::Scroll(float notches) {
    InputEvent e{InputEventType::Scroll};
    e.scroll = notches;
    PushInputEvent(e);
}

bool EngineTest::Logged(const std::string& text) const { return logs.Logged(text); }

bool EngineTest::Logged(const std::string& text, LogLevel level) const { return logs.Logged(text, level); }
