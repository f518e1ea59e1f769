// The follow camera trails its target behind and above it, damped on its chosen clock.
#include <gtest/gtest.h>

#include "platform/FollowCamera.h"
#include "platform/Time.h"
#include "support/EngineTest.h"

namespace {

class SmoothFollowTest : public EngineTest {
protected:
    // The camera starts at the origin, below and far from its place, with a yaw of 0 against the
    // target's 90, so it has both a climb and a turn to make.
    void SetUp() override {
        EngineTest::SetUp();
        body = GameObject::Create("Body");
        body->transform()->SetPosition({0, 1, 50});
        body->transform()->SetEulerAngles({0, 90, 0});  // faces +X
        GameObject* cam = GameObject::Create("BulletCamera");
        cam->transform()->SetPosition({0, 0, 0});
        follow = cam->AddComponent<SmoothFollow>();
        follow->target = body->transform();
    }
    // Height is left out because it is damped apart from the distance, which is measured on the
    // ground plane.
    float HorizontalDistance() const {
        Vector3 d = body->transform()->position() - follow->transform()->position();
        d.y = 0;
        return d.magnitude();
    }
    GameObject* body = nullptr;
    SmoothFollow* follow = nullptr;
};

TEST_F(SmoothFollowTest, DefaultsAreTheDesignersSettings) {
    // Built directly, not through AddComponent, so the values are those the class itself starts
    // with.
    SmoothFollow f;
    EXPECT_FLOAT_EQ(f.distance, 10);
    EXPECT_FLOAT_EQ(f.height, 5);
    EXPECT_FLOAT_EQ(f.rotationDamping, 3);
    EXPECT_FLOAT_EQ(f.heightDamping, 2);
    EXPECT_FALSE(f.useRealTime);
}

TEST_F(SmoothFollowTest, SettlesBehindAndAboveTheTargetLookingAtIt) {
    // Long enough for the damped climb and turn to come within the tolerances below.
    StepSeconds(5.0);
    Vector3 cam = follow->transform()->position();
    EXPECT_NEAR(HorizontalDistance(), 10.0f, 1e-3f);
    EXPECT_NEAR(cam.y, 6.0f, 0.01f) << "target height + 5";
    // Behind the target's facing: the target faces +X, so the camera sits on its -X side.
    EXPECT_NEAR(cam.x, -10.0f, 0.05f);
    EXPECT_NEAR(cam.z, 50.0f, 0.05f);
    Vector3 toTarget = (body->transform()->position() - cam).normalized();
    // A dot product of 0.9999 allows about 0.8 degrees between the view and the line to the
    // target.
    EXPECT_GT(Vector3::Dot(follow->transform()->forward(), toTarget), 0.9999f);
}

TEST_F(SmoothFollowTest, HeightAndTurnAreDamped) {
    Step();
    float y = follow->transform()->position().y;
    EXPECT_GT(y, 0.0f);
    EXPECT_LT(y, 1.0f) << "one frame covers only a part of the climb";
    EXPECT_NEAR(HorizontalDistance(), 10.0f, 1e-3f) << "the distance itself is kept at once";
    float before = follow->transform()->eulerAngles().y;
    StepSeconds(0.2);
    float after = follow->transform()->eulerAngles().y;
    // DeltaAngle gives the signed shortest turn, so the first check asks for progress towards 90
    // and the second that under 89 degrees remain.
    EXPECT_GT(Mathf::DeltaAngle(before, after), 1.0f);
    EXPECT_LT(Mathf::DeltaAngle(after, 90.0f), 89.0f);
}

TEST_F(SmoothFollowTest, ClockFollowsTheTimeScaleUnlessRealTime) {
    Time::SetTimeScale(0);
    Step(30);
    EXPECT_NEAR(follow->transform()->position().y, 0.0f, 1e-5f) << "game time stands still";
    follow->useRealTime = true;
    // Thirty frames are about half a second, in which the camera must cover more than half of its
    // climb from 0 to 6.
    Step(30);
    EXPECT_GT(follow->transform()->position().y, 3.0f) << "real time keeps the camera moving";
}

TEST_F(SmoothFollowTest, LostTargetLeavesTheCameraWhereItIs) {
    StepSeconds(1.0);
    Object::Destroy(body);
    Step();  // the destruction takes effect at the end of this frame
    // Taken after the frame of the destruction, since the camera may still follow during that
    // frame.
    Vector3 at = follow->transform()->position();
    StepSeconds(1.0);
    // The test does not clear the field; the reference itself reads as empty once its object is
    // destroyed.
    EXPECT_FALSE(follow->target);
    EXPECT_EQ(follow->transform()->position(), at);
}

TEST_F(SmoothFollowTest, LoadsFromSceneJson) {
    // "#t" names the object whose id is "t", and the field ends up holding that object's
    // transform.
    auto roots = LoadSceneText(R"({"objects": [
        {"id": "t", "name": "Target", "position": [3, 0, 0]},
        {"name": "Cam", "components": [{"type": "SmoothFollow",
          "fields": {"target": "#t", "distance": 4, "height": 2, "useRealTime": true}}]}]})");
    ASSERT_EQ(roots.size(), 2u);
    auto* f = roots[1]->GetComponent<SmoothFollow>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->target.get(), roots[0]->transform());
    EXPECT_FLOAT_EQ(f->distance, 4);
    EXPECT_TRUE(f->useRealTime);
}

}  // namespace
