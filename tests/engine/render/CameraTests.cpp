/*
 * Checks how a camera turns screen and viewport points into rays and world positions and back, how
 * its rect cuts out a part of the screen, and which camera counts as the main one. The tests share
 * MakeCamera, which adds a posed camera to the running engine, and compare results with geometry
 * worked out by hand or read from the camera's own transform. Looped cases destroy their camera at
 * the end of a pass, since cameras live in one common list.
 */
#include <cmath>

#include "RenderFixture.h"
#include "platform/Object.h"
#include "platform/Render.h"

namespace {

class CameraTest : public OffscreenEngineTest {
protected:
    // The near clip plane stays at the component's default; a test that depends on it sets it
    // afterwards.
    Camera* MakeCamera(Vector3 pos, Vector3 euler, float fov = 60, Rect rect = {0, 0, 1, 1}) {
        GameObject* go = GameObject::Create("Cam");
        go->transform()->SetPosition(pos);
        go->transform()->SetEulerAngles(euler);
        Camera* c = go->AddComponent<Camera>();
        c->fieldOfView = fov;
        c->rect = rect;
        return c;
    }
};

// Compares axis by axis, so eps bounds the error on each axis and not the distance between the
// points.
void ExpectNear(Vector3 a, Vector3 b, float eps, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

TEST_F(CameraTest, CentreRayRunsAlongForwardFromTheNearPlane) {
    Camera* c = MakeCamera({1, 2, 3}, {10, 40, 0});
    c->nearClipPlane = 0.5f;
    Rect r = c->pixelRect();
    // Takes the centre from pixelRect and not from the screen size, so the ray is central whatever
    // rect the camera has.
    Ray ray = c->ScreenPointToRay({r.x + r.width / 2, r.y + r.height / 2});
    Vector3 fwd = c->transform()->forward();
    ExpectNear(ray.direction, fwd, 1e-4f, "direction");
    // Rays start on the near plane: with a near distance of 0.5 the origin lies half a unit ahead
    // of the position.
    ExpectNear(ray.origin, Vector3{1, 2, 3} + fwd * 0.5f, 1e-4f, "origin");
}

TEST_F(CameraTest, EdgeRaysOpenByHalfTheFieldOfView) {
    for (float fov : {5.0f, 19.0f, 60.0f, 90.0f}) {
        Camera* c = MakeCamera({0, 0, 0}, {0, 0, 0}, fov);
        Ray top = c->ViewportPointToRay({0.5f, 1.0f});
        Ray bottom = c->ViewportPointToRay({0.5f, 0.0f});
        // The field of view is the full vertical angle, so the top edge opens by half of it: 45
        // degrees for a field of 90.
        EXPECT_NEAR(Vector3::Angle(top.direction, Vector3::forward()), fov / 2, 1e-2f) << fov;
        EXPECT_GT(top.direction.y, 0) << "viewport y grows upward";
        EXPECT_LT(bottom.direction.y, 0);
        Ray right = c->ViewportPointToRay({1.0f, 0.5f});
        EXPECT_GT(right.direction.x, 0) << "viewport x grows to the right";
        // The aspect widens the tangent, not the angle. For a field of 90 the tangent is 1, so an
        // aspect of 2 would give atan(2), about 63.4 degrees, and not 90.
        float halfH = std::atan(std::tan(fov / 2 * Mathf::Deg2Rad) * c->aspect()) * Mathf::Rad2Deg;
        EXPECT_NEAR(Vector3::Angle(right.direction, Vector3::forward()), halfH, 1e-2f) << fov;
        Object::Destroy(c->gameObject());
    }
}

TEST_F(CameraTest, ScreenAndWorldPointsRoundTrip) {
    struct Case { Vector3 pos, euler; float fov; Rect rect; Vector3 world; };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 60, {0, 0, 1, 1}, {0.5f, -0.3f, 10}},
        {{5, 20, -40}, {25, -70, 0}, 8, {0, 0, 1, 1}, {-80, 2, -10}},
        {{0, 1.6f, 0}, {-15, 180, 10}, 75, {0.5f, 0, 0.5f, 1}, {1, 3, -6}},
        {{2, 2, 2}, {89, 0, 0}, 40, {0.1f, 0.2f, 0.3f, 0.4f}, {2.5f, -20, 2.5f}},
    };
    for (const auto& k : cases) {
        Camera* c = MakeCamera(k.pos, k.euler, k.fov, k.rect);
        Vector3 s = c->WorldToScreenPoint(k.world);
        // Depth runs along the view direction, not straight to the point: the first case has depth
        // 10 although the point is about 10.02 units away.
        EXPECT_NEAR(s.z, Vector3::Dot(k.world - k.pos, c->transform()->forward()), 1e-3f) << "z is the depth";
        // The tolerance grows with depth, 0.02 units at depth 10, because the same error in pixels
        // spans more world further out. The points must therefore lie in front of the camera.
        ExpectNear(c->ScreenToWorldPoint(s), k.world, 2e-3f * s.z, "screen round trip");
        Vector3 v = c->WorldToViewportPoint(k.world);
        ExpectNear(c->ViewportToWorldPoint(v), k.world, 2e-3f * v.z, "viewport round trip");
        // The pixel's ray passes through the point.
        Ray ray = c->ScreenPointToRay({s.x, s.y});
        // Measured from the ray's origin on the near plane; taking the camera position instead
        // would not test the ray's own line.
        Vector3 toPoint = (k.world - ray.origin).normalized();
        EXPECT_NEAR(Vector3::Angle(ray.direction, toPoint), 0, 0.05f);
        Object::Destroy(c->gameObject());
    }
}

TEST_F(CameraTest, ScreenCentreAtDepthZeroIsTheCameraPosition) {
    Camera* c = MakeCamera({3, 4, 5}, {30, 60, 0}, 19);
    // Depth counts from the camera itself, unlike the rays, so depth 0 at the centre must give the
    // position and not a point on the near plane.
    Vector3 p = c->ScreenToWorldPoint({Screen::width() / 2.0f, Screen::height() / 2.0f, 0});
    ExpectNear(p, {3, 4, 5}, 1e-4f, "aim origin");
}

TEST_F(CameraTest, PointsBehindHaveNegativeDepth) {
    Camera* c = MakeCamera({0, 0, 0}, {0, 0, 0});
    EXPECT_LT(c->WorldToScreenPoint({0, 0, -5}).z, 0);
    EXPECT_GT(c->WorldToScreenPoint({0, 0, 5}).z, 0);
}

TEST_F(CameraTest, ViewportRectPlacesThePixels) {
    Camera* c = MakeCamera({0, 0, 0}, {0, 0, 0}, 60, {0.5f, 0, 0.5f, 1});
    Rect r = c->pixelRect();
    EXPECT_FLOAT_EQ(r.x, Screen::width() * 0.5f);
    EXPECT_FLOAT_EQ(r.width, Screen::width() * 0.5f);
    EXPECT_FLOAT_EQ(r.height, (float)Screen::height());
    EXPECT_FLOAT_EQ(c->aspect(), r.width / r.height);
    Vector3 s = c->WorldToScreenPoint({0, 0, 10});
    // The view's middle lands in the middle of the right half, at three quarters of the screen
    // width.
    EXPECT_NEAR(s.x, r.x + r.width / 2, 1e-3f);
    // A rect reaching past the screen is cut at its edge.
    c->rect = {0.75f, -0.5f, 1, 1};
    // Read again, because r is a copy from before the change. Across, 0.75 to 1.75 is cut to 0.75
    // to 1; upward, -0.5 to 0.5 is cut to 0 to 0.5, which leaves half the height.
    r = c->pixelRect();
    EXPECT_FLOAT_EQ(r.x + r.width, (float)Screen::width());
    EXPECT_FLOAT_EQ(r.y, 0);
    EXPECT_FLOAT_EQ(r.height, Screen::height() * 0.5f);
}

TEST_F(CameraTest, MainPrefersTheTaggedEnabledCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* a = MakeCamera({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(Camera::main(), a) << "the only camera";
    Camera* b = MakeCamera({0, 0, 0}, {0, 0, 0});
    b->gameObject()->SetTag("MainCamera");
    EXPECT_EQ(Camera::main(), b) << "tagged wins over the first";
    b->SetEnabled(false);
    EXPECT_EQ(Camera::main(), a) << "a disabled camera is never main";
    // Enabled again first, so that the inactive object is the only reason left for passing this
    // camera over.
    b->SetEnabled(true);
    b->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), a) << "nor one on an inactive object";
    EXPECT_EQ(Camera::allCameras().size(), 1u);
    Object::Destroy(a->gameObject());
    // Carries out the pending destruction now. The tagged camera still exists but is inactive, so
    // no main camera remains.
    FlushDestroyed();
    EXPECT_EQ(Camera::main(), nullptr);
}

}  // namespace
