// Procedural poses of characters and rifles driven by their animators.
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "RenderFixture.h"
#include "platform/Animation.h"
#include "platform/Physics.h"
#include "platform/Render.h"

namespace {

using nlohmann::json;

// The id and the name are the same text, so one word serves both the "#id" references in component
// fields and the name paths that Find takes. Positions are relative to the parent.
json Node(const std::string& id, Vector3 pos, json children = json::array(), json components = json::array()) {
    return {{"id", id}, {"name", id}, {"position", {pos.x, pos.y, pos.z}}, {"components", components}, {"children", children}};
}

// A character facing +Z: hips 1 unit up, shoulders 0.55 above them, 0.6-unit arms and 0.9-unit legs
// with hands and feet as marker objects at the ends.
json Humanoid(json posedRefs, json controller = "animators/humanoid.json") {
    json armL = Node("armL", {-0.25f, 0.3f, 0}, {Node("forearmL", {0, -0.3f, 0}, {Node("handL", {0, -0.3f, 0})})});
    json armR = Node("armR", {0.25f, 0.3f, 0}, {Node("forearmR", {0, -0.3f, 0}, {Node("handR", {0, -0.3f, 0})})});
    // The order of the children matters: tests below reach forearmL and legL by index. Shoulders
    // end up at 1 + 0.25 + 0.3 = 1.55 and hands, 0.6 lower, at 0.95.
    json spine = Node("spine", {0, 0.25f, 0}, {Node("head", {0, 0.45f, 0}), armL, armR});
    json legL = Node("legL", {-0.12f, 0, 0}, {Node("shinL", {0, -0.45f, 0}, {Node("footL", {0, -0.45f, 0})})});
    json legR = Node("legR", {0.12f, 0, 0}, {Node("shinR", {0, -0.45f, 0}, {Node("footR", {0, -0.45f, 0})})});
    json hips = Node("hips", {0, 1, 0}, {spine, legL, legR});
    // The Animator must stay first, because a test below removes it by its index.
    json components = {{{"type", "Animator"}, {"fields", {{"controller", controller}}}},
                       {{"type", "HumanoidPoser"}, {"fields", posedRefs}}};
    return {{"objects", {Node("walker", {0, 0, 0}, {hips}, components)}}};
}

// Maps the poser's fields to pivots by id. Hands and feet are left out: they are only markers,
// carried along by the forearms and shins.
json AllPivots() {
    return {{"hips", "#hips"},         {"spine", "#spine"},         {"head", "#head"},   {"leftArm", "#armL"},
            {"rightArm", "#armR"},     {"leftForearm", "#forearmL"}, {"rightForearm", "#forearmR"},
            {"leftLeg", "#legL"},      {"rightLeg", "#legR"},        {"leftShin", "#shinL"}, {"rightShin", "#shinR"}};
}

class PoserTest : public OffscreenEngineTest {
protected:
    // Loads the figure and refreshes the three pointers, which are valid only until the next
    // TearDown. The single step at the end lets the components start before a test touches them.
    void LoadHumanoid(json refs = AllPivots(), json controller = "animators/humanoid.json") {
        Load(Humanoid(refs, controller).dump());
        walker = GameObject::Find("walker");
        ASSERT_NE(walker, nullptr);
        animator = walker->GetComponent<Animator>();
        poser = walker->GetComponent<HumanoidPoser>();
        ASSERT_NE(animator, nullptr);
        ASSERT_NE(poser, nullptr);
        Step(1);
    }
    // Gives the world position. A missing node is reported as a failure and read as the origin, so
    // the test goes on without a null access.
    Vector3 At(const char* name) const {
        Transform* t = walker->transform()->Find(PathOf(name));
        EXPECT_NE(t, nullptr) << name;
        return t ? t->position() : Vector3{};
    }
    static std::string PathOf(const std::string& name) {
        // Find needs the full path below the walker. A name that is not listed makes the lookup
        // throw.
        static const std::map<std::string, std::string> paths = {
            {"hips", "hips"},
            {"head", "hips/spine/head"},
            {"armR", "hips/spine/armR"},
            {"armL", "hips/spine/armL"},
            {"handL", "hips/spine/armL/forearmL/handL"},
            {"handR", "hips/spine/armR/forearmR/handR"},
            {"footL", "hips/legL/shinL/footL"},
            {"footR", "hips/legR/shinR/footR"},
        };
        return paths.at(name);
    }
    GameObject* walker = nullptr;
    Animator* animator = nullptr;
    HumanoidPoser* poser = nullptr;
};

// A controller of one looping state; pose may be null for a state without the field.
json OneState(const char* name, json pose, float length = 1) {
    // The pose member is added only when there is one, so the state truly lacks the field instead
    // of holding a null.
    json state = {{"name", name}, {"length", length}, {"loop", true}};
    if (!pose.is_null()) state["pose"] = pose;
    return {{"states", {state}}};
}

TEST_F(PoserTest, ThePoseFieldChoosesThePoseNotTheStateName) {
    struct Case {
        const char* state;
        json pose;
        bool striding;
    };
    // State names and poses are crossed on purpose: a state called "run" with the idle pose has to
    // stand still, and "stroll" with the walk pose has to stride.
    const Case cases[] = {
        {"walk", nullptr, false},   // a name alone no longer makes anyone walk
        {"flee", nullptr, false},
        {"stroll", "walk", true},
        {"sprint", "run", true},
        {"run", "idle", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        LoadHumanoid(AllPivots(), OneState(c.state, c.pose));
        float reach = 0;
        // Sixty frames are one second, the length of the looping state, so the largest reach
        // covers a whole swing. The walker stands at the origin, which makes z the foot's offset
        // itself.
        for (int i = 0; i < 60; ++i) {
            Step(1);
            reach = std::max(reach, std::fabs(At("footL").z));
        }
        // For a straight leg of 0.9 units, 0.2 is a swing of about 13 degrees and 0.1 about 6.
        if (c.striding)
            EXPECT_GT(reach, 0.2f) << "the legs swing";
        else
            EXPECT_LT(reach, 0.1f) << "the legs stay under the body";
        TearDown();
        SetUp();
    }
}

TEST_F(PoserTest, WalkSwingsTheLegsInTurn) {
    LoadHumanoid();
    animator->SetBool("Walk", true);
    Step(30);  // through the cross-fade
    float minL = 1e9f, maxL = -1e9f, sumLR = 0, sumLL = 0, sumRR = 0;
    for (int i = 0; i < 60; ++i) {
        Step(1);
        float l = At("footL").z, r = At("footR").z;
        minL = std::min(minL, l);
        maxL = std::max(maxL, l);
        sumLR += l * r;
        sumLL += l * l;
        sumRR += r * r;
    }
    EXPECT_GT(maxL, 0.2f) << "the foot steps forward";
    EXPECT_LT(minL, -0.15f) << "and pushes back";
    // A normalised correlation of the two feet: -1 means exactly opposite, 0 unrelated and 1 in
    // step. Feet at 0.2 and -0.2 throughout would give -1.
    EXPECT_LT(sumLR / std::sqrt(sumLL * sumRR), -0.7f) << "the two legs move against each other";
}

TEST_F(PoserTest, RunSwingsWiderThanWalk) {
    float reach[2];
    // Walk and run each get a fresh engine and figure, so the second measurement starts from the
    // same rest as the first.
    for (int k = 0; k < 2; ++k) {
        LoadHumanoid();
        animator->SetBool(k == 0 ? "Walk" : "Run", true);
        Step(30);
        float mx = 0;
        for (int i = 0; i < 60; ++i) {
            Step(1);
            mx = std::max(mx, At("footL").z);
        }
        reach[k] = mx;
        TearDown();
        SetUp();
    }
    // The run must reach at least a fifth further forward: more than 0.36 if the walk reaches 0.3.
    EXPECT_GT(reach[1], reach[0] * 1.2f);
}

TEST_F(PoserTest, IdleStaysCloseToTheRestPose) {
    LoadHumanoid();
    // World positions from the node offsets: hands at 1 + 0.25 + 0.3 - 0.6 = 0.95 and feet at 1 -
    // 0.9 = 0.1. The tolerance of 0.08 leaves room for slight idle movement.
    Vector3 rest[4] = {{-0.25f, 0.95f, 0}, {0.25f, 0.95f, 0}, {-0.12f, 0.1f, 0}, {0.12f, 0.1f, 0}};
    const char* ends[4] = {"handL", "handR", "footL", "footR"};
    for (int i = 0; i < 120; ++i) {
        Step(1);
        for (int k = 0; k < 4; ++k) EXPECT_LT((At(ends[k]) - rest[k]).magnitude(), 0.08f) << ends[k];
    }
}

TEST_F(PoserTest, ShootRaisesTheRifleArm) {
    LoadHumanoid();
    animator->SetBool("Shoot", true);
    Step(30);
    Vector3 hand = At("handR"), shoulder = At("armR");
    // Measured from the shoulder, so movement of the body does not count. With an arm of 0.6
    // units, 0.45 forward means the hand lies within about 41 degrees of straight ahead.
    EXPECT_GT(hand.z - shoulder.z, 0.45f) << "pointing forward";
    EXPECT_GT(hand.y, shoulder.y - 0.2f) << "held up at the shoulder";
}

TEST_F(PoserTest, DeathLaysTheBodyDown) {
    struct Case { const char* how; };
    for (const char* how : {"Die", "kill signal"}) {
        SCOPED_TRACE(how);
        LoadHumanoid();
        animator->SetBool("Walk", true);
        Step(20);
        // The head rests at 1 + 0.25 + 0.45 = 1.7, so this confirms that the figure still stands
        // before it is made to fall.
        EXPECT_GT(At("head").y, 1.5f);
        if (std::string(how) == "Die") animator->SetBool("Die", true);
        else animator->SetEnabled(false);  // what a bullet does to a character
        // One and a half seconds for the fall. After the kill signal the animator is disabled, so
        // the poser has to finish the fall without it.
        Step(90);
        EXPECT_LT(At("head").y, 0.5f);
        EXPECT_LT(At("hips").y, 0.4f);
        TearDown();
        SetUp();
    }
}

TEST_F(PoserTest, CrossFadeBlendsThePoses) {
    LoadHumanoid();
    Step(5);
    float idleZ = At("handR").z;
    animator->CrossFade("shoot", 1.0f);
    // Half of the one-second fade, so the hand should be between the two poses, at least 0.1 away
    // from both.
    Step(30);
    ASSERT_TRUE(animator->IsInTransition());
    float midZ = At("handR").z;
    animator->SetBool("Shoot", true);
    // Longer than the half second that is left of the fade, so the hand has reached the full pose.
    Step(90);
    float shootZ = At("handR").z;
    EXPECT_GT(midZ, idleZ + 0.1f);
    EXPECT_LT(midZ, shootZ - 0.1f);
}

TEST_F(PoserTest, AnElbowHeldFromFrameToFrameFollowsEveryChangeOfPose) {
    // The elbows keep one bend through a walk, a run or a shot and none while idle. Going from
    // state to state and back, each frame's elbow must be exactly its rest turn times the bend
    // of the state it is in, whatever bend the frame before had.
    // States without transitions: a jump to one stays there.
    json controller = {{"states", json::array()}};
    for (const char* pose : {"idle", "walk", "run", "shoot"})
        controller["states"].push_back({{"name", pose}, {"length", 1}, {"loop", true}, {"pose", pose}});
    json scene = Humanoid(AllPivots(), controller);
    // The indices lead from the walker through hips, spine and armL to forearmL. The id is
    // asserted next, so a change in the order of children shows at once.
    json& forearmL = scene["objects"][0]["children"][0]["children"][0]["children"][1]["children"][0];
    ASSERT_EQ(forearmL["id"], "forearmL");
    // Only the left elbow gets a rest turn; the right one keeps none. This shows that the bend is
    // added to the rest and does not replace it.
    forearmL["rotation"] = {10, -20, 5};
    Load(scene.dump());
    walker = GameObject::Find("walker");
    animator = walker->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    Transform* left = walker->transform()->Find("hips/spine/armL/forearmL");
    Transform* right = walker->transform()->Find("hips/spine/armR/forearmR");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    Step(1);
    const Quaternion restL = Quaternion::Euler(10, -20, 5);
    struct Case { const char* state; float left, right; };  // forward bend of each elbow, degrees
    // Each pose is entered from a different one, and run follows run, so a bend kept from the
    // frame before would show as a wrong angle.
    const Case cases[] = {{"walk", 15, 15}, {"idle", 0, 0},  {"shoot", 25, 10}, {"walk", 15, 15},
                          {"run", 70, 70},  {"run", 70, 70}, {"idle", 0, 0},    {"shoot", 25, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // A fade of zero length switches at once, which is why no transition may be seen after the
        // step.
        animator->CrossFade(c.state, 0);
        // The first frame makes the change, and the other two check that the held bend is not
        // applied a second time.
        for (int frame = 0; frame < 3; ++frame) {
            Step(1);
            ASSERT_FALSE(animator->IsInTransition());
            // The bend is multiplied on the right, so it turns about the elbow's own axis after
            // the rest turn. A negative angle about x brings the hanging forearm forward, towards
            // +Z.
            EXPECT_TRUE(left->localRotation() == restL * Quaternion::Euler(-c.left, 0, 0)) << "frame " << frame;
            EXPECT_TRUE(right->localRotation() == Quaternion::Euler(-c.right, 0, 0)) << "frame " << frame;
        }
    }
}

TEST_F(PoserTest, AwakeRagdollOwnsTheLimbs) {
    // Kinematic bodies follow the pose; once one is dynamic and awake the poser lets go for good.
    struct Case { bool kinematic; bool posed; };
    for (const auto& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.kinematic);
        json scene = Humanoid(AllPivots());
        json& legL = scene["objects"][0]["children"][0]["children"][1];
        ASSERT_EQ(legL["id"], "legL");
        // The body sits on one leg only. Gravity is off, so being dynamic and awake is what
        // releases the pose, not a fall.
        legL["components"] = {{{"type", "Rigidbody"}, {"fields", {{"isKinematic", c.kinematic}, {"useGravity", false}}}},
                              {{"type", "BoxCollider"}, {"fields", {{"size", {0.15, 0.9, 0.15}}}}}};
        Load(scene.dump());
        walker = GameObject::Find("walker");
        animator = walker->GetComponent<Animator>();
        poser = walker->GetComponent<HumanoidPoser>();
        animator->SetBool("Walk", true);
        Step(10);
        Transform* arm = walker->transform()->Find("hips/spine/armR");
        // Taken after ten frames, when the poser has already had time to notice the dynamic body.
        Quaternion before = arm->localRotation();
        float turned = 0;
        for (int i = 0; i < 30; ++i) {
            Step(1);
            // Watches an arm, although the body is on a leg: one awake body has to release the
            // whole figure. The largest angle is kept because a swinging arm may pass its starting
            // turn again.
            turned = std::max(turned, Quaternion::Angle(before, arm->localRotation()));
        }
        EXPECT_EQ(poser->releasedToPhysics(), !c.posed);
        EXPECT_EQ(turned > 2.0f, c.posed) << turned;
        TearDown();
        SetUp();
    }
}

TEST_F(PoserTest, MissingPivotsAndAnimatorAreSkipped) {
    // Only one pivot is given, so the remaining fields of the poser stay empty.
    LoadHumanoid({{"leftLeg", "#legL"}});
    animator->SetBool("Walk", true);
    Step(40);
    EXPECT_GT(std::fabs(At("footL").z), 0.01f) << "the one pivot given is posed";
    EXPECT_NEAR(At("footR").z, 0, 1e-5f) << "the others are left alone";

    TearDown();
    SetUp();
    json scene = Humanoid(AllPivots());
    // Removes the Animator by its place in the list that Humanoid builds, which leaves the poser
    // alone on the figure.
    scene["objects"][0]["components"].erase(0);  // no Animator anywhere
    Load(scene.dump());
    Step(5);
    EXPECT_TRUE(Logged("has no Animator", LogLevel::Warning));
}

// A rifle: the swaying root, a visual child that kicks, with a bolt handle and a magazine.
json Rifle(json controller = "animators/rifle.json") {
    // The bolt and the magazine hang below the model, so they follow its kick, while their local
    // positions show only their own movement.
    json model = Node("model", {0, 0, 0}, {Node("bolt", {0.03f, 0.02f, -0.1f}), Node("mag", {0, -0.05f, 0.05f})});
    json components = {{{"type", "Animator"}, {"fields", {{"controller", controller}}}},
                       {{"type", "RiflePoser"}, {"fields", {{"model", "#model"}, {"bolt", "#bolt"}, {"magazine", "#mag"}}}}};
    return {{"objects", {Node("rifle", {0, 1.5f, 0}, {model}, components)}}};
}

TEST_F(PoserTest, RifleMovesItsPartsThroughEachMotion) {
    struct Case { const char* trigger; float at; const char* part; Vector3 axis; float least; };
    // At the given seconds into the motion the part has moved along the axis by at least `least`.
    const Case cases[] = {
        {"Shoot", 0.04f, "model", {0, 0, -1}, 0.03f},
        {"Bolt", 0.38f, "model/bolt", {0, 0, -1}, 0.035f},
        {"Reload", 1.0f, "model/mag", {0, -1, 0}, 0.09f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        Load(Rifle().dump());
        GameObject* rifle = GameObject::Find("rifle");
        auto* anim = rifle->GetComponent<Animator>();
        // Lets the components start before the rest position is read and the trigger is set.
        Step(2);
        Transform* part = rifle->transform()->Find(c.part);
        ASSERT_NE(part, nullptr);
        Vector3 rest = part->localPosition();
        anim->SetTrigger(c.trigger);
        // Converts seconds to frames with rounding: 0.38 seconds are 22.8 frames and become 23,
        // where a plain cast would give 22.
        Step((int)std::lround(c.at * 60));
        // Projects the movement on the expected direction, so a part that moves the wrong way
        // gives a negative number and fails.
        EXPECT_GT(Vector3::Dot(part->localPosition() - rest, c.axis), c.least);
        Step(200);  // the motion ends and the rifle is back at Idle
        EXPECT_NEAR((part->localPosition() - rest).magnitude(), 0, 1e-4f);
        TearDown();
        SetUp();
    }
}

TEST_F(PoserTest, TheRiflesMotionComesFromThePoseField) {
    struct Case {
        const char* state;
        json pose;
        bool magazineOut;
    };
    // A state named Reload without a pose leaves the magazine in, while Idle with the reload pose
    // takes it out. "reload" and "Reload" both work, so the case of the pose name does not matter.
    const Case cases[] = {{"Reload", nullptr, false}, {"ReloadPose", "idle", false}, {"Idle", "reload", true},
                          {"Change", "Reload", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // The state lasts two seconds, so the sixty frames below end exactly in its middle.
        Load(Rifle(OneState(c.state, c.pose, 2)).dump());
        Transform* mag = GameObject::Find("rifle")->transform()->Find("model/mag");
        ASSERT_NE(mag, nullptr);
        const Vector3 rest = mag->localPosition();
        Step(60);  // half way through the state: a reload holds the magazine out here
        const float drop = rest.y - mag->localPosition().y;
        if (c.magazineOut)
            EXPECT_GT(drop, 0.1f);
        else
            EXPECT_NEAR(drop, 0, 1e-5f);
        TearDown();
        SetUp();
    }
}

}  // namespace
