// The aim ray and the aim snapshot of the fire button: what the ray records under the crosshair
// (and keeps when it sees the sky), the bullet-camera thresholds, the aimed character stopped at
// once, and a shot's aim state being what is under the crosshair at that shot, nothing older.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RigScene.h"
#include "core/GameManager.h"
#include "gameplay/FPSController.h"
#include "gameplay/FPSInputController.h"
#include "gameplay/Handler.h"
#include "gameplay/LaserPointer.h"
#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/UI.h"
#include "support/GameTest.h"

namespace {

// Around the rig, at the height of its view (1.7): a target straight ahead, a target's head to
// the right, a wall behind, a screen that ignores rays in front of a far wall to the left, and a
// pedestrian statue without an agent half right. Above is the sky.
const char* kTown = R"(
  {"id": "target", "name": "Target", "tag": "Enemy", "layer": 11, "position": [0, 0, 20], "components": [
      {"type": "Animator"}, {"type": "NavAgent", "fields": {"speed": 1.4}},
      {"type": "BoxCollider", "fields": {"size": [0.6, 1.8, 0.4], "center": [0, 0.9, 0]}}]},
  {"id": "bob", "name": "Bob", "tag": "Enemy", "layer": 11, "position": [30, 0, 0], "components": [
      {"type": "Animator"}, {"type": "NavAgent", "fields": {"speed": 1.4}}],
   "children": [{"id": "bobHead", "name": "Head", "tag": "Head", "layer": 11, "position": [0, 1.7, 0], "components": [
      {"type": "SphereCollider", "fields": {"radius": 0.25}}]}]},
  {"id": "wall", "name": "Wall", "position": [0, 1.7, -15], "components": [
      {"type": "BoxCollider", "fields": {"size": [10, 6, 1]}}]},
  {"name": "Screen", "layer": 2, "position": [-5, 1.7, 0], "components": [
      {"type": "BoxCollider", "fields": {"size": [1, 6, 10]}}]},
  {"id": "farWall", "name": "FarWall", "tag": "Obstical", "position": [-25, 1.7, 0], "components": [
      {"type": "BoxCollider", "fields": {"size": [1, 6, 10]}}]},
  {"id": "statue", "name": "Statue", "tag": "Pedestrian", "position": [10, 1.7, 10], "components": [
      {"type": "SphereCollider", "fields": {"radius": 0.5}}]})";

class AimTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        GameManager::Instance().GunTextureNo = -1;
        LoadSceneText(std::string(R"({"objects": [)") + rigscene::Rig() + ", " + kTown + "]}");
        input = Object::FindObjectOfType<FPSInputController>();
        laser = Object::FindObjectOfType<LaserPointer>();
        ASSERT_NE(input, nullptr);
        ASSERT_NE(laser, nullptr);
        // The view holds still: no camera bob moves the ray off the heights below.
        input->GetComponent<FPSController>()->SetEnabled(false);
        Step(1);
        ASSERT_NE(Handler::Instance, nullptr);
    }
    // Turns the aim ray (yaw to the right, pitch up, degrees) and runs a frame, as a drag would.
    void Aim(float yaw, float pitchUp = 0) {
        laser->transform()->SetLocalEulerAngles({-pitchUp, yaw, 0});
        Step(1);
    }
    static Transform* T(const char* name) {
        GameObject* go = GameObject::Find(name);
        return go ? go->transform() : nullptr;
    }
    static NavAgent* AgentOf(const char* name) { return GameObject::Find(name)->GetComponent<NavAgent>(); }
    static Animator* AnimatorOf(const char* name) { return GameObject::Find(name)->GetComponent<Animator>(); }
    // What the rifle's instant shot does to the aim state's character: its state machine goes off.
    void RifleKillsTheAimedCharacter() const {
        if (input->Anim) input->Anim->SetEnabled(false);
    }

    FPSInputController* input = nullptr;
    LaserPointer* laser = nullptr;
};

TEST_F(AimTest, TheRayRecordsWhatIsUnderTheCrosshairAndKeepsItForTheSky) {
    struct Case {
        const char* what;
        float yaw, pitchUp;
        const char* hit;    // the collider's object
        const char* tag;    // the recorded tag ("" for none)
        const char* agent;  // whose agent is recorded ("" for none)
        float distance;     // from the player's feet to the hit point
    } cases[] = {
        {"a target's body", 0, 0, "Target", "Enemy", "Target", std::hypot(1.7f, 19.8f)},
        {"a wall: its tag, no agent", 180, 0, "Wall", "Untagged", "", std::hypot(1.7f, 14.5f)},
        {"the sky keeps the wall", 0, 80, "Wall", "", "", std::hypot(1.7f, 14.5f)},
        {"a head: the agent of the body above it", 90, 0, "Bob/Head", "Head", "Bob", std::hypot(1.7f, 29.75f)},
        {"a screen that ignores rays is seen through", 270, 0, "FarWall", "Obstical", "", std::hypot(1.7f, 24.5f)},
        {"a pedestrian without an agent", 45, 0, "Statue", "Pedestrian", "", std::hypot(1.7f, std::sqrt(200.0f) - 0.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Aim(c.yaw, c.pitchUp);
        EXPECT_EQ(laser->hitcol.get(), T(c.hit));
        EXPECT_EQ(laser->Tag, c.tag);
        EXPECT_EQ(laser->Agent.get(), *c.agent ? AgentOf(c.agent) : nullptr);
        EXPECT_NEAR(Handler::Instance->Distance, c.distance, 0.02f);
    }
}

TEST_F(AimTest, TheBulletCameraThresholdsAreFiveAndEightyFivePercentOfTheAimedDistance) {
    struct Case {
        float distance, first, second;
    } cases[] = {{100, 5, 85}, {200, 10, 170}, {0, 0, 0}, {37, 1.85f, 31.45f}};
    Aim(0, 80);  // the sky: the ray leaves the distance alone
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Handler::Instance->Distance = c.distance;
        input->OnShoot();
        EXPECT_FLOAT_EQ(Handler::Instance->firstDistance, c.first);
        EXPECT_FLOAT_EQ(Handler::Instance->Second, c.second);
    }
}

TEST_F(AimTest, FiringStopsTheAimedCharacterAtOnceEvenWhenTheRifleRefuses) {
    struct Case {
        const char* what;
        float yaw;
        const char* character;  // whose agent stops and whose state machine is remembered
        const char* collider;
        const char* tag;
    } cases[] = {{"body", 0, "Target", "Target", "Enemy"}, {"head", 90, "Bob", "Bob/Head", "Head"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Aim(c.yaw);
        ASSERT_GT(AgentOf(c.character)->speed(), 1.0f);
        input->OnShoot();  // this rig holds no rifle at all: nothing is fired
        EXPECT_EQ(AgentOf(c.character)->speed(), 0.0f);
        EXPECT_EQ(input->Anim.get(), AnimatorOf(c.character));
        EXPECT_EQ(input->poionttomove.get(), T(c.collider));
        EXPECT_EQ(input->Tag, c.tag);
        EXPECT_TRUE(input->buttonsLocked());
    }
}

TEST_F(AimTest, AShotAtAWallOrTheSkyAfterAimingAtACharacterLeavesThatCharacterAlive) {
    struct Case {
        const char* what;
        float yaw, pitchUp;
        const char* collider;  // the shot's aimed collider (null for the sky)
        const char* tag;
    } cases[] = {
        {"a wall", 180, 0, "Wall", "Untagged"},
        {"the sky", 0, 80, nullptr, ""},
        {"a far wall behind a screen", 270, 0, "FarWall", "Obstical"},
        {"a pedestrian without an agent", 45, 0, "Statue", "Pedestrian"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimatorOf("Target")->SetEnabled(true);
        // The target was under the crosshair at a shot the rifle refused (cooling down, say).
        Aim(0);
        input->OnShoot();
        ASSERT_EQ(input->Anim.get(), AnimatorOf("Target"));
        // The next shot goes elsewhere, and the rifle resolves it at once.
        Aim(c.yaw, c.pitchUp);
        input->OnShoot();
        RifleKillsTheAimedCharacter();
        EXPECT_FALSE(input->Anim) << "the aim state holds no character";
        EXPECT_EQ(input->poionttomove.get(), c.collider ? T(c.collider) : nullptr);
        EXPECT_EQ(input->Tag, c.tag);
        EXPECT_TRUE(AnimatorOf("Target")->isActiveAndEnabled()) << "the target aimed at before lives";
    }
}

}  // namespace
