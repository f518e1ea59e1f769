/*
 * Runs the engine without a visible screen for tests and turns its frames into pictures they can
 * measure. The first SetUp starts the engine's systems and sets g_started, and later tests reuse
 * them, because the systems are shut down only by the global environment at program end. Between
 * tests the shared World is emptied, and time, scheduler and input queue are reset. A test loads a
 * scene, runs frames, then grabs the picture, in that order, since a grab shows the last frame
 * drawn.
 */
#include "RenderFixture.h"

#include <unistd.h>

#include <filesystem>

#include "engine/InputEvents.h"
#include "engine/core/EngineContext.h"
#include "engine/core/Loader.h"
#include "engine/core/Scheduler.h"
#include "engine/core/World.h"
#include "engine/render/Window.h"
#include "platform/Time.h"

namespace fs = std::filesystem;

namespace {
std::string ContentDir() {
    if (const char* e = std::getenv("LONGSHOT_CONTENT_DIR"); e && *e) return e;
    return std::string(LONGSHOT_SOURCE_DIR) + "/content";
}
std::string OutDir() {
    // The error code first tells whether the link could be read; if not, the temp folder is used.
    // The result of create_directories is not looked at, so a folder that could not be made shows
    // up when Save writes its file.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    fs::path dir = (ec ? fs::temp_directory_path() : exe.parent_path()) / "render-out";
    fs::create_directories(dir, ec);
    return dir.string();
}
bool g_started = false;

// Closes the window and GL context before the program ends, so that the rasterizer's threads
// are gone when the leak checker stops the world.
class CloseWindowAtExit : public ::testing::Environment {
public:
    void TearDown() override {
        // Without this check, a run in which no engine test was selected would shut down systems
        // that were never started.
        if (!g_started) return;
        World::Get().NotifySceneUnloading();
        World::Get().DestroyAll();
        World::Get().ShutdownSystems();
    }
};
// Registered during static initialisation, so it is in place before the tests run. GoogleTest owns
// and deletes the object.
const auto* g_closeAtExit = ::testing::AddGlobalTestEnvironment(new CloseWindowAtExit);
}  // namespace

Color Picture::At(int x, int y) const {
    // Coordinates off the picture read the nearest edge pixel, so boxes reaching past the border
    // still work. The image must hold at least one pixel.
    x = std::clamp(x, 0, image.width - 1);
    y = std::clamp(y, 0, image.height - 1);
    // Rows are stored top first while y counts from the bottom: in a 240-high picture, y = 0 reads
    // row 239.
    const unsigned char* p = &image.rgba[((size_t)(image.height - 1 - y) * image.width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// x1 and y1 are exclusive. An empty box gives all zeros instead of dividing by zero.
Color Picture::Mean(int x0, int y0, int x1, int y1) const {
    Color s{0, 0, 0, 0};
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) {
            Color c = At(x, y);
            s = {s.r + c.r, s.g + c.g, s.b + c.b, s.a + c.a};
        }
    return n ? Color{s.r / n, s.g / n, s.b / n, s.a / n} : s;
}

float Luma(const Color& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

void OffscreenEngineTest::SetUp() {
    Debug::SetStderr(std::getenv("LONGSHOT_TEST_LOG") != nullptr);
    if (!g_started) {
        // The process id keeps test programs running at the same time out of each other's data
        // folder.
        std::string data = (fs::temp_directory_path() / ("longshot-render-test-" + std::to_string(::getpid()))).string();
        EngineContext::Configure(data, ContentDir());
        EngineConfig cfg;
        cfg.offscreen = true;
        cfg.width = kWidth;
        cfg.height = kHeight;
        cfg.contentDir = ContentDir();
        cfg.dataDir = data;
        World::Get().StartupSystems(cfg);
        g_started = true;
    }
    World::Get().ResetTime();
    InputEventQueue().clear();
}

void RenderTest::SetUp() {
    OffscreenEngineTest::SetUp();
    // The question comes after the base SetUp, which starts the engine. TearDown still runs for a
    // skipped test.
    if (!RenderAvailable()) GTEST_SKIP() << "no GL context could be created: " << RenderUnavailableReason();
}

void OffscreenEngineTest::TearDown() {
    World& w = World::Get();
    w.NotifySceneUnloading();
    w.DestroyAll();
    Scheduler::Get().Clear();
    w.ResetTime();
    Time::SetTimeScale(1);
    InputEventQueue().clear();
    Debug::SetStderr(true);
}

std::vector<GameObject*> OffscreenEngineTest::Load(const std::string& json) {
    auto parsed = SceneLoader::ParseSceneText("RenderTest", json);
    if (!parsed) {
        // A non-fatal failure: the calling test goes on with an empty list.
        ADD_FAILURE() << "scene did not parse";
        return {};
    }
    auto roots = SceneLoader::Instantiate(*parsed);
    World::Get().NotifySceneLoaded(parsed->settings);
    return roots;
}

void OffscreenEngineTest::Draw(int frames) {
    for (int i = 0; i < frames; ++i) World::Get().RunFrame(1.0 / 60.0, true);
}

void OffscreenEngineTest::Step(int frames) {
    for (int i = 0; i < frames; ++i) World::Get().RunFrame(1.0 / 60.0, false);
}

void OffscreenEngineTest::FlushDestroyed() { World::Get().FlushEndOfFrame(); }

Picture OffscreenEngineTest::Grab() {
    Picture p;
    EXPECT_TRUE(CaptureFrame(p.image));
    return p;
}

std::string OffscreenEngineTest::Save(const Picture& p, const std::string& name) {
    std::string path = OutDir() + "/" + name + ".png";
    std::string error;
    EXPECT_TRUE(WritePng(path, p.image, error)) << error;
    return path;
}

bool OffscreenEngineTest::Logged(const std::string& text, LogLevel level) const { return logs.Logged(text, level); }
