// The shipped pedestrian's ragdoll as the physics sees it, on a plain ground box.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Object.h"
#include "platform/Physics.h"
#include "support/EngineTest.h"

namespace {

class RagdollPrefabTest : public EngineTest {
protected:
    /// Runs n frames of exactly one fixed step each.
    void FixedSteps(int n) { Step(n, 0.02); }
    void Ground() {
        GameObject* go = GameObject::Create("Ground");
        go->transform()->SetPosition({0, -0.5f, 0});
        go->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
    }
};

// The shipped humanoid: asleep while it stands, falls in one piece when woken.
TEST_F(RagdollPrefabTest, HumanoidFallsTogetherWhenWoken) {
    Ground();
    Prefab prefab = Prefab::Load("pedestrian_a");
    ASSERT_TRUE(prefab);
    GameObject* man = Object::Instantiate(prefab, {0, 0, 0}, Quaternion::identity());
    ASSERT_NE(man, nullptr);
    // The ragdoll: every dynamic body (a kinematic root sensor, if any, stays as it is).
    std::vector<Rigidbody*> bodies;
    for (Rigidbody* rb : man->GetComponentsInChildren<Rigidbody>())
        if (!rb->isKinematic()) bodies.push_back(rb);
    ASSERT_GE(bodies.size(), 8u);
    auto joints = man->GetComponentsInChildren<CharacterJoint>();
    ASSERT_FALSE(joints.empty());
    FixedSteps(30);
    // Where each joint's pivot sits in its connected body's frame, standing.
    std::vector<Vector3> pivotInParent;
    for (CharacterJoint* j : joints) {
        ASSERT_TRUE(j->connectedBody) << j->name();
        pivotInParent.push_back(
            j->connectedBody->transform()->InverseTransformPoint(j->transform()->TransformPoint(j->anchor)));
    }
    std::vector<Vector3> standing;
    for (Rigidbody* rb : bodies) {
        EXPECT_TRUE(rb->IsSleeping()) << rb->name();
        standing.push_back(rb->transform()->position());
    }
    // Walking carries the sleeping bones along.
    man->transform()->Translate({2, 0, 0});
    FixedSteps(1);
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_NEAR(bodies[i]->transform()->position().x, standing[i].x + 2, 1e-3f) << bodies[i]->name();

    for (Rigidbody* rb : bodies) rb->WakeUp();
    bodies.front()->AddForce({0, 0, 3}, ForceMode::VelocityChange);
    FixedSteps(200);
    float highest = -1e9f;
    for (Rigidbody* rb : bodies) {
        Vector3 p = rb->transform()->position();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << rb->name();
        EXPECT_GT(p.y, -0.2f) << rb->name() << " sank into the ground";
        highest = std::max(highest, p.y);
    }
    EXPECT_LT(highest, 0.8f);  // lying down
    // Every joint still holds its two bodies together at the pivot.
    for (size_t i = 0; i < joints.size(); ++i) {
        CharacterJoint* j = joints[i];
        Vector3 mine = j->transform()->TransformPoint(j->anchor);
        Vector3 theirs = j->connectedBody->transform()->TransformPoint(pivotInParent[i]);
        EXPECT_LT(Vector3::Distance(mine, theirs), 0.05f) << j->name();
    }
}

// A fallen body comes to rest and stays there: Bullet parks it (its velocities read zero), so the
// shot lying in the street cost the step nothing. Limbs on joints keep turning a little against
// their limits as they lie; they must still come to rest.
TEST_F(RagdollPrefabTest, AFallenHumanoidComesToRest) {
    for (const char* look : {"pedestrian_a", "target_a", "wanderer_b"}) {
        SCOPED_TRACE(look);
        DestroyAll();
        Ground();
        GameObject* man = Object::Instantiate(Prefab::Load(look), {0, 0, 0}, Quaternion::identity());
        ASSERT_NE(man, nullptr);
        std::vector<Rigidbody*> bodies;
        for (Rigidbody* rb : man->GetComponentsInChildren<Rigidbody>())
            if (!rb->isKinematic()) bodies.push_back(rb);
        ASSERT_GE(bodies.size(), 8u);
        FixedSteps(5);
        for (Rigidbody* rb : bodies) {
            rb->SetUseGravity(true);
            rb->WakeUp();
        }
        bodies.front()->AddForce({0, 0, 3}, ForceMode::VelocityChange);
        FixedSteps(50 * 12);
        for (Rigidbody* rb : bodies) {
            EXPECT_EQ(rb->velocity().magnitude(), 0.0f) << rb->name();
            EXPECT_EQ(rb->angularVelocity().magnitude(), 0.0f) << rb->name();
            EXPECT_GT(rb->transform()->position().y, -0.2f) << rb->name();
        }
    }
}

}  // namespace
