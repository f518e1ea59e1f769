// Screenshots: requests by game time, the PNG on disk, and the scenario step.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "RenderFixture.h"
#include "engine/Hooks.h"
#include "engine/core/ScenarioRunner.h"
#include "engine/render/Window.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/SceneManager.h"
#include "platform/Time.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;

// Test behaviours of a scene switch: one asks for the next scene, one sets its scene up at Start.
class SwitchScene : public Behaviour {
public:
    std::string Next;
    void Update() override {
        // The name is cleared right after the request, so the switch is asked for once; an empty
        // Next, as before the scene's fields are set, asks for nothing.
        if (!Next.empty()) SceneManager::LoadScene(Next);
        Next.clear();
    }
    static void Reflect(Reflector<SwitchScene>& r) { r.field("Next", &SwitchScene::Next); }
};
LONGSHOT_COMPONENT(SwitchScene)

class PaintAtStart : public Behaviour {
public:
    void Start() override {
        // Overwrites the colour the scene file gave the camera, so the picture tells whether Start
        // ran before the frame was drawn. An object without a camera is left alone.
        if (Camera* c = GetComponent<Camera>()) c->backgroundColor = Color(0, 0, 1, 1);
    }
    static void Reflect(Reflector<PaintAtStart>&) {}
};
LONGSHOT_COMPONENT(PaintAtStart)

namespace {

// Only a camera that clears to pure red, with fog off and nothing to draw over it, so that a
// correct screenshot is red at practically every pixel.
const char* kScene = R"({"settings": {"render": {"fog": false}}, "objects": [
  {"name": "Camera", "components": [{"type": "Camera", "fields": {"clearFlags": "SolidColor", "backgroundColor": "#ff0000"}}]}]})";

class ScreenshotTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // A skip in the base SetUp does not leave this function by itself, so it is asked for
        // here, before the folder and the environment are touched.
        if (IsSkipped()) return;
        // The process id keeps test processes that run side by side out of each other's folder.
        // The folder is only named and emptied here, not made: the requests have to create it, and
        // a picture left from an earlier run cannot satisfy an exists() check.
        dir = fs::temp_directory_path() / ("longshot-shots-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        setenv("LONGSHOT_SCREENSHOT_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("LONGSHOT_SCREENSHOT_DIR");
        std::error_code ec;
        // The error_code overload reports a failure in ec instead of throwing, so the base
        // TearDown still runs.
        fs::remove_all(dir, ec);
        RenderTest::TearDown();
    }
    // Red share of a PNG on disk.
    static float RedShare(const fs::path& p) {
        int w = 0, h = 0, n = 0;
        // Asking for 4 channels makes every pixel 4 bytes whatever the file holds, which the i * 4
        // indexing relies on; n receives the file's own channel count and is not used.
        unsigned char* px = stbi_load(p.c_str(), &w, &h, &n, 4);
        // An unreadable or missing file gives -1, below any real share, so the callers' "greater
        // than" checks fail on it.
        if (!px) return -1;
        int red = 0;
        for (int i = 0; i < w * h; ++i) red += px[i * 4] > 200 && px[i * 4 + 1] < 60 ? 1 : 0;
        stbi_image_free(px);
        return (float)red / (float)(w * h);
    }
    fs::path dir;
};

TEST_F(ScreenshotTest, WrittenAtTheRequestedGameTime) {
    Load(kScene);
    // Neither dir nor its "sub" folder exists at this point.
    fs::path early = dir / "early.png", late = dir / "sub" / "late.png";
    ASSERT_TRUE(EngineHooks::Get().requestScreenshot) << "the command line reaches screenshots through the hooks";
    EXPECT_TRUE(EngineHooks::Get().requestScreenshot(early.string(), 0.1));
    RequestScreenshot(late.string(), 0.5);
    // One request came through the hook and one through the direct call; both must land in the
    // same queue.
    EXPECT_EQ(PendingScreenshots(), 2u);
    while (Time::timeAsDouble() < 0.3) Draw(1);
    // Game time is now just past 0.3, between the two requested times: the request for 0.1 must be
    // done and the one for 0.5 must still wait.
    EXPECT_TRUE(fs::exists(early));
    EXPECT_FALSE(fs::exists(late)) << "not before its time";
    while (Time::timeAsDouble() < 0.6) Draw(1);
    EXPECT_TRUE(fs::exists(late)) << "folders are made as needed";
    EXPECT_EQ(PendingScreenshots(), 0u);
    EXPECT_GT(RedShare(late), 0.99f) << "the PNG holds the frame";
}

TEST_F(ScreenshotTest, ScenarioStepWritesIntoTheScreenshotFolder) {
    Load(kScene);
    ScenarioRunner& runner = ScenarioRunner::Get();
    // The step gives a relative name without an extension; the file is looked for below as
    // steps/first.png under the folder named by LONGSHOT_SCREENSHOT_DIR.
    runner.LoadSteps(nlohmann::json::parse(R"([{"do": "screenshot", "file": "steps/first"}])"), "test");
    // The bound of five frames turns a step that never finishes into a failed passed() check
    // instead of an endless loop.
    for (int i = 0; i < 5 && runner.active(); ++i) Draw(1);
    EXPECT_TRUE(runner.passed());
    EXPECT_GT(RedShare(dir / "steps" / "first.png"), 0.99f);
}

TEST_F(ScreenshotTest, ScenarioStepRefusesPathsOutOfItsFolder) {
    Load(kScene);
    // A climb out of the folder, an absolute path, a path that enters a folder and then climbs two
    // levels (a/../../b.png comes to ../b.png), and an empty name.
    for (const char* file : {"../escape.png", "/tmp/absolute.png", "a/../../b.png", ""}) {
        SCOPED_TRACE(file);
        ScenarioRunner& runner = ScenarioRunner::Get();
        nlohmann::json steps = nlohmann::json::array({{{"do", "screenshot"}, {"file", file}}});
        runner.LoadSteps(steps, "test");
        for (int i = 0; i < 3 && runner.active(); ++i) Draw(1);
        EXPECT_TRUE(runner.failed());
    }
    // The place where "../escape.png" would have landed, counted from dir.
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.png"));
}

// The frame a scene is switched in is not drawn: the new scene has not started, and its designer
// state (here green, blue once started) would be on screen for a frame. A screenshot due then
// is taken from the next frame, which shows the started scene.
TEST_F(ScreenshotTest, TheFrameOfASceneSwitchIsNotDrawn) {
    // An ofstream does not create folders, so dir has to exist before the next scene is written
    // into it.
    fs::create_directories(dir);
    const fs::path next = dir / "Next.json";
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before the first scene asks for it.
    std::ofstream(next) << R"({"settings": {"render": {"fog": false}}, "objects": [
      {"name": "Camera", "components": [{"type": "Camera", "fields": {"clearFlags": "SolidColor",
        "backgroundColor": "#00ff00"}}, {"type": "PaintAtStart"}]}]})";
    Load(R"({"settings": {"render": {"fog": false}}, "objects": [
      {"name": "Camera", "components": [{"type": "Camera", "fields": {"clearFlags": "SolidColor",
        "backgroundColor": "#ff0000"}}, {"type": "SwitchScene", "fields": {"Next": ")" + next.string() + R"("}}]}]})");
    const fs::path shot = dir / "switch.png";
    // Time 0 is due at once, so only the skipped drawing can keep the request pending after the
    // next frame.
    RequestScreenshot(shot.string(), 0);
    Draw(1);  // the old scene asks for the switch; the frame ends in the new scene
    EXPECT_EQ(PendingScreenshots(), 1u) << "the frame of the switch is not drawn";
    Draw(1);
    ASSERT_TRUE(fs::exists(shot));
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    // Blue proves that PaintAtStart ran before the picture was taken; green is the colour from the
    // file and would betray a frame drawn too early.
    int blue = 0, green = 0;
    for (int i = 0; i < w * h; ++i) {
        blue += px[i * 4 + 2] > 200 && px[i * 4 + 1] < 60 ? 1 : 0;
        green += px[i * 4 + 1] > 200 && px[i * 4 + 2] < 60 ? 1 : 0;
    }
    stbi_image_free(px);
    EXPECT_GT(blue, w * h * 9 / 10);
    // Not a single green pixel is allowed, while blue above only needs nine tenths of the picture.
    EXPECT_EQ(green, 0);
}

}  // namespace
