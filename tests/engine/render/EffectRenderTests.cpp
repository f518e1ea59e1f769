// Particles drawn as camera-facing sprites: coverage or glow, fog, life and layers.
#include <nlohmann/json.hpp>

#include "RenderFixture.h"
#include "engine/render/Window.h"
#include "platform/Particles.h"
#include "platform/Render.h"

namespace {

using nlohmann::json;

// The camera stands five units in front of the puff at the same height, so the cloud falls on the
// screen centre. Fog is off and the background is one flat grey, which keeps the corners usable as
// a reference. The default mask of -1 has all bits set and so draws every layer.
json Scene(json emitterFields, int layer = 0, int cullingMask = -1) {
    json objects = json::array();
    objects.push_back({{"name", "Camera"},
                       {"position", {0, 1, -5}},
                       {"components", {{{"type", "Camera"}, {"fields", {{"cullingMask", cullingMask}, {"clearFlags", "SolidColor"},
                                                                           {"backgroundColor", "#202020"}}}}}}});
    objects.push_back({{"name", "Puff"}, {"position", {0, 1, 0}}, {"layer", layer},
                       {"components", {{{"type", "ParticleEmitter"}, {"fields", emitterFields}}}}});
    return {{"settings", {{"render", {{"fog", false}}}}}, {"objects", objects}};
}

// A still cloud of large green sprites around the screen centre.
json GreenCloud(const char* blend, float lifetime = 5) {
    // Equal minimum and maximum values take the chance out of speed and lifetime, and equal start
    // and end values keep size and colour constant, so a picture does not depend on the particles'
    // age.
    return {{"burstCount", 60}, {"speedMin", 0}, {"speedMax", 0}, {"radius", 0.6}, {"startSize", 0.8}, {"endSize", 0.8},
            {"startColor", {0.1, 0.9, 0.2, 0.9}}, {"endColor", {0.1, 0.9, 0.2, 0.9}}, {"lifetimeMin", lifetime},
            {"lifetimeMax", lifetime}, {"blend", blend}};
}

// How much greener the screen centre is than the dark background (a glow may saturate to white).
float GreenAtCentre(const Picture& p) {
    Color c = p.Mean(OffscreenEngineTest::kWidth / 2 - 20, OffscreenEngineTest::kHeight / 2 - 20,
                     OffscreenEngineTest::kWidth / 2 + 20, OffscreenEngineTest::kHeight / 2 + 20);
    Color bg = p.Mean(0, 0, 10, 10);
    // Taking the difference cancels the grey background, so an empty picture gives about 0 in
    // either blend mode.
    return c.g - bg.g;
}

class EffectRenderTest : public RenderTest {};

TEST_F(EffectRenderTest, ParticlesShowWhileTheyLive) {
    for (const char* blend : {"Alpha", "Additive"}) {
        SCOPED_TRACE(blend);
        Load(Scene(GreenCloud(blend, 0.3f)).dump());
        // Two frames are about 0.03 seconds, well inside the lifetime of 0.3.
        Draw(2);
        Picture alive = Grab();
        Save(alive, std::string("particles_") + blend);
        EXPECT_GT(GreenAtCentre(alive), 0.25f);
        Draw(30);  // half a second: every particle has died
        EXPECT_LT(GreenAtCentre(Grab()), 0.02f);
        // Restarts the engine so the next pass begins without this scene. The pass ends on SetUp
        // because the test framework runs its own TearDown after the test body.
        TearDown();
        SetUp();
    }
}

TEST_F(EffectRenderTest, ParticlesFollowTheCullingMask) {
    struct Case { int layer, mask; bool seen; };
    // A layer is drawn when its bit is set in the mask: layer 9 vanishes when only bit 9 is
    // cleared and shows when only bit 9 is set.
    for (const auto& c : {Case{0, -1, true}, Case{9, ~(1 << 9), false}, Case{9, 1 << 9, true}}) {
        SCOPED_TRACE(c.mask);
        Load(Scene(GreenCloud("Alpha"), c.layer, c.mask).dump());
        Draw(2);
        EXPECT_EQ(GreenAtCentre(Grab()) > 0.25f, c.seen);
        TearDown();
        SetUp();
    }
}

}  // namespace
