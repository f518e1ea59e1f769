#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "PhysicsTestUtil.h"
#include "engine/core/World.h"
#include "platform/Time.h"

namespace {

// A layer of its own, away from the default one.
constexpr int kBodyLayer = 11;

class BodyTest : public PhysicsTest {
protected:
    Rigidbody* Body(const std::string& name, Vector3 pos, Vector3 size, Transform* parent = nullptr) {
        BoxCollider* c = Box(name, pos, size, 0, parent);
        return c->gameObject()->AddComponent<Rigidbody>();
    }
};

TEST_F(BodyTest, AwakeBodyFallsAndDrivesItsTransform) {
    Rigidbody* rb = Body("Crate", {0, 10, 0}, {1, 1, 1});
    FixedSteps(1);  // held until its start
    EXPECT_FLOAT_EQ(rb->transform()->position().y, 10.0f);
    FixedSteps(50);
    // One second of free fall: about 4.9 m.
    EXPECT_NEAR(rb->transform()->position().y, 10.0f - 4.9f, 0.25f);
    EXPECT_NEAR(rb->velocity().y, -9.81f, 0.3f);
    EXPECT_FALSE(rb->IsSleeping());
}

TEST_F(BodyTest, SleepingBodyFollowsItsParentUntilWoken) {
    GameObject* character = Make("Character", {0, 5, 0});
    Rigidbody* arm = Body("Arm", {1, 6, 0}, {0.3f, 1, 0.3f}, character->transform());
    arm->Sleep();
    Box("Ground", {0, -0.5f, 0}, {50, 1, 50});
    FixedSteps(10);
    EXPECT_TRUE(arm->IsSleeping());
    EXPECT_NEAR(arm->transform()->position().y, 6.0f, 1e-4f);

    // The animated character walks: the sleeping arm goes along, and rays see it there.
    for (int i = 0; i < 10; ++i) {
        character->transform()->Translate({1, 0, 0});
        FixedSteps(1);
    }
    EXPECT_NEAR(arm->transform()->position().x, 11.0f, 1e-4f);
    EXPECT_NEAR(arm->transform()->position().y, 6.0f, 1e-4f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({11, 20, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Arm");
    EXPECT_NEAR(hit.point.y, 6.5f, 2e-3f);

    // A falling crate lands on it without waking it.
    Rigidbody* crate = Body("Crate", {11, 8, 0}, {0.5f, 0.5f, 0.5f});
    FixedSteps(60);
    EXPECT_TRUE(arm->IsSleeping());
    EXPECT_NEAR(arm->transform()->position().y, 6.0f, 1e-4f);
    EXPECT_NEAR(crate->transform()->position().y, 6.75f, 0.05f);

    arm->WakeUp();
    EXPECT_FALSE(arm->IsSleeping());
    FixedSteps(120);
    EXPECT_LT(arm->transform()->position().y, 1.0f);  // fell to the ground
    character->transform()->Translate({5, 0, 0});
    FixedSteps(1);
    EXPECT_NEAR(character->transform()->position().x, 15.0f, 1e-4f);
}

// Walks its character a long stride every frame and swings the limb, after Update, the way
// the animation poses hit boxes.
class StridePoser : public Behaviour {
public:
    Transform* limb = nullptr;
    int frame = 0;
    void LateUpdate() override {
        ++frame;
        transform()->Translate({0.5f, 0, 0});
        limb->SetLocalRotation(Quaternion::Euler(0, 0, frame % 2 ? 30.0f : -30.0f));
    }
};

// Shoots straight down through the limb's pose as it stands in Update (what the last frame
// showed), and through where it stood a frame before.
class Marksman : public Behaviour {
public:
    Transform* limb = nullptr;
    Vector3 previous;
    int hits = 0, shots = 0, ghostHits = 0;
    float worstError = 0;
    void Update() override {
        const Vector3 now = limb->position();
        if (shots > 0) {
            RaycastHit hit;
            if (Physics::Raycast(now + Vector3(0, 5, 0), {0, -1, 0}, hit) && hit.collider->gameObject() == limb->gameObject()) {
                ++hits;
                // The top face of the turned box, under the centre.
                const float top = now.y + 0.1f / std::cos(30.0f * Mathf::Deg2Rad);
                worstError = std::max(worstError, std::fabs(hit.point.y - top));
            }
            if (Physics::Raycast(previous + Vector3(0, 5, 0), {0, -1, 0}, hit) &&
                hit.collider->gameObject() == limb->gameObject())
                ++ghostHits;
        }
        previous = now;
        ++shots;
    }
};

TEST_F(BodyTest, ShotSeesTheHitBoxPoseOfItsFrame) {
    GameObject* character = Make("Walker", {0, 0, 0});
    character->AddComponent<Rigidbody>()->SetIsKinematic(true);
    Rigidbody* limb = Body("Limb", {0, 1, 0}, {0.2f, 0.2f, 0.2f}, character->transform());
    limb->Sleep();
    auto* poser = character->AddComponent<StridePoser>();
    poser->limb = limb->transform();
    auto* shooter = Make("Rifle", {0, 0, 0})->AddComponent<Marksman>();
    shooter->limb = limb->transform();
    Step(40);
    EXPECT_EQ(shooter->hits, shooter->shots - 1);
    EXPECT_EQ(shooter->ghostHits, 0);  // nothing is left where the box stood a frame before
    EXPECT_LT(shooter->worstError, 2e-3f);
}

// Moves a held limb in Update, then looks for it at once (where it went and where it was).
struct LookCase {
    const char* label;
    int move;   // 0 the character steps, 1 the limb is moved out, 2 the hips turn and swing it round
    int query;  // 0 ray, 1 all rays, 2 sphere cast, 3 sphere overlap, 4 the collider's bounds
};

class MoveThenLook : public Behaviour {
public:
    LookCase c{};
    Transform* limb = nullptr;
    Collider* limbCollider = nullptr;
    bool done = false;
    bool seenThere = false, seenWhereItWas = true;
    void Update() override {
        if (done || Time::frameCount() < 5) return;
        done = true;
        const Vector3 was = limb->position();
        if (c.move == 0) transform()->Translate({3, 0, 0});
        if (c.move == 1) limb->SetLocalPosition(limb->localPosition() + Vector3(0, 0, 2));
        if (c.move == 2) limb->parent()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
        const Vector3 now = limb->position();
        seenThere = Sees(now);
        seenWhereItWas = Sees(was);
    }
    bool Sees(Vector3 at) const {
        const Vector3 above = at + Vector3(0, 5, 0);
        RaycastHit hit;
        switch (c.query) {
            case 0: return Physics::Raycast(above, {0, -1, 0}, hit) && hit.collider.get() == limbCollider;
            case 1:
                for (const RaycastHit& h : Physics::RaycastAll(above, {0, -1, 0}, 20))
                    if (h.collider.get() == limbCollider) return true;
                return false;
            case 2: return Physics::SphereCast(above, 0.05f, {0, -1, 0}, hit, 20) && hit.collider.get() == limbCollider;
            case 3: {
                const auto found = Physics::OverlapSphere(at, 0.05f);
                return std::find(found.begin(), found.end(), limbCollider) != found.end();
            }
            default: return (limbCollider->bounds().center - at).magnitude() < 0.05f;
        }
    }
};

// Held hit boxes reach Bullet lazily: whatever looks at one gets the pose its transform has now,
// even when the animation moved it earlier in the same frame.
TEST_F(BodyTest, AHeldLimbMovedThisFrameIsWhereQueriesLookThisFrame) {
    const LookCase cases[] = {
        {"character steps, ray", 0, 0},      {"character steps, all rays", 0, 1},
        {"character steps, sphere cast", 0, 2}, {"character steps, overlap", 0, 3},
        {"character steps, bounds", 0, 4},   {"limb moved out, ray", 1, 0},
        {"hips turn, ray", 2, 0},            {"hips turn, overlap", 2, 3},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.label);
        World::Get().DestroyAll();
        GameObject* character = Make("Walker", {0, 0, 0});
        character->AddComponent<Rigidbody>()->SetIsKinematic(true);
        Rigidbody* hips = Body("Hips", {0, 1, 0}, {0.3f, 0.2f, 0.2f}, character->transform());
        hips->Sleep();
        // The limb hangs a metre out, so a swing takes it far from where it was.
        Rigidbody* arm = Body("Arm", {0, 1, 1}, {0.1f, 0.1f, 0.1f}, hips->transform());
        arm->Sleep();
        // Another character far off keeps its own group stale the whole time.
        GameObject* other = Make("Other", {40, 0, 0});
        Body("OtherHips", {40, 1, 0}, {0.3f, 0.2f, 0.2f}, other->transform())->Sleep();
        auto* look = character->AddComponent<MoveThenLook>();
        look->c = c;
        look->limb = arm->transform();
        look->limbCollider = arm->GetComponent<Collider>();
        Step(8);
        ASSERT_TRUE(look->done);
        EXPECT_TRUE(look->seenThere);
        if (c.query != 4) EXPECT_FALSE(look->seenWhereItWas);
    }
}

TEST_F(BodyTest, BodyThatStartsAsleepStaysAsleepUntilAForce) {
    LoadSceneText(R"({"objects": [
        {"name": "Bone", "position": [0, 3, 0],
         "components": [{"type": "CapsuleCollider", "fields": {"radius": 0.2, "height": 1}},
                        {"type": "Rigidbody", "fields": {"startAsleep": true, "useGravity": true}}]}]})");
    Rigidbody* rb = GameObject::Find("Bone")->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_TRUE(rb->startAsleep());
    FixedSteps(30);
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_NEAR(rb->transform()->position().y, 3.0f, 1e-5f);
    rb->AddForceAtPosition({0, 0, 2}, {0, 3.4f, 0}, ForceMode::Impulse);
    EXPECT_FALSE(rb->IsSleeping());
    FixedSteps(10);
    EXPECT_LT(rb->transform()->position().y, 3.0f);
    EXPECT_GT(rb->transform()->position().z, 0.1f);
    EXPECT_GT(std::fabs(rb->angularVelocity().x), 0.1f);  // pushed off its centre
}

struct ForceCase {
    const char* label;
    ForceMode mode;
    Vector3 force;
    float mass;
    Vector3 expectVelocity;  // after one 0.02 s step without gravity
};

TEST_F(BodyTest, ForceModesChangeVelocityAsDocumented) {
    const ForceCase cases[] = {
        {"force", ForceMode::Force, {10, 0, 0}, 2, {10.0f / 2 * 0.02f, 0, 0}},
        {"acceleration", ForceMode::Acceleration, {10, 0, 0}, 2, {10.0f * 0.02f, 0, 0}},
        {"impulse", ForceMode::Impulse, {0, 4, 0}, 2, {0, 2, 0}},
        {"velocity change", ForceMode::VelocityChange, {0, 0, 3}, 5, {0, 0, 3}},
    };
    for (const ForceCase& c : cases) {
        SCOPED_TRACE(c.label);
        World::Get().DestroyAll();
        Rigidbody* rb = Body("Puck", {0, 0, 0}, {1, 1, 1});
        rb->SetMass(c.mass);
        rb->SetUseGravity(false);
        FixedSteps(1);  // started and simulated from now on
        rb->AddForce(c.force, c.mode);
        FixedSteps(1);
        EXPECT_NEAR(Vector3::Distance(rb->velocity(), c.expectVelocity), 0.0f, 1e-3f);
    }
}

// A light body spun hard (an ejected case: a few grams and a torque in the thousands) turns
// at its limit from the step after the spin, and the turn it makes per step follows; with no
// limit it keeps the spin it was given.
TEST_F(BodyTest, TurnLimitHoldsAHardSpunLightBody) {
    struct Case {
        const char* what;
        float limit;
    };
    const Case cases[] = {{"limited to 7 rad/s", 7}, {"limited to 20 rad/s", 20}, {"no limit", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Get().DestroyAll();
        Rigidbody* rb = Body("Case", {0, 0, 0}, {0.02f, 0.02f, 0.05f});
        rb->SetMass(0.02f);
        rb->SetUseGravity(false);
        rb->SetAngularDrag(0);
        rb->SetMaxAngularVelocity(c.limit);
        FixedSteps(1);
        rb->AddTorque({1200, 2500, 300});
        FixedSteps(2);
        const float spin = rb->angularVelocity().magnitude();
        if (c.limit > 0) {
            EXPECT_NEAR(spin, c.limit, c.limit * 0.02f);
            // The turn over the next steps is the limit's, not the spin's.
            const Quaternion before = rb->transform()->rotation();
            FixedSteps(1);
            const float turned = Quaternion::Angle(before, rb->transform()->rotation()) * 3.14159265f / 180;
            EXPECT_NEAR(turned, c.limit * Time::fixedDeltaTime(), c.limit * Time::fixedDeltaTime() * 0.05f);
        } else {
            EXPECT_GT(spin, 1000.0f);
        }
    }
}

TEST_F(BodyTest, KinematicBodyPushesAndFreezeRotationHolds) {
    Box("Ground", {0, -0.5f, 0}, {50, 1, 50});
    Rigidbody* pusher = Body("Pusher", {-3, 0.5f, 0}, {1, 1, 1});
    pusher->SetIsKinematic(true);
    Rigidbody* crate = Body("Crate", {0, 0.5f, 0}, {1, 1, 1});
    crate->SetFreezeRotation(true);
    FixedSteps(2);
    for (int i = 0; i < 60; ++i) {
        pusher->transform()->Translate({0.05f, 0, 0});
        FixedSteps(1);
    }
    EXPECT_NEAR(pusher->transform()->position().x, 0.0f, 1e-3f);
    EXPECT_GT(crate->transform()->position().x, 0.8f);
    EXPECT_NEAR(Quaternion::Angle(crate->transform()->rotation(), Quaternion::identity()), 0.0f, 0.5f);
    EXPECT_NEAR(pusher->velocity().x, 2.5f, 0.1f);  // 0.05 per 0.02 s step
}

TEST_F(BodyTest, RagdollHangsTogetherWhenWoken) {
    // Upper arm pinned to the world at the shoulder, lower arm hanging from the elbow.
    GameObject* character = Make("Character", {0, 3, 0});
    Rigidbody* upper = Body("Upper", {0.5f, 3, 0}, {1, 0.2f, 0.2f}, character->transform());
    Rigidbody* lower = Body("Lower", {1.5f, 3, 0}, {1, 0.2f, 0.2f}, upper->transform());
    auto* shoulder = upper->gameObject()->AddComponent<CharacterJoint>();
    shoulder->anchor = {-0.5f, 0, 0};
    shoulder->swing1Limit = shoulder->swing2Limit = 170;
    auto* elbow = lower->gameObject()->AddComponent<CharacterJoint>();
    elbow->connectedBody = upper;
    elbow->anchor = {-0.5f, 0, 0};
    elbow->swing1Limit = elbow->swing2Limit = 170;
    upper->Sleep();
    lower->Sleep();
    FixedSteps(20);
    EXPECT_NEAR(lower->transform()->position().x, 1.5f, 1e-4f);

    upper->WakeUp();
    lower->WakeUp();
    FixedSteps(150);
    // Both swung down below the shoulder, and the elbow stayed joined.
    Vector3 shoulderPos(0, 3, 0);
    Vector3 upperElbow = upper->transform()->TransformPoint({0.5f, 0, 0});
    Vector3 lowerElbow = lower->transform()->TransformPoint({-0.5f, 0, 0});
    EXPECT_LT(upper->transform()->position().y, 2.8f);
    EXPECT_LT(lower->transform()->position().y, 2.0f);
    EXPECT_NEAR(Vector3::Distance(upper->transform()->TransformPoint({-0.5f, 0, 0}), shoulderPos), 0.0f, 0.05f);
    EXPECT_NEAR(Vector3::Distance(upperElbow, lowerElbow), 0.0f, 0.05f);
}

TEST_F(BodyTest, DestroyedBodyLeavesItsCollidersStatic) {
    Rigidbody* rb = Body("Crate", {0, 5, 0}, {1, 1, 1});
    FixedSteps(10);
    float y = rb->transform()->position().y;
    EXPECT_LT(y, 5.0f);
    Object::Destroy(rb);
    Step(1, 0.001);
    FixedSteps(10);
    EXPECT_FLOAT_EQ(GameObject::Find("Crate")->transform()->position().y, y);
    EXPECT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20));
    EXPECT_EQ(GameObject::Find("Crate")->GetComponent<BoxCollider>()->attachedRigidbody(), nullptr);
}

class ControllerTest : public PhysicsTest {
protected:
    CharacterController* Walker(Vector3 pos) {
        GameObject* go = Make("Walker", pos);
        auto* cc = go->AddComponent<CharacterController>();
        cc->SetRadius(0.4f);
        cc->SetHeight(1.8f);
        cc->SetCenter({0, 0.9f, 0});
        return cc;
    }
};

TEST_F(ControllerTest, StandsSlidesAlongWallsAndClimbsSteps) {
    Box("Ground", {0, -0.5f, 0}, {100, 1, 100});
    Box("Wall", {3, 1, 0}, {1, 2, 20});
    Box("Kerb", {0, 0.1f, 5}, {4, 0.2f, 2});
    Box("Ledge", {-5, 0.5f, 0}, {2, 1, 4});
    CharacterController* cc = Walker({0, 0.5f, 0});
    for (int i = 0; i < 30; ++i) cc->Move({0, -0.1f, 0});
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_NEAR(cc->transform()->position().y, 0.0f, 0.05f);

    // Into the wall at an angle: stops at it and slides along it.
    for (int i = 0; i < 40; ++i) cc->Move({0.1f, -0.05f, 0.05f});
    Vector3 p = cc->transform()->position();
    EXPECT_NEAR(p.x, 2.5f - 0.4f, 0.05f);
    EXPECT_GT(p.z, 1.5f);
    EXPECT_TRUE(cc->collisionFlags() & CollisionSides);
    EXPECT_TRUE(cc->isGrounded());

    // Up the 0.2 kerb, but not up the 1 m ledge.
    cc->transform()->SetPosition({0, 0, 2.5f});
    for (int i = 0; i < 30; ++i) cc->Move({0, -0.05f, 0.1f});
    EXPECT_NEAR(cc->transform()->position().y, 0.2f, 0.05f);
    cc->transform()->SetPosition({-2, 0, 0});
    for (int i = 0; i < 30; ++i) cc->Move({-0.1f, -0.05f, 0});
    EXPECT_NEAR(cc->transform()->position().y, 0.0f, 0.05f);
    EXPECT_NEAR(cc->transform()->position().x, -4.0f + 0.4f, 0.05f);
}

TEST_F(ControllerTest, FallsWhenNothingIsBelowAndIgnoresItsOwnParts) {
    CharacterController* cc = Walker({0, 10, 0});
    Box("Hitbox", {0, 1.5f, 0}, {0.5f, 0.5f, 0.5f}, kBodyLayer, cc->transform());
    Box("Ground", {0, -0.5f, 0}, {100, 1, 100});
    cc->Move({0, -1, 0});
    EXPECT_FALSE(cc->isGrounded());
    EXPECT_NEAR(cc->transform()->position().y, 9.0f, 1e-3f);
    for (int i = 0; i < 20; ++i) cc->Move({0, -1, 0});
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_NEAR(cc->transform()->position().y, 0.0f, 0.05f);
}

}  // namespace
