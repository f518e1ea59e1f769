// The touch controls of a rig and its rifle holder: the 5-second button lock after a shot or a
// reload (overlapping locks, a refused shot, a rig switched off mid-lock), the hold-breath
// button, the handlers of a rig that is not in use, the frame rate, and the choice of rifle.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RigScene.h"
#include "core/GameManager.h"
#include "gameplay/FPSController.h"
#include "gameplay/FPSInputController.h"
#include "gameplay/Gun.h"
#include "gameplay/GunHanddle.h"
#include "gameplay/LaserPointer.h"
#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "support/GameTest.h"

// A rifle caught in its cool-down after a bolt-action shot: it refuses to fire.
class CoolingGun : public Gun {
public:
    void Start() override {
        // The base start runs first, so whatever state it leaves is overwritten here. With
        // CooldownTime at 1000 the rifle cannot cool down within the few frames a test steps, so
        // it refuses shots throughout.
        Gun::Start();
        gunState = GunState::Cooling;
        CooldownTime = 1000;
    }
    static void Reflect(Reflector<CoolingGun>& r) { r.base<Gun>(); }
};
// Makes the class loadable by name: ARefusedShotStillLocks builds its rifle from scene text that
// says "type": "CoolingGun".
LONGSHOT_COMPONENT(CoolingGun)

namespace {

class ControlsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        GameManager::Instance().GunTextureNo = -1;
    }
    // Builds the scene from JSON pieces and runs one frame, so an active rig has been started when
    // the caller gets it. A non-empty objects string is a comma-separated list without a leading
    // comma, since the joint is added here. The result is null when the scene yields no
    // controller, so callers assert on it first.
    FPSInputController* Load(const std::string& rigFields = "", const std::string& rifles = "", bool active = true,
                             const std::string& objects = "") {
        LoadSceneText(std::string(R"({"objects": [)") + rigscene::Rig(rigFields, rifles, active) +
                      (objects.empty() ? "" : ", " + objects) + "]}");
        // The true argument makes the search cover inactive objects; the frame-rate test loads its
        // rig switched off and still needs the pointer.
        input = Object::FindObjectOfType<FPSInputController>(true);
        Step(1);
        return input;
    }
    static Button* B(const char* name) { return GameObject::Find(name)->GetComponent<Button>(); }
    // The order is scope, reload, fire, and expected vectors must follow it: {false, true, true}
    // means that the scope alone is off.
    static std::vector<bool> Interactable() {
        return {B("ScopeButton")->interactable(), B("ReloadButton")->interactable(), B("FireButton")->interactable()};
    }
    const std::vector<bool> kLocked{false, false, false};
    const std::vector<bool> kFree{true, true, true};
    FPSInputController* input = nullptr;
};

TEST_F(ControlsTest, AShotOrAReloadLocksTheThreeButtonsForFiveSecondsOfGameTime) {
    struct Case {
        const char* what;
        void (FPSInputController::*press)();
        float timeScale;
    } cases[] = {
        {"fire", &FPSInputController::OnShoot, 1},
        {"reload", &FPSInputController::OnReload, 1},
        {"fire in slow motion: the lock stretches", &FPSInputController::OnShoot, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Load(), nullptr);
        Time::SetTimeScale(c.timeScale);
        std::invoke(c.press, input);
        EXPECT_EQ(Interactable(), kLocked);
        // StepSeconds counts real seconds, so game time is divided by the scale: at 0.5, 4.9 s of
        // lock take 9.8 s of stepping, and 0.3 s more carry game time to 5.05 s.
        StepSeconds(4.9 / c.timeScale);
        EXPECT_EQ(Interactable(), kLocked);
        StepSeconds(0.15 / c.timeScale);
        EXPECT_EQ(Interactable(), kFree);
        EXPECT_FALSE(input->buttonsLocked());
        // The scale is global and would otherwise carry into the next case's Load, just as the old
        // rig would stay in the scene without DestroyAll.
        Time::SetTimeScale(1);
        DestroyAll();
    }
}

TEST_F(ControlsTest, ARefusedShotStillLocks) {
    ASSERT_NE(Load("", R"({"name": "Rifle", "components": [{"type": "CoolingGun"}]})"), nullptr);
    Gun* rifle = Object::FindObjectOfType<Gun>();
    ASSERT_NE(rifle, nullptr);
    Step(1);  // the holder's switch-on at start defers the rifle's own start by a frame
    ASSERT_EQ(rifle->state(), GunState::Cooling);
    input->OnShoot();
    // The unchanged state shows that the shot was refused, so the lock checked below comes from
    // the button press and not from a bullet leaving the rifle.
    EXPECT_EQ(rifle->state(), GunState::Cooling);
    EXPECT_EQ(Interactable(), kLocked);
}

TEST_F(ControlsTest, OverlappingLocksEndOnceFiveSecondsAfterTheLastAndRestoreTheEarlierStates) {
    ASSERT_NE(Load(), nullptr);
    B("ScopeButton")->SetInteractable(false);  // the scope was off before any lock
    input->OnShoot();
    StepSeconds(2);
    input->OnShoot();  // fired through the lock (a key, the bot)
    StepSeconds(1);
    input->OnReload();
    // The locks start at 0, 2 and 3 s, so taken singly they would end at 5, 7 and 8 s. This step
    // reaches 7.9 s, where only the last still holds, and the next reaches 8.1 s. The states to
    // restore must be those from before the first lock: read again at the second, all three would
    // be false.
    StepSeconds(4.9);
    EXPECT_EQ(Interactable(), kLocked) << "still 5 s from the reload";
    StepSeconds(0.2);
    EXPECT_EQ(Interactable(), (std::vector<bool>{false, true, true})) << "each button as it was, none flipped";
    StepSeconds(6);
    EXPECT_EQ(Interactable(), (std::vector<bool>{false, true, true})) << "and no late restore follows";
}

TEST_F(ControlsTest, ARigSwitchedOffDuringALockGivesTheButtonsBack) {
    ASSERT_NE(Load(), nullptr);
    input->OnShoot();
    ASSERT_EQ(Interactable(), kLocked);
    input->gameObject()->SetActive(false);
    // No frame runs between the switch-off and this check, so the buttons come back as part of the
    // deactivation itself. The six seconds after it outlast the lock and show that nothing changes
    // them later.
    EXPECT_EQ(Interactable(), kFree);
    StepSeconds(6);
    EXPECT_EQ(Interactable(), kFree);
}

TEST_F(ControlsTest, HoldingTheBreathCalmsTheRigAndLettingGoBringsItBack) {
    ASSERT_NE(Load(), nullptr);
    FPSController* rig = input->GetComponent<FPSController>();
    EXPECT_FLOAT_EQ(rig->breath(), 1);
    input->OnHoldBreath();
    // Breath closes a tenth of the gap to its goal per frame, so thirty frames leave 0.9^30, about
    // 0.042, of it; the release then brings it back to about 0.96.
    Step(30);
    EXPECT_LT(rig->breath(), 0.05f);
    input->OnHoldBreathRelease();
    Step(30);
    EXPECT_GT(rig->breath(), 0.95f);
}

TEST_F(ControlsTest, TheScopeButtonPlaysTheScopeSound) {
    ASSERT_NE(Load(), nullptr);
    AudioSource* source = input->GetComponent<AudioSource>();
    EXPECT_FALSE(source->isPlaying());
    input->OnZoom();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(Interactable(), kFree) << "the scope does not lock the buttons";
}

TEST_F(ControlsTest, ARigNotInUseIgnoresEveryButton) {
    // The HUD calls all six rigs; only the active one may answer. This one was in use before.
    ASSERT_NE(Load(), nullptr);
    input->gameObject()->SetActive(false);
    FPSController* rig = input->GetComponent<FPSController>();
    input->Tag = "untouched";
    // A speaker that could play, so that a scope sound would be heard.
    AudioSource* speaker = GameObject::Create("Speaker")->AddComponent<AudioSource>();
    input->Source = speaker;
    struct Case {
        const char* what;
        void (FPSInputController::*press)();
    } cases[] = {{"fire", &FPSInputController::OnShoot},
                 {"reload", &FPSInputController::OnReload},
                 {"scope", &FPSInputController::OnZoom},
                 {"release", &FPSInputController::OnHoldBreathRelease},
                 {"hold breath", &FPSInputController::OnHoldBreath}};
    // The release has to come before the hold in the table. In the other order it would undo a
    // breath that had been held, and the check after the loop could not see it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::invoke(c.press, input);
        EXPECT_EQ(Interactable(), kFree);
        EXPECT_EQ(input->Tag, "untouched") << "no aim snapshot";
        EXPECT_FALSE(speaker->isPlaying());
    }
    // Had the breath been held, the rig would show it once it runs.
    input->gameObject()->SetActive(true);
    Step(30);
    EXPECT_GT(rig->breath(), 0.95f);
}

TEST_F(ControlsTest, TheControlsAskForSixtyFramesASecondAtTheirStart) {
    Application::SetTargetFrameRate(300);
    ASSERT_NE(Load("", "", false), nullptr);
    // The rig was loaded switched off, so its start is still pending after Load's frame and the
    // 300 stands. Activation plus one more frame lets the start run.
    EXPECT_EQ(Application::targetFrameRate(), 300);
    input->gameObject()->SetActive(true);
    Step(1);
    EXPECT_EQ(Application::targetFrameRate(), 60);
}

// ---- the rifle holder ----

class HolderTest : public ControlsTest {
protected:
    // Three rifles under the rig, none listed: the holder gathers them.
    GunHanddle* Holder() {
        // R1 sits one level deeper, under an object with no rifle of its own, so the search has to
        // go beyond the direct children.
        const std::string rifles = R"({"name": "R0", "components": [{"type": "Gun"}]},
            {"name": "Mount", "children": [{"name": "R1", "components": [{"type": "Gun"}]}]},
            {"name": "R2", "components": [{"type": "Gun"}]})";
        Load("", rifles);
        GunHanddle* h = input ? input->GetComponent<GunHanddle>() : nullptr;
        // The list is copied once so that ActiveRifles needs no holder; position i here is the
        // index that SwitchGun(i) takes.
        if (h) guns = h->Guns;
        return h;
    }
    std::vector<bool> ActiveRifles() const {
        std::vector<bool> out;
        for (const Ref<Gun>& g : guns) out.push_back(g && g->Active);
        return out;
    }
    std::vector<Ref<Gun>> guns;
};

TEST_F(HolderTest, AtStartItGathersTheRiflesHandsThemTheScopeCameraAndActivatesTheFirst) {
    GunHanddle* h = Holder();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(guns.size(), 3u);
    const char* names[] = {"R0", "R1", "R2"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(guns[i]->name(), names[i]) << "in the order they sit under the rig";
        EXPECT_EQ(guns[i]->NormalCamera.get(), h->FPScamera.get());
        EXPECT_FLOAT_EQ(guns[i]->fovTemp, 40);
    }
    EXPECT_EQ(ActiveRifles(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(h->CurrentGun, guns[0]);
    EXPECT_EQ(h->GunIndex, 0);
}

TEST_F(HolderTest, SwitchingActivatesOneRifleWrapsAfterTheLastAndNoneOutOfRange) {
    GunHanddle* h = Holder();
    ASSERT_NE(h, nullptr);
    struct Case {
        const char* what;
        bool next;  // SwitchGun() rather than SwitchGun(index)
        int index;
        std::vector<bool> active;
        int gunIndex;
    } cases[] = {
        {"to the last", false, 2, {false, false, true}, 2},
        {"next after the last is the first", true, 0, {true, false, false}, 0},
        {"next", true, 0, {false, true, false}, 1},
        {"beyond the three: none", false, 5, {false, false, false}, 1},
        {"below zero: none", false, -1, {false, false, false}, 1},
        {"next from there", true, 0, {false, false, true}, 2},
    };
    // The rows share one holder and build on one another. An index outside 0 to 2 switches all
    // rifles off but leaves GunIndex at 1, which is why the last row, a plain next, lands on 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.next)
            h->SwitchGun();
        else
            h->SwitchGun(c.index);
        EXPECT_EQ(ActiveRifles(), c.active);
        EXPECT_EQ(h->GunIndex, c.gunIndex);
    }
}

TEST_F(HolderTest, CommandsReachOnlyAnActiveRifle) {
    GunHanddle* h = Holder();
    ASSERT_NE(h, nullptr);
    FPSController* rig = input->GetComponent<FPSController>();
    // Each rifle gets the rig by hand, so that a missing link cannot be the reason why the first
    // command has no effect; what differs between the two commands is whether a rifle is active.
    for (const Ref<Gun>& g : guns) g->FPSmotor = rig;
    h->SwitchGun(5);  // no rifle active: the hold-breath command goes nowhere
    h->HoldBreath(0);
    Step(30);
    EXPECT_GT(rig->breath(), 0.95f);
    h->SwitchGun(1);
    h->HoldBreath(0);
    Step(30);
    EXPECT_LT(rig->breath(), 0.05f);
}

TEST_F(HolderTest, WithTheScopeCameraOffNoSwitchHappens) {
    GunHanddle* h = Holder();
    ASSERT_NE(h, nullptr);
    // The disabled scope camera blocks both overloads of SwitchGun, before the active rifle or
    // GunIndex is touched.
    h->FPScamera->SetEnabled(false);
    h->SwitchGun(1);
    EXPECT_EQ(ActiveRifles(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(h->GunIndex, 0);
    h->SwitchGun();
    EXPECT_EQ(ActiveRifles(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(h->GunIndex, 0);
}

}  // namespace
