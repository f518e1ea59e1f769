// The player's options as the mission takes them: the left-handed layout of the controls,
// hold-breath by toggle and its button, and reduced camera motion in the rig and the
// bullet-time ladder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RigScene.h"
#include "core/PlayerOptions.h"
#include "core/PrefsKeys.h"
#include "gameplay/BreathButtonLook.h"
#include "gameplay/FPSController.h"
#include "gameplay/FPSInputController.h"
#include "gameplay/HandedText.h"
#include "gameplay/Handler.h"
#include "gameplay/MirrorLayout.h"
#include "gameplay/Move_SlowMo.h"
#include "platform/Application.h"
#include "platform/Object.h"
#include "platform/Prefs.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "support/GameTest.h"

namespace {

// Writes the stored preference directly, the way each test here makes its choice. Called before a
// scene is built it tests how components start; called afterwards, with frames stepped, it tests
// whether they notice the change.
void Choose(const char* key, int value) { Prefs::SetInt(key, value); }

// ---- the left-handed layout -------------------------------------------------------------

struct Placement {
    // The values that mirroring may change. The size isn't among them; the drawn width is compared
    // on screen instead.
    Vector2 anchorMin, anchorMax, pivot, position;
};

// A copy, so it keeps the designed values while the control itself is moved.
Placement Of(const RectTransform& rt) { return {rt.anchorMin, rt.anchorMax, rt.pivot, rt.anchoredPosition}; }

void ExpectNear(Vector2 have, Vector2 want, const char* what) {
    EXPECT_NEAR(have.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(have.y, want.y, 1e-5f) << what;
}

void ExpectPlacement(const RectTransform& rt, const Placement& p) {
    ExpectNear(rt.anchorMin, p.anchorMin, "anchorMin");
    ExpectNear(rt.anchorMax, p.anchorMax, "anchorMax");
    ExpectNear(rt.pivot, p.pivot, "pivot");
    ExpectNear(rt.anchoredPosition, p.position, "anchoredPosition");
}

class LeftHanded : public GameTest {
protected:
    // A canvas with the controls of the HUD's corners and edges, and the layout over them.
    void Build(const std::string& extraTarget = "") {
        // Title is left out of Targets on purpose of comparison: it must not move. The extra text
        // lands inside the Targets array after the fourth entry, so it has to begin with a comma.
        LoadSceneText(R"({"objects": [{"name": "Canvas", "components": [
              {"type": "Canvas", "fields": {"referenceResolution": [1280, 720]}},
              {"type": "MirrorLayout", "fields": {"Targets": ["#fire/RectTransform", "#breath/RectTransform",
                   "#settings/RectTransform", "#zoom/RectTransform")" + extraTarget + R"(]}}],
            "children": [
              {"id": "fire", "name": "Fire", "components": [{"type": "RectTransform", "fields": {"anchorMin": [1, 0],
                  "anchorMax": [1, 0], "anchoredPosition": [-150, 145], "sizeDelta": [210, 210]}}, {"type": "Image"}]},
              {"id": "breath", "name": "Breath", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0, 0],
                  "anchorMax": [0, 0], "anchoredPosition": [150, 150], "sizeDelta": [180, 180]}}, {"type": "Image"}]},
              {"id": "settings", "name": "Settings", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0, 1],
                  "anchorMax": [0, 1], "pivot": [0, 1], "anchoredPosition": [24, -24], "sizeDelta": [104, 104]}}, {"type": "Image"}]},
              {"id": "zoom", "name": "Zoom", "components": [{"type": "RectTransform", "fields": {"anchorMin": [1, 0],
                  "anchorMax": [1, 0], "anchoredPosition": [-64, 405], "sizeDelta": [96, 280]}}, {"type": "Image"}]},
              {"id": "title", "name": "Title", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0.5, 1],
                  "anchorMax": [0.5, 1], "anchoredPosition": [0, -20], "sizeDelta": [220, 76]}}, {"type": "Image"}]}]}]})");
        layout = Object::FindObjectOfType<MirrorLayout>();
        ASSERT_NE(layout, nullptr) << logs.Dump();
        Step(1);
    }
    // Finds the control anew on each call, since a rebuilt scene has new objects. The rectangle is
    // returned by value and outlives the scene it was measured in.
    Rect Screen(const char* name) { return GameObject::Find(std::string("Canvas/") + name)->GetComponent<RectTransform>()->screenRect(); }
    MirrorLayout* layout = nullptr;
};

// One control mirrored: the anchors swap sides, the pivot and the offset turn round, and twice
// gives the designed placement back.
TEST_F(LeftHanded, AControlIsMirroredAcrossItsParent) {
    struct Case {
        const char* what;
        Placement designed, mirrored;
    };
    // Each horizontal anchor x becomes 1 - x and the two change places, so that the minimum stays
    // the smaller: 0.1 to 0.4 turns into 0.6 to 0.9. The pivot goes from 0.25 to 0.75 and the
    // offset from 10 to -10. Vertical values stay, and the centred control comes out as it went
    // in.
    const Case cases[] = {
        {"lower right corner", {{1, 0}, {1, 0}, {0.5f, 0.5f}, {-150, 145}}, {{0, 0}, {0, 0}, {0.5f, 0.5f}, {150, 145}}},
        {"upper left, pivot in the corner", {{0, 1}, {0, 1}, {0, 1}, {24, -24}}, {{1, 1}, {1, 1}, {1, 1}, {-24, -24}}},
        {"stretched over the left part", {{0.1f, 0}, {0.4f, 1}, {0.25f, 0.5f}, {10, 0}},
         {{0.6f, 0}, {0.9f, 1}, {0.75f, 0.5f}, {-10, 0}}},
        {"centred", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 30}}, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 30}}},
    };
    // One object serves all the cases, so each case writes all four values before mirroring.
    GameObject* go = GameObject::Create("Control");
    RectTransform* rt = go->AddComponent<RectTransform>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt->anchorMin = c.designed.anchorMin;
        rt->anchorMax = c.designed.anchorMax;
        rt->pivot = c.designed.pivot;
        rt->anchoredPosition = c.designed.position;
        MirrorLayout::Mirror(*rt);
        ExpectPlacement(*rt, c.mirrored);
        MirrorLayout::Mirror(*rt);
        ExpectPlacement(*rt, c.designed);
    }
}

// Chosen before the mission: every listed control is drawn where its mirror image was, on the
// other side of the screen's centre line; what is not listed stays.
TEST_F(LeftHanded, TheControlsStartOnTheOtherSide) {
    Build();
    std::vector<Rect> designed;
    // The order here gives the indices used below: the four listed controls are 0 to 3 and Title
    // is 4. They are measured before DestroyAll takes the scene away.
    for (const char* n : {"Fire", "Breath", "Settings", "Zoom", "Title"}) designed.push_back(Screen(n));
    // The fixture has a method called Screen too, but a name in front of :: is looked up only
    // among types and namespaces, so this still reaches the platform's class.
    const float width = (float)Screen::width();
    DestroyAll();
    Choose(PrefsKeys::LeftHanded, 1);
    Build();
    EXPECT_TRUE(layout->mirrored());
    int i = 0;
    for (const char* n : {"Fire", "Breath", "Settings", "Zoom"}) {
        SCOPED_TRACE(n);
        const Rect now = Screen(n), was = designed[i++];
        // The new left edge lies as far from the left as the old right edge lay from the right. On
        // a screen 1280 wide at scale 1, Fire spans 1025 to 1235, so its mirrored x is 1280 - 1235
        // = 45.
        EXPECT_NEAR(now.x, width - (was.x + was.width), 0.5f);
        EXPECT_NEAR(now.y, was.y, 0.5f);
        EXPECT_NEAR(now.width, was.width, 0.5f);
    }
    EXPECT_NEAR(Screen("Title").x, designed[4].x, 0.5f);
    EXPECT_TRUE(Logged("Left-handed layout: 4 controls on their mirrored side"));
}

// Changed in the mission's settings panel: the controls follow, and back again, never twice.
TEST_F(LeftHanded, AChangeDuringTheMissionMovesTheControlsOnce) {
    Build();
    RectTransform* fire = GameObject::Find("Canvas/Fire")->GetComponent<RectTransform>();
    const Placement designed = Of(*fire);
    // The unmirrored start is checked first; otherwise the later true could be there from the
    // beginning.
    EXPECT_FALSE(layout->mirrored());
    Choose(PrefsKeys::LeftHanded, 1);
    Step(3);
    EXPECT_TRUE(layout->mirrored());
    EXPECT_EQ(fire->anchoredPosition, (Vector2{150, 145}));
    Choose(PrefsKeys::LeftHanded, 0);
    Step(3);
    ExpectPlacement(*fire, designed);
    // One line for the move and one for the way back. The position alone can't show this, because
    // a control flipped on each of three frames ends up where a single flip puts it.
    EXPECT_EQ(logs.Count(LogLevel::Info, "layout: 4 controls"), 2);
}

TEST_F(LeftHanded, AnEmptyTargetIsNamedOnceAndTheOthersMove) {
    // The option goes on, off and on again, so the layout passes over the empty entry three times
    // while a single error is allowed. Entry 4 is counted from zero and comes right after the four
    // real controls.
    Choose(PrefsKeys::LeftHanded, 1);
    Build(R"(, "#nobody/RectTransform")");
    EXPECT_TRUE(layout->mirrored());
    EXPECT_EQ(GameObject::Find("Canvas/Fire")->GetComponent<RectTransform>()->anchoredPosition, (Vector2{150, 145}));
    Choose(PrefsKeys::LeftHanded, 0);
    Step(2);
    Choose(PrefsKeys::LeftHanded, 1);
    Step(2);
    EXPECT_EQ(logs.Count(LogLevel::Error, "MirrorLayout on 'Canvas': Targets entry 4 is empty; that control keeps its side"), 1);
}

// A text that names sides follows the layout: at its start, while shown, and when shown again
// after a change made while it was hidden; its designed wording comes back unchanged.
TEST_F(LeftHanded, TextsNamingSidesFollowTheLayout) {
    const std::string right = "the slider on the right zooms; hold BREATH (left thumb)";
    const std::string left = "the slider on the left zooms; hold BREATH (right thumb)";
    // The right-handed wording is the Text's own and the left-handed one belongs to HandedText, so
    // the designed text has to be remembered by the component before it is replaced.
    auto build = [&] {
        LoadSceneText(R"({"objects": [{"name": "Help", "components": [{"type": "RectTransform"},
            {"type": "Text", "fields": {"text": ")" + right + R"("}},
            {"type": "HandedText", "fields": {"LeftHanded": ")" + left + R"("}}]}]})");
        Step(1);
        return GameObject::Find("Help");
    };
    auto shown = [](GameObject* go) { return go->GetComponent<Text>()->text; };

    GameObject* help = build();
    EXPECT_EQ(shown(help), right);
    Choose(PrefsKeys::LeftHanded, 1);
    Step(1);
    EXPECT_EQ(shown(help), left);
    // The option changes and a frame passes while the object is inactive, so the text has to catch
    // up when it is shown again.
    help->SetActive(false);
    Choose(PrefsKeys::LeftHanded, 0);
    Step(1);
    help->SetActive(true);
    // No frame is stepped after SetActive: the right wording must already be there when the object
    // appears, or the stale one could be drawn.
    EXPECT_EQ(shown(help), right);

    DestroyAll();
    // Now the option is set before the text exists, so the replacement has to happen at its start
    // and not in answer to a change.
    Choose(PrefsKeys::LeftHanded, 1);
    help = build();
    EXPECT_EQ(shown(help), left);
    EXPECT_TRUE(help->GetComponent<HandedText>()->leftHandedShown());
}

// ---- hold breath --------------------------------------------------------------------------

class Breath : public GameTest {
protected:
    // The rig's scene text supplies the input, the controller and the handler; this adds the
    // button with its look and a child label for the caption.
    void Build() {
        LoadSceneText(R"({"objects": [)" + rigscene::Rig() + R"(,
            {"id": "button", "name": "HoldBreathButton", "components": [{"type": "RectTransform"},
                {"type": "Image", "fields": {"color": [0.1, 0.3, 0.5, 0.8]}},
                {"type": "BreathButtonLook", "fields": {"Face": "#button/Image", "HeldColor": [1, 0.7, 0.2, 1],
                    "Caption": "#label/Text", "HoldCaption": "HOLD", "ToggleCaption": "TAP TO HOLD",
                    "LatchedCaption": "TAP TO BREATHE"}}],
             "children": [{"id": "label", "name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]}]})");
        input = Object::FindObjectOfType<FPSInputController>();
        rig = Object::FindObjectOfType<FPSController>();
        handler = Object::FindObjectOfType<Handler>();
        ASSERT_TRUE(input && rig && handler) << logs.Dump();
        button = GameObject::Find("HoldBreathButton");
        // The rig's text gives the handler no fields, so the button and the controller are linked
        // here, before the first frame runs with them.
        handler->HoldBreath = button;
        handler->Controller = rig;
        Step(1);
    }
    std::string Caption() { return button->GetComponentInChildren<Text>()->text; }
    Color Face() { return button->GetComponent<Image>()->color; }
    FPSInputController* input = nullptr;
    FPSController* rig = nullptr;
    Handler* handler = nullptr;
    GameObject* button = nullptr;
};

// Press and release in turn, in each mode: the breath is held while pressed, or from one press
// to the next with the toggle.
TEST_F(Breath, HeldWhilePressedOrFromOneTapToTheNext) {
    struct Case {
        bool toggle;
        std::vector<bool> heldAfterEach;  // after press, release, press, release
    };
    // With hold, the breath follows the finger. With the toggle, the first press latches it, the
    // release leaves it on, the second press ends it and the last release changes nothing: true,
    // true, false, false.
    for (const Case& c : {Case{false, {true, false, true, false}}, Case{true, {true, true, false, false}}}) {
        SCOPED_TRACE(c.toggle ? "toggle" : "hold");
        DestroyAll();
        Choose(PrefsKeys::BreathToggle, c.toggle ? 1 : 0);
        Build();
        for (size_t i = 0; i < c.heldAfterEach.size(); ++i) {
            // Even steps press and odd steps release.
            if (i % 2 == 0) input->OnHoldBreath();
            else input->OnHoldBreathRelease();
            Step(1);
            EXPECT_EQ(rig->breathHeld(), c.heldAfterEach[i]) << "after step " << i;
            // Latched means held by a tap: in hold mode it must stay false even while the breath
            // is held.
            EXPECT_EQ(input->breathLatched(), c.toggle && c.heldAfterEach[i]) << "after step " << i;
        }
    }
}

// A breath held by a tap is let go with its button (the scope left, a bullet-camera shot) and
// with the rig.
TEST_F(Breath, ATapsHoldEndsWithItsButtonOrTheRig) {
    Choose(PrefsKeys::BreathToggle, 1);
    Build();
    input->OnHoldBreath();
    Step(2);
    ASSERT_TRUE(rig->breathHeld());
    // Neither a second tap nor a release is sent; hiding the button has to end the hold by itself
    // within one frame.
    button->SetActive(false);
    Step(1);
    EXPECT_FALSE(rig->breathHeld());
    EXPECT_FALSE(input->breathLatched());

    // Shown again before the tap, because a hidden button would let the new hold go for the reason
    // already tested.
    button->SetActive(true);
    input->OnHoldBreath();
    Step(1);
    ASSERT_TRUE(input->breathLatched());
    // No frame is stepped before the checks: both the latch and the rig's held breath must be gone
    // when SetEnabled returns.
    input->SetEnabled(false);
    EXPECT_FALSE(input->breathLatched());
    EXPECT_FALSE(rig->breathHeld());
}

// The button says how it works and lights while the breath is held.
TEST_F(Breath, TheButtonShowsTheModeAndTheHeldBreath) {
    Build();
    // Taken before any breath is held, so the checks below can demand exactly this colour back.
    const Color designed = Face();
    EXPECT_EQ(Caption(), "HOLD");
    input->OnHoldBreath();
    Step(1);
    EXPECT_EQ(Face(), (Color{1, 0.7f, 0.2f, 1}));
    input->OnHoldBreathRelease();
    Step(1);
    EXPECT_EQ(Face(), designed);

    // The mode changes in a running scene with no breath held, and the caption must follow within
    // a frame.
    Choose(PrefsKeys::BreathToggle, 1);
    Step(1);
    EXPECT_EQ(Caption(), "TAP TO HOLD");
    // Press and release come in the same frame, as in a quick tap. The latch must survive the
    // release, which is why the face is lit with no finger down.
    input->OnHoldBreath();
    input->OnHoldBreathRelease();
    Step(1);
    EXPECT_EQ(Caption(), "TAP TO BREATHE");
    EXPECT_EQ(Face(), (Color{1, 0.7f, 0.2f, 1}));
    input->OnHoldBreath();
    Step(1);
    EXPECT_EQ(Caption(), "TAP TO HOLD");
    EXPECT_EQ(Face(), designed);
}

// ---- reduced camera motion ----------------------------------------------------------------

class Motion : public GameTest {
protected:
    // A smaller rig than the one for the breath tests: just the motor, a head and a camera under
    // it. The view's local position is what the bob moves, so it can be measured apart from the
    // walking of the root.
    void Build() {
        LoadSceneText(R"({"objects": [{"name": "Rig", "components": [{"type": "CharacterController"},
            {"type": "FPSController", "fields": {"FPSmain": "#head"}}],
            "children": [{"id": "head", "name": "Head", "position": [0, 1.3, 0], "children": [
                {"name": "View", "components": [{"type": "Camera"}]}]}]}]})");
        rig = Object::FindObjectOfType<FPSController>();
        ASSERT_NE(rig, nullptr) << logs.Dump();
        view = rig->transform()->Find("Head")->Find("View");
        Step(1);
    }
    FPSController* rig = nullptr;
    Transform* view = nullptr;
};

TEST_F(Motion, TheKickOfAShotIsGentler) {
    struct Case {
        int reduced;
        float share;
    };
    // With the share of 0.4, a kick of 10 becomes 4 and a roll of 5 becomes 2.
    for (const Case c : {Case{0, 1.0f}, Case{1, 0.4f}}) {
        SCOPED_TRACE(c.reduced);
        DestroyAll();
        Choose(PrefsKeys::ReducedMotion, c.reduced);
        Build();
        rig->Stun(10);
        rig->CameraForceRotation({0, 0, 5});
        // Read before any frame is stepped, so nothing a frame does to the kick can blur the
        // comparison.
        EXPECT_FLOAT_EQ(rig->recoil(), 10 * c.share);
        EXPECT_FLOAT_EQ(rig->rollKick().z, 5 * c.share);
    }
}

// Walking bobs the view up, down and sideways; with reduced motion the view holds the height
// the bob starts at and never sways.
TEST_F(Motion, TheViewDoesNotBob) {
    struct Case {
        int reduced;
        bool bobs;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.reduced);
        DestroyAll();
        Choose(PrefsKeys::ReducedMotion, c.reduced);
        Build();
        // Taken after the standing frame in Build; the sideways sway and the final height are both
        // measured from here.
        const Vector3 rest = view->localPosition();
        // Starting values beyond any real height, so the first measured frame replaces both.
        float lowest = 1e9f, highest = -1e9f, sideways = 0;
        for (int i = 0; i < 300; ++i) {
            // The boost and the move are given anew on every frame, as held controls would give
            // them.
            rig->Boost(3);
            rig->Move({0, 0, 1});
            Step(1);
            // The first 180 frames are left out, since the change from standing to moving would
            // count as a bob; the remaining 120 are measured.
            if (i < 180) continue;  // settled
            lowest = std::min(lowest, view->localPosition().y);
            highest = std::max(highest, view->localPosition().y);
            sideways = std::max(sideways, std::fabs(view->localPosition().x - rest.x));
        }
        // A rig that stood still wouldn't bob either, so without this check the reduced case could
        // pass for the wrong reason.
        EXPECT_GT(rig->transform()->position().z, 1.0f) << "the motor walked forward";
        if (c.bobs) {
            EXPECT_GT(highest - lowest, 0.1f);
            EXPECT_GT(sideways, 0.05f);
        } else {
            EXPECT_LT(highest - lowest, 1e-3f);
            EXPECT_LT(sideways, 1e-3f);
            // The view is held 0.6 above its resting height, so reduced motion while moving isn't
            // the same as the standing view.
            EXPECT_NEAR(highest, rest.y + 0.3f * 2, 0.01f);  // the running bob's height at its start
        }
    }
}

// Records the time scale of every frame.
class ScaleProbe : public Behaviour {
public:
    // Belongs to the test and must be set before the probe's first LateUpdate, which reads it
    // unchecked.
    std::vector<float>* seen = nullptr;
    // Adds a value only when it differs from the last one, so frames at 1, 1, 0.4, 0.4 leave 1,
    // 0.4. LateUpdate comes after the frame's updates and so sees the scale they settled on.
    void LateUpdate() override {
        if (seen->empty() || seen->back() != Time::timeScale()) seen->push_back(Time::timeScale());
    }
};

// A bullet-time shot of 200 units with no hit: each step of the ladder is faster with reduced
// motion, and the shot takes less real time.
TEST_F(Motion, SlowMotionIsShorter) {
    struct Case {
        int reduced;
        std::vector<float> ladder;
    };
    // The reduced steps are the full ones times 2.5: 0.03 gives 0.075, 0.035 gives 0.0875 and 0.06
    // gives 0.15. The 0.4 becomes 1.0, which is the scale already in force, so the probe records
    // no change and the list is one entry shorter.
    const Case cases[] = {{0, {1.0f, 0.4f, 0.03f, 0.035f, 0.06f, 1.0f}},
                          {1, {1.0f, 0.075f, 0.0875f, 0.15f, 1.0f}}};
    int frames[2] = {0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reduced);
        DestroyAll();
        // The list is expected to begin at 1.0, so a scale left over from the previous case has to
        // be cleared.
        ResetTime();
        Choose(PrefsKeys::ReducedMotion, c.reduced);
        GameObject* h = GameObject::Create("Handler");
        Handler* handler = h->AddComponent<Handler>();
        handler->GunView = GameObject::Create("GunView")->AddComponent<Camera>();
        // Set by hand in place of a rifle; Distance agrees with the goal placed 200 units ahead of
        // the bullet.
        handler->Distance = 200;
        handler->firstDistance = 10;
        handler->Second = 170;
        // Starts with the scale before the shot, so the first step of the ladder is recorded as a
        // change from it.
        std::vector<float> seen{Time::timeScale()};
        GameObject::Create("Probe")->AddComponent<ScaleProbe>()->seen = &seen;
        GameObject* goal = GameObject::Create("Goal");
        goal->transform()->SetPosition({0, 2, 200});
        Prefab prefab = Prefab::Load("bullet_slowmo");
        ASSERT_TRUE(prefab);
        // A Ref tests false once its object is destroyed, which is what ends the loop below; a
        // plain pointer would still look valid.
        Ref<GameObject> bullet = Object::Instantiate(prefab, {0, 2, 0}, Quaternion::identity());
        ASSERT_TRUE(bullet);
        bullet->GetComponent<Move_SlowMo>()->pointtomove = goal->transform();
        Step(1);
        int n = 0;
        // The limit keeps a bullet that never ends from hanging the test; the assertion on the
        // bullet then reports it.
        while (bullet && n < 20000) {
            Step(1);
            ++n;
        }
        // Lets the probe run after the bullet has gone, so the return to normal speed is in the
        // list too.
        Step(2);
        ASSERT_FALSE(bullet) << "the shot never ended";
        frames[c.reduced] = n;
        // The sizes must agree before the loop below, which indexes the expected ladder by the
        // recorded one.
        ASSERT_EQ(seen.size(), c.ladder.size()) << ::testing::PrintToString(seen);
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], c.ladder[i], 1e-5f) << "step " << i;
    }
    // Frames stepped are the measure of real time here, because the time scale doesn't change how
    // many are counted. Reduced motion must take less than half as many: 1000 full frames would
    // allow at most 499.
    EXPECT_LT(frames[1] * 2, frames[0]) << "full " << frames[0] << " frames, reduced " << frames[1];
}

}  // namespace
