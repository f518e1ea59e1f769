// The shipped character prefabs as a level places them: each copy's behaviours watch that copy's
// own state machine and hide that copy's own arrow, with nothing added by the level.
#include <gtest/gtest.h>

#include <string>

#include "platform/Animation.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "support/EngineTest.h"
#include "town/AnimCheck.h"
#include "town/ArrowOff.h"
#include "town/RagDollHandler.h"

namespace {

// Loads each character prefab twice into one small scene and checks the pair through the engine's
// own steps. The wiring test inspects components, references, tags and layers on both copies. The
// two behaviour tests switch off the first copy's Animator, which stands for its death, and then
// compare what changed on each copy. The fixture's pointers to the copies are filled by LoadTwo,
// so every test calls it first.
const char* kGround = R"({"name": "Ground", "position": [0, -0.1, 0], "scale": [40, 0.2, 40],
    "components": [{"type": "BoxCollider"}, {"type": "NavMeshSource"}]})";

// Bit 11 alone (2048), matching the layer 11 that the wiring test expects on the marked targets.
constexpr int kCharacterMask = 1 << 11;

// One prefab and the expectations that go with it: target true demands arrow, ArrowOff and
// ragdoll, false demands that all three are absent.
struct PrefabCase {
    const char* prefab;
    bool target;
};

// Both pointers stay null until LoadTwo has found the copies by name in the loaded scene.
class ShippedCharacterTest : public EngineTest, public ::testing::WithParamInterface<PrefabCase> {
protected:
    // Two copies of the prefab side by side, so that a reference resolving into the wrong copy shows.
    void LoadTwo() {
        const std::string p = GetParam().prefab;
        // The copies stand at x -1.5 and 1.5, so 3 m apart. That is inside the smallest panic
        // radius the wiring test accepts (5), which the neighbour test depends on.
        LoadSceneText(std::string(R"({"settings": {"navigation": {"cellSize": 0.2, "cellHeight": 0.1}}, "objects": [)") +
                      kGround + R"(, {"prefab": ")" + p + R"(", "name": "One", "position": [-1.5, 0, 0]},
                      {"prefab": ")" + p + R"(", "name": "Two", "position": [1.5, 0, 0]}]})");
        Step(2);
        one = GameObject::Find("One");
        two = GameObject::Find("Two");
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
    }
    GameObject* one = nullptr;
    GameObject* two = nullptr;
};

TEST_P(ShippedCharacterTest, BehavioursAreWiredToTheirOwnCopy) {
    LoadTwo();
    for (GameObject* who : {one, two}) {
        SCOPED_TRACE(who->name());
        auto* anim = who->GetComponent<Animator>();
        ASSERT_NE(anim, nullptr);

        auto* panic = who->GetComponent<AnimCheck>();
        ASSERT_NE(panic, nullptr) << "every character spreads panic when it dies";
        // Compares addresses, not values: both copies have an equal-looking Animator, and only
        // identity tells them apart.
        EXPECT_EQ(panic->Anim.get(), anim);
        EXPECT_EQ(panic->Mask, kCharacterMask);
        EXPECT_GE(panic->radius, 5.0f);
        EXPECT_LE(panic->radius, 20.0f);
        // The alarm is still armed here; the neighbour test sees this flag turn false on the copy
        // that dies.
        EXPECT_TRUE(panic->once);

        auto* arrowOff = who->GetComponent<ArrowOff>();
        auto* ragdoll = who->GetComponent<RagDollHandler>();
        Transform* arrow = who->transform()->Find("Arrow");
        // Townspeople are finished after these three absence checks; everything below the continue
        // holds for marked targets only.
        if (!GetParam().target) {
            EXPECT_EQ(arrowOff, nullptr);
            EXPECT_EQ(ragdoll, nullptr);
            EXPECT_EQ(arrow, nullptr) << "a townsman carries no marker";
            continue;
        }
        ASSERT_NE(arrowOff, nullptr);
        ASSERT_NE(arrow, nullptr);
        EXPECT_EQ(arrowOff->Arrow.get(), arrow->gameObject());
        EXPECT_EQ(arrowOff->Anim.get(), anim);
        EXPECT_FALSE(arrowOff->Gun) << "no dropped gun unless a level gives one";

        ASSERT_NE(ragdoll, nullptr);
        // The count catches a body missing from the list, and the loop below catches one taken
        // from the other copy. The minimum of 11 also keeps that loop from passing on an empty
        // list.
        EXPECT_EQ(ragdoll->bodies().size(), who->GetComponentsInChildren<Rigidbody>().size());
        ASSERT_GE(ragdoll->bodies().size(), 11u);
        for (const Ref<Rigidbody>& rb : ragdoll->bodies()) {
            ASSERT_TRUE(rb);
            EXPECT_TRUE(rb->transform() == who->transform() || rb->transform()->IsChildOf(who->transform()))
                << rb->name() << " belongs to another copy";
        }

        // The marker: drawn, shot through, well over the head.
        EXPECT_FALSE(arrow->gameObject()->GetComponentsInChildren<MeshRenderer>().empty());
        EXPECT_TRUE(arrow->gameObject()->GetComponentsInChildren<Collider>().empty())
            << "a bullet must not stop at the arrow";
        Transform* head = who->transform()->Find("Hips/Chest/Head");
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->gameObject()->tag(), "Head");
        // Heights are world positions, so the arrow's origin must be more than half a metre above
        // the head's.
        EXPECT_GT(arrow->position().y, head->position().y + 0.5f);
        EXPECT_EQ(who->tag(), "Enemy");
        EXPECT_EQ(who->layer(), 11);
    }
    EXPECT_FALSE(Logged("", LogLevel::Error));
}

// The marked targets only: townspeople carry no marker.
class ShippedTargetTest : public ShippedCharacterTest {};

// Has its own fixture type so that it is instantiated with the targets alone; a townsman has no
// arrow to find.
TEST_P(ShippedTargetTest, OnlyTheDeadTargetsArrowHides) {
    LoadTwo();
    GameObject* arrowOne = GameObject::Find("One/Arrow");
    GameObject* arrowTwo = GameObject::Find("Two/Arrow");
    ASSERT_NE(arrowOne, nullptr);
    ASSERT_NE(arrowTwo, nullptr);
    // Half a second with both Animators running shows that the arrows don't hide by themselves
    // before the kill.
    StepSeconds(0.5);
    EXPECT_TRUE(arrowOne->activeSelf());
    EXPECT_TRUE(arrowTwo->activeSelf());

    // The kill signal: the first one's state machine switched off.
    one->GetComponent<Animator>()->SetEnabled(false);
    Step(1);
    EXPECT_FALSE(arrowOne->activeSelf()) << "the dead target's marker goes";
    EXPECT_TRUE(arrowTwo->activeSelf()) << "the living one keeps its marker";
    // A further second shows that the hidden arrow stays hidden and that the other doesn't follow
    // late.
    StepSeconds(1.0);
    EXPECT_FALSE(arrowOne->activeSelf());
    EXPECT_TRUE(arrowTwo->activeSelf());
    EXPECT_FALSE(Logged("", LogLevel::Error));
}

// Runs for townspeople as well as targets, since every prefab carries AnimCheck.
TEST_P(ShippedCharacterTest, ADeathMakesTheNeighbourRun) {
    LoadTwo();
    StepSeconds(0.5);
    auto* neighbour = two->GetComponent<Animator>();
    EXPECT_FALSE(neighbour->GetBool("Run"));
    one->GetComponent<Animator>()->SetEnabled(false);
    Step(2);
    EXPECT_FALSE(one->GetComponent<AnimCheck>()->once);
    EXPECT_TRUE(neighbour->GetBool("Run")) << "3 m from the body";
    // With its own alarm still armed, the neighbour's Run can't be put down to its own AnimCheck
    // having fired.
    EXPECT_TRUE(two->GetComponent<AnimCheck>()->once) << "the living neighbour's own alarm has not gone off";
}

// Five prefabs through two tests give ten runs, each named after its prefab, so prefab names must
// be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Prefabs, ShippedCharacterTest,
                         ::testing::Values(PrefabCase{"target_a", true}, PrefabCase{"target_b", true},
                                           PrefabCase{"pedestrian_a", false}, PrefabCase{"pedestrian_b", false},
                                           PrefabCase{"pedestrian_c", false}),
                         [](const auto& info) { return std::string(info.param.prefab); });
// Tests written for the base fixture are not inherited by this suite, so this adds just two runs
// of the arrow test.
INSTANTIATE_TEST_SUITE_P(Prefabs, ShippedTargetTest,
                         ::testing::Values(PrefabCase{"target_a", true}, PrefabCase{"target_b", true}),
                         [](const auto& info) { return std::string(info.param.prefab); });

}  // namespace
