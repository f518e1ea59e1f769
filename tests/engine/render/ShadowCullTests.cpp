// Which casters go into the sun's shadow map: the region whose shadows can reach the view,
// checked as geometry, and what a drawn frame puts into its map.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "RenderFixture.h"
#include "engine/render/ShadowReach.h"
#include "engine/render/Window.h"
#include "platform/Render.h"

namespace {

// A view slice from an eye at the origin looking along +z (60 degrees high, 16:9), turned by rot.
struct Slice {
    Quaternion rot = Quaternion::identity();
    float nearD = 0.5f, farD = 50.0f, tanHalf = std::tan(30.0f * Mathf::Deg2Rad), aspect = 16.0f / 9.0f;

    void Corners(Vector3 out[8]) const {
        const float v[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 8; ++i) {
            float d = i < 4 ? nearD : farD;
            Vector3 local{(2 * v[i % 4][0] - 1) * tanHalf * aspect * d, (2 * v[i % 4][1] - 1) * tanHalf * d, d};
            out[i] = rot * local;
        }
    }
    // Whether the segment p + t * dir, 0 <= t <= len, passes through the slice grown by margin
    // (shrunk when margin is negative): the segment clipped against the slice's six planes.
    bool SegmentMeets(Vector3 p, Vector3 dir, float len, float margin) const {
        Quaternion back = Quaternion::Inverse(rot);
        Vector3 q = back * p, d = back * dir;
        float lo = 0, hi = len;
        auto clip = [&](Vector3 n, float off) {  // keep n.x + off + margin >= 0, n of unit length
            float a = Vector3::Dot(n, q) + off + margin, b = Vector3::Dot(n, d);
            if (std::fabs(b) < 1e-9f) {
                if (a < 0) hi = -1;
                return;
            }
            float t = -a / b;
            if (b > 0) lo = std::fmax(lo, t);
            else hi = std::fmin(hi, t);
        };
        clip({0, 0, 1}, -nearD);
        clip({0, 0, -1}, farD);
        const float kx = tanHalf * aspect, ky = tanHalf;
        const float nx = 1 / std::sqrt(1 + kx * kx), ny = 1 / std::sqrt(1 + ky * ky);
        clip(Vector3{-1, 0, kx} * nx, 0);
        clip(Vector3{1, 0, kx} * nx, 0);
        clip(Vector3{0, -1, ky} * ny, 0);
        clip(Vector3{0, 1, ky} * ny, 0);
        return lo <= hi;
    }
};

ShadowReach ReachOf(const Slice& s, Vector3 light, float maxReach) {
    Vector3 c[8];
    s.Corners(c);
    return ShadowReach::Of(c, light, maxReach);
}

TEST(ShadowReachTest, KeepsWhatCanShadeTheViewAndDropsTheRest) {
    // The sun behind the eye and up, light travelling down and forward at 45 degrees; the
    // ground 2 below the eye.
    const Vector3 sun = Vector3{0, -1, 1}.normalized();
    struct Case {
        const char* what;
        Vector3 center, extents;
        bool kept;
    };
    const Case cases[] = {
        // Wholly behind the eye; its top (40 up, 15 back) throws onto the ground 27 ahead.
        {"tower behind the view", {0, 19, -15}, {2, 21, 2}, true},
        {"box in the view", {0, -1, 10}, {1, 1, 1}, true},
        {"box up toward the sun", {0, 60, -40}, {1, 1, 1}, true},
        {"box far beside the view", {500, 0, 20}, {2, 2, 2}, false},
        {"box below the view (its shadow goes down)", {0, -60, 20}, {2, 2, 2}, false},
        {"box beyond the far end (its shadow goes farther)", {0, -1, 120}, {2, 2, 2}, false},
        {"box beside the view, sun behind it", {-60, -1, 20}, {1, 1, 1}, false},
        {"box past the reach toward the sun", {0, 300, -300}, {2, 2, 2}, false},
    };
    const ShadowReach reach = ReachOf(Slice{}, sun, 150);
    for (const Case& c : cases) EXPECT_EQ(reach.MayHold(c.center, c.extents), c.kept) << c.what;

    // A sun low on the left (light travelling +x): the box left of the view now shades it, and
    // one on the right does not.
    const ShadowReach side = ReachOf(Slice{}, Vector3{1, -0.3f, 0}.normalized(), 150);
    EXPECT_TRUE(side.MayHold({-60, 5, 20}, {1, 1, 1}));
    EXPECT_FALSE(side.MayHold({60, 5, 20}, {1, 1, 1}));
}

TEST(ShadowReachTest, AgreesWithSweepingEachPointAlongTheLight) {
    // Exact for points: a point belongs to the region when its ray toward the shadow side meets
    // the slice. Points within a small margin of the boundary are left to either answer.
    struct Case {
        const char* what;
        Vector3 light;
        Vector3 turn;
    };
    const Case cases[] = {
        {"oblique sun", {0.3f, -0.8f, 0.5f}, {0, 0, 0}},
        {"straight down", {0, -1, 0}, {0, 0, 0}},
        {"along the view", {0, 0, 1}, {0, 0, 0}},
        {"into the eye", {0, 0, -1}, {0, 0, 0}},
        {"low from the side, view turned and tilted", {-1, -0.1f, 0.2f}, {25, 130, 0}},
        {"parallel to the bottom face", {0, -std::sin(30.0f * Mathf::Deg2Rad), std::cos(30.0f * Mathf::Deg2Rad)}, {0, 0, 0}},
    };
    const float reachLimit = 1000, sweep = 400, margin = 0.05f;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-90, 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Slice s;
        s.rot = Quaternion::Euler(c.turn);
        const Vector3 light = c.light.normalized();
        const ShadowReach reach = ReachOf(s, light, reachLimit);
        int inside = 0, outside = 0;
        for (int i = 0; i < 4000; ++i) {
            Vector3 p{u(rng), u(rng), u(rng)};
            bool surely = s.SegmentMeets(p, light, sweep, -margin);
            bool maybe = s.SegmentMeets(p, light, sweep, margin);
            bool held = reach.MayHold(p, {0, 0, 0});
            if (surely) {
                ++inside;
                EXPECT_TRUE(held) << p.x << " " << p.y << " " << p.z;
            } else if (!maybe) {
                ++outside;
                EXPECT_FALSE(held) << p.x << " " << p.y << " " << p.z;
            }
        }
        // Both sides of the boundary were really tried.
        EXPECT_GT(inside, 100);
        EXPECT_GT(outside, 100);
    }
}

class ShadowPassTest : public RenderTest {
protected:
    // A camera 6 back and 3 up looking 20 degrees down at a unit box on a 30 x 30 ground; the
    // sun 50 degrees high behind the camera; a tall thin tower behind the camera and a box
    // behind it that is too low to throw anything forward.
    static std::string Scene(const std::string& sunFields, bool groundCasts = true) {
        return R"({"settings": {"render": {"fog": false}}, "objects": [
          {"name": "Camera", "tag": "MainCamera", "position": [0, 3, -6], "rotation": [20, 0, 0],
           "components": [{"type": "Camera", "fields": {"fieldOfView": 60}}]},
          {"name": "Sun", "rotation": [50, 0, 0], "components": [{"type": "Light", "fields": {)" +
               sunFields + R"(}}]},
          {"name": "Ground", "scale": [3, 1, 3], "components": [{"type": "MeshRenderer", "fields":
             {"mesh": "plane", "materials": ["#999999"], "castShadows": )" +
               (groundCasts ? "true" : "false") + R"(}}]},
          {"name": "Box", "position": [4, 0.5, 4], "components": [{"type": "MeshRenderer", "fields":
             {"mesh": "box", "materials": ["#cc2222"], "castShadows": )" +
               (groundCasts ? "true" : "false") + R"(}}]},
          {"name": "Tower", "position": [0, 15, -12], "scale": [1, 30, 1], "components": [{"type": "MeshRenderer",
             "fields": {"mesh": "box", "materials": ["#999999"], "castShadows": )" +
               (groundCasts ? "true" : "false") + R"(}}]},
          {"name": "LowBehind", "position": [0, 0.5, -40], "components": [{"type": "MeshRenderer", "fields":
             {"mesh": "box", "materials": ["#999999"], "castShadows": )" +
               (groundCasts ? "true" : "false") + R"(}}]}]})";
    }
    static Vector2 Px(Vector3 world) {
        Vector3 s = Camera::main()->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
};

TEST_F(ShadowPassTest, ACasterBehindTheViewStillShadesItAndOneThatCannotIsLeftOut) {
    Load(Scene(R"("shadowStrength": 0.8)"));
    Draw(2);
    Picture p = Grab();
    Save(p, "shadow_from_behind");
    const RenderStats& st = LastRenderStats();
    EXPECT_EQ(st.shadowMaps, 1);
    EXPECT_EQ(st.shadowCasters, 3) << "ground, box and tower; not the low box behind";
    // The tower's shadow runs up the middle of the ground ahead of the camera.
    auto luma = [&](Vector3 w) {
        Vector2 px = Px(w);
        return Luma(p.Mean((int)px.x - 2, (int)px.y - 2, (int)px.x + 3, (int)px.y + 3));
    };
    EXPECT_LT(luma({0, 0, 3}), luma({2.5f, 0, 3}) * 0.8f);
}

TEST_F(ShadowPassTest, NoMapWhenNoLightCastsOrNothingCanShadeTheView) {
    struct Case {
        const char* what;
        std::string sun;
        bool casters;
        int maps;
    };
    // Skipping first: the map is made on the first frame that wants one, and a frame that then
    // finds nothing to draw into it must still draw the scene on the screen.
    const Case cases[] = {
        {"no object casts", R"("shadowStrength": 0.8)", false, 0},
        {"a casting sun", R"("shadowStrength": 0.8)", true, 1},
        {"a sun that gives no light", R"("intensity": 0, "shadowStrength": 0.8)", true, 0},
        {"shadows of no strength", R"("shadowStrength": 0)", true, 0},
        {"a sun without shadows", R"("shadows": false)", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Scene(c.sun, c.casters));
        Draw(1);
        EXPECT_EQ(LastRenderStats().shadowMaps, c.maps);
        if (c.maps == 0) EXPECT_EQ(LastRenderStats().shadowCasters, 0);
        Vector2 box = Px({4, 0.5f, 4});
        Color boxColour = Grab().Mean((int)box.x - 2, (int)box.y - 2, (int)box.x + 3, (int)box.y + 3);
        EXPECT_GT(boxColour.r, 0.3f) << "the red box is on the screen";
        TearDown();
        SetUp();
    }
}

}  // namespace
