/*
 * Checks the JSON steps of ScenarioRunner against a loaded canvas: clicks, presses, drags, slider
 * and text entry, and the expect steps. A test loads the menu and hands a step array to Run, which
 * steps frames until the runner stops; then the failure message and the calls collected by the
 * scene's recorder are compared. The runner and the engine context are shared, so a press can last
 * from one Run into the next, and TearDown clears the exit state.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "engine/core/EngineContext.h"
#include "engine/core/ScenarioRunner.h"
#include "platform/Input.h"
#include "platform/Time.h"

namespace {

using Strings = std::vector<std::string>;
using nlohmann::json;

// Sums the look axis over the frames, as the camera rig would turn by it.
class AxisSum final : public Behaviour {
public:
    void Update() override {
        x += Input::GetAxis("Mouse X");
        y += Input::GetAxis("Mouse Y");
    }
    float x = 0, y = 0;
};

class ScenarioStepTest : public UiTest {
protected:
    // The quit flag and exit code sit in the shared context; they are cleared here so that what a
    // run left there does not reach the next test.
    void TearDown() override {
        EngineContext::Get().quitting = false;
        EngineContext::Get().exitCode = 0;
        UiTest::TearDown();
    }
    // The paths and texts in the tests depend on this layout. Under is listed before Cover at the
    // same centre, and the 200x200 Cover hides the 100x100 Under, so a click aimed at Under lands
    // on Cover. Label is no raycast target, which lets a click on it reach the Play button behind.
    void LoadMenu() {
        std::string hold = Element("Hold", {-400, 0}, {100, 100}, R"({"type": "Image"}, {"type": "EventTrigger", "fields": {
            "onPointerDown": [{"target": "#rec", "method": "Record", "arg": "hold"}],
            "onPointerUp": [{"target": "#rec", "method": "Record", "arg": "let go"}]}})");
        std::string play = Element("Play", {0, 0}, {200, 80}, R"({"type": "Image"}, {"type": "Button", "fields": {
            "onClick": [{"target": "#rec", "method": "Record", "arg": "play"}]}})",
                                   Element("Label", {0, 0}, {200, 80}, R"({"type": "Text", "fields": {"text": "<b>Play</b> now", "raycastTarget": false}})"));
        std::string locked = Element("Locked", {0, -200}, {200, 80}, R"({"type": "Image"}, {"type": "Button", "fields": {
            "interactable": false, "onClick": [{"target": "#rec", "method": "Record", "arg": "locked"}]}})");
        std::string cover = Element("Cover", {300, 0}, {200, 200}, R"({"type": "Image"}, {"type": "Button"})");
        std::string under = Element("Under", {300, 0}, {100, 100}, R"({"type": "Image"}, {"type": "Button"})");
        std::string slider = Element("Zoom", {0, 200}, {300, 30}, R"({"type": "Slider", "fields": {
            "minValue": 19, "maxValue": 60, "onValueChanged": [{"target": "#rec", "method": "Value"}]}})");
        std::string field = Element("Name", {0, 300}, {300, 40}, R"({"type": "InputField", "fields": {
            "characterLimit": 5, "onEndEdit": [{"target": "#rec", "method": "Typed"}]}})");
        std::string hidden = R"({"name": "Hidden", "active": false, "components": [{"type": "RectTransform"}]})";
        LoadCanvas(hold + "," + play + "," + locked + "," + under + "," + cover + "," + slider + "," + field + "," + hidden);
    }
    // Runs the steps to their end; returns the failure message ("" when they passed).
    std::string Run(const json& steps) {
        auto& r = ScenarioRunner::Get();
        r.LoadSteps(steps, "test");
        // At most 600 frames, so a step that does not finish fails the test instead of hanging it.
        for (int i = 0; i < 600 && r.active(); ++i) Step();
        EXPECT_FALSE(r.active()) << "steps still running";
        if (r.passed()) return "";
        // The first matching line wins, so a test that expects several failures has to clear the
        // log between runs.
        for (auto& [level, line] : logs.lines())
            if (line.find("scenario step") != std::string::npos) return line;
        return "failed without a message";
    }
};

TEST_F(ScenarioStepTest, ClickRunsTheButtonsBindings) {
    LoadMenu();
    EXPECT_EQ(Run(json::parse(R"([{"do": "click", "path": "Canvas/Play"}, {"do": "click", "path": "Canvas/Play/Label"}])")), "");
    EXPECT_EQ(recorder()->calls, (Strings{"play", "play"}));
}

TEST_F(ScenarioStepTest, StepsOnMissingInactiveOrBlockedObjectsFailNamingThePath) {
    LoadMenu();
    struct Case {
        const char* step;
        const char* message;
    };
    const Case cases[] = {
        {R"({"do": "click", "path": "Canvas/Nope"})", "no object at path 'Canvas/Nope'"},
        {R"({"do": "click", "path": "Canvas/Hidden"})", "'Canvas/Hidden' is inactive"},
        {R"({"do": "press", "path": "Canvas/Hidden"})", "'Canvas/Hidden' is inactive"},
        {R"({"do": "click", "path": "Canvas/Locked"})", "'Canvas/Locked' is not interactable"},
        {R"({"do": "click", "path": "Canvas/Under"})", "landed on 'Canvas/Cover'"},
        {R"({"do": "click", "path": "Recorder"})", "'Recorder' has no RectTransform"},
        {R"({"do": "setSlider", "path": "Canvas/Play", "value": 3})", "'Canvas/Play' has no Slider"},
        {R"({"do": "setText", "path": "Canvas/Nope", "text": "x"})", "no object at path 'Canvas/Nope'"},
        {R"({"do": "expectText", "path": "Canvas/Play", "text": "Stop"})", "'Canvas/Play' shows \"<b>Play</b> now\""},
        {R"({"do": "expectInteractable", "path": "Canvas/Locked"})", "'Canvas/Locked' is not interactable (its flag is off)"},
        {R"({"do": "release", "path": "Canvas/Hold"})", "'Canvas/Hold' is not held by a press step"},
    };
    // Each step runs alone on the same menu, with the log cleared so that Run cannot return the
    // message of the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        logs.Clear();
        std::string msg = Run(json::array({json::parse(c.step)}));
        EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
    }
    EXPECT_TRUE(recorder()->calls.empty());
    // A blocked click may be intended.
    EXPECT_EQ(Run(json::parse(R"([{"do": "click", "path": "Canvas/Locked", "allowBlocked": true}])")), "");
    // allowBlocked turns the failure into a pass, but the locked button's binding still does not
    // run.
    EXPECT_TRUE(recorder()->calls.empty());
}

TEST_F(ScenarioStepTest, PressHoldAndReleaseDriveHoldButtons) {
    LoadMenu();
    // These steps end with the button still down: after the wait only "hold" is recorded, and the
    // release comes in a Run of its own.
    EXPECT_EQ(Run(json::parse(R"([{"do": "press", "path": "Canvas/Hold"}, {"do": "wait", "frames": 5}])")), "");
    EXPECT_EQ(recorder()->calls, (Strings{"hold"}));
    // Hidden while held: the release still ends the hold.
    Find("Canvas/Hold")->SetActive(false);
    EXPECT_EQ(Run(json::parse(R"([{"do": "release", "path": "Canvas/Hold"}, {"do": "wait", "frames": 1}])")), "");
    EXPECT_EQ(recorder()->calls, (Strings{"hold", "let go"}));

    Find("Canvas/Hold")->SetActive(true);
    uint64_t start = Time::frameCount();
    EXPECT_EQ(Run(json::parse(R"([{"do": "hold", "path": "Canvas/Hold", "frames": 10}, {"do": "wait", "frames": 1}])")), "");
    EXPECT_EQ(recorder()->calls, (Strings{"hold", "let go", "hold", "let go"}));
    EXPECT_GE(Time::frameCount() - start, 10u);
}

TEST_F(ScenarioStepTest, SlidersTextsAndInteractableChecks) {
    LoadMenu();
    // Zoom ranges from 19 to 60 and Name takes 5 characters, so 100 becomes 60 and "Marksman"
    // becomes "Marks". Play has no Text of its own: its text comes from the child Label, whose
    // bold tags do not count in the comparison.
    json steps = json::parse(R"([
        {"do": "setSlider", "path": "Canvas/Zoom", "value": 100},
        {"do": "setText", "path": "Canvas/Name", "text": "Marksman"},
        {"do": "expectText", "path": "Canvas/Name", "text": "Marks"},
        {"do": "expectText", "path": "Canvas/Play", "text": "Play now"},
        {"do": "expectText", "path": "Canvas/Play/Label", "contains": "now"},
        {"do": "expectInteractable", "path": "Canvas/Play"},
        {"do": "expectInteractable", "path": "Canvas/Locked", "interactable": false}
    ])");
    EXPECT_EQ(Run(steps), "");
    // Exactly one entry each: the slider reports once, with the clamped value, and Typed is bound
    // to onEndEdit, so setText also has to finish the edit.
    EXPECT_EQ(recorder()->values, (std::vector<float>{60}));
    EXPECT_EQ(recorder()->texts, (Strings{"Marks"}));

    Get<Button>("Canvas/Play")->SetInteractable(false);
    std::string msg = Run(json::parse(R"([{"do": "setSlider", "path": "Canvas/Zoom", "value": 30},
        {"do": "expectInteractable", "path": "Canvas/Play"}])"));
    EXPECT_NE(msg.find("'Canvas/Play' is not interactable"), std::string::npos) << msg;
}

TEST_F(ScenarioStepTest, DragSteersByItsPixelsOverItsFrames) {
    LoadMenu();
    auto* sum = Find("Recorder")->AddComponent<AxisSum>();
    const float unit = TouchAxes::pixelsPerUnit();
    // Cover spans x 840 to 1040 and y 260 to 460 on the 1280x720 canvas, so a drag from (1000,
    // 100) starts clear of it and of the other elements. The closing wait leaves room for movement
    // that is read after the last drag frame.
    EXPECT_EQ(Run(json::parse(R"([{"do": "drag", "from": [1000, 100], "dx": 144, "dy": -72, "frames": 6},
        {"do": "wait", "frames": 2}])")), "");
    EXPECT_NEAR(sum->x, 144 / unit, 1e-3);
    EXPECT_NEAR(sum->y, -72 / unit, 1e-3);

    // Dragging from a button turns nothing.
    sum->x = sum->y = 0;
    // Play spans x 540 to 740, so 300 pixels carry the pointer past its right edge from any start
    // on it; neither a look turn nor a click may result.
    EXPECT_EQ(Run(json::parse(R"([{"do": "drag", "path": "Canvas/Play", "dx": 300, "dy": 0, "frames": 3},
        {"do": "wait", "frames": 2}])")), "");
    EXPECT_EQ(sum->x, 0);
    EXPECT_TRUE(recorder()->calls.empty());

    std::string msg = Run(json::parse(R"([{"do": "drag", "from": [1, 2, 3], "dx": 1}])"));
    EXPECT_NE(msg.find("\"from\" must be [x, y]"), std::string::npos) << msg;
}

}  // namespace
