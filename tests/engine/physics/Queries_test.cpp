/*
 * Runs physics queries against small scenes and compares collider, distance, point and normal with
 * values worked out by hand from the shapes' sizes. The ray tests share one scene, built afresh in
 * SetUp, while the overlap and sphere cast tests each place their own objects. Two tables drive
 * the broad checks, and each row is also put to the yes/no form of its query, which must agree.
 * The remaining tests change colliders between queries by moving, disabling, destroying or
 * relayering them, then run SyncTransforms or a fixed step where the change has to reach the
 * physics world.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "PhysicsTestUtil.h"

namespace {

// One ray and the hit it should give. A zero normal means the normal is left unchecked, as for an
// edge-on hit where no single face answers. The tolerance covers both the distance and the hit
// point.
struct RayCase {
    const char* label;
    Vector3 origin, dir;
    float maxDistance;
    uint32_t mask;
    QueryTriggerInteraction triggers;
    const char* expect;  // "" for no hit
    float distance;
    Vector3 normal;
    float tolerance = 5e-4f;
};

// The scene is laid out in columns 10 units apart along X, with the shapes at z = 10 and the
// trigger and layer boxes at z = 30 and 40. A ray along +Z therefore stays in one column, and
// starting it at z = 20 leaves the first row behind it. A new object must keep clear of these
// lines or the expected hits change.
class RaycastTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        Box("Box", {0, 0, 10}, {2, 2, 2});
        Sphere("Sphere", {10, 0, 10}, 1.0f);
        auto* capY = Make("CapsuleY", {20, 0, 10})->AddComponent<CapsuleCollider>();
        capY->SetRadius(0.5f);
        capY->SetHeight(3.0f);
        auto* capX = Make("CapsuleX", {30, 0, 10})->AddComponent<CapsuleCollider>();
        capX->SetRadius(0.5f);
        capX->SetHeight(3.0f);
        // Direction 0 lays the capsule along X, so its cap is met at x = 31.2, where an upright
        // one of radius 0.5 would be missed.
        capX->SetDirection(0);
        // The ground spans 200 units each way at y = -5, so it lies under all the columns. A long
        // downward ray that misses its target lands here instead of hitting nothing.
        auto* mesh = Make("Ground", {0, -5, 0})->AddComponent<MeshCollider>();
        mesh->SetMesh(GroundMesh(200));
        Box("Trigger", {0, 0, 30}, {2, 2, 2})->SetIsTrigger(true);
        Box("Behind", {0, 0, 40}, {2, 2, 2});
        Box("IgnoreRay", {10, 0, 30}, {2, 2, 2}, Physics::kIgnoreRaycastLayer);
        Box("Behind2", {10, 0, 40}, {2, 2, 2});
        Box("Layer8", {20, 0, 30}, {2, 2, 2}, 8);
        GameObject* scaled = Make("Scaled", {40, 0, 10});
        scaled->transform()->SetLocalScale({2, 1, 1});
        auto* sb = scaled->AddComponent<BoxCollider>();
        // The centre is in local space and gets scaled too: 0.5 * 2 puts it at x = 41. The box
        // then covers x = 40 to 42, so a ray from x = 50 toward -X travels 8.
        sb->SetCenter({0.5f, 0, 0});
        GameObject* turned = Make("Turned", {50, 0, 10});
        turned->transform()->SetRotation(Quaternion::Euler(0, 45, 0));
        turned->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
        GameObject* body = Make("Body", {60, 0, 10});
        body->AddComponent<Rigidbody>();
        // The collider sits on a child of the object with the Rigidbody, so a hit has to find the
        // body through the parent.
        Box("BodyPart", {60, 0, 10}, {2, 2, 2}, 0, body->transform());
    }
};

TEST_F(RaycastTest, HitsEachShapeAndHonoursMasksAndTriggers) {
    const float inf = Mathf::Infinity;
    const uint32_t def = Physics::kDefaultRaycastLayers, all = Physics::kAllLayers;
    const auto hitT = QueryTriggerInteraction::Collide, skipT = QueryTriggerInteraction::Ignore;
    // The cap's sphere is centred 3 / 2 - 0.5 = 1 from the middle. A ray at 1.2 passes 0.2 off
    // that centre and meets the surface sqrt(0.5² - 0.2²) = 0.458 before z = 10, at about 9.542.
    // The normal's sideways part is 0.2 / 0.5 = 0.4.
    const float capEdge = 10.0f - std::sqrt(0.25f - 0.04f);
    // The scaled box row starts at the very centre of the Turned box yet expects Scaled, so a
    // collider that holds the ray's origin must not be reported. Rows from z = 20 meet the near
    // face at 29 after 9 units, or the one at 39 after 19 if the first box is filtered out.
    const RayCase cases[] = {
        {"box face", {0, 0, 0}, {0, 0, 1}, inf, def, hitT, "Box", 9.0f, {0, 0, -1}},
        {"box from above, unnormalised dir", {0, 20, 10}, {0, -7, 0}, inf, def, hitT, "Box", 19.0f, {0, 1, 0}},
        {"sphere", {10, 0, 0}, {0, 0, 1}, inf, def, hitT, "Sphere", 9.0f, {0, 0, -1}},
        {"sphere off-centre", {10, 0.6f, 0}, {0, 0, 1}, inf, def, hitT, "Sphere", 10.0f - 0.8f, {0, 0.6f, -0.8f}},
        {"capsule Y cylinder", {20, 0, 0}, {0, 0, 1}, inf, def, hitT, "CapsuleY", 9.5f, {0, 0, -1}},
        {"capsule Y cap", {20, 1.2f, 0}, {0, 0, 1}, inf, def, hitT, "CapsuleY", capEdge, {0, 0.4f, -0.9165f}},
        {"capsule Y above the cap misses", {20, 1.6f, 0}, {0, 0, 1}, 20, def, hitT, "", 0, {}},
        {"capsule X cap", {31.2f, 0, 0}, {0, 0, 1}, inf, def, hitT, "CapsuleX", capEdge, {0.4f, 0, -0.9165f}},
        {"mesh from above", {5, 0, 3}, {0, -1, 0}, inf, def, hitT, "Ground", 5.0f, {0, 1, 0}},
        {"mesh from below faces the ray", {5, -10, 3}, {0, 1, 0}, inf, def, hitT, "Ground", 5.0f, {0, -1, 0}},
        {"too short", {0, 0, 0}, {0, 0, 1}, 8.5f, def, hitT, "", 0, {}},
        {"trigger hit by default", {0, 0, 20}, {0, 0, 1}, inf, def, hitT, "Trigger", 9.0f, {0, 0, -1}},
        {"trigger skipped on request", {0, 0, 20}, {0, 0, 1}, inf, def, skipT, "Behind", 19.0f, {0, 0, -1}},
        {"ignore-raycast layer skipped by default", {10, 0, 20}, {0, 0, 1}, inf, def, hitT, "Behind2", 19.0f, {0, 0, -1}},
        {"ignore-raycast layer hit with all layers", {10, 0, 20}, {0, 0, 1}, inf, all, hitT, "IgnoreRay", 9.0f, {0, 0, -1}},
        {"layer 8 excluded by a layer 9 mask", {20, 0, 20}, {0, 0, 1}, 30, Physics::LayerBit(9), hitT, "", 0, {}},
        {"layer 8 included by its own mask", {20, 0, 20}, {0, 0, 1}, inf, Physics::LayerBit(8), hitT, "Layer8", 9.0f, {0, 0, -1}},
        {"scaled box with scaled centre", {50, 0, 10}, {-1, 0, 0}, 9.0f, def, hitT, "Scaled", 8.0f, {1, 0, 0}},
        // Box edges are rounded by the 1 cm collision margin: an edge-on hit lands up to 4 mm in.
        {"rotated box edge", {50, 0, 0}, {0, 0, 1}, inf, def, hitT, "Turned", 10.0f - std::sqrt(2.0f), {}, 5e-3f},
        {"collider under a body", {60, 0, 0}, {0, 0, 1}, inf, def, hitT, "BodyPart", 9.0f, {0, 0, -1}},
        {"zero direction", {0, 0, 0}, {0, 0, 0}, inf, def, hitT, "", 0, {}},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.label);
        RaycastHit hit;
        bool got = Physics::Raycast(c.origin, c.dir, hit, c.maxDistance, c.mask, c.triggers);
        // An ASSERT leaves the whole test, so later rows do not run after a wrong hit or miss; the
        // EXPECT checks below let the loop go on.
        ASSERT_EQ(got, c.expect[0] != 0);
        EXPECT_EQ(got, Physics::Raycast(c.origin, c.dir, c.maxDistance, c.mask, c.triggers));
        if (!got) continue;
        ASSERT_TRUE(hit.collider);
        EXPECT_EQ(hit.collider->gameObject()->name(), c.expect);
        // The transform is the collider's own even when a body is attached: for BodyPart it is the
        // child's, not that of Body.
        EXPECT_EQ(hit.transform.get(), hit.collider->transform());
        EXPECT_NEAR(hit.distance, c.distance, c.tolerance);
        // Distances are in world units whatever the length of the direction. With {0, -7, 0} from
        // y = 20, a distance of 19 must land at y = 1, hence the normalising.
        Vector3 expectPoint = c.origin + c.dir.normalized() * c.distance;
        EXPECT_NEAR(Vector3::Distance(hit.point, expectPoint), 0.0f, c.tolerance);
        if (c.normal.sqrMagnitude() > 0) EXPECT_NEAR(Vector3::Distance(hit.normal, c.normal.normalized()), 0.0f, 2e-2f);
    }
}

TEST_F(RaycastTest, ReportsTheAttachedBody) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({60, 0, 0}, {0, 0, 1}, hit));
    ASSERT_TRUE(hit.rigidbody);
    EXPECT_EQ(hit.rigidbody->gameObject()->name(), "Body");
    // The same hit is reused on purpose: a collider without a body must clear the rigidbody left
    // by the first ray.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_FALSE(hit.rigidbody);
}

TEST_F(RaycastTest, RaycastAllListsEachColliderOnceNearestFirst) {
    auto hits = Physics::RaycastAll({0, 0, 20}, {0, 0, 1}, 100);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider->gameObject()->name(), "Trigger");
    EXPECT_EQ(hits[1].collider->gameObject()->name(), "Behind");
    EXPECT_LT(hits[0].distance, hits[1].distance);
    auto solid = Physics::RaycastAll({0, 0, 20}, {0, 0, 1}, 100, Physics::kDefaultRaycastLayers,
                                     QueryTriggerInteraction::Ignore);
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_EQ(solid[0].collider->gameObject()->name(), "Behind");
    // A ray through the ground mesh crosses one collider.
    EXPECT_EQ(Physics::RaycastAll({5, 10, 3}, {0, -1, 0}, 100).size(), 1u);
}

TEST_F(RaycastTest, MovedAndDisabledCollidersAreSeenAfterSync) {
    GameObject* box = GameObject::Find("Box");
    ASSERT_NE(box, nullptr);
    // The near face moves to z = 4. No step runs in this test, so SyncTransforms is what carries
    // the move over to the queries.
    box->transform()->SetPosition({0, 0, 5});
    Physics::SyncTransforms();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 4.0f, 2e-3f);
    box->GetComponent<BoxCollider>()->SetEnabled(false);
    // Disabling must count at once, with no sync in between. Triggers are ignored because Trigger
    // stands in front of Behind.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, Physics::kDefaultRaycastLayers,
                                 QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Behind");
    box->SetActive(true);
    box->GetComponent<BoxCollider>()->SetEnabled(true);
    box->SetLayer(9);
    Physics::SyncTransforms();
    // The range of 8 leaves just the moved box within reach, so the two masks test its new layer
    // and nothing else.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 8, Physics::LayerBit(0)));
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 8, Physics::LayerBit(9)));
}

// A solid moved by its transform (a car) keeps a roomy box in the tree; rays and triggers still
// meet its exact shape after each small move.
TEST_F(RaycastTest, ASolidMovedInSmallStepsIsMetWhereItIs) {
    BoxCollider* car = Box("Car", {0, 0, 22}, {2, 1, 4});
    auto* zone = Box("Zone", {0, 0, 24.6f}, {2, 2, 1});
    zone->SetIsTrigger(true);
    // Counts without asking who entered, which works because Car is the one solid that reaches
    // Zone.
    struct Ear : Behaviour {
        int enters = 0, exits = 0;
        void OnTriggerEnter(Collider*) override { ++enters; }
        void OnTriggerExit(Collider*) override { ++exits; }
    };
    auto* ear = zone->gameObject()->AddComponent<Ear>();
    Step(2, 0.02);
    RaycastHit hit;
    // Steps of 5 cm toward the zone: the front face (z + 2) crosses its near face at 24.1.
    for (int i = 1; i <= 12; ++i) {
        car->transform()->Translate({0, 0, 0.05f});
        Step(1, 0.02);
        const float front = 24.0f + 0.05f * i;
        SCOPED_TRACE(i);
        // The rays fall 2 cm either side of the front face while each move is 5 cm, so a shape
        // lagging one step behind would be missed by this one. Triggers are ignored since Zone is
        // taller than the car and would be hit first.
        ASSERT_TRUE(Physics::Raycast({0, 5, front - 0.02f}, {0, -1, 0}, hit, 10, Physics::kDefaultRaycastLayers,
                                     QueryTriggerInteraction::Ignore));
        EXPECT_EQ(hit.collider.get(), car);
        // The ray ends exactly at the ground's height, so a hit on another collider is allowed;
        // only the car must not be met.
        EXPECT_FALSE(Physics::Raycast({0, 5, front + 0.02f}, {0, -1, 0}, hit, 10, Physics::kDefaultRaycastLayers,
                                      QueryTriggerInteraction::Ignore) &&
                     hit.collider.get() == car);
        if (i != 2) EXPECT_EQ(ear->enters, i > 2 ? 1 : 0);  // at 2 it touches the zone's face
    }
    // The front goes back from 24.6 to 23.6, clear of the zone's near face at 24.1.
    car->transform()->Translate({0, 0, -1});
    Step(1, 0.02);
    EXPECT_EQ(ear->exits, 1);
}

// Colliders follow their transforms however those move: two on one object and one on a child,
// all moved by the parent; one of the two removed between a move and the next look; a layer
// changed with no move at all.
TEST_F(RaycastTest, CollidersFollowEveryWayTheirTransformsChange) {
    GameObject* cart = Make("Cart", {70, 0, -30});
    BoxCollider* body = Box("Body", {70, 0, -30}, {1, 1, 1}, 0, nullptr);
    // Passing true keeps the world position, so the box stays at x = 70 instead of being offset by
    // the cart's own position. The scene already has an object named Body, so this test works
    // through pointers and not by name.
    body->transform()->SetParent(cart->transform(), true);
    auto* lid = body->gameObject()->AddComponent<SphereCollider>();
    lid->SetRadius(0.4f);
    // The lid spans y = 0.6 to 1.4, above the body's top at 0.5. A ray from above meets the lid
    // first, and the body once the lid is gone.
    lid->SetCenter({0, 1, 0});
    BoxCollider* wheel = Box("Wheel", {71, 0, -30}, {0.5f, 0.5f, 0.5f}, 0, body->transform());
    Step(1, 0.02);
    // From y = 10 a length of 20 reaches the ground, so missing the cart returns the ground's
    // collider, not null. That is why the old wheel position is checked with "not the wheel".
    auto hitAt = [](Vector3 from) -> Collider* {
        RaycastHit hit;
        return Physics::Raycast(from, {0, -1, 0}, hit, 20) ? hit.collider.get() : nullptr;
    };
    struct Look {
        const char* what;
        Vector3 from;
        Collider* want;
    };
    auto check = [&](const char* when, std::initializer_list<Look> looks) {
        for (const Look& l : looks) {
            SCOPED_TRACE(std::string(when) + ": " + l.what);
            EXPECT_EQ(hitAt(l.from), l.want);
        }
    };
    cart->transform()->Translate({0, 0, 5});
    Step(1, 0.02);
    check("the cart moved", {{"the lid", {70, 10, -25}, lid}, {"the wheel", {71, 10, -25}, wheel}});
    EXPECT_NE(hitAt({71, 10, -30}), wheel) << "where the wheel was";
    cart->transform()->Translate({0, 0, 5});
    // The lid goes while the cart's move has not been stepped yet; the two remaining colliders
    // must still arrive at z = -20.
    Object::Destroy(lid);  // between a move and the next look
    Step(1, 0.02);
    check("the lid gone", {{"the body", {70, 10, -20}, body}, {"the wheel", {71, 10, -20}, wheel}});
    cart->transform()->Translate({0, 0, -10});
    Step(1, 0.02);
    check("moved back", {{"the body", {70, 10, -30}, body}, {"the wheel", {71, 10, -30}, wheel}});
    wheel->gameObject()->SetLayer(9);
    Step(1, 0.02);
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({71, 10, -30}, {0, -1, 0}, hit, 20, Physics::LayerBit(0)) && hit.collider.get() == wheel);
    EXPECT_TRUE(Physics::Raycast({71, 10, -30}, {0, -1, 0}, hit, 20, Physics::LayerBit(9)));
}

TEST_F(RaycastTest, ColliderRaycastSeesOnlyItself) {
    auto* sphere = GameObject::Find("Sphere")->GetComponent<SphereCollider>();
    RaycastHit hit;
    EXPECT_TRUE(sphere->Raycast(Ray{{10, 0, 0}, {0, 0, 1}}, hit, 100));
    EXPECT_NEAR(hit.distance, 9.0f, 2e-3f);
    // This ray would hit Box in a world query, but the sphere must answer for itself alone.
    EXPECT_FALSE(sphere->Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit, 100));
    Bounds b = sphere->bounds();
    EXPECT_NEAR(b.center.x, 10, 1e-4f);
    EXPECT_NEAR(b.extents.x, 1.0f, 1e-3f);
}

struct OverlapCase {
    const char* label;
    Vector3 centre;
    float radius;
    uint32_t mask;
    QueryTriggerInteraction triggers;
    std::vector<std::string> expect;
};

// Starts without the ray scene, so the names a query returns can be compared as a complete list.
class OverlapTest : public PhysicsTest {};

TEST_F(OverlapTest, SphereOverlapIsExactAgainstShapes) {
    Box("Cube", {0, 0, 0}, {2, 2, 2});
    Box("Cube2", {4, 0, 0}, {2, 2, 2});
    GameObject* turned = Make("Turned", {10, 0, 0});
    turned->transform()->SetRotation(Quaternion::Euler(0, 45, 0));
    turned->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
    Sphere("Ball", {20, 0, 0}, 1.0f, 8);
    auto* cap = Make("Pill", {30, 0, 0})->AddComponent<CapsuleCollider>();
    cap->SetRadius(0.5f);
    cap->SetHeight(3.0f);
    Box("Zone", {40, 0, 0}, {2, 2, 2})->SetIsTrigger(true);
    Make("Floor", {0, -10, 0})->AddComponent<MeshCollider>()->SetMesh(GroundMesh(100));

    const float d = 0.5f;  // offset of the sphere from the cube's corner along each axis
    // The centre lies 0.5 beyond the corner on each axis, a gap of 0.866. Radius 0.846 falls short
    // although the bounding boxes overlap, and 0.886 reaches.
    const float cornerGap = std::sqrt(3.0f) * d;
    const auto hitT = QueryTriggerInteraction::Collide;
    const OverlapCase cases[] = {
        {"near the corner: boxes overlap, shapes do not", {1 + d, 1 + d, 1 + d}, cornerGap - 0.02f, Physics::kAllLayers, hitT, {}},
        {"just reaching the corner", {1 + d, 1 + d, 1 + d}, cornerGap + 0.02f, Physics::kAllLayers, hitT, {"Cube"}},
        {"beside a face", {0, 0, 2.0f}, 1.1f, Physics::kAllLayers, hitT, {"Cube"}},
        // The turned cube's corner points along +X at 10 + sqrt 2; its bounding box reaches that far too.
        {"in the turned cube's bounding box only", {11.2f, 0, 1.2f}, 0.6f, Physics::kAllLayers, hitT, {}},
        {"sphere against sphere", {21.9f, 0, 0}, 1.0f, Physics::kAllLayers, hitT, {"Ball"}},
        {"sphere masked out", {21.9f, 0, 0}, 1.0f, Physics::LayerBit(0), hitT, {}},
        {"capsule cap from above", {30, 1.9f, 0}, 0.5f, Physics::kAllLayers, hitT, {"Pill"}},
        {"above the capsule cap", {30, 2.1f, 0}, 0.5f, Physics::kAllLayers, hitT, {}},
        {"trigger reported", {40, 0, 0}, 0.5f, Physics::kAllLayers, hitT, {"Zone"}},
        {"trigger skipped", {40, 0, 0}, 0.5f, Physics::kAllLayers, QueryTriggerInteraction::Ignore, {}},
        {"mesh", {3, -9.5f, 3}, 0.6f, Physics::kAllLayers, hitT, {"Floor"}},
        {"above the mesh", {3, -9.3f, 3}, 0.6f, Physics::kAllLayers, hitT, {}},
        {"two at once", {2.0f, 0, 0}, 1.1f, Physics::kAllLayers, hitT, {"Cube", "Cube2"}},
    };
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> names;
        for (Collider* col : Physics::OverlapSphere(c.centre, c.radius, c.mask, c.triggers))
            names.push_back(col->gameObject()->name());
        // Both lists are sorted because the order of results is not part of the check; a collider
        // listed twice would still fail it.
        std::sort(names.begin(), names.end());
        std::vector<std::string> expect = c.expect;
        std::sort(expect.begin(), expect.end());
        EXPECT_EQ(names, expect);
        EXPECT_EQ(Physics::CheckSphere(c.centre, c.radius, c.mask, c.triggers), !expect.empty());
    }
}

TEST_F(OverlapTest, SphereCastStopsAtTheFirstSurface) {
    Box("Wall", {0, 0, 10}, {4, 4, 1});
    RaycastHit hit;
    ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Wall");
    // The distance is how far the sphere's centre travels: the wall's face is at 9.5, less the
    // radius of 0.5. The hit point lies on the wall itself.
    EXPECT_NEAR(hit.distance, 9.0f, 1e-2f);
    EXPECT_NEAR(hit.point.z, 9.5f, 1e-2f);
    // A thin ray would pass beside the wall; the sphere's width catches it.
    EXPECT_FALSE(Physics::Raycast({2.3f, 0, 0}, {0, 0, 1}, 20));
    EXPECT_TRUE(Physics::SphereCast({2.3f, 0, 0}, 0.5f, {0, 0, 1}, hit, 20));
}

TEST_F(OverlapTest, BrokenMeshesAreReportedAndCollideWithNothing) {
    auto bad = std::make_shared<Mesh>();
    bad->name = "broken";
    bad->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // Index 7 points past the three vertices, which makes the mesh unusable. The error is expected
    // straight from SetMesh, before any step.
    bad->indices = {0, 1, 7};
    Make("Bad", {0, 0, 0})->AddComponent<MeshCollider>()->SetMesh(bad);
    EXPECT_TRUE(Logged("mesh 'broken' is unusable", LogLevel::Error));
    auto* empty = Make("Empty", {0, 0, 0})->AddComponent<MeshCollider>();
    FixedSteps(1);
    EXPECT_TRUE(Logged("MeshCollider on 'Empty' has no mesh", LogLevel::Error));
    EXPECT_FALSE(Physics::Raycast({0.2f, 5, 0.2f}, {0, -1, 0}, 10));
    // Setting a mesh right after adding the component is the normal way and logs nothing.
    logs.Clear();
    Make("Fine", {0, 0, 0})->AddComponent<MeshCollider>()->SetMesh(GroundMesh(1));
    FixedSteps(1);
    EXPECT_FALSE(Logged("MeshCollider"));
    EXPECT_TRUE(Physics::Raycast({0.2f, 5, 0.2f}, {0, -1, 0}, 10));
    empty->SetMesh(GroundMesh(3));
    // The point lies outside Fine, which reaches 1 unit, and inside the new mesh of Empty, which
    // reaches 3. A mesh set late must therefore work, even before another step.
    EXPECT_EQ(Physics::OverlapSphere({2.5f, 0, 2.5f}, 0.1f).size(), 1u);
}

}  // namespace
