// The shipped townsfolk and networks: every walker wired as a bystander the shot rules know
// (tag, layer, sensor, ragdoll, no agent), a dozen and more looks that differ the ways a player
// sees from the tower, none wearing a marked target's cues, and the town's networks walked for a
// while without anyone leaving the pavements and crossings or running into anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "support/EngineTest.h"
#include "town/Pedestrian.h"
#include "town/PedestrianSpawner.h"
#include "town/PedestrianSystemManager.h"
#include "town/Waypoint.h"

namespace {

using PedestrianSystem::Pedestrian;
using PedestrianSystem::PedestrianSystemManager;

// Every walker template of the content folder: passers-by follow rings, strollers wander.
std::vector<std::string> Townsfolk() {
    // The list feeds both the per-walker tests and the comparison of looks, so a new prefab with
    // either prefix is covered without editing this code. It stays empty when no source path is
    // defined.
    std::vector<std::string> out;
#ifdef LONGSHOT_SOURCE_DIR
    for (const auto& e : std::filesystem::directory_iterator(std::string(LONGSHOT_SOURCE_DIR) + "/content/prefabs")) {
        const std::string n = e.path().stem().string();
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test: "passerby_x" is taken, "old_passerby_x" is not.
        if (n.rfind("passerby_", 0) == 0 || n.rfind("stroller_", 0) == 0) out.push_back(n);
    }
#endif
    // Directory order is unspecified, and sorting gives the tests the same order on every machine.
    std::sort(out.begin(), out.end());
    return out;
}

class Walker : public EngineTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(Walker, IsABystanderTheShotRulesKnow) {
    const std::string prefab = GetParam();
    // The walker is given the name "Who", so the lookup below works for every prefab whatever its
    // own name is.
    LoadSceneText(R"({"objects": [{"name": "Ground", "position": [0, -0.1, 0], "scale": [30, 0.2, 30],
                      "components": [{"type": "BoxCollider"}]}, {"prefab": ")" + prefab + R"(", "name": "Who"}]})");
    Step(2);
    GameObject* root = GameObject::Find("Who");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->tag(), "Pedestrian");
    EXPECT_EQ(root->layer(), Physics::kCharacterLayer);
    auto* walker = root->GetComponent<Pedestrian>();
    ASSERT_NE(walker, nullptr);
    // The comparison works in both directions: a passer-by must have the flag set and a stroller
    // must have it clear.
    EXPECT_EQ(walker->WalkStright, prefab.rfind("passerby_", 0) == 0) << "passers-by follow their ring";
    EXPECT_EQ(root->GetComponentInChildren<NavAgent>(), nullptr) << "a walker of a network needs no agent";
    auto* anim = root->GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    ASSERT_TRUE(anim->HasParameter("MoveState"));
    // The animator must already show the walker's own movement after two steps: 2 for a runner, 1
    // otherwise.
    EXPECT_EQ(anim->GetInteger("MoveState"), walker->movementType == Pedestrian::MovementType::RUN ? 2 : 1);
    // The walk cycle keeps pace with the ground: about 1.6 m per cycle at full size.
    if (walker->movementType == Pedestrian::MovementType::WALK) {
        // Speed in metres per second divided by cycles per second gives metres per cycle. A walker
        // at scale 0.9 with speed 1.44 and one cycle per second covers 1.44 m, and 1.44 / 0.9 =
        // 1.6. A wrong ratio would show as sliding feet.
        const float metresPerCycle = walker->walkSpeed / anim->GetFloat("WalkSpeed");
        EXPECT_NEAR(metresPerCycle / root->transform()->lossyScale().y, 1.6f, 0.05f);
    }

    int limbs = 0;
    Collider* sensor = nullptr;
    // Triggers are set aside as the sensor, and the rest are counted as limbs that must be asleep
    // with gravity on, since a walker is woken without a switch to restore its weight.
    for (Collider* c : root->GetComponentsInChildren<Collider>()) {
        if (c->isTrigger()) {
            sensor = c;
            continue;
        }
        ++limbs;
        EXPECT_EQ(c->gameObject()->layer(), Physics::kCharacterLayer) << c->name();
        EXPECT_EQ(c->gameObject()->tag(), "Pedestrian") << c->name() << ": every part of a bystander, the head too";
        ASSERT_NE(c->attachedRigidbody(), nullptr) << c->name();
        EXPECT_TRUE(c->attachedRigidbody()->IsSleeping()) << c->name();
        EXPECT_TRUE(c->attachedRigidbody()->useGravity()) << c->name() << ": waking alone makes it fall";
    }
    EXPECT_EQ(limbs, 11);
    ASSERT_NE(sensor, nullptr) << "the sensor hears waypoints and spawner volumes";
    EXPECT_EQ(sensor->gameObject()->layer(), Physics::kIgnoreRaycastLayer);
    ASSERT_NE(sensor->attachedRigidbody(), nullptr);
    // Waypoints and spawner volumes are heard through this body, so it has to be on the root,
    // where the Pedestrian component is.
    EXPECT_EQ(sensor->attachedRigidbody()->gameObject(), root);
    EXPECT_TRUE(sensor->attachedRigidbody()->isKinematic());

    // A ray at the chest and at the head meets the walker's limbs.
    const Vector3 feet = root->transform()->position();
    // The heights are for a full-size body and are multiplied by the walker's scale: at 0.9 the
    // head ray runs at 1.65 x 0.9 = 1.485 m. Unscaled, it could pass over a short walker.
    for (float h : {1.25f, 1.65f}) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(feet + Vector3{0.02f, h * root->transform()->lossyScale().y, 5}, {0, 0, -1}, hit, 10));
        EXPECT_EQ(hit.collider->gameObject()->tag(), "Pedestrian");
        EXPECT_TRUE(hit.rigidbody);
    }
    // What tells a marked target apart is never worn by a bystander.
    for (const char* cue : {"Sunglasses", "Hat_Crown", "Arrow"})
        for (Transform* t : root->GetComponentsInChildren<Transform>(true))
            EXPECT_NE(t->name(), cue) << "a target's cue";
    for (MeshRenderer* r : root->GetComponentsInChildren<MeshRenderer>()) {
        EXPECT_TRUE(r->mesh) << r->name();
        ASSERT_TRUE(r->material()) << r->name();
        EXPECT_NE(r->material()->name, "town_cloth_leather") << "the leather jacket is a target's";
    }
    EXPECT_FALSE(Logged("", LogLevel::Error)) << logs.Dump();
    EXPECT_FALSE(Logged("", LogLevel::Warning)) << logs.Dump();
}

INSTANTIATE_TEST_SUITE_P(Townsfolk, Walker, ::testing::ValuesIn(Townsfolk()),
                         [](const auto& info) { return info.param; });

// A crowd is only alive when its people differ. Each passer-by's look is its set of drawn parts
// with their materials, its size and its pace; no two are alike, and across them the builds,
// skins, hats, bags and paces vary.
TEST_F(EngineTest, ADozenAndMorePassersbyLookDifferent) {
    std::vector<std::string> passersby;
    for (const std::string& n : Townsfolk())
        if (n.rfind("passerby_", 0) == 0) passersby.push_back(n);
    // This comes before the scene is built, because comparing too few people would say little
    // about a crowd.
    ASSERT_GE(passersby.size(), 12u);
    std::string objects;
    // The people stand 3 m apart along x, the third at x = 6, so they do not touch. Each object
    // takes its prefab's name, which is how the loop below finds it again.
    for (size_t i = 0; i < passersby.size(); ++i)
        objects += (i ? ", " : "") + std::string(R"({"prefab": ")") + passersby[i] + R"(", "name": ")" + passersby[i] +
                   R"(", "position": [)" + std::to_string(3.0 * i) + ", 0, 0]}";
    LoadSceneText(R"({"objects": [)" + objects + "]}");
    Step(1);

    // Each set holds the distinct values found for one trait, so its size tells how many variants
    // the crowd has.
    std::set<std::string> looks, skins, builds, hats, bags, paces, heights;
    const std::set<std::string> hatParts = {"Cap", "Beanie", "Hardhat", "Sunhat_Crown", "Flatcap"};
    const std::set<std::string> bagParts = {"Backpack", "Bag", "Handbag", "Briefcase", "Shopping_Bag"};
    for (const std::string& n : passersby) {
        GameObject* root = GameObject::Find(n);
        ASSERT_NE(root, nullptr) << n;
        std::string look;
        for (MeshRenderer* r : root->GetComponentsInChildren<MeshRenderer>()) {
            const std::string part = r->name();
            const std::string material = r->material() ? r->material()->name : "";
            look += part + "=" + material + ";";
            if (part == "Head_Mesh") skins.insert(material);
            // The chest's width is rounded to hundredths, so 0.412 and 0.414 both become 41 and
            // count as one build. A difference too small to see adds no variety.
            if (part == "Chest_Mesh") builds.insert(std::to_string((int)std::lround(r->transform()->lossyScale().x * 100)));
            if (hatParts.count(part)) hats.insert(part);
            if (bagParts.count(part)) bags.insert(part);
        }
        auto* walker = root->GetComponent<Pedestrian>();
        // The speed in use depends on the movement type, so a runner is not judged by a walking
        // speed it does not use.
        const float pace = walker->movementType == Pedestrian::MovementType::RUN ? walker->runSpeed : walker->walkSpeed;
        paces.insert(std::to_string((int)std::lround(pace * 10)));
        heights.insert(std::to_string((int)std::lround(root->transform()->lossyScale().y * 100)));
        // Here pace and height go in unrounded to hundredths or tenths, so two people with equal
        // parts still differ if either value does.
        look += "pace=" + std::to_string(pace) + ";height=" + std::to_string(root->transform()->lossyScale().y);
        // The insertion reports false when the same text is already in the set, which names the
        // second of two identical people.
        EXPECT_TRUE(looks.insert(look).second) << n << " looks like another";
    }
    // These are minimum numbers of distinct values. For hats and bags at least four of the five
    // listed kinds must appear, though a person may wear none.
    EXPECT_GE(skins.size(), 5u);
    EXPECT_GE(builds.size(), 5u);
    EXPECT_GE(heights.size(), 5u);
    EXPECT_GE(hats.size(), 4u);
    EXPECT_GE(bags.size(), 4u);
    EXPECT_GE(paces.size(), 6u);
}

// ---- the town's networks, walked ----

// The walkable ground a walker may stand on: pavements, the plaza, the park's paths, and the
// asphalt of a zebra crossing only.
bool OnWalkableGround(Vector3 p) {
    RaycastHit hit;
    // The character layer is taken out of the mask, otherwise the ray would hit the walker's own
    // head or shoulders instead of the ground.
    const uint32_t ground = Physics::kDefaultRaycastLayers & ~Physics::LayerBit(Physics::kCharacterLayer);
    // The ray runs from 1 m above the feet to 1 m below them. Finding nothing there counts as off
    // the ground.
    if (!Physics::Raycast(p + Vector3{0, 1, 0}, Vector3::down(), hit, 2, ground, QueryTriggerInteraction::Ignore))
        return false;
    const std::string n = hit.collider->name();
    // The surface may lie at most 10 cm below the feet, so somebody floating over a pavement does
    // not pass.
    if (n == "Pavement" || n == "Plaza" || n == "Path_X" || n == "Path_Z" || n == "Lawn") return hit.point.y > p.y - 0.1f;
    // Asphalt passes in two strips, each 4 m wide, along the x and z axes: (1, 22) is accepted,
    // (5, 22) is open road and is not.
    if (n == "Asphalt") return std::fabs(p.x) < 2 || std::fabs(p.z) < 2;  // the zebras lead onto the square
    return false;
}

TEST_F(EngineTest, TheTownsNetworksKeepTheirPeopleOnThePavementsAndCrossings) {
    LoadSceneText(R"({"include": ["town_daylight", "town_pedestrians"], "objects": []})");
    Step(1);
    auto managers = Object::FindObjectsOfType<PedestrianSystemManager>();
    ASSERT_GE(managers.size(), 6u);
    bool autoMode = false, spawnerMode = false;
    for (auto* m : managers) {
        autoMode |= m->spawnType == PedestrianSystemManager::SpawnType::AUTO;
        spawnerMode |= m->spawnType == PedestrianSystemManager::SpawnType::SPAWNER;
    }
    EXPECT_TRUE(autoMode && spawnerMode) << "both ways of creating people are in use";

    // Keyed by instance id: a walker removed and one made later may share an address.
    std::map<uint64_t, int> arrivals;
    // These pointers are compared but not followed, so it does no harm if a waypoint is gone by
    // the next sample.
    std::map<uint64_t, Transform*> lastTarget;
    std::map<uint64_t, float> bornAt;
    int offGround = 0;
    bool ringWalker = false, stroller = false, crossed = false;
    // At 60 steps a second this is 75 seconds of town life. People are looked at on every 15th
    // step, four times a second, which gives 300 samples.
    for (int f = 0; f < 60 * 75; ++f) {
        Step(1);
        if (f % 15) continue;
        for (Pedestrian* p : Object::FindObjectsOfType<Pedestrian>()) {
            const uint64_t id = p->GetInstanceID();
            // This is the time of the first sample that saw the walker, up to a quarter of a
            // second after it was made.
            if (!bornAt.count(id)) bornAt[id] = f / 60.0f;
            // A changed target is taken as an arrival, because a walker gets its next waypoint on
            // reaching the last. The first sighting has nothing to compare with and does not
            // count.
            if (lastTarget.count(id) && lastTarget[id] != p->target.get()) arrivals[id] += 1;
            lastTarget[id] = p->target.get();
            const Vector3 at = p->transform()->position();
            // The counter rises with every stray sample, but just the first five print a position,
            // so one lost walker does not flood the output.
            if (!OnWalkableGround(at) && offGround++ < 5) ADD_FAILURE() << p->name() << " off the pavements at " << at.x << ", " << at.z;
            (p->WalkStright ? ringWalker : stroller) = true;
            // A crossing is seen when somebody is within 2 m of x = 0 and 20 to 24 m from the
            // centre in z on either side: (1, -21) counts, since 21 is 1 away from 22.
            crossed |= std::fabs(at.x) < 2 && std::fabs(std::fabs(at.z) - 22) < 2;
        }
    }
    EXPECT_EQ(offGround, 0);
    // Obstacle contacts are recognised by this word in the log, so it has to stay in step with the
    // message the walkers write.
    EXPECT_FALSE(Logged("here")) << "somebody walked into an obstacle";
    EXPECT_FALSE(Logged("", LogLevel::Warning)) << logs.Dump();
    EXPECT_FALSE(Logged("", LogLevel::Error)) << logs.Dump();
    EXPECT_TRUE(ringWalker && stroller);
    EXPECT_TRUE(crossed) << "somebody uses the zebra crossing";

    auto alive = Object::FindObjectsOfType<Pedestrian>();
    EXPECT_GE(alive.size(), 25u) << "a crowd";
    int counted = 0;
    for (auto* m : managers) {
        EXPECT_GE(m->curPedestiansSpawned, 1) << m->name();
        EXPECT_LE(m->curPedestiansSpawned, m->maxSpawnLimit) << m->name();
        // The sum over all networks must equal the people alive. A removal that was not subtracted
        // would make it too high, and a person created without being counted would make it too
        // low.
        counted += m->curPedestiansSpawned;
    }
    EXPECT_EQ(counted, (int)alive.size()) << "every network counts exactly its own people";
    for (Pedestrian* p : alive) {
        EXPECT_TRUE(p->target) << p->name() << " walks straight on";
        const uint64_t id = p->GetInstanceID();
        // Just walkers first seen before second 50 must have arrived somewhere. One first seen at
        // 60 has had 15 seconds, which may be too short for its first stretch.
        if (75 - bornAt[id] > 25)
            EXPECT_GE(arrivals[id], 1) << p->name() << " never reaches a waypoint; at " << p->transform()->position().x
                                      << ", " << p->transform()->position().z << " heading for "
                                      << (p->target ? p->target->position().x : 0.0f) << ", "
                                      << (p->target ? p->target->position().z : 0.0f) << " anim "
                                      << p->GetComponent<Animator>()->isActiveAndEnabled() << " self " << p->isActiveAndEnabled()
                                      << " born " << bornAt[id];
    }
}

}  // namespace
