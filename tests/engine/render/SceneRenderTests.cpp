#include "RenderFixture.h"
#include "engine/render/Window.h"

namespace {

// Camera 6 units back and 3 up, looking slightly down at a red box on a grey ground, with the
// sun high on the left so the box throws its shadow to the right.
const char* kBoxScene = R"({
  "settings": {"render": {"fog": false, "skyTop": "#3366cc", "skyHorizon": "#bbd4ee"}},
  "objects": [
    {"name": "Camera", "tag": "MainCamera", "position": [0, 3, -6], "rotation": [20, 0, 0],
     "components": [{"type": "Camera", "fields": {"fieldOfView": 60}}]},
    {"name": "Sun", "rotation": [50, 60, 0],
     "components": [{"type": "Light", "fields": {"intensity": 1.0, "shadowStrength": 0.8}}]},
    {"name": "Ground", "scale": [3, 1, 3],
     "components": [{"type": "MeshRenderer", "fields": {"mesh": "plane",
        "materials": [{"color": [0.6, 0.6, 0.6, 1]}]}}]},
    {"name": "Box", "position": [0, 0.5, 0],
     "components": [{"type": "MeshRenderer", "fields": {"mesh": "box",
        "materials": [{"color": [0.9, 0.1, 0.1, 1]}]}}]}
  ]
})";

TEST_F(RenderTest, BoxSceneFirstLook) {
    Load(kBoxScene);
    Draw(2);
    Picture p = Grab();
    Save(p, "box_scene");
    const RenderStats& s = LastRenderStats();
    EXPECT_EQ(s.cameras, 1);
    EXPECT_GT(s.drawCalls, 0);
}

}  // namespace
