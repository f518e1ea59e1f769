// The camera rig's look maths, frame by frame: limits, smoothing, sway and breath, recoil and
// roll kick, the bob, the per-frame turn, and what it does with a faulty rig.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gameplay/FPSController.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "support/EngineTest.h"

namespace {

// Euler angles come back in 0 .. 360; read them in (-180, 180].
float Signed(float deg) { return Mathf::DeltaAngle(0, deg); }

// A rig as the prefab builds it: capsule and controller on the root, a head that turns, the
// view camera under it, and a rifle camera.
class Rig : public EngineTest {
protected:
    // Joins every logged line whatever its level, in spite of the name, so the message of a failed
    // load shows warnings and information too.
    std::string LoadFaults() const {
        std::string out;
        for (const auto& [level, text] : logs.lines()) out += text + "\n";
        return out;
    }
    // Assembles the scene from optional parts. controllerFields is a bare list of JSON fields
    // without a leading comma. GunView refers to "#gun", so that field is written only along with
    // the camera branch that defines the id. Without the camera, view stays null, and a test of
    // that rig may read only the head.
    void Build(const std::string& controllerFields = "", bool withMotor = true, bool withCamera = true) {
        std::string components = withMotor ? R"({"type": "CharacterController"},)" : "";
        components += R"({"type": "FPSController", "fields": {"FPSmain": "#head")";
        if (withCamera) components += R"(, "GunView": "#gun")";
        if (!controllerFields.empty()) components += ", " + controllerFields;
        components += "}}";
        std::string camera = withCamera ? R"(, "children": [{"name": "View", "components": [{"type": "Camera"}],
            "children": [{"id": "gun", "name": "Gun", "components": [{"type": "Camera"}]}]}])"
                                        : "";
        LoadSceneText(R"({"objects": [{"name": "Rig", "components": [)" + components +
                      R"(], "children": [{"id": "head", "name": "Head", "position": [0, 1.3, 0])" + camera + "}]}]}");
        rig = Object::FindObjectOfType<FPSController>();
        ASSERT_NE(rig, nullptr) << "the rig did not load: " << LoadFaults();
        head = rig->transform()->Find("Head");
        ASSERT_NE(head, nullptr);
        view = head->Find("View");
        Step(1);  // Start, then a first frame with no input
    }
    // One frame with this look input, as the touch controls give it.
    void Look(float x, float y, int frames = 1) {
        // The input is given anew before each frame. Look(0, 0) is therefore not the same as
        // leaving the rig alone: it feeds a zero drag, whereas a rig that gets no Aim turns by the
        // touch axes.
        for (int i = 0; i < frames; ++i) {
            rig->Aim({x, y});
            Step(1);
        }
    }
    float HeadYaw() const { return Signed(head->localEulerAngles().y); }
    // A positive Euler x tilts the head down, so the sign is turned to compare it with pitch(),
    // which counts upward.
    float HeadPitchUp() const { return -Signed(head->localEulerAngles().x); }

    FPSController* rig = nullptr;
    Transform* head = nullptr;
    Transform* view = nullptr;
};

// Yaw drags add up without a limit while only the view is held: 10 units ask for 150 degrees and
// show 45; 5 units back leave 75, still beyond the limit, and 8 back leave 30, which shows. The
// pitch target itself is held: 5 units up stop at 10, so one unit down gives -5 at once.
TEST_F(Rig, TurnsAreHeldWithinTheLimitsAndTheYawTargetWindsUpPastThem) {
    struct Case {
        const char* what;
        std::vector<Vector2> drags;  // one frame each, then the view settles
        float yaw, pitchUp;          // where the view settles
        float yawTarget;             // the yaw target left behind
    };
    // Limits: yaw -30 .. 45, pitch -20 .. 10; 15 degrees per unit of drag.
    const Case cases[] = {
        {"inside the limits", {{1, 0}, {0, -0.5f}}, 15, -7.5f, 15},
        {"past the right limit", {{10, 0}}, 45, 0, 150},
        {"back less than the overshoot stays at the limit", {{10, 0}, {-5, 0}}, 45, 0, 75},
        {"back more than the overshoot leaves the limit", {{10, 0}, {-8, 0}}, 30, 0, 30},
        {"past the left limit", {{-4, 0}}, -30, 0, -60},
        {"pitch up stops at once: its target is held too", {{0, 5}, {0, -1}}, 0, -5, 0},
        {"pitch down past the limit", {{0, -4}}, 0, -20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAll();
        Build(R"("minimumX": -30, "maximumX": 45, "minimumY": -20, "maximumY": 10)");
        for (Vector2 d : c.drags) {
            Look(d.x, d.y);
            Look(0, 0, 40);
        }
        EXPECT_NEAR(rig->yaw(), c.yaw, 1e-3f);
        EXPECT_NEAR(rig->pitch(), c.pitchUp, 1e-3f);
        EXPECT_NEAR(rig->yawTarget(), c.yawTarget, 1e-3f);
        EXPECT_GE(rig->pitchTarget(), -20.0f);
        EXPECT_LE(rig->pitchTarget(), 10.0f);
        EXPECT_NEAR(HeadYaw(), c.yaw, 1e-2f);
        EXPECT_NEAR(HeadPitchUp(), c.pitchUp, 1e-2f);
    }
}

TEST_F(Rig, AFullTurnWithoutYawLimitsStartsAgainFromNorth) {
    Build();
    Look(24.5f, 0);  // 367.5 degrees wanted: the view passes 360 on its way
    Look(0, 0, 40);
    // The 367.5 degrees do not come out as 7.5: once the view passes 360, both the yaw and its
    // target go back to 0 and the rest of the drag is dropped.
    EXPECT_FLOAT_EQ(rig->yaw(), 0);
    EXPECT_FLOAT_EQ(rig->yawTarget(), 0);
}

// The kept share is Speed times 0.02, clamped to 1. Speed 30 gives 0.6, so 15 degrees show as 6
// after one frame and 9.6 after two. Speed 80 gives 1.6, held to 1, and the view does not move.
TEST_F(Rig, SmoothingKeepsTheShareOfTheOldAngleThatSpeedTimesTheStepGives) {
    struct Case {
        float speed;
        float afterOne, afterTwo;  // yaw after the drag frame and one more
    };
    // A drag of one unit (15 degrees) with the 0.02 s physics step.
    const Case cases[] = {
        {30, 15 * 0.4f, 15 * (1 - 0.6f * 0.6f)},  // keeps 60 % of the old angle per frame
        {0, 15, 15},                              // no smoothing
        {50, 0, 0},                               // factor 1: the view holds still
        {80, 0, 0},                               // clamped to 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Speed " + std::to_string(c.speed));
        DestroyAll();
        Build("\"Speed\": " + std::to_string(c.speed));
        Look(1, 0);
        EXPECT_NEAR(rig->yaw(), c.afterOne, 1e-4f);
        Look(0, 0);
        EXPECT_NEAR(rig->yaw(), c.afterTwo, 1e-4f);
        Look(0, 0, 60);
        EXPECT_NEAR(rig->yaw(), c.speed < 50 ? 15.0f : 0.0f, 1e-3f);
    }
}

TEST_F(Rig, SensitivityAndTheRiflesFactorsScaleTheDrag) {
    Build(R"("sensitivityX": 2.5, "sensitivityY": 4, "Speed": 0)");
    rig->sensitivityXMult = 2;
    rig->sensitivityYMult = 0.5f;
    // With Speed 0 one frame shows the whole turn: 1 x 2.5 x 2 = 5 degrees of yaw and 1 x 4 x 0.5
    // = 2 degrees of pitch.
    Look(1, 1);
    EXPECT_NEAR(rig->yaw(), 5, 1e-4f);
    EXPECT_NEAR(rig->pitch(), 2, 1e-4f);
}

TEST_F(Rig, NoDriftAtAllWhileNotScoped) {
    Build();
    Look(0, 0, 300);
    EXPECT_EQ(rig->sway().x, 0);
    EXPECT_EQ(rig->sway().y, 0);
    EXPECT_EQ(rig->yaw(), 0);
    EXPECT_EQ(rig->pitch(), 0);
}

TEST_F(Rig, ScopedTheViewDriftsHoldingTheBreathCalmsItAndReleasingBringsItBack) {
    // A fixed seed makes the drift the same in each run, since the thresholds below compare
    // measured amounts.
    Random::InitState(7);
    Build(R"("noiseX": 2, "noiseY": 2)");
    rig->Noise = true;
    Look(0, 0, 120);
    // Despite its name this is the total yaw drift after 120 frames, not a rate. It serves as the
    // yardstick for how little may be left once the breath is held.
    const float driftPerFrameBreathing = std::fabs(rig->yawTarget());
    EXPECT_GT(driftPerFrameBreathing, 0.0f) << "the sway should have moved the view";

    rig->Holdbreath(0);
    Look(0, 0, 1);
    EXPECT_NEAR(rig->breath(), 0.9f, 1e-5f);  // a tenth of the way per frame
    Look(0, 0, 29);
    EXPECT_NEAR(rig->breath(), std::pow(0.9f, 30), 1e-4f);
    const float heldYaw = rig->yawTarget(), heldPitch = rig->pitchTarget();
    // The breath is at about 0.04 by now and still falling, so sixty more frames may add little
    // more than a twentieth of the earlier drift.
    Look(0, 0, 60);
    EXPECT_NE(rig->sway().x, 0) << "the sway itself goes on; only its effect is held";
    EXPECT_LT(std::fabs(rig->yawTarget() - heldYaw), 0.05f * driftPerFrameBreathing + 1e-3f);
    EXPECT_LT(std::fabs(rig->pitchTarget() - heldPitch), 0.05f * driftPerFrameBreathing + 1e-3f);

    rig->Holdbreath(1);
    // Sixty frames at a tenth of the gap leave 0.9^60, about 0.0018, just inside the tolerance of
    // 0.002; fewer frames would not be enough.
    Look(0, 0, 60);
    EXPECT_NEAR(rig->breath(), 1.0f, 2e-3f);
    EXPECT_GT(std::fabs(rig->yawTarget() - heldYaw) + std::fabs(rig->pitchTarget() - heldPitch), 0.01f)
        << "breathing again should bring the drift back";

    rig->Noise = false;
    Look(0, 0);
    EXPECT_EQ(rig->sway().x, 0);
    EXPECT_EQ(rig->sway().y, 0);
}

TEST_F(Rig, TheSwayStandsStillWhileTimeIsStopped) {
    Random::InitState(3);
    Build(R"("noiseX": 2, "noiseY": 2)");
    rig->Noise = true;
    Look(0, 0, 30);
    const Vector2 before = rig->sway();
    Time::SetTimeScale(0);
    Look(0, 0, 30);
    EXPECT_EQ(rig->sway().x, before.x);
    EXPECT_EQ(rig->sway().y, before.y);
}

TEST_F(Rig, RecoilLiftsTheViewAndLosesATwentiethPerFrame) {
    Build();
    // Stun(10) has already lost its first twentieth when the frame ends, hence 9.5; after twenty
    // frames about 3.58 is left. The head shows pitch plus recoil, while pitch() stays free of it.
    rig->Stun(10);
    Look(0, 0);
    EXPECT_NEAR(rig->recoil(), 9.5f, 1e-5f);
    EXPECT_NEAR(HeadPitchUp(), 9.5f, 1e-3f);
    EXPECT_NEAR(rig->pitch(), 0, 1e-6f) << "the recoil rides on top of the pitch";
    Look(0, 0, 19);
    EXPECT_NEAR(rig->recoil(), 10 * std::pow(0.95f, 20), 1e-4f);
    EXPECT_NEAR(HeadPitchUp(), rig->recoil(), 1e-3f);
}

TEST_F(Rig, TheRollKickDecaysBackToTheCamerasRestEveryPhysicsStep) {
    Build();
    rig->CameraForceRotation({0, 0, 8});
    StepSeconds(0.02);  // frames until one physics step has run
    const float afterFirst = rig->rollKick().z;
    EXPECT_LT(afterFirst, 8.0f);
    EXPECT_GT(afterFirst, 8.0f * 0.94f - 0.5f);
    EXPECT_GT(Signed(view->localEulerAngles().z), 0.0f) << "the camera rolls toward the kick";
    StepSeconds(3);
    EXPECT_LT(std::fabs(rig->rollKick().z), 0.01f);
    EXPECT_LT(std::fabs(Signed(view->localEulerAngles().z)), 0.05f);
}

TEST_F(Rig, StandingTheCameraSettlesThreeTenthsAboveItsRest) {
    Build();
    StepSeconds(4);
    EXPECT_NEAR(view->localPosition().x, 0, 1e-4f);
    EXPECT_NEAR(view->localPosition().y, 0.3f, 1e-3f);
    EXPECT_NEAR(view->localPosition().z, 0, 1e-4f);
}

TEST_F(Rig, WalkingTheCameraBobsSidewaysAndFasterWhenBoosted) {
    struct Case {
        float boost;
        float minSideways;
    };
    for (const Case& c : {Case{1, 0.01f}, Case{3, 0.05f}}) {
        SCOPED_TRACE("boost " + std::to_string(c.boost));
        DestroyAll();
        Build();
        float sideways = 0;
        for (int i = 0; i < 120; ++i) {
            // The boost eases back toward 1 by itself, so it is renewed each frame. The bob swings
            // to both sides, so the largest absolute offset is kept.
            rig->Boost(c.boost);
            rig->Move({0, 0, 1});
            Step(1);
            sideways = std::max(sideways, std::fabs(view->localPosition().x));
        }
        EXPECT_GT(sideways, c.minSideways);
        EXPECT_GT(rig->transform()->position().z, 1.0f) << "the motor walked forward";
    }
}

TEST_F(Rig, MoveIsLimitedToOneAndTurnedByTheHeadsYaw) {
    Build(R"("Speed": 0)");
    Look(6, 0);  // 90 degrees to the right
    // The input of length 5 is cut to 1 and turned by the 90 degrees of yaw, so forward comes out
    // as +x; direction keeps the raw 5.
    rig->Move({0, 0, 5});
    EXPECT_EQ(rig->direction.z, 5);
    EXPECT_NEAR(rig->motorMoveInput().x, 1, 1e-4f);
    EXPECT_NEAR(rig->motorMoveInput().z, 0, 1e-4f);
    rig->Jump(true);
    EXPECT_TRUE(rig->motorJumpInput());
}

TEST_F(Rig, TheBoostEasesBackToOneByTheFrameTime) {
    Build();
    rig->Boost(3);
    Step(1, 0.1);
    EXPECT_NEAR(rig->boost(), 3 + (1 - 3) * 0.1f, 1e-5f);
}

TEST_F(Rig, TheTurnOfTheLastFrameIsTheShortWayRound) {
    Build(R"("Speed": 0)");
    Look(-0.4f, 0);  // six degrees to the left of north: Euler y goes from 0 to 354
    EXPECT_NEAR(rig->rotationDif.y, -6, 1e-3f);
    // 0.8 x 15 = 12 degrees to the right take Euler y from 354 to 6. The plain difference would be
    // -348; the short way round is 12.
    Look(0.8f, 0);
    EXPECT_NEAR(rig->rotationDif.y, 12, 1e-3f);
    Look(0, 0);
    EXPECT_NEAR(rig->rotationDif.y, 0, 1e-4f);
}

TEST_F(Rig, HideGunSwitchesTheRifleCamera) {
    Build();
    Camera* gun = view->Find("Gun")->gameObject()->GetComponent<Camera>();
    rig->HideGun(false);
    EXPECT_FALSE(gun->enabled());
    rig->HideGun(true);
    EXPECT_TRUE(gun->enabled());
}

TEST_F(Rig, WithoutAMotorTheRigSaysSoAndStandsStill) {
    Build("", /*withMotor=*/false);
    EXPECT_TRUE(Logged("the rig has no CharacterController", LogLevel::Error));
    // This drag would turn a complete rig; without the motor neither the angle nor the head moves
    // in ten frames.
    Look(2, 1, 10);
    EXPECT_EQ(rig->yaw(), 0);
    EXPECT_EQ(Quaternion::Angle(Quaternion::identity(), head->localRotation()), 0);
}

TEST_F(Rig, WithoutACameraTheRigStillTurns) {
    Build("", true, /*withCamera=*/false);
    EXPECT_TRUE(Logged("no camera under the rig", LogLevel::Warning));
    rig->HideGun(false);  // no rifle camera: nothing to switch
    Look(1, 0);
    Look(0, 0, 30);
    EXPECT_NEAR(HeadYaw(), 15, 1e-2f);
}

TEST_F(Rig, CrossedLimitsAreReportedOnceAndTheLowerOneWins) {
    Build(R"("minimumX": 20, "maximumX": -20)");
    Look(-3, 0);
    Look(0, 0, 30);
    // Three units to the left ask for -45 degrees, and the view ends at 20, the lower limit,
    // although it is the larger number. The count of one warning after more than thirty frames
    // shows that it is not raised per frame.
    EXPECT_NEAR(rig->yaw(), 20, 1e-4f);
    EXPECT_TRUE(Logged("a lower turning limit lies above its upper one", LogLevel::Warning));
    EXPECT_EQ(logs.Count(LogLevel::Warning, "lower turning limit"), 1);
}

TEST_F(Rig, UnfedTheRigTurnsByTheTouchAxes) {
    Build(R"("Speed": 0)");
    // No Look here, as Aim would feed the rig and take the place of the touch axes. The press gets
    // a frame of its own, so that the move after it is measured from a known point.
    PointerDown({640, 360});
    Step(1);
    PointerMove({640 + 72, 360});  // one axis unit: a tenth of the 720-pixel screen height
    Step(1);
    EXPECT_NEAR(rig->yaw(), 15, 0.5f);
}

// Runs on EngineTest rather than Rig because it loads the prefab instead of hand-built text. The
// expected 1.6 fits the fixture's figures: a head at 1.3 plus the 0.3 by which a standing camera
// settles, which is what the four seconds are for.
TEST_F(EngineTest, ThePlayerRigPrefabIsWiredForTheVantage) {
    LoadSceneText(R"({"objects": [{"prefab": "player_rig", "name": "Rig", "position": [0, 27.55, -29.6]}]})");
    auto* rig = Object::FindObjectOfType<FPSController>();
    ASSERT_NE(rig, nullptr);
    GameObject* root = rig->gameObject();
    EXPECT_EQ(root->layer(), 2) << "the aim ray must not stop at the player's own capsule";
    ASSERT_NE(root->GetComponent<CharacterController>(), nullptr);
    ASSERT_TRUE(rig->FPSmain);
    EXPECT_EQ(rig->FPSmain->name(), "Head");
    ASSERT_TRUE(rig->FPSCamera);
    EXPECT_EQ(rig->FPSCamera->gameObject()->layer(), 2);
    Step(1);
    StepSeconds(4);
    EXPECT_NEAR(rig->FPSCamera->transform()->position().y, 27.55f + 1.6f, 0.01f) << "eye height above the roof";
    EXPECT_FALSE(Logged("", LogLevel::Error));
    EXPECT_FALSE(Logged("", LogLevel::Warning));
}

}  // namespace
