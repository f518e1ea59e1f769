// The steps that make scenarios read like play: "aim" swipes the view until an object is under
// the crosshair, whatever the rig makes of a swipe; "fire" taps the fire button in view.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/Scenario.h"
#include "engine/core/EngineContext.h"
#include "engine/core/ScenarioRunner.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/UIEventSystem.h"
#include "platform/Input.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "support/EngineTest.h"

namespace {
using nlohmann::json;

// A view turned by the look axes, as a rig would be: degrees per axis unit (negative inverts),
// a share of the remaining turn covered per frame, and pitch limits.
class Turret final : public Behaviour {
public:
    // The rig cases below overwrite the degrees and follow; the pitch limits stay at 60 up and
    // down, which is what puts Deep out of reach.
    float degreesX = 15, degreesY = 15, follow = 0.4f, minPitch = -60, maxPitch = 60;
    void Update() override {
        yawTarget += Input::GetAxis("Mouse X") * degreesX;
        // The limit applies to the target, so swipes past it do not pile up and have to be undone
        // before the view turns back.
        pitchTarget = Mathf::Clamp(pitchTarget + Input::GetAxis("Mouse Y") * degreesY, minPitch, maxPitch);
        // The view lags behind its target: an axis value of 1 moves yawTarget from 0 to 15, and
        // with follow 0.4 the yaw reads 6 after that frame and 9.6 after the next. Whoever steers
        // it has to allow for turning still to come.
        yaw += (yawTarget - yaw) * follow;
        pitch += (pitchTarget - pitch) * follow;
        transform()->SetLocalRotation(Quaternion::Euler(-pitch, yaw, 0));
    }
    // yaw and pitch are where the view points now, the targets where it is heading. Reset all four
    // together, or the view drifts back to the old target.
    float yaw = 0, pitch = 0, yawTarget = 0, pitchTarget = 0;
};

// Counts the fire button's clicks.
class Trigger final : public Behaviour {
public:
    int pulls = 0;
    void Pull() { ++pulls; }
    // Makes Pull known by name, which is how the onClick entry in the scene text refers to it.
    static void Reflect(Reflector<Trigger>& r) { r.method("Pull", &Trigger::Pull); }
};
// Registers the type so that the scene text can name it; Turret is not registered and is added in
// code instead.
LONGSHOT_COMPONENT(Trigger)

const char* kRange = R"({"objects": [
    {"name": "View", "position": [0, 10, 0], "components": [{"type": "Camera", "fields": {"fieldOfView": 30}}]},
    {"name": "Near", "position": [12, 6, 25], "components": [{"type": "BoxCollider", "fields": {"size": [0.6, 1.8, 0.6]}}],
     "children": [{"name": "Head", "position": [0, 1.1, 0], "components": [{"type": "SphereCollider", "fields": {"radius": 0.15}}]}]},
    {"name": "Behind", "position": [-30, 10, -8], "components": [{"type": "BoxCollider", "fields": {"size": [1, 1, 1]}}]},
    {"name": "Marker", "position": [0, 16, 40]},
    {"name": "Hidden", "position": [-10, 10, 30], "components": [{"type": "BoxCollider", "fields": {"size": [1, 1, 1]}}]},
    {"name": "Wall", "position": [-5, 10, 15], "components": [{"type": "BoxCollider", "fields": {"size": [4, 4, 0.5]}}]},
    {"name": "Deep", "position": [0, -30, 20], "components": [{"type": "BoxCollider", "fields": {"size": [2, 2, 2]}}]},
    {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"referenceResolution": [1280, 720]}}], "children": [
        {"name": "Spare", "active": false, "children": [
            {"name": "FireButton", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [100, 100]}},
                {"type": "Image"}, {"type": "Button"}]}]},
        {"name": "Controls", "children": [
            {"name": "FireButton", "components": [{"type": "RectTransform", "fields": {"anchoredPosition": [520, -220], "sizeDelta": [160, 160]}},
                {"type": "Image"}, {"type": "Button", "fields": {"onClick": [{"target": "#trigger", "method": "Pull"}]}}]},
            {"name": "Middle", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [300, 300]}},
                {"type": "Image"}, {"type": "Button"}]}]}]},
    {"id": "trigger", "name": "Trigger", "components": [{"type": "Trigger"}]}
]})";

class AimFireTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        input::ResetState();
        ui::ResetEventSystem();
        savedW_ = EngineContext::Get().screenWidth;
        savedH_ = EngineContext::Get().screenHeight;
        // Same size as the canvas reference resolution, so canvas units equal pixels: the fire
        // button, 520 right of and 220 below the middle and 160 wide, reaches 600 and 300, within
        // the half sizes 640 and 360.
        EngineContext::Get().screenWidth = 1280;
        EngineContext::Get().screenHeight = 720;
        ASSERT_FALSE(LoadSceneText(kRange).empty());
        turret = FindObjectByPath("View")->AddComponent<Turret>();
        Step();
    }
    void TearDown() override {
        // An empty step list clears the shared runner, so no step is left over for the next test.
        ScenarioRunner::Get().LoadSteps(json::array(), "aim.json");
        EngineContext::Get().screenWidth = savedW_;
        EngineContext::Get().screenHeight = savedH_;
        input::ResetState();
        ui::ResetEventSystem();
        EngineTest::TearDown();
    }
    // Runs one step to its end; the failure ("" when it passed) and the frames it took.
    std::string Run(const json& step, int* frames = nullptr) {
        auto& r = ScenarioRunner::Get();
        r.LoadSteps(json::array({step}), "aim.json");
        int n = 0;
        // The cap turns a step that never ends into a failed check instead of a hang.
        for (; n < 3000 && r.active(); ++n) Step();
        if (frames) *frames = n;
        EXPECT_FALSE(r.active()) << step.dump();
        return r.failure();
    }
    // The object under the middle of the view.
    std::string UnderCrosshair() {
        RaycastHit hit;
        Camera* cam = Camera::main();
        if (!cam || !Physics::Raycast(cam->ViewportPointToRay({0.5f, 0.5f}), hit)) return "(nothing)";
        GameObject* go = hit.collider->gameObject();
        // A child is named with its parent, so a hit on Near/Head can be told from a hit on Near.
        return go->transform()->parent() ? go->transform()->parent()->gameObject()->name() + "/" + go->name() : go->name();
    }
    Turret* turret = nullptr;

private:
    int savedW_ = 0, savedH_ = 0;
};

// However far a swipe turns the view, inverted or not, slow to follow or quick, the view ends
// on the object, and no faster than the rig lets it.
TEST_F(AimFireTest, AimEndsWithTheObjectUnderTheCrosshairWhateverTheRigMakesOfASwipe) {
    struct Case {
        const char* rig;
        float degreesX, degreesY, follow;
        const char* path;
        const char* under;
    };
    // Head spans heights 6.95 to 7.25 and the body box ends at 6.9, so the two are separate
    // targets and the head needs a fine aim. Behind lies about 105 degrees to the left of the
    // starting view.
    const Case cases[] = {
        {"the default rig", 15, 15, 0.4f, "Near", "Near"},
        {"a sensitive rig", 60, 60, 0.4f, "Near", "Near"},
        {"a dull rig (scoped)", 3, 3, 0.4f, "Near", "Near"},
        {"a slow-following rig", 15, 15, 0.08f, "Near", "Near"},
        {"an inverted pitch", 15, -15, 0.4f, "Near", "Near"},
        {"the head only", 15, 15, 0.4f, "Near/Head", "Near/Head"},
        {"behind the view", 15, 15, 0.4f, "Behind", "Behind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rig);
        turret->degreesX = c.degreesX;
        turret->degreesY = c.degreesY;
        turret->follow = c.follow;
        turret->yaw = turret->yawTarget = turret->pitch = turret->pitchTarget = 0;
        // Changing the fields does not move the camera; it takes an Update to apply the zeroed
        // angles.
        Step();
        int frames = 0;
        EXPECT_EQ(Run({{"do", "aim"}, {"path", c.path}}, &frames), "");
        EXPECT_EQ(UnderCrosshair(), c.under);
        EXPECT_GT(frames, 3) << "the view turned by swipes over frames, not in a jump";
        EXPECT_FALSE(input::IsPointerDown(90)) << "the swiping finger is lifted at the end";
    }
}

// An object with no collider of its own is aimed at by its position.
TEST_F(AimFireTest, AnObjectWithoutCollidersIsUnderTheCrosshairWhenTheViewPointsAtIt) {
    // Marker lies about 8.5 degrees above the starting view (6 up over 40 ahead), so the check
    // fails if the view does not turn.
    EXPECT_EQ(Run({{"do", "aim"}, {"path", "Marker"}}), "");
    const Vector3 to = (FindObjectByPath("Marker")->transform()->position() - Camera::main()->transform()->position());
    EXPECT_LE(Vector3::Angle(Camera::main()->transform()->forward(), to), 0.5f);
}

TEST_F(AimFireTest, AimThatCannotSucceedFailsWithWhatItSaw) {
    struct Case {
        json step;
        std::string says;
    };
    // Wall stands exactly halfway between the view and Hidden, so a view pointed right at Hidden
    // still hits Wall. Deep lies about 63 degrees down (40 below, 20 ahead), and even its nearest
    // edge is beyond the limit of 60. The first two steps are the same because the message carries
    // a measured angle between the two parts checked.
    const std::vector<Case> cases = {
        {{{"do", "aim"}, {"path", "Hidden"}, {"timeout", 2}},
         "aim: 'Hidden' is not under the crosshair after 2 s: the view is off by"},
        {{{"do", "aim"}, {"path", "Hidden"}, {"timeout", 2}}, "and under the crosshair is 'Wall'"},
        {{{"do", "aim"}, {"path", "Deep"}, {"timeout", 2}}, "down, and under the crosshair is nothing"},
        {{{"do", "aim"}, {"path", "Nowhere"}}, "aim: no object at path 'Nowhere'"},
        {{{"do", "aim"}}, "aim: needs a \"path\""},
        {{{"do", "aim"}, {"path", "Canvas/Spare"}}, "aim: 'Canvas/Spare' is inactive"},
    };
    for (const Case& c : cases) {
        turret->yaw = turret->yawTarget = turret->pitch = turret->pitchTarget = 0;
        // The second Run belongs to the failure text and is evaluated only when the check fails,
        // so a passing case runs its step once.
        EXPECT_NE(Run(c.step).find(c.says), std::string::npos) << c.step.dump() << " -> " << Run(c.step);
        EXPECT_FALSE(input::IsPointerDown(90)) << "a failed aim lifts its finger";
    }
    // Comes last because it switches off the only camera, which the cases above need.
    FindObjectByPath("View")->SetActive(false);
    EXPECT_NE(Run({{"do", "aim"}, {"path", "Near"}}).find("aim: no camera shows the view"), std::string::npos);
}

TEST_F(AimFireTest, FireTapsTheFireButtonInView) {
    Trigger* trigger = FindObjectByPath("Trigger")->GetComponent<Trigger>();
    EXPECT_EQ(Run({{"do", "fire"}}), "");
    EXPECT_EQ(trigger->pulls, 1) << "the active FireButton, not the hidden one before it";
    EXPECT_EQ(Run({{"do", "fire"}, {"path", "Canvas/Controls/FireButton"}}), "");
    EXPECT_EQ(trigger->pulls, 2);

    FindObjectByPath("Canvas/Controls/FireButton")->GetComponent<Button>()->SetInteractable(false);
    EXPECT_EQ(Run({{"do", "fire"}}), "step 1 (fire) failed: fire: 'Canvas/Controls/FireButton' is not interactable");
    // Switching off Controls also makes Middle inactive through its parent, though Middle itself
    // was never switched off.
    FindObjectByPath("Canvas/Controls")->SetActive(false);
    EXPECT_EQ(Run({{"do", "fire"}}), "step 1 (fire) failed: fire: no active \"FireButton\" on screen");
    EXPECT_EQ(Run({{"do", "fire"}, {"path", "Canvas/Controls/Middle"}}), "step 1 (fire) failed: fire: 'Canvas/Controls/Middle' is inactive");
    // None of the three refused steps may have clicked the button.
    EXPECT_EQ(trigger->pulls, 2);
}

}  // namespace
