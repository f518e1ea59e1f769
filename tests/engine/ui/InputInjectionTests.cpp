// Touches the game injects itself (the autoplay bot) reach the controls and the look axes by
// the same path as a person's.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/Input.h"

namespace {

using Strings = std::vector<std::string>;

class LookSum final : public Behaviour {
public:
    void Update() override {
        x += Input::GetAxis("Mouse X");
        y += Input::GetAxis("Mouse Y");
    }
    float x = 0, y = 0;
};

class InputInjectionTest : public UiTest {
protected:
    void LoadHud() {
        const std::string fire = Element("Fire", {500, -200}, {160, 160}, R"({"type": "Image"}, {"type": "Button", "fields": {
            "onClick": [{"target": "#rec", "method": "Record", "arg": "fire"}]}})",
                                         Element("Label", {0, 0}, {160, 160}, R"({"type": "Text", "fields": {"text": "FIRE"}})"));
        const std::string locked = Element("Locked", {500, 0}, {160, 160}, R"({"type": "Image"}, {"type": "Button", "fields": {
            "interactable": false, "onClick": [{"target": "#rec", "method": "Record", "arg": "locked"}]}})");
        const std::string breath = Element("Breath", {-500, -200}, {160, 160}, R"({"type": "Image"}, {"type": "EventTrigger", "fields": {
            "onPointerDown": [{"target": "#rec", "method": "Record", "arg": "hold"}],
            "onPointerUp": [{"target": "#rec", "method": "Record", "arg": "let go"}]}})");
        const std::string picture = Element("Picture", {0, 250}, {200, 100}, R"({"type": "Image"})");
        LoadCanvas(fire + "," + locked + "," + breath + "," + picture);
        look = GameObject::Create("Look")->AddComponent<LookSum>();
    }
    LookSum* look = nullptr;
    static constexpr int kSteer = InputInjection::kFirstPointer, kBreath = kSteer + 1, kTap = kSteer + 2;
};

TEST_F(InputInjectionTest, InjectedFingersTapHoldAndSteerAsAPersonsDo) {
    LoadHud();
    const Vector2 fire = CenterOf("Canvas/Fire"), breath = CenterOf("Canvas/Breath"), open{640, 360};

    // A tap: down and up in one frame clicks.
    InputInjection::PointerDown(kTap, fire);
    InputInjection::PointerUp(kTap, fire);
    Step();
    EXPECT_EQ(recorder()->calls, (Strings{"fire"}));

    // One finger holds the breath button while another steers on open ground.
    InputInjection::PointerDown(kBreath, breath);
    InputInjection::PointerDown(kSteer, open);
    Step();
    for (int i = 1; i <= 10; ++i) {
        InputInjection::PointerMove(kSteer, open + Vector2{7.2f * i, -3.6f * i});
        Step();
    }
    EXPECT_EQ(recorder()->calls, (Strings{"fire", "hold"}));
    EXPECT_NEAR(look->x, 1.0f, 1e-4f);  // 72 px of a 720 px screen is one axis unit
    EXPECT_NEAR(look->y, -0.5f, 1e-4f);

    // Lifting the fingers releases the hold; a third tap fires while nothing else is down.
    InputInjection::PointerUp(kSteer, open + Vector2{72, -36});
    InputInjection::PointerUp(kBreath, breath);
    InputInjection::PointerDown(kTap, fire);
    InputInjection::PointerUp(kTap, fire);
    Step();
    EXPECT_EQ(recorder()->calls, (Strings{"fire", "hold", "let go", "fire"}));

    // A drag that starts on a control presses it and never turns the view.
    const float x = look->x;
    InputInjection::PointerDown(kSteer, fire);
    Step();
    for (int i = 1; i <= 5; ++i) {
        InputInjection::PointerMove(kSteer, fire + Vector2{-30.0f * i, 0});
        Step();
    }
    InputInjection::PointerUp(kSteer, fire + Vector2{-150, 0});
    Step();
    EXPECT_EQ(look->x, x);
    EXPECT_EQ(recorder()->calls.size(), 4u) << "released away from the button: no click";

    // Keys go the same way.
    InputInjection::KeyDown(KeyCode::Space);
    Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    InputInjection::KeyUp(KeyCode::Space);
    Step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
}

TEST_F(InputInjectionTest, LandsOnControlTellsWhereAPressWouldPressAControl) {
    LoadHud();
    struct Case {
        const char* what;
        Vector2 at;
        bool control;
    };
    const std::vector<Case> cases = {
        {"a button", CenterOf("Canvas/Fire"), true},
        {"a button's label", CenterOf("Canvas/Fire/Label") + Vector2{70, 70}, true},
        {"a locked button (still the UI's)", CenterOf("Canvas/Locked"), true},
        {"a hold handler", CenterOf("Canvas/Breath"), true},
        {"a plain picture", CenterOf("Canvas/Picture"), false},
        {"open ground", {640, 360}, false},
        {"just outside a button", CenterOf("Canvas/Fire") + Vector2{-81, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(InputInjection::LandsOnControl(c.at), c.control) << c.what;
    // Hidden controls no longer count.
    Find("Canvas/Fire")->SetActive(false);
    EXPECT_FALSE(InputInjection::LandsOnControl(cases[0].at));
}

}  // namespace
