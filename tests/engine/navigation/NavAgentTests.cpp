// Navigation through the object model: the mesh built at scene load from marked colliders, the
// cache, and agents walking it frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/World.h"
#include "engine/navigation/NavigationSystem.h"
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Time.h"
#include "support/EngineTest.h"

namespace fs = std::filesystem;

namespace {

/// The building every scene below puts in the middle of a 40 x 40 ground: 10 x 6 at the origin.
bool InBuilding(Vector3 p) { return p.x > -5 && p.x < 5 && p.z > -3 && p.z < 3; }

// std::to_string writes six decimals, so {0, 2.5, 0} becomes [0.000000,2.500000,0.000000], which
// JSON can parse. Finer fractions are cut off, and NaN would not give valid JSON.
std::string Vec(Vector3 v) {
    return "[" + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z) + "]";
}

// Describes the variations between scenes. The defaults give one walker west of the building,
// level with its centre, so a trip to +X has to go around it. The strings are pasted into the JSON
// as they are, so they must be well-formed fragments.
struct SceneSpec {
    std::string navigation = "{}";       // the "settings.navigation" object
    // Pasted directly behind the "area" value, so a non-empty text has to begin with a comma.
    std::string buildingExtra;           // extra members of the building's NavMeshSource fields
    // The building is 5 high, so its centre at 2.5 puts its base on the ground at y = 0.
    Vector3 buildingAt{0, 2.5f, 0};
    std::vector<Vector3> walkers{{-15, 0, 0}};
    std::string walkerFields = R"({"speed": 3})";
    std::string extraObjects;            // more object entries, each followed by a comma
};

// Pastes the scene together in a fixed order: extra objects with their trailing commas, then
// ground and building, then the walkers. The ground box is 0.1 thick and centred at -0.05, which
// puts its top at y = 0.
std::string SceneJson(const SceneSpec& s) {
    std::string j = R"({"settings": {"navigation": )" + s.navigation + R"(}, "objects": [)" + s.extraObjects;
    j += R"({"name": "Ground", "position": [0, -0.05, 0], "components": [
              {"type": "BoxCollider", "fields": {"size": [40, 0.1, 40]}}, {"type": "NavMeshSource"}]},
            {"name": "Building", "position": )" +
         Vec(s.buildingAt) + R"(, "components": [
              {"type": "BoxCollider", "fields": {"size": [10, 5, 6]}},
              {"type": "NavMeshSource", "fields": {"area": "NotWalkable")" +
         s.buildingExtra + R"(}}]})";
    // Each walker brings its own leading comma, so an empty list still leaves valid JSON. The
    // number in the name is what Walker(i) searches for.
    for (size_t i = 0; i < s.walkers.size(); ++i)
        j += R"(, {"name": "Walker)" + std::to_string(i) + R"(", "position": )" + Vec(s.walkers[i]) +
             R"(, "components": [{"type": "NavAgent", "fields": )" + s.walkerFields + "}]}";
    return j + "]}";
}

class NavigationTest : public EngineTest {
protected:
    NavigationSystem& nav = NavigationSystem::Get();

    // The navigation system outlives a single test. A mesh left in its memory cache could be found
    // by the next test, which may expect a fresh build.
    void TearDown() override {
        nav.cache().ClearMemory();
        EngineTest::TearDown();
    }
    /// Replaces whatever is loaded with a new scene.
    std::vector<GameObject*> Load(const SceneSpec& spec) {
        // The unload notice goes out while the old objects still exist, then they are destroyed,
        // and only after that does the new scene load. Pointers to agents of the previous scene
        // must not be used after this.
        World::Get().NotifySceneUnloading();
        World::Get().DestroyAll();
        auto roots = LoadSceneText(SceneJson(spec));
        EXPECT_FALSE(roots.empty());
        return roots;
    }
    // Gives null when there is no such object or when it has lost its agent. It looks the agent up
    // anew, so it is valid after another Load.
    NavAgent* Walker(int i = 0) {
        GameObject* go = GameObject::Find("Walker" + std::to_string(i));
        return go ? go->GetComponent<NavAgent>() : nullptr;
    }
    /// Steps until the agent has no path left or the time is up; false when any frame put it
    /// inside the building.
    bool WalkOutsideBuilding(NavAgent* a, double seconds) {
        // Running out of time also ends in true, so callers must check the final position
        // themselves. A pending path counts as walking, or the loop could stop before the first
        // step.
        for (int f = 0; f < (int)(seconds * 60) && (a->hasPath() || a->pathPending()); ++f) {
            Step();
            if (InBuilding(a->transform()->position())) return false;
        }
        return true;
    }
};

}  // namespace

TEST_F(NavigationTest, SceneLoadBuildsTheMeshFromMarkedColliders) {
    Load({});
    ASSERT_TRUE(NavMesh::isAvailable());
    EXPECT_EQ(nav.lastLoad().origin, NavMeshOrigin::Built);
    // Each box has 6 sides of 2 triangles, so ground and building give 2 x 12 = 24.
    EXPECT_EQ(nav.lastLoad().triangles, 24u) << "two boxes";
    NavMeshHit hit;
    // The point floats 0.5 above the ground, so the nearest mesh point lies straight below at a
    // distance of about 0.5. The tolerance allows the mesh to lie slightly off the collider's
    // surface.
    EXPECT_TRUE(NavMesh::SamplePosition({10, 0.5f, 10}, 1.0f, hit));
    EXPECT_NEAR(hit.position.y, 0.0f, 0.15f);
    EXPECT_NEAR(hit.distance, 0.5f, 0.15f);
    // The nearest wall is 3 away from the building's centre, so a search radius of 1 cannot reach
    // free ground outside.
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, 1.0f, hit)) << "the building is carved out";
    EXPECT_FALSE(hit.hit);
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({-15, 0, 0}, {15, 0, 0}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // The straight line is exactly 30 long and crosses the building, so a way around it must be
    // longer.
    EXPECT_GT(path.length(), 30.0f);
}

TEST_F(NavigationTest, OnlyEnabledStaticSolidCollidersUnderASourceCarve) {
    // An obstacle box at (12, 0, 12) in several guises; the ground there is carved only when it counts.
    struct Case {
        const char* what;
        std::string object;
        bool carved;
    };
    // A cube of side 3 centred at height 1.5 stands on the ground and covers x and z from 10.5 to
    // 13.5.
    const std::string box = R"({"type": "BoxCollider", "fields": {"size": [3, 3, 3]}})";
    const std::string source = R"({"type": "NavMeshSource", "fields": {"area": "NotWalkable"}})";
    const std::string at = R"("position": [12, 1.5, 12])";
    const Case cases[] = {
        {"marked obstacle", "{\"name\": \"O\", " + at + ", \"components\": [" + box + "," + source + "]}", true},
        {"unmarked", "{\"name\": \"O\", " + at + ", \"components\": [" + box + "]}", false},
        {"trigger",
         "{\"name\": \"O\", " + at + R"(, "components": [{"type": "BoxCollider", "fields": {"size": [3, 3, 3], "isTrigger": true}},)" +
             source + "]}",
         false},
        {"disabled collider",
         "{\"name\": \"O\", " + at + R"(, "components": [{"type": "BoxCollider", "enabled": false, "fields": {"size": [3, 3, 3]}},)" +
             source + "]}",
         false},
        {"simulated body",
         "{\"name\": \"O\", " + at + ", \"components\": [" + box + R"(, {"type": "Rigidbody", "fields": {"useGravity": false}},)" +
             source + "]}",
         false},
        {"child of a marked parent",
         R"({"name": "P", "position": [12, 0, 12], "components": [)" + source +
             R"(], "children": [{"name": "C", "position": [0, 1.5, 0], "components": [)" + box + "]}]}",
         true},
        {"child of a parent that leaves children out",
         R"({"name": "P", "position": [12, 0, 12], "components": [{"type": "NavMeshSource", "fields": {"area": "NotWalkable", "includeChildren": false}}], "children": [{"name": "C", "position": [0, 1.5, 0], "components": [)" +
             box + "]}]}",
         false},
        {"inactive object",
         "{\"name\": \"O\", \"active\": false, " + at + ", \"components\": [" + box + "," + source + "]}", false},
    };
    for (const auto& c : cases) {
        SceneSpec spec;
        // Supplies the comma that SceneJson expects after each extra object.
        spec.extraObjects = c.object + ",";
        // With the cache off, each case is built from its own colliders and does not depend on an
        // earlier load.
        spec.navigation = R"({"cache": false})";
        Load(spec);
        ASSERT_TRUE(NavMesh::isAvailable()) << c.what;
        NavMeshHit hit;
        // The sample sits at the centre of the obstacle, 1.5 from its sides, so a radius of 0.5
        // finds ground only if nothing was carved. Hence the negation.
        EXPECT_EQ(!NavMesh::SamplePosition({12, 0, 12}, 0.5f, hit), c.carved) << c.what;
    }
}

TEST_F(NavigationTest, AgentReachesADestinationAroundABuildingWithoutEnteringIt) {
  // Every step steered, and steering spread over three and eight steps as large crowds do.
  for (const char* settings : {R"({"steerInterval": 1})", R"({"steerInterval": 3})", R"({"steerInterval": 8})"}) {
    SCOPED_TRACE(settings);
    SceneSpec spec;
    spec.navigation = settings;
    Load(spec);
    NavAgent* a = Walker();
    ASSERT_TRUE(a);
    EXPECT_FLOAT_EQ(a->speed(), 3.0f) << "designer field";
    ASSERT_TRUE(a->isOnNavMesh());
    ASSERT_TRUE(a->SetDestination({15, 0, 0}));
    // The path may be found at once or on the next step, so both states are accepted here. After
    // one Step it must be there.
    EXPECT_TRUE(a->pathPending() || a->hasPath());
    EXPECT_NEAR(a->destination().x, 15, 0.01f);
    Step();
    EXPECT_TRUE(a->hasPath());
    // The way around is over 30 long, and a single frame at speed 3 covers at most 0.05, so 29
    // leaves ample room.
    const float firstRemaining = a->remainingDistance();
    EXPECT_GT(firstRemaining, 29.0f) << "along the path, not the straight line";
    // About 30 units at speed 3 take some 10 seconds, so the limit of 30 seconds matters only when
    // the agent gets stuck. The distance checks below catch that.
    ASSERT_TRUE(WalkOutsideBuilding(a, 30));
    EXPECT_FALSE(a->hasPath());
    const Vector3 end = a->transform()->position();
    EXPECT_LT(Vector3::Distance(end, {15, 0, 0}), 0.2f);
    EXPECT_LT(a->remainingDistance(), 0.2f);
    EXPECT_LT(a->velocity().magnitude(), 1e-3f);
    // Exact equality is intended: an agent that has arrived must not creep or jitter, even by a
    // rounding step.
    StepSeconds(1);
    EXPECT_EQ(a->transform()->position(), end) << "stays once arrived";
  }
}

TEST_F(NavigationTest, AgentFacesItsMotion) {
    SceneSpec spec;
    // At z = 10 the lane is clear of the building, which ends at z = 3, so the whole walk heads
    // along +X.
    spec.walkers = {{-15, 0, 10}};
    Load(spec);
    NavAgent* a = Walker();
    ASSERT_TRUE(a->SetDestination({15, 0, 10}));
    StepSeconds(2);
    const Vector3 f = a->transform()->forward();
    // The forward vector has unit length, so x above 0.95 means less than about 18 degrees off +X.
    EXPECT_GT(f.x, 0.95f) << f.x << " " << f.z;
}

TEST_F(NavigationTest, TurningIsLimitedByAngularSpeed) {
    SceneSpec spec;
    spec.walkers = {{-15, 0, 10}};
    spec.walkerFields = R"({"speed": 3, "angularSpeed": 30})";
    Load(spec);
    NavAgent* a = Walker();
    ASSERT_TRUE(a->SetDestination({15, 0, 10}));  // +X is 90 degrees from the initial +Z facing
    // At 30 degrees per second, one second covers a third of the 90 degree turn. An unlimited turn
    // would already read 90.
    StepSeconds(1);
    const float turned = Vector3::Angle(Vector3::forward(), a->transform()->forward());
    EXPECT_NEAR(turned, 30.0f, 3.0f);
}

TEST_F(NavigationTest, SetDestinationOffTheMeshReturnsFalse) {
    SceneSpec spec;
    // A platform of its own, not connected to the ground.
    spec.extraObjects = R"({"name": "Island", "position": [60, -0.05, 0], "components": [
        {"type": "BoxCollider", "fields": {"size": [10, 0.1, 10]}}, {"type": "NavMeshSource"}]},)";
    Load(spec);
    NavAgent* a = Walker();
    struct Case {
        const char* what;
        Vector3 to;
    };
    const Case cases[] = {
        {"far outside", {200, 0, 200}},
        {"inside the building", {0, 0, 0}},
        {"high above the ground", {10, 30, 10}},
        {"an unconnected island", {60, 0, 0}},
        {"not a number", {NAN, 0, 0}},
    };
    for (const auto& c : cases) {
        // A refused request must leave no trace: neither a path nor a pending one, or the agent
        // would set off towards a place it was told it cannot reach.
        EXPECT_FALSE(a->SetDestination(c.to)) << c.what;
        EXPECT_FALSE(a->hasPath()) << c.what;
        EXPECT_FALSE(a->pathPending()) << c.what;
    }
    // Shows that the earlier refusals did not leave the agent unusable, and that a small height
    // difference is tolerated where 30 units were not.
    EXPECT_TRUE(a->SetDestination({10, 0.5f, 10})) << "a point just above the mesh is fine";
}

TEST_F(NavigationTest, WithoutAMeshNothingMoves) {
    World::Get().DestroyAll();
    // The scene has neither ground nor navigation settings, so there is nothing to build a mesh
    // from. The queries and agent calls must then fail quietly.
    auto roots = LoadSceneText(R"({"objects": [{"name": "Walker0", "components": [{"type": "NavAgent"}]}]})");
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_FALSE(NavMesh::isAvailable());
    NavAgent* a = Walker();
    EXPECT_FALSE(a->SetDestination({1, 0, 1}));
    EXPECT_FALSE(a->isOnNavMesh());
    EXPECT_FALSE(a->Warp({1, 0, 1}));
    NavMeshHit hit;
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, 10, hit));
    NavMeshPath path;
    EXPECT_FALSE(NavMesh::CalculatePath({0, 0, 0}, {1, 0, 1}, path));
    // The agent has no surface to stand on, and its object must stay exactly where the scene put
    // it.
    Step(10);
    EXPECT_EQ(a->transform()->position(), Vector3(0, 0, 0));
}

TEST_F(NavigationTest, SpeedZeroStopsAtOnceAndTheWalkGoesOnAfterwards) {
    Load({});
    NavAgent* a = Walker();
    ASSERT_TRUE(a->SetDestination({15, 0, 0}));
    StepSeconds(1);
    // Velocity is read before the next Step, so the stop has to take effect inside SetSpeed and
    // not one frame later.
    a->SetSpeed(0);
    const Vector3 stoppedAt = a->transform()->position();
    EXPECT_EQ(a->velocity().magnitude(), 0.0f);
    StepSeconds(1);
    EXPECT_LT(Vector3::Distance(a->transform()->position(), stoppedAt), 1e-4f);
    // Speed 0 is a pause and not an arrival. Because the path survives, setting the speed back is
    // enough to finish the walk without a new destination.
    EXPECT_TRUE(a->hasPath()) << "the path is kept";
    a->SetSpeed(3);
    ASSERT_TRUE(WalkOutsideBuilding(a, 30));
    EXPECT_LT(Vector3::Distance(a->transform()->position(), {15, 0, 0}), 0.2f);
}

TEST_F(NavigationTest, IsStoppedHoldsTheAgentOnItsPath) {
    Load({});
    NavAgent* a = Walker();
    ASSERT_TRUE(a->SetDestination({15, 0, 0}));
    StepSeconds(1);
    // Differs from the speed test in what holds the agent: the speed setting is untouched, so
    // clearing the flag is enough to move on.
    a->SetIsStopped(true);
    const Vector3 at = a->transform()->position();
    StepSeconds(1);
    EXPECT_LT(Vector3::Distance(a->transform()->position(), at), 1e-4f);
    EXPECT_TRUE(a->hasPath());
    a->SetIsStopped(false);
    StepSeconds(1);
    // At speed 3 a full second covers up to 3 units; requiring 1 leaves time to pick up speed
    // again.
    EXPECT_GT(Vector3::Distance(a->transform()->position(), at), 1.0f);
}

TEST_F(NavigationTest, DestroyingOrDisablingTheAgentLeavesTheObjectWhereItStands) {
    for (bool destroy : {true, false}) {
        Load({});
        NavAgent* a = Walker();
        ASSERT_TRUE(a->SetDestination({15, 0, 0}));
        StepSeconds(1);
        // Fetched up front, because the agent itself is gone after the destruction while its
        // object and transform live on.
        Transform* t = a->transform();
        if (destroy) {
            Object::Destroy(a);
            Step();  // the destruction takes effect at the end of this frame
            EXPECT_EQ(t->gameObject()->GetComponent<NavAgent>(), nullptr);
        } else {
            a->SetEnabled(false);
        }
        // The agent must leave both the system's list and the crowd simulation. A leftover entry
        // in either could keep moving the object or point to a dead component.
        EXPECT_TRUE(nav.agents().empty());
        EXPECT_EQ(nav.crowd()->agentCount(), 0);
        const Vector3 at = t->position();
        // Guards the check below: an agent that never moved would also stay in place.
        EXPECT_GT(Vector3::Distance(at, {-15, 0, 0}), 1.0f) << "it had walked";
        StepSeconds(2);
        EXPECT_EQ(t->position(), at) << (destroy ? "destroyed" : "disabled");
        if (!destroy) {
            // Enabling joins the crowd again as a newcomer, so the old destination is forgotten
            // and has to be set once more.
            a->SetEnabled(true);
            EXPECT_FALSE(a->hasPath()) << "a re-enabled agent starts without a path";
            ASSERT_TRUE(a->SetDestination({15, 0, 0}));
            ASSERT_TRUE(WalkOutsideBuilding(a, 30));
            EXPECT_LT(Vector3::Distance(t->position(), {15, 0, 0}), 0.2f);
        }
    }
}

TEST_F(NavigationTest, DestroyingTheWholeObjectMidWalkIsSafe) {
    Load({});
    NavAgent* a = Walker();
    ASSERT_TRUE(a->SetDestination({15, 0, 0}));
    // Stops early in the walk, so the agent still has an active path when its whole object goes.
    StepSeconds(0.5);
    Object::Destroy(a->gameObject());
    Step(3);
    EXPECT_TRUE(nav.agents().empty());
    EXPECT_EQ(nav.crowd()->agentCount(), 0);
}

TEST_F(NavigationTest, SlowMotionSlowsAgents) {
    // The same game time walked at two time scales covers the same distance.
    float walked[2];
    const float scales[2] = {1.0f, 0.25f};
    for (int i = 0; i < 2; ++i) {
        SceneSpec spec;
        spec.walkers = {{-15, 0, 10}};
        Load(spec);
        NavAgent* a = Walker();
        ASSERT_TRUE(a->SetDestination({15, 0, 10}));
        Time::SetTimeScale(scales[i]);
        // At scale 1 this is 60 frames, at 0.25 it is 240 frames of a quarter length. Both add up
        // to one second of game time.
        Step((int)(60 / scales[i]));  // one second of game time
        // The scale is global, so it is put back at once, before the next scene is loaded.
        Time::SetTimeScale(1);
        walked[i] = Vector3::Distance(a->transform()->position(), {-15, 0, 10});
    }
    EXPECT_GT(walked[0], 2.0f);
    // The 3 percent margin is for the different step lengths, since speeding up in small steps
    // does not give exactly the same distance.
    EXPECT_NEAR(walked[1], walked[0], walked[0] * 0.03f);

    Load({});
    NavAgent* a = Walker();
    ASSERT_TRUE(a->SetDestination({15, 0, 0}));
    // With time standing still the destination is accepted, but 30 frames must not move the agent
    // at all, hence the exact comparison with its start.
    Time::SetTimeScale(0);
    Step(30);
    Time::SetTimeScale(1);
    EXPECT_EQ(a->transform()->position(), Vector3(-15, 0, 0)) << "paused";
}

TEST_F(NavigationTest, WarpAndHandMovesPutTheAgentSomewhereElse) {
    Load({});
    NavAgent* a = Walker();
    Transform* t = a->transform();
    // A failed Warp has to leave the agent where it was and must not place it at the nearest free
    // spot.
    EXPECT_FALSE(a->Warp({0, 0, 0})) << "inside the building";
    EXPECT_EQ(t->position(), Vector3(-15, 0, 0));
    // The target floats 0.3 above the ground, and the agent must end up on the mesh and not in the
    // air.
    ASSERT_TRUE(a->Warp({10, 0.3f, -10}));
    EXPECT_NEAR(t->position().x, 10, 0.01f);
    EXPECT_NEAR(t->position().y, 0, 0.15f) << "put on the mesh";
    ASSERT_TRUE(a->SetDestination({10, 0, 10}));
    StepSeconds(1);
    // Game code moves the object by hand mid-walk: the walk goes on from there.
    t->SetPosition({-12, 0, 12});
    // One frame lets the agent notice the new position. If it wrote back its own simulated
    // position instead, the object would jump back to the old lane.
    Step();
    EXPECT_LT(Vector3::Distance(t->position(), {-12, 0, 12}), 0.2f);
    // No new destination was given, so arriving at {10, 0, 10} shows that the walk was kept and
    // led on from the new place.
    ASSERT_TRUE(WalkOutsideBuilding(a, 30));
    EXPECT_LT(Vector3::Distance(t->position(), {10, 0, 10}), 0.2f);
}

TEST_F(NavigationTest, StoppingDistanceEndsTheWalkEarly) {
    SceneSpec spec;
    spec.walkers = {{-15, 0, 10}};
    spec.walkerFields = R"({"speed": 3, "stoppingDistance": 2})";
    Load(spec);
    NavAgent* a = Walker();
    ASSERT_TRUE(a->SetDestination({15, 0, 10}));
    // The agent has 28 units to go at speed 3, a little over 9 seconds, so 15 are enough.
    // WalkOutsideBuilding is not needed because the lane is clear.
    StepSeconds(15);
    EXPECT_FALSE(a->hasPath());
    const float d = Vector3::Distance(a->transform()->position(), {15, 0, 10});
    // The window lies around the stopping distance of 2 and is wider on the near side, as an agent
    // needs some way to brake.
    EXPECT_GT(d, 1.5f);
    EXPECT_LT(d, 2.3f);
}

TEST_F(NavigationTest, AgentsAvoidEachOther) {
  // Coasting agents search only touching distance except on the step before they steer; with
  // steering every eighth step (the largest crowds) they must still see each other in time.
  for (const char* settings : {R"({"steerInterval": 1})", R"({"steerInterval": 3})", R"({"steerInterval": 8})"}) {
    SCOPED_TRACE(settings);
    SceneSpec spec;
    spec.navigation = settings;
    // The two swap places along the same line z = 10, which forces a head-on meeting near x = 0.
    spec.walkers = {{-10, 0, 10}, {10, 0, 10}};
    Load(spec);
    NavAgent* a = Walker(0);
    NavAgent* b = Walker(1);
    ASSERT_TRUE(a->SetDestination({10, 0, 10}));
    ASSERT_TRUE(b->SetDestination({-10, 0, 10}));
    float closest = 1e9f, sidestep = 0;
    for (int f = 0; f < 60 * 15 && (a->hasPath() || b->hasPath() || a->pathPending()); ++f) {
        Step();
        const Vector3 pa = a->transform()->position(), pb = b->transform()->position();
        // Taken after each frame, since the agents are far apart again by the end and the final
        // positions would not show a collision.
        closest = std::min(closest, Vector3::Distance(pa, pb));
        sidestep = std::max(sidestep, std::fabs(pa.z - 10));
    }
    // Two radii of 0.3 touch at 0.6. The limit of 0.45 accepts a slight overlap but not one agent
    // walking through the other.
    EXPECT_GT(closest, 0.45f) << "two agents of radius 0.3 head on";
    // Both start on z = 10, so passing each other requires leaving that line. This rules out the
    // case where one of them simply waited.
    EXPECT_GT(sidestep, 0.1f);
    EXPECT_LT(Vector3::Distance(a->transform()->position(), {10, 0, 10}), 0.5f);
    EXPECT_LT(Vector3::Distance(b->transform()->position(), {-10, 0, 10}), 0.5f);
  }
}

TEST_F(NavigationTest, TheCrowdGrowsPastItsStartingCapacity) {
    SceneSpec spec;
    // The starting capacity is 2 while six walkers load, so the crowd has to grow during the load
    // itself, and agents already in it must survive that.
    spec.navigation = R"({"maxAgents": 2})";
    spec.walkers = {{-15, 0, -15}, {-15, 0, -12}, {-15, 0, -9}, {-15, 0, 9}, {-15, 0, 12}, {-15, 0, 15}};
    Load(spec);
    ASSERT_TRUE(nav.crowd());
    EXPECT_EQ(nav.crowd()->agentCount(), 6);
    // The targets are spread over z from -10 to 10 in steps of 4, so the walkers do not crowd
    // around one point.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(Walker(i)->SetDestination({15, 0, (float)(i * 4 - 10)})) << i;
    // One more agent made at run time joins too.
    GameObject* late = GameObject::Create("Late");
    // The position is set before the agent is added, because joining the crowd happens at that
    // moment: the next line expects it on the mesh without a Step.
    late->transform()->SetPosition({15, 0, -15});
    NavAgent* l = late->AddComponent<NavAgent>();
    ASSERT_TRUE(l->isOnNavMesh());
    ASSERT_TRUE(l->SetDestination({-15, 0, 15}));
    StepSeconds(3);
    // Starting at x = -15, each walker has to gain at least 5 units in 3 seconds, out of at most 9
    // at speed 3. An agent lost while the crowd grew would still stand at its start.
    for (int i = 0; i < 6; ++i) EXPECT_GT(Walker(i)->transform()->position().x, -10.0f) << i;
    EXPECT_LT(late->transform()->position().x, 12.0f);
}

TEST_F(NavigationTest, TheTownPrefabGivesOneConnectedMeshAroundItsBuildings) {
    World::Get().DestroyAll();
    Prefab town = Prefab::Load("town");
    ASSERT_TRUE(town) << "content/prefabs/town.json";
    ASSERT_TRUE(Object::Instantiate(town));
    // Instantiating a prefab is not a scene load, so the mesh is requested by hand once the town's
    // colliders exist. With the cache off, lastLoad describes a real build.
    nav.LoadSceneMesh(nlohmann::json::object({{"cache", false}}));
    ASSERT_TRUE(NavMesh::isAvailable());
    EXPECT_GT(nav.lastLoad().build.polygons, 100);
    // Opposite corners of the town are connected through the streets.
    NavMeshHit sw, ne;
    // The corner itself may be blocked, so a point up to 4 away is accepted and the path then runs
    // between the points found.
    ASSERT_TRUE(NavMesh::SamplePosition({-66, 0, -66}, 4.0f, sw));
    ASSERT_TRUE(NavMesh::SamplePosition({66, 0, 66}, 4.0f, ne));
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath(sw.position, ne.position, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // The straight diagonal of 132 by 132 is about 186.7. The sampled ends may lie a little closer
    // together, so 180 is the limit.
    EXPECT_GT(path.length(), 180.0f);
    // No building's footprint centre is on the mesh.
    int buildings = 0;
    for (NavMeshSource* o : Object::FindObjectsOfType<NavMeshSource>()) {
        const Vector3 s = o->transform()->lossyScale();
        // Picks blocking sources with a box and at least 6 in both directions, taking the scale as
        // the footprint. Smaller obstacles are left out because the sample below could reach free
        // ground beside them.
        if (o->area != NavArea::NotWalkable || s.x < 6 || s.z < 6 || !o->GetComponent<BoxCollider>()) continue;
        ++buildings;
        const Vector3 c = o->transform()->position();
        NavMeshHit hit;
        // With sides of 6 or more the wall is at least 3 from the centre, so a radius of 2 stays
        // inside the footprint.
        EXPECT_FALSE(NavMesh::SamplePosition({c.x, 0, c.z}, 2.0f, hit)) << o->name() << " at " << c.x << "," << c.z;
    }
    // If the filter matched nothing, the loop would pass without checking a single building.
    EXPECT_GT(buildings, 10);
}

// --- cache ---

TEST_F(NavigationTest, CachedMeshesGiveTheSamePathAndStaleOnesRebuild) {
    // Start and end lie on opposite sides of the building, so the corners describe a real detour.
    // They are later compared exactly, which means that a cached mesh must behave like the built
    // one to the last digit.
    auto pathNow = [] {
        NavMeshPath p;
        EXPECT_TRUE(NavMesh::CalculatePath({-15, 0, -2}, {15, 0, 2}, p));
        return p.corners;
    };
    Load({});
    ASSERT_EQ(nav.lastLoad().origin, NavMeshOrigin::Built);
    const uint64_t key = nav.lastLoad().key;
    const auto built = pathNow();
    const std::string file = nav.cache().FilePath(key);
    // A result of 0 from rfind with start 0 means that the path begins with the data folder.
    EXPECT_EQ(file.rfind(dataDir, 0), 0u) << "kept in the data folder: " << file;
    EXPECT_TRUE(fs::exists(file));

    Load({});
    EXPECT_EQ(nav.lastLoad().origin, NavMeshOrigin::MemoryCache);
    EXPECT_EQ(pathNow(), built);

    // Emptying the memory leaves the file as the remaining source, so the next load has to go
    // through the disk.
    nav.cache().ClearMemory();
    Load({});
    EXPECT_EQ(nav.lastLoad().origin, NavMeshOrigin::DiskCache);
    EXPECT_EQ(pathNow(), built);

    // Moving the building changes the input, so the key, so the mesh is built anew.
    SceneSpec moved;
    moved.buildingAt = {1, 2.5f, 0};
    Load(moved);
    EXPECT_EQ(nav.lastLoad().origin, NavMeshOrigin::Built);
    EXPECT_NE(nav.lastLoad().key, key);
    NavMeshHit hit;
    // The building moved one unit east, so its west wall went from x = -5 to x = -4 and this point
    // now has 1.6 units of clearance.
    EXPECT_TRUE(NavMesh::SamplePosition({-5.6f, 0, 0}, 0.3f, hit)) << "the old west wall's side is free now";

    // So do the build settings.
    SceneSpec wider;
    // The scene is the default one again, whose mesh is already stored. A new build therefore
    // shows that the agent radius is part of the key.
    wider.navigation = R"({"agentRadius": 0.5})";
    Load(wider);
    EXPECT_EQ(nav.lastLoad().origin, NavMeshOrigin::Built);
}

TEST_F(NavigationTest, ASharedCacheFolderIsReadButNeverWritten) {
    // Another run's data folder: its mesh is read, and nothing is added to or taken from it.
    Load({});
    const uint64_t key = nav.lastLoad().key;
    const fs::path other = fs::path(dataDir) / "other-run";
    fs::create_directories(other);
    // The file name is kept, because the lookup finds a mesh by the name made from its key.
    fs::copy_file(nav.cache().FilePath(key), other / fs::path(nav.cache().FilePath(key)).filename());
    // Removes the run's own copy, and the next line clears the memory, so the other folder is the
    // one place left that can supply the mesh.
    fs::remove(nav.cache().FilePath(key));
    nav.cache().ClearMemory();
    nav.SetSharedCacheDirectory(other.string());
    Load({});
    EXPECT_EQ(nav.lastLoad().origin, NavMeshOrigin::DiskCache);
    NavMeshPath p;
    EXPECT_TRUE(NavMesh::CalculatePath({-15, 0, -2}, {15, 0, 2}, p));

    // A scene the shared folder has no mesh for is built and stored in the run's own folder only.
    SceneSpec moved;
    moved.buildingAt = {1, 2.5f, 0};
    Load(moved);
    EXPECT_EQ(nav.lastLoad().origin, NavMeshOrigin::Built);
    EXPECT_TRUE(fs::exists(nav.cache().FilePath(nav.lastLoad().key)));
    // Counts the folder's entries. One means that the copied file is still there and that the new
    // mesh was not written beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);
    nav.SetSharedCacheDirectory("");
}

TEST_F(NavigationTest, ADamagedCacheFileIsRebuiltAndReplaced) {
    Load({});
    const std::string file = nav.cache().FilePath(nav.lastLoad().key);
    {
        // Opening for both reading and writing keeps the content; writing alone would empty the
        // file. The block closes the stream, so the changed byte is on disk before the next load
        // reads it.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(200);
        f.put('\x7f');
    }
    // Without this the intact mesh in memory would be used and the damaged file not even opened.
    nav.cache().ClearMemory();
    Load({});
    EXPECT_EQ(nav.lastLoad().origin, NavMeshOrigin::Built);
    EXPECT_TRUE(Logged("damaged", LogLevel::Warning));
    // Cleared a second time, so the last load can succeed from disk only if the rebuild has
    // replaced the damaged file.
    nav.cache().ClearMemory();
    Load({});
    EXPECT_EQ(nav.lastLoad().origin, NavMeshOrigin::DiskCache) << "the rebuilt mesh was stored again";
}

TEST_F(NavigationTest, CacheCanBeSwitchedOffAndSettingsFaultsAreLogged) {
    SceneSpec spec;
    // Besides switching the cache off, this holds a value of the wrong type and a misspelt name.
    // Both must give a warning while the mesh is still built.
    spec.navigation = R"({"cache": false, "agentRadius": "wide", "tileSise": 32})";
    Load(spec);
    EXPECT_EQ(nav.lastLoad().origin, NavMeshOrigin::Built);
    // The same scene again: with a cache at work this load would report MemoryCache, as the cache
    // test above shows.
    Load(spec);
    EXPECT_EQ(nav.lastLoad().origin, NavMeshOrigin::Built);
    EXPECT_FALSE(fs::exists(fs::path(dataDir) / "navcache"));
    EXPECT_TRUE(Logged("Navigation: navigation setting 'agentRadius' must be a number", LogLevel::Warning));
    EXPECT_TRUE(Logged("unknown navigation setting 'tileSise'", LogLevel::Warning));
}
