// The desktop keys of the mission HUD: each key presses its button as a finger would, and
// nothing happens while the button is locked or hidden, or while the game is stopped.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/Input.h"
#include "platform/Object.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "support/GameTest.h"

namespace {

// Every button hides its own marker when pressed; the breath button shows its marker while held.
const char* kScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"},
     {"type": "HudShortcuts", "fields": {"Fire": "#fire/Button", "Reload": "#reload/Button", "Scope": "#scope/Button",
                                         "Instruction": "#brief/Button", "HoldBreath": "#breath", "Zoom": "#zoom/Slider"}}],
   "children": [
    {"id": "fire", "name": "Fire", "components": [{"type": "RectTransform"}, {"type": "Image"},
       {"type": "Button", "fields": {"onClick": [{"target": "#fireMark", "method": "SetActive", "arg": false}]}}]},
    {"id": "reload", "name": "Reload", "components": [{"type": "RectTransform"}, {"type": "Image"},
       {"type": "Button", "fields": {"onClick": [{"target": "#reloadMark", "method": "SetActive", "arg": false}]}}]},
    {"id": "scope", "name": "Scope", "components": [{"type": "RectTransform"}, {"type": "Image"},
       {"type": "Button", "fields": {"onClick": [{"target": "#scopeMark", "method": "SetActive", "arg": false}]}}]},
    {"id": "brief", "name": "Brief", "components": [{"type": "RectTransform"}, {"type": "Image"},
       {"type": "Button", "fields": {"onClick": [{"target": "#briefMark", "method": "SetActive", "arg": false}]}}]},
    {"id": "breath", "name": "Breath", "components": [{"type": "RectTransform"}, {"type": "Image"},
       {"type": "PointerDownHandler", "fields": {"onPointerDown": [{"target": "#breathMark", "method": "SetActive", "arg": true}]}},
       {"type": "PointerUpHandler", "fields": {"onPointerUp": [{"target": "#breathMark", "method": "SetActive", "arg": false}]}}]},
    {"id": "zoom", "name": "Zoom", "components": [{"type": "RectTransform"},
       {"type": "Slider", "fields": {"minValue": 4, "maxValue": 40, "value": 20}}]}
  ]},
  {"id": "fireMark", "name": "FireMark"}, {"id": "reloadMark", "name": "ReloadMark"},
  {"id": "scopeMark", "name": "ScopeMark"}, {"id": "briefMark", "name": "BriefMark"},
  {"id": "breathMark", "name": "BreathMark", "active": false}
]})";

// The fixture loads the scene, maps its objects by name and runs one frame before a test sends any
// input. A test then presses keys or turns the wheel, steps frames, and reads the outcome from a
// marker's active flag or from the slider's value. A press can only show on a marker that is still
// on, so the order of the steps matters wherever a marker is used twice.
class HudShortcutsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The true argument takes in inactive objects too; without it BreathMark, which starts
        // inactive, would be missing from the map. Names must stay unique in the scene, since a
        // second object of the same name would replace the first.
        for (GameObject* go : LoadSceneText(kScene))
            for (Transform* t : go->GetComponentsInChildren<Transform>(true)) objects_[t->gameObject()->name()] = t->gameObject();
        Step(1);
    }
    // By name, active or not (GameObject::Find sees only active objects).
    GameObject* Get(const std::string& name) { return objects_.at(name); }
    // Reads the object's own flag. The name must be one from the scene, because at() throws for an
    // unknown one.
    bool On(const std::string& name) { return Get(name)->activeSelf(); }
    Button* B(const std::string& name) { return Get(name)->GetComponent<Button>(); }
    // Press and release each get a frame of their own, so the press is seen before the key goes
    // up, and the next tap of the same key starts from a released key.
    void Tap(KeyCode k) {
        KeyDown(k);
        Step(1);
        KeyUp(k);
        Step(1);
    }
    std::map<std::string, GameObject*> objects_;
};

TEST_F(HudShortcutsTest, EachKeyPressesItsButton) {
    struct Case {
        KeyCode key;
        const char* mark;
    } cases[] = {{KeyCode::Space, "FireMark"}, {KeyCode::Return, "FireMark"}, {KeyCode::R, "ReloadMark"},
                 {KeyCode::F, "ScopeMark"}, {KeyCode::I, "BriefMark"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        // Space and Return share FireMark. Left off after Space, it would let Return pass without
        // doing anything.
        Get(c.mark)->SetActive(true);
        Tap(c.key);
        EXPECT_FALSE(On(c.mark));
    }
}

TEST_F(HudShortcutsTest, ALockedOrHiddenButtonOrAStoppedGameTakesNoKey) {
    // Each stage lifts its own block before the next begins, so one cause at a time holds the key
    // back. The marker has to survive all three; the last tap hides it, which proves that the key
    // was working all along.
    B("Fire")->SetInteractable(false);
    Tap(KeyCode::Space);
    EXPECT_TRUE(On("FireMark")) << "locked";
    B("Fire")->SetInteractable(true);
    Get("Fire")->SetActive(false);
    Tap(KeyCode::Space);
    EXPECT_TRUE(On("FireMark")) << "hidden";
    Get("Fire")->SetActive(true);
    // Only the time scale is zero here: the button is shown and interactable again, and Tap still
    // sends its press and release.
    Time::SetTimeScale(0);
    Tap(KeyCode::Space);
    EXPECT_TRUE(On("FireMark")) << "paused";
    Time::SetTimeScale(1);
    Tap(KeyCode::Space);
    EXPECT_FALSE(On("FireMark"));
}

TEST_F(HudShortcutsTest, TheBreathIsHeldWhileTheKeyIsAndLetGoWhenTheButtonGoes) {
    KeyDown(KeyCode::LeftShift);
    // Several frames, so that a marker lit just for the frame of the press would fail.
    Step(3);
    EXPECT_TRUE(On("BreathMark"));
    KeyUp(KeyCode::LeftShift);
    Step(1);
    EXPECT_FALSE(On("BreathMark"));
    // Scope off while the key is held: the button hides and the breath is let go at once.
    KeyDown(KeyCode::LeftShift);
    Step(1);
    // An assertion, because with the marker already off the check after hiding would prove
    // nothing.
    ASSERT_TRUE(On("BreathMark"));
    // The key stays down, and in this scene only the button's own onPointerUp entry turns the
    // marker off. That event therefore has to arrive although its object is already inactive.
    Get("Breath")->SetActive(false);
    Step(1);
    EXPECT_FALSE(On("BreathMark"));
    KeyUp(KeyCode::LeftShift);
}

TEST_F(HudShortcutsTest, TheWheelTurnsTheZoomSliderTowardsTheNarrowView) {
    Slider* zoom = Get("Zoom")->GetComponent<Slider>();
    // Scrolling up lowers the value: from 20, a scroll of 2 gives 16, which is 2 per notch. At
    // that rate the scroll of -30 would reach 76, so the slider's maximum of 40 has to stop it.
    Scroll(2);
    Step(1);
    EXPECT_FLOAT_EQ(zoom->value(), 16);
    Scroll(-30);
    Step(1);
    EXPECT_FLOAT_EQ(zoom->value(), 40) << "clamped to the slider's range";
}

}  // namespace
