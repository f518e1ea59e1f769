// The death reactions of the town's characters, on the shipped character prefabs: the ragdoll
// switch, the panic around a body, the arrow marker and the target that shoots back. Each sees
// the death the game's way only: its configured state machine is no longer active and enabled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Time.h"
#include "support/EngineTest.h"
#include "town/AnimCheck.h"
#include "town/ArrowOff.h"
#include "town/EnemyShoot.h"
#include "town/Move.h"
#include "town/RagDollHandler.h"

namespace {

// A unit box centred at y -0.1 and scaled to 0.2 high has its top at -0.1 + 0.1 = 0, so a
// character placed at height 0 stands on it. It reaches 20 units each way from the origin.
const char* kGround = R"({"name": "Ground", "position": [0, -0.1, 0], "scale": [40, 0.2, 40],
    "components": [{"type": "BoxCollider"}, {"type": "NavMeshSource"}]})";

// objects is pasted into the array after a comma, without brackets of its own, so it must hold at
// least one object; an empty string would leave a trailing comma in the JSON.
std::string Scene(const std::string& objects) {
    return std::string(R"({"settings": {"navigation": {"cellSize": 0.2, "cellHeight": 0.1}}, "objects": [)") +
           kGround + ", " + objects + "]}";
}

// Gives null both for a missing object and for one without an Animator. Tests that dereference the
// result at once rely on their scene holding both.
Animator* RootAnimator(const std::string& objectName) {
    GameObject* go = GameObject::Find(objectName);
    return go ? go->GetComponent<Animator>() : nullptr;
}

// ---- the ragdoll switch ----

class RagDollTest : public EngineTest {
protected:
    // The prefab brings the RagDollHandler; extraComponents goes inside the array brackets and may
    // be empty. The result is null when the object or its handler is missing, so tests assert it
    // before use.
    RagDollHandler* Target(const std::string& extraComponents = "") {
        // The target carries its own ragdoll switch.
        LoadSceneText(Scene(R"({"prefab": "target_a", "id": "who", "name": "Who", "components": [)" +
                            extraComponents + "]}"));
        Step(2);
        GameObject* who = GameObject::Find("Who");
        return who ? who->GetComponent<RagDollHandler>() : nullptr;
    }
    // Measures body origins, not collider tops, and skips kinematic bodies. With no dynamic body
    // it returns -1e9, which would satisfy the "below 0.8" check after the fall; the "above 1.5"
    // check before the kill catches a character that never had one.
    static float Highest(RagDollHandler* h) {
        float top = -1e9f;
        for (const Ref<Rigidbody>& rb : h->bodies())
            if (!rb->isKinematic()) top = std::max(top, rb->transform()->position().y);
        return top;
    }
};

TEST_F(RagDollTest, LimbsHangAsleepWithoutGravityUntilTheKillWakesThemAndTheBodyFalls) {
    RagDollHandler* h = Target();
    ASSERT_NE(h, nullptr);
    // Every body of the character and its limbs, the kinematic root's too.
    EXPECT_EQ(h->bodies().size(), h->GetComponentsInChildren<Rigidbody>().size());
    // Without a floor on the count, the loops over the bodies would pass on an empty list.
    ASSERT_GE(h->bodies().size(), 11u);
    for (const Ref<Rigidbody>& rb : h->bodies()) {
        EXPECT_TRUE(rb->IsSleeping()) << rb->name();
        EXPECT_FALSE(rb->useGravity()) << rb->name();
    }
    StepSeconds(1.0);
    EXPECT_GT(Highest(h), 1.5f) << "the standing character's head";

    // The rifle's instant kill: the state machine off, then the ragdoll woken.
    Animator* anim = RootAnimator("Who");
    ASSERT_NE(anim, nullptr);
    anim->SetEnabled(false);
    h->EnableRigidBody(true);
    // No frame runs between the switch and these checks, so EnableRigidBody has to wake the bodies
    // and turn their gravity on within the call itself.
    for (const Ref<Rigidbody>& rb : h->bodies()) {
        EXPECT_FALSE(rb->IsSleeping()) << rb->name();
        EXPECT_TRUE(rb->useGravity()) << rb->name();
    }
    // At 9.81 units/s² a free fall from 1.5 units takes about 0.55 s (the root of 2 x 1.5 / 9.81),
    // so three seconds leave the limbs time to come to rest.
    StepSeconds(3.0);
    EXPECT_LT(Highest(h), 0.8f) << "the body lies on the ground";
    EXPECT_FALSE(Logged("", LogLevel::Error));
}

TEST_F(EngineTest, RagDollSwitchOnAnObjectWithoutBodiesDoesNothing) {
    // The shooter mark is set on purpose: with no bodies to switch, the absent EnemyShoot must not
    // raise the warning that a marked character with bodies gets in the next test.
    LoadSceneText(R"({"objects": [{"name": "Empty", "components": [
        {"type": "RagDollHandler", "fields": {"isLevel17Enemy": true}}]}]})");
    Step(1);
    auto* h = Object::FindObjectOfType<RagDollHandler>();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->bodies().empty());
    h->EnableRigidBody(true);
    h->EnableRigidBody(false);
    Step(1);
    EXPECT_FALSE(Logged("", LogLevel::Warning));
    EXPECT_FALSE(Logged("", LogLevel::Error));
}

TEST_F(RagDollTest, AShooterMarkedForTheRagdollSwitchWithoutEnemyShootIsWarnedAboutAndStillFalls) {
    RagDollHandler* h = Target();
    ASSERT_NE(h, nullptr);
    // Set after the scene has already run two frames, so the handler has to read the mark when it
    // is switched, not when it starts.
    h->isLevel17Enemy = true;
    h->EnableRigidBody(true);
    EXPECT_TRUE(Logged("RagDollHandler on 'Who': isLevel17Enemy is set but the object has no EnemyShoot",
                       LogLevel::Warning));
    // The warning must not cut the switch short: the bodies wake all the same.
    for (const Ref<Rigidbody>& rb : h->bodies()) EXPECT_FALSE(rb->IsSleeping()) << rb->name();
}

// ---- panic around a dead character ----

class AnimCheckTest : public EngineTest {
protected:
    // Mask 2048 is 1 << 11, the bit of layer 11 alone. Near is 3 units away, inside the radius of
    // 5; Far is 9 away; OtherLayer is 3 away, but layer 0 has bit 1, which the mask lacks. Far and
    // OtherLayer thus test the radius and the mask separately.
    void SetUp() override {
        EngineTest::SetUp();
        // The dead man at the origin alarms layer 11 within 5 units: one pedestrian inside, one
        // outside, and a character inside on layer 0 that must not hear it.
        LoadSceneText(Scene(R"(
            {"prefab": "target_a", "id": "dead", "name": "Dead",
             "overrides": {"": {"AnimCheck": {"Anim": "#dead", "Mask": 2048, "radius": 5}}}},
            {"prefab": "pedestrian_a", "name": "Near", "position": [3, 0, 0]},
            {"prefab": "pedestrian_a", "name": "Far", "position": [9, 0, 0]},
            {"name": "OtherLayer", "position": [0, 0, 3], "layer": 0, "components": [
                {"type": "Animator", "fields": {"controller": "animators/humanoid.json"}},
                {"type": "NavAgent", "fields": {"speed": 1.4}},
                {"type": "CapsuleCollider", "fields": {"center": [0, 0.9, 0], "height": 1.8, "radius": 0.3}}]})"));
        Step(2);
        // The dead man's own panic spreader (the pedestrians carry theirs too).
        check = GameObject::Find("Dead")->GetComponent<AnimCheck>();
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use check without testing it for null.
        ASSERT_NE(check, nullptr);
    }
    // Dereferences the object and its agent unchecked, so it suits the bystanders but not Dead
    // once he has died, when his agent is gone.
    static float AgentSpeed(const char* name) {
        return GameObject::Find(name)->GetComponent<NavAgent>()->speed();
    }
    static bool Runs(const char* name) { return RootAnimator(name)->GetBool("Run"); }
    AnimCheck* check = nullptr;
};

TEST_F(AnimCheckTest, TheDeathAlarmsTheCharactersWithinRadiusOnMaskOnce) {
    // The speeds are read from the scene before the death, so the later comparisons show that
    // these two were left untouched, whatever speed they started with.
    const float farSpeed = AgentSpeed("Far");
    const float otherSpeed = AgentSpeed("OtherLayer");
    StepSeconds(0.5);
    // once is true while the alarm is still waiting to be raised and turns false when it has been
    // spread.
    EXPECT_TRUE(check->once);
    EXPECT_FALSE(Runs("Near")) << "nobody panics while the man lives";
    // The agent must exist now, or finding none after the death would prove nothing.
    ASSERT_NE(GameObject::Find("Dead")->GetComponent<NavAgent>(), nullptr);

    RootAnimator("Dead")->SetEnabled(false);
    Step(2);
    EXPECT_FALSE(check->once);
    EXPECT_EQ(GameObject::Find("Dead")->GetComponent<NavAgent>(), nullptr)
        << "the dead man's own agent is removed";
    EXPECT_TRUE(Runs("Near"));
    EXPECT_FLOAT_EQ(AgentSpeed("Near"), 2.0f);
    EXPECT_FALSE(Runs("Far"));
    EXPECT_FLOAT_EQ(AgentSpeed("Far"), farSpeed);
    EXPECT_FALSE(Runs("OtherLayer"));
    EXPECT_FLOAT_EQ(AgentSpeed("OtherLayer"), otherSpeed);

    // Once only: calming the neighbour down again is not undone by the body lying there.
    RootAnimator("Near")->SetBool("Run", false);
    // 1.0 differs from the alarm's 2.0, so a second alarm would show in the speed as well as in
    // the Run flag.
    GameObject::Find("Near")->GetComponent<NavAgent>()->SetSpeed(1.0f);
    StepSeconds(0.5);
    EXPECT_FALSE(Runs("Near"));
    EXPECT_FLOAT_EQ(AgentSpeed("Near"), 1.0f);
}

TEST_F(EngineTest, AnimCheckWithoutAnimReportsItOnceAndDoesNothing) {
    LoadSceneText(
        R"({"objects": [{"name": "Nobody", "components": [{"type": "AnimCheck", "fields": {"radius": 5}}]}]})");
    StepSeconds(0.5);
    EXPECT_TRUE(Logged("AnimCheck on 'Nobody': Anim is not set; no panic is spread", LogLevel::Error));
    // Half a second covers many frames, so a count of one shows that the error is not repeated per
    // frame.
    EXPECT_EQ(logs.Count(LogLevel::Error, "AnimCheck on 'Nobody'"), 1);
    EXPECT_TRUE(Object::FindObjectOfType<AnimCheck>()->once);
}

// ---- the arrow marker ----

struct ArrowCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* what;
    bool withGun;
};

// Runs the same scene for both cases: the gun object is there either way, and just the reference
// to it in ArrowOff is filled or left out.
class ArrowOffTest : public EngineTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ArrowOffTest, TheArrowGoesAndStaysGoneOnceTheTargetIsDead) {
    const bool withGun = GetParam().withGun;
    // The gun starts inactive, so finding it active after the death shows that the death switched
    // it on.
    LoadSceneText(Scene(std::string(R"(
        {"name": "DroppedGun", "id": "gun", "active": false},
        {"prefab": "target_a", "id": "who", "name": "Who", "overrides": {"": {"ArrowOff": {
            "Arrow": "#who>Arrow", "Anim": "#who")") +
                        (withGun ? R"(, "Gun": "#gun")" : "") + "}}}}"));
    Step(2);
    GameObject* arrow = GameObject::Find("Who/Arrow");
    ASSERT_NE(arrow, nullptr);
    auto* off = GameObject::Find("Who")->GetComponent<ArrowOff>();
    ASSERT_NE(off, nullptr);
    ASSERT_TRUE(off->Arrow);
    // Turns an unset reference into a plain null, so the case without a gun can be compared and
    // skipped below.
    GameObject* gun = off->Gun ? off->Gun.get() : nullptr;
    EXPECT_EQ(gun != nullptr, withGun);
    StepSeconds(0.5);
    EXPECT_TRUE(arrow->activeSelf()) << "the living target keeps its arrow";

    RootAnimator("Who")->SetEnabled(false);
    Step(1);
    EXPECT_FALSE(arrow->activeSelf());
    if (withGun) {
        EXPECT_TRUE(gun->activeSelf());
    }
    // Repeated every frame with the same result.
    arrow->SetActive(true);
    Step(1);
    EXPECT_FALSE(arrow->activeSelf());
    EXPECT_FALSE(Logged("", LogLevel::Error));
}

INSTANTIATE_TEST_SUITE_P(GunOrNone, ArrowOffTest,
                         ::testing::Values(ArrowCase{"WithGun", true}, ArrowCase{"WithoutGun", false}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- the target that shoots back ----

class EnemyShootTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A content folder of its own, holding the shot the shooter releases.
        const std::string content = dataDir + "/content";
        std::filesystem::create_directories(content + "/prefabs");
        // The folder has to exist first, because a file stream does not create one. The temporary
        // stream is destroyed at the end of this statement, which flushes and closes the file
        // before the content folder is switched to it.
        std::ofstream(content + "/prefabs/test_enemy_shot.json")
            << R"({"name": "EnemyShot", "components": [{"type": "Move", "fields": {"SpeedMove": 10}}]})";
        UseContentDir(content);
    }
    // Muzzle's yaw of 90 degrees turns its forward from +z to +x, while the shooter still faces
    // +z, so a shot's direction tells whose facing it took. Limb carries the one Rigidbody, which
    // gives the optional ragdoll switch something to wake.
    EnemyShoot* Shooter(bool ragdollSwitch = false) {
        // The muzzle is a child of the shooter, turned to face east.
        LoadSceneText(
            std::string(R"({"objects": [{"name": "Shooter", "id": "me", "position": [0, 0, 0],
            "components": [{"type": "Animator"},
                           {"type": "EnemyShoot", "fields": {"Anim": "#me", "BulletTemplate": "prefab:test_enemy_shot",
                                                             "SpwanPoint": "#me>Muzzle", "ShootWait": 2}})") +
            (ragdollSwitch ? R"(, {"type": "RagDollHandler", "fields": {"isLevel17Enemy": true}})" : "") +
            R"(],
            "children": [{"name": "Muzzle", "position": [0, 1.5, 0.5], "rotation": [0, 90, 0]},
                         {"name": "Limb", "position": [0, 1, 0], "components": [
                             {"type": "Rigidbody", "fields": {"startAsleep": true}},
                             {"type": "SphereCollider", "fields": {"radius": 0.2}}]}]}]})");
        return Object::FindObjectOfType<EnemyShoot>();
    }
    // Counts the shots still in flight, not those fired so far: a Move removes its object after
    // 3.5 s, so the count can fall as well as rise.
    static int Shots() { return (int)Object::FindObjectsOfType<Move>().size(); }
};

TEST_F(EnemyShootTest, ShotsComeEveryShootWaitFromTheMuzzleAtTheTopOfTheScene) {
    EnemyShoot* s = Shooter();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->BulletTemplate);
    StepSeconds(1.95);
    EXPECT_EQ(Shots(), 0);
    StepSeconds(0.1);  // 2.05 s
    ASSERT_EQ(Shots(), 1);
    Move* first = Object::FindObjectOfType<Move>();
    // No parent means the shot sits at the top of the scene and is not carried along by the
    // shooter or its muzzle.
    EXPECT_EQ(first->transform()->parent(), nullptr);
    EXPECT_NEAR(first->transform()->position().y, 1.5f, 1e-3f);
    EXPECT_NEAR(Vector3::Dot(first->transform()->forward(), Vector3::right()), 1.0f, 1e-3f);
    // The position check below allows 0.5 because the shot left shortly before the 2.05 s mark:
    // 0.05 s at 10 units per second is half a unit.
    StepSeconds(1.85);  // 3.9 s
    EXPECT_EQ(Shots(), 1);
    // The shot carries its own motion, along the muzzle's facing.
    EXPECT_NEAR(first->transform()->position().x, 10.0f * 1.85f, 0.5f);
    StepSeconds(0.2);  // 4.1 s
    EXPECT_EQ(Shots(), 2);
    StepSeconds(1.9);  // 6.0 s: the first shot's 3.5 s are over, the third has not come yet
    EXPECT_EQ(Shots(), 1);
    // At 6.0 s the one shot left is the second, released at about 4 s and due to go at 7.5 s; by
    // 6.1 s the third has joined it.
    StepSeconds(0.1);
    EXPECT_EQ(Shots(), 2);
    EXPECT_FALSE(Logged("", LogLevel::Error));
}

TEST_F(EnemyShootTest, WaitsStretchWithTheTimeScale) {
    ASSERT_NE(Shooter(), nullptr);
    Time::SetTimeScale(0.5f);
    // StepSeconds counts unscaled time, so at half speed 3.9 s is 1.95 s of game time, short of
    // the wait of 2; the next 0.2 s brings it to 2.05.
    StepSeconds(3.9);
    EXPECT_EQ(Shots(), 0);
    StepSeconds(0.2);
    EXPECT_EQ(Shots(), 1);
}

TEST_F(EnemyShootTest, TheKillSignalStopsTheShooting) {
    EnemyShoot* s = Shooter();
    StepSeconds(2.05);
    ASSERT_EQ(Shots(), 1);
    // The kill comes at about 3.05 s, between the first shot and the second, due at 4 s.
    StepSeconds(1.0);
    RootAnimator("Shooter")->SetEnabled(false);
    Step(1);
    EXPECT_FALSE(s->enabled());
    EXPECT_FALSE(s->currentFireSequence());
    // This runs to about 9 s. The first shot is gone at 5.5 s, but one released at 6 or 8 s would
    // still be flying and be counted.
    StepSeconds(6.0);
    EXPECT_EQ(Shots(), 0) << "no shot after the death; the last one has flown its time";
}

TEST_F(EnemyShootTest, HoldFireStopsAtOnceWhileTheStateMachineStillRuns) {
    EnemyShoot* s = Shooter();
    StepSeconds(1.0);
    s->HoldFireIAmDied();
    EXPECT_TRUE(s->hasDied());
    EXPECT_FALSE(s->enabled());
    EXPECT_TRUE(RootAnimator("Shooter")->isActiveAndEnabled());
    // Ends at 6 s, when a shot released at 4 s would still be in flight.
    StepSeconds(5.0);
    EXPECT_EQ(Shots(), 0);
}

TEST_F(EnemyShootTest, WakingTheRagdollOfAMarkedShooterHoldsItsFire) {
    EnemyShoot* s = Shooter(true);
    StepSeconds(2.05);
    ASSERT_EQ(Shots(), 1);
    auto* h = Object::FindObjectOfType<RagDollHandler>();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->bodies().size(), 1u);
    EXPECT_FALSE(h->bodies()[0]->useGravity()) << "weightless until the kill";
    h->EnableRigidBody(true);
    EXPECT_TRUE(s->hasDied());
    EXPECT_FALSE(s->enabled());
    EXPECT_TRUE(RootAnimator("Shooter")->isActiveAndEnabled()) << "the switch alone stops the fire";
    // Ends at about 6.05 s: the first shot has expired at 5.5 s, while one fired at 4 s would
    // still be counted.
    StepSeconds(4.0);
    EXPECT_EQ(Shots(), 0);
}

TEST_F(EnemyShootTest, AShooterWithoutTemplateOrMuzzleReportsItOnceAndKeepsTime) {
    LoadSceneText(R"({"objects": [{"name": "Unarmed", "id": "me", "components": [{"type": "Animator"},
        {"type": "EnemyShoot", "fields": {"Anim": "#me", "ShootWait": 0.5}}]}]})");
    // With a wait of 0.5 s about six shots fall due in this time, yet the two missing fields give
    // one line apiece.
    StepSeconds(3.0);
    EXPECT_EQ(Shots(), 0);
    EXPECT_EQ(logs.Count(LogLevel::Error, "EnemyShoot on 'Unarmed'"), 2)
        << "one line for the template, one for the muzzle";
    EXPECT_TRUE(
        Logged("EnemyShoot on 'Unarmed': BulletTemplate is not set; no shot is released", LogLevel::Error));
    EXPECT_TRUE(
        Logged("EnemyShoot on 'Unarmed': SpwanPoint is not set; no shot is released", LogLevel::Error));
}

}  // namespace
