// The stage and the characters as the game relies on them: character colliders, tags and layers,
// a ragdoll that sleeps until woken and then falls in one piece, a tower the player can stand
// on with a clear view of the square, and a navmesh that covers the streets but not the houses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "support/EngineTest.h"
#include "town/RagDollHandler.h"

namespace {

// The stage, props, characters, rifle and sandbox are written by tools/gen_town.py; a hand edit
// of one of them (or a script change not run) would be lost on the next run.
TEST(GeneratedContent, IsWhatTheGeneratorWrites) {
#ifndef LONGSHOT_SOURCE_DIR
    // A build without the source path has no generator to run, so the test is skipped rather than
    // failed.
    GTEST_SKIP() << "no source tree to check";
#else
    // The shell command exits with zero when a working interpreter starts, and its output is
    // thrown away. A nonzero result skips the test, so a machine without Python is not mistaken
    // for stale content.
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    // The single quotes keep a source path with spaces together as one shell word.
    const std::string cmd = std::string("python3 '") + LONGSHOT_SOURCE_DIR + "/tools/gen_town.py' --check";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "run python3 tools/gen_town.py and commit what it writes";
#endif
}

// One row of the parameter table. The head has a tag of its own because a marked target's head is
// told apart from its body, while a pedestrian's is not.
struct CharacterCase {
    const char* prefab;
    const char* bodyTag;
    const char* headTag;
};

// The prefab name also becomes the test's suffix, so it has to be unique in the table and made of
// letters, digits and underscores.
const CharacterCase kCharacters[] = {
    {"pedestrian_a", "Pedestrian", "Pedestrian"},
    {"pedestrian_b", "Pedestrian", "Pedestrian"},
    {"pedestrian_c", "Pedestrian", "Pedestrian"},
    {"target_a", "Enemy", "Head"},
    {"target_b", "Enemy", "Head"},
};

class CharacterPrefab : public EngineTest, public ::testing::WithParamInterface<CharacterCase> {};

std::string Ground() {
    return R"({"name": "Ground", "position": [0, -0.1, 0], "scale": [30, 0.2, 30],
               "components": [{"type": "BoxCollider"}, {"type": "NavMeshSource"}]})";
}

TEST_P(CharacterPrefab, CollidersTagsAndRagdollAreWired) {
    const CharacterCase& c = GetParam();
    LoadSceneText(std::string(R"({"objects": [)") + Ground() + R"(, {"prefab": ")" + c.prefab +
                  R"(", "id": "who"}]})");
    Step(2);
    GameObject* root = nullptr;
    // Animators on child objects are passed over, because the one without a parent marks the
    // character's root. If none qualifies, root stays null and the assertion below stops the test
    // before it is used.
    for (auto* a : Object::FindObjectsOfType<Animator>())
        if (!a->transform()->parent()) root = a->gameObject();
    ASSERT_NE(root, nullptr) << c.prefab << " has no animator on its root";
    EXPECT_EQ(root->layer(), Physics::kCharacterLayer);
    EXPECT_EQ(root->tag(), c.bodyTag);
    auto* anim = root->GetComponent<Animator>();
    ASSERT_TRUE(anim->controller) << "the humanoid controller did not load";
    EXPECT_TRUE(anim->HasParameter("Walk"));
    EXPECT_NE(root->GetComponent<NavAgent>(), nullptr);

    Transform* head = root->transform()->Find("Hips/Chest/Head");
    ASSERT_NE(head, nullptr);
    auto* headCollider = head->gameObject()->GetComponent<SphereCollider>();
    ASSERT_NE(headCollider, nullptr) << "the head needs its own sphere collider";
    EXPECT_EQ(head->gameObject()->tag(), c.headTag);
    ASSERT_NE(headCollider->attachedRigidbody(), nullptr);
    // The collider has to belong to a body on the head itself. If it were attached to the chest's
    // body, the head could not move on its own joint.
    EXPECT_EQ(headCollider->attachedRigidbody()->gameObject(), head->gameObject());

    std::vector<Collider*> limbs;
    Collider* sensor = nullptr;
    // This pass sorts the colliders into one trigger, the sensor, and the solid limbs. The trigger
    // leaves the loop early because its layer and body follow different rules, which are checked
    // after it.
    for (Collider* col : root->GetComponentsInChildren<Collider>()) {
        if (col->isTrigger()) {
            EXPECT_EQ(sensor, nullptr) << "one sensor only";
            sensor = col;
            continue;
        }
        limbs.push_back(col);
        EXPECT_EQ(col->gameObject()->layer(), Physics::kCharacterLayer) << col->name();
        // The head is left out here because its tag was already compared with headTag, which
        // differs from the body tag on targets.
        if (col != headCollider) {
            EXPECT_EQ(col->gameObject()->tag(), c.bodyTag) << col->name();
        }
        ASSERT_NE(col->attachedRigidbody(), nullptr) << col->name() << " belongs to no ragdoll body";
        // A limb attached to the root's body would be held by that kinematic body and could not
        // fall with the ragdoll.
        EXPECT_NE(col->attachedRigidbody()->gameObject(), root) << col->name();
    }
    EXPECT_EQ(limbs.size(), 11u);
    ASSERT_NE(sensor, nullptr) << "the root needs a trigger sensor for points and waypoints";
    // The sensor surrounds the limbs' space but must not stop bullets. The default rays further
    // down count on this layer to get past it.
    EXPECT_EQ(sensor->gameObject()->layer(), Physics::kIgnoreRaycastLayer);
    ASSERT_NE(sensor->attachedRigidbody(), nullptr);
    EXPECT_EQ(sensor->attachedRigidbody()->gameObject(), root) << "sensor callbacks must reach the root";
    EXPECT_TRUE(sensor->attachedRigidbody()->isKinematic());

    std::vector<Rigidbody*> bodies;
    for (Rigidbody* rb : root->GetComponentsInChildren<Rigidbody>())
        if (rb->gameObject() != root) bodies.push_back(rb);
    EXPECT_EQ(bodies.size(), 11u);
    // A marked target's ragdoll switch holds its limbs weightless until the kill wakes them.
    const bool switched = root->GetComponent<RagDollHandler>() != nullptr;
    // Sleep is required in both cases, but gravity depends on who wakes the body. With a
    // RagDollHandler the switch has to restore it, and without one the body must already have
    // gravity on, since nothing else here would turn it on.
    for (Rigidbody* rb : bodies) {
        EXPECT_TRUE(rb->IsSleeping()) << rb->name() << " must sleep until the character is shot";
        if (switched)
            EXPECT_FALSE(rb->useGravity()) << rb->name() << " the ragdoll switch keeps it weightless";
        else
            EXPECT_TRUE(rb->useGravity()) << rb->name() << " waking alone must make it fall";
        // A kinematic body ignores gravity and joint forces, so it would stay in the air even
        // after being woken.
        EXPECT_FALSE(rb->isKinematic()) << rb->name();
    }

    // A default ray from in front meets the limbs, not the sensor: the body, and the head at head height.
    struct Shot {
        float height;
        const char* tag;
    };
    const Vector3 feet = root->transform()->position();
    // The rays start 5 m in front of the feet and run 10 m along -z, ending 5 m behind them. For
    // target_a, 1.25 must meet "Enemy", 1.72 "Head" and 0.5 a leg tagged "Enemy".
    for (Shot s : {Shot{1.25f, c.bodyTag}, Shot{1.72f, c.headTag}, Shot{0.5f, c.bodyTag}}) {
        RaycastHit hit;
        const Vector3 from = feet + Vector3{0.1f, s.height, 5};  // off the middle, so a leg is in the way
        ASSERT_TRUE(Physics::Raycast(from, {0, 0, -1}, hit, 10.0f)) << "at " << s.height;
        EXPECT_EQ(hit.collider->gameObject()->tag(), s.tag) << "at " << s.height << " hit " << hit.collider->name();
        EXPECT_TRUE(hit.rigidbody) << "a hit limb must carry its ragdoll body";
    }
    auto joints = root->GetComponentsInChildren<CharacterJoint>();
    // Bodies joined as a tree need one joint fewer than there are bodies, so 11 bodies give 10
    // joints. An extra joint would close a loop, and a missing one would leave a limb loose.
    EXPECT_EQ(joints.size(), bodies.size() - 1) << "every body but the hips hangs from another";
    for (CharacterJoint* j : joints) {
        ASSERT_TRUE(j->connectedBody) << j->name();
        // A joint tied to its own body would hold nothing, and one tied outside this root would
        // chain the character to another object.
        EXPECT_NE(j->connectedBody.get(), j->GetComponent<Rigidbody>()) << j->name();
        EXPECT_TRUE(j->connectedBody->transform()->IsChildOf(root->transform()));
    }
    for (MeshRenderer* r : root->GetComponentsInChildren<MeshRenderer>()) {
        EXPECT_TRUE(r->mesh) << r->name();
        EXPECT_TRUE(r->material()) << r->name();
    }
    EXPECT_FALSE(Logged("", LogLevel::Error));
}

INSTANTIATE_TEST_SUITE_P(Family, CharacterPrefab, ::testing::ValuesIn(kCharacters),
                         [](const auto& info) { return std::string(info.param.prefab); });

// The same character is watched in two phases. It first stands asleep for a second, then is woken
// and given three seconds to fall. The head's height is the measure in both.
TEST_F(EngineTest, RagdollStaysUpAsleepAndFallsInOnePieceWhenWoken) {
    LoadSceneText(std::string(R"({"objects": [)") + Ground() + R"(, {"prefab": "target_a"}]})");
    Step(2);
    auto* anim = Object::FindObjectOfType<Animator>();
    ASSERT_NE(anim, nullptr);
    GameObject* root = anim->gameObject();
    // Without the agent, navigation cannot move or hold the root, so a change in the head's height
    // comes from the pose or from physics.
    if (auto* agent = root->GetComponent<NavAgent>()) Object::Destroy(agent);
    Transform* head = root->transform()->Find("Hips/Chest/Head");
    ASSERT_NE(head, nullptr);
    const float standing = head->position().y;
    // This guards the later check: a head that already started below 0.8 would pass as fallen
    // without having moved.
    EXPECT_GT(standing, 1.5f);
    StepSeconds(1);
    EXPECT_NEAR(head->position().y, standing, 0.01f) << "an asleep ragdoll follows its transforms";

    auto* poser = root->GetComponent<HumanoidPoser>();
    ASSERT_NE(poser, nullptr);
    // The marked target hangs its limbs weightless; its ragdoll switch wakes them as the rifle does.
    auto* ragdoll = root->GetComponent<RagDollHandler>();
    ASSERT_NE(ragdoll, nullptr);
    ragdoll->EnableRigidBody(true);  // the kinematic root stays
    StepSeconds(3);
    EXPECT_TRUE(poser->releasedToPhysics()) << "the poser must let the woken ragdoll have the limbs";
    // The two bounds form a window from -0.2 to 0.8 around the ground's top at 0. A body still
    // upright fails the first, and one that sank through the slab fails the second.
    EXPECT_LT(head->position().y, 0.8f) << "the woken body should have fallen";
    EXPECT_GT(head->position().y, -0.2f) << "and come to rest on the ground, not through it";
    // Joints keep the limbs on the body: each pivot stays near the body it hangs from.
    for (CharacterJoint* j : root->GetComponentsInChildren<CharacterJoint>()) {
        ASSERT_TRUE(j->connectedBody);
        const float gap = Vector3::Distance(j->transform()->position(), j->connectedBody->transform()->position());
        EXPECT_LT(gap, 0.8f) << j->name() << " came off its parent";
    }
}

TEST_F(EngineTest, RiflePartsAreWiredToItsPoser) {
    LoadSceneText(R"({"objects": [{"prefab": "rifle_sniper"}]})");
    Step(2);
    // The lookup uses the object's name inside the prefab, which is spelled differently from the
    // prefab's file name.
    GameObject* rifle = GameObject::Find("RifleSniper");
    ASSERT_NE(rifle, nullptr);
    for (const char* part : {"Model/Stock", "Model/Barrel", "Model/Scope", "Model/Bolt/Bolt_Handle",
                             "Model/Magazine/Magazine_Body", "Model/SpawnPoint"})
        EXPECT_NE(rifle->transform()->Find(part), nullptr) << part;
    auto* anim = rifle->GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    ASSERT_TRUE(anim->controller);
    auto* poser = rifle->GetComponentInChildren<RiflePoser>();
    ASSERT_NE(poser, nullptr);
    ASSERT_TRUE(poser->bolt);
    ASSERT_TRUE(poser->magazine);
    const Vector3 muzzle = rifle->transform()->Find("Model/SpawnPoint")->position();
    EXPECT_GT(muzzle.z, 0.5f) << "the muzzle points along +z";
    // The rest positions are taken before any trigger is set, since all movement below is measured
    // from them. They are local, so moving the whole rifle would not count as working the bolt.
    const Vector3 bolt0 = poser->bolt->localPosition(), mag0 = poser->magazine->localPosition();
    anim->SetTrigger("Bolt");
    float boltMoved = 0;
    // The largest offset over the 30 steps is kept, not the last one, so a bolt that is already
    // closed again at the end still counts as moved.
    for (int i = 0; i < 30; ++i) {
        Step(1);
        boltMoved = std::max(boltMoved, Vector3::Distance(poser->bolt->localPosition(), bolt0));
    }
    EXPECT_GT(boltMoved, 0.02f) << "working the bolt moves the bolt handle";
    // This pause gives the bolt action time to finish before the reload trigger is set, so the two
    // do not overlap.
    StepSeconds(1);
    anim->SetTrigger("Reload");
    float magMoved = 0;
    // The reload is followed for 90 steps, three times as long as the bolt, and again the farthest
    // point counts.
    for (int i = 0; i < 90; ++i) {
        Step(1);
        magMoved = std::max(magMoved, Vector3::Distance(poser->magazine->localPosition(), mag0));
    }
    EXPECT_GT(magMoved, 0.05f) << "reloading takes the magazine out";
}

// Records trigger entries on the object it sits on.
class TriggerProbe : public Behaviour {
public:
    static void Reflect(Reflector<TriggerProbe>&) {}
    // The tag is stored as text and not the collider, so the record stays valid even if the other
    // object is destroyed later.
    void OnTriggerEnter(Collider* other) override { entered.push_back(other->gameObject()->tag()); }
    std::vector<std::string> entered;
};
LONGSHOT_COMPONENT(TriggerProbe)

TEST_F(EngineTest, PointTriggersReachTheCharactersRoot) {
    // The point's box is 1 m wide around x = 4 and 2 m high around y = 1, so it fills x from 3.5
    // to 4.5 and y from 0 to 2, right above the ground.
    LoadSceneText(std::string(R"({"objects": [)") + Ground() + R"(,
        {"name": "Point", "tag": "Point", "position": [4, 1, 0], "components": [
           {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [1, 2, 1]}}]},
        {"prefab": "pedestrian_b", "id": "who"}]})");
    Step(2);
    auto* anim = Object::FindObjectOfType<Animator>();
    ASSERT_NE(anim, nullptr);
    // The probe sits on the root, not on a limb, so it hears the point only if the sensor's body
    // delivers its callbacks there.
    auto* probe = anim->gameObject()->AddComponent<TriggerProbe>();
    // An agent left in place could pull the root back from the positions set by hand below.
    if (auto* agent = anim->gameObject()->GetComponent<NavAgent>()) Object::Destroy(agent);
    Step(2);
    // The root moves 0.2 m per step from x = 0 to 7.8. Its centre is inside the point from step 18
    // (3.6) to step 22 (4.4), so it enters, stays for a few steps and leaves again.
    for (int i = 0; i < 40; ++i) {  // walk through the point by hand
        anim->transform()->SetPosition({0.2f * i, 0, 0});
        Step(1);
    }
    // One entry for the whole crossing means the limbs do not each report the point. The total
    // below must be one as well, which rules out the ground.
    EXPECT_EQ(std::count(probe->entered.begin(), probe->entered.end(), "Point"), 1)
        << "the root should hear the point once, and only things at body height";
    EXPECT_EQ(probe->entered.size(), 1u) << "the sensor must clear the ground it stands on";
}

// ---- the town ----

class TownStage : public EngineTest {
protected:
    // The base set-up has to run first, as it prepares the engine that the scene is loaded into.
    // The stage is loaded afresh for each test, and a missing town leaves the pointer null for the
    // tests to assert on.
    void SetUp() override {
        EngineTest::SetUp();
        LoadSceneText(R"({"settings": {"navigation": {"cellSize": 0.2, "cellHeight": 0.05}},
                          "objects": [{"prefab": "town", "id": "town"}]})");
        Step(1);
        town = GameObject::Find("Town");
    }
    GameObject* town = nullptr;
};

TEST_F(TownStage, VantageIsATowerRoofOverlookingTheSquare) {
    ASSERT_NE(town, nullptr);
    Transform* v = town->transform()->Find("Vantage");
    ASSERT_NE(v, nullptr) << "the vantage marker is missing";
    const Vector3 p = v->position();
    EXPECT_GE(p.y, 20.0f);
    EXPECT_LE(p.y, 30.0f);
    RaycastHit floor;
    // The ray starts half a metre above the marker, so a marker lying exactly on the roof still
    // has the surface below the start. It reaches 1.5 m below the marker, but the next check
    // accepts just 5 cm.
    ASSERT_TRUE(Physics::Raycast(p + Vector3{0, 0.5f, 0}, Vector3::down(), floor, 2.0f));
    EXPECT_NEAR(floor.point.y, p.y, 0.05f) << "the marker should sit on a roof";

    // From eye height the square is in plain sight: rays to several points of it land there.
    const Vector3 eye = p + Vector3{0, 1.6f, 0};
    const Vector3 targets[] = {{0, 0.2f, 0}, {-9, 0.2f, -6}, {9, 0.2f, 6}, {0, 0.2f, 13}, {-13, 0.2f, 13}};
    for (Vector3 t : targets) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(eye, t - eye, hit, 200.0f));
        // The 3 m margin lets a ray end on something standing at the spot, such as the fountain at
        // the origin, while a house or wall on the way stops it much farther off.
        EXPECT_LT(Vector3::Distance(hit.point, t), 3.0f)
            << "view to (" << t.x << ", " << t.z << ") blocked by " << hit.collider->name();
    }
}

TEST_F(TownStage, EverySizeablePieceCanBeHit) {
    ASSERT_NE(town, nullptr);
    auto colliders = town->GetComponentsInChildren<Collider>();
    ASSERT_GT(colliders.size(), 100u);
    int checked = 0;
    for (MeshRenderer* r : town->GetComponentsInChildren<MeshRenderer>()) {
        const Bounds b = r->worldBounds();
        const Vector3 s = b.size();
        // The size is the volume of the world box: 1 x 1 x 0.4 gives 0.4 and is skipped, 2 x 1 x
        // 0.3 gives 0.6 and is checked.
        if (s.x * s.y * s.z < 0.5f) continue;  // trims, markings, panels
        ++checked;
        bool covered = false;
        for (Collider* c : colliders) {
            Bounds cb = c->bounds();
            // Extents are half sizes, so the box grows by 0.2 m on every side. The drawn piece
            // counts as covered once its centre lies in one of these enlarged boxes, and the
            // search stops there.
            cb.extents = cb.extents + Vector3{0.2f, 0.2f, 0.2f};
            if (cb.Contains(b.center)) {
                covered = true;
                break;
            }
        }
        EXPECT_TRUE(covered) << r->name() << " is drawn but a bullet would pass through it";
    }
    // Without this count the test would also pass if the loop had skipped every mesh.
    EXPECT_GT(checked, 100);
}

struct NavPoint {
    const char* what;
    Vector3 p;
    bool walkable;
};

TEST_F(TownStage, StreetsAndSquareAreWalkableHousesAreNot) {
    ASSERT_TRUE(NavMesh::isAvailable());
    // Sums such as -44 - 16.5 keep the block's centre and the offset within it apart, giving x =
    // -60.5 here.
    const NavPoint points[] = {
        {"square", {5, 0.2f, -8}, true},
        {"road east of the square", {22, 0, 3}, true},
        {"pavement of the north-west block", {-44 - 16.5f, 0.15f, 44}, true},
        {"park lawn", {44 + 8, 0.2f, 44 + 3}, true},
        {"inside the player's tower", {0, 0.15f, -35}, false},
        {"inside a north-west house", {-44 + 7, 0.15f, 44 + 7}, false},
        {"under the fountain", {0, 0.2f, 0}, false},
    };
    for (const auto& np : points) {
        NavMeshHit hit;
        // The small radius matters for the points that must fail: a wide search could find the
        // street outside a house and report its inside as walkable.
        const bool on = NavMesh::SamplePosition(np.p, 0.3f, hit);
        EXPECT_EQ(on, np.walkable) << np.what;
    }
    // The square and a far pavement are one connected piece of ground.
    NavMeshPath path;
    // A returned path may stop short of its goal, so the status has to be complete as well before
    // the two places count as connected.
    ASSERT_TRUE(NavMesh::CalculatePath({5, 0.2f, -8}, {-44 - 16.5f, 0.15f, 44}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // The ends lie 65.5 m apart in x and 52 m in z, about 83.6 m in a straight line. A real route
    // is longer than that, so a length under 60 means it was cut short.
    EXPECT_GT(path.length(), 60.0f);
}

}  // namespace
