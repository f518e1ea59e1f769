// Pictures of small scenes, checked by facts that survive driver and shading changes: where a
// colour dominates, what is darker than what. Not pixel-exact.
#include <nlohmann/json.hpp>

#include "RenderFixture.h"
#include "engine/render/Window.h"
#include "platform/Render.h"

namespace {

using nlohmann::json;

// Ratios rather than fixed values let the test hold when light dims a colour: (0.9, 0.1, 0.1) and
// its half-bright (0.45, 0.05, 0.05) both pass, while a grey with equal channels fails however
// bright it is.
bool Reddish(const Color& c) { return c.r > 0.35f && c.r > c.g * 1.8f && c.r > c.b * 1.8f; }
bool Bluish(const Color& c) { return c.b > 0.3f && c.b > c.r * 1.5f && c.b > c.g * 1.2f; }
bool Greenish(const Color& c) { return c.g > 0.35f && c.g > c.r * 1.8f && c.g > c.b * 1.8f; }
// Matches the label's #ff20ff, which is about (1, 0.13, 1). The red box has too little blue to
// count.
bool Magenta(const Color& c) { return c.r > 0.6f && c.b > 0.6f && c.g < 0.35f; }

json Object(const std::string& name, Vector3 pos, json components, Vector3 euler = {}, Vector3 scale = {1, 1, 1}) {
    return {{"name", name},
            {"position", {pos.x, pos.y, pos.z}},
            {"rotation", {euler.x, euler.y, euler.z}},
            {"scale", {scale.x, scale.y, scale.z}},
            {"components", components}};
}

json MeshComponent(const std::string& mesh, json material) {
    return {{"type", "MeshRenderer"}, {"fields", {{"mesh", mesh}, {"materials", {material}}}}};
}

json CameraComponent(json fields = json::object()) { return {{"type", "Camera"}, {"fields", fields}}; }

// The standard set: a camera 6 back and 3 up looking 20 degrees down at a red unit box on a
// grey ground, and a sun 50 degrees high from the given compass direction.
json BoxScene(float sunYaw, bool shadows = true, json renderSettings = {{"fog", false}}) {
    // The order of the pushes matters, because tests change objects by index: 0 is the camera, 1
    // the sun, 2 the ground, 3 the box and 4 the canvas. Add new objects at the end.
    json objects = json::array();
    json cam = Object("Camera", {0, 3, -6}, {CameraComponent({{"fieldOfView", 60}})}, {20, 0, 0});
    // Px projects through Camera::main(), so the picture positions the tests compute depend on
    // this camera. Extra cameras added by tests carry no such tag.
    cam["tag"] = "MainCamera";
    objects.push_back(cam);
    objects.push_back(Object("Sun", {0, 10, 0},
                             {{{"type", "Light"}, {"fields", {{"shadows", shadows}, {"shadowStrength", 0.8}}}}},
                             {50, sunYaw, 0}));
    objects.push_back(Object("Ground", {0, 0, 0}, {MeshComponent("plane", {{"color", "#999999"}})}, {}, {3, 1, 3}));
    objects.push_back(Object("Box", {0, 0.5f, 0}, {MeshComponent("box", {{"color", json::array({0.9, 0.1, 0.1, 1})}})}));
    // A label in the lower-left corner, 10..150 x 10..40 pixels on the 320x240 test screen.
    json label = {{"name", "Label"},
                  {"components",
                   {{{"type", "RectTransform"},
                     {"fields", {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"pivot", {0, 0}},
                                 {"anchoredPosition", {10, 10}}, {"sizeDelta", {140, 30}}}}},
                    {{"type", "Text"}, {"fields", {{"text", "Range 120m"}, {"fontSize", 20}, {"color", "#ff20ff"}}}}}}};
    // The reference resolution equals the 320x240 test screen, so one canvas unit is one pixel.
    // That is why position (10, 10) with size 140x30 covers pixels 10..150 by 10..40.
    objects.push_back({{"name", "Canvas"},
                       {"components", {{{"type", "Canvas"}, {"fields", {{"referenceResolution", {320, 240}}, {"matchWidthOrHeight", 0}}}},
                                       {{"type", "RectTransform"}}}},
                       {"children", {label}}});
    return {{"settings", {{"render", renderSettings}}}, {"objects", objects}};
}

class SceneRenderTest : public RenderTest {
protected:
    // Load adds to whatever the world already holds, so a test that renders several scenes has to
    // empty the world between calls.
    Picture Render(const json& scene, const std::string& name, int frames = 2) {
        Load(scene.dump());
        Draw(frames);
        Picture p = Grab();
        Save(p, name);
        return p;
    }
    // Screen pixel of a world point through the main camera.
    static Vector2 Px(Vector3 world) {
        // Needs a loaded scene with a main camera. The depth in s.z is dropped, so a point hidden
        // behind something still gives a pixel.
        Vector3 s = Camera::main()->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    // The box reaches r pixels to each side of the centre: r = 2 averages 5x5 pixels, r = 1
    // averages 3x3. The + 1 is there because Mean leaves out its end coordinates.
    static Color MeanAround(const Picture& p, Vector2 px, int r = 2) {
        return p.Mean((int)px.x - r, (int)px.y - r, (int)px.x + r + 1, (int)px.y + r + 1);
    }
};

TEST_F(SceneRenderTest, SkyBoxAndShadowWhereTheyBelong) {
    // Sun from the left throws the shadow to the right (+x), and the other way round.
    struct Case { float sunYaw; float shadowSide; const char* name; };
    const Case cases[] = {{90, 1, "sun_from_left"}, {-90, -1, "sun_from_right"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p = Render(BoxScene(c.sunYaw), c.name);
        // Sky: the top rows are a light blue.
        Color sky = p.Mean(0, kHeight - 6, kWidth, kHeight);
        EXPECT_GT(sky.b, sky.r + 0.08f);
        EXPECT_GT(Luma(sky), 0.45f);
        // The box: red where its centre projects, and nowhere far left or right of it.
        Vector2 box = Px({0, 0.5f, 0});
        EXPECT_GT(p.Share((int)box.x - 8, (int)box.y - 8, (int)box.x + 8, (int)box.y + 8, Reddish), 0.95f);
        EXPECT_EQ(p.Share(0, 0, kWidth / 4, kHeight, Reddish), 0.0f);
        EXPECT_EQ(p.Share(kWidth * 3 / 4, 0, kWidth, kHeight, Reddish), 0.0f);
        // Shadow: the ground just beyond the box, away from the sun, is darker than the ground
        // at the same distance on the sunny side.
        Color shade = MeanAround(p, Px({c.shadowSide * 0.85f, 0, 0}));
        // The box ends at 0.5 from the centre, so both samples lie 0.35 outside it. With the sun
        // 50 degrees high, a box 1 unit tall throws a shadow of about 1 / tan 50 = 0.84 units,
        // reaching 1.34, so 0.85 falls well inside it.
        Color lit = MeanAround(p, Px({-c.shadowSide * 0.85f, 0, 0}));
        EXPECT_LT(Luma(shade), Luma(lit) * 0.8f) << "shade " << Luma(shade) << " lit " << Luma(lit);
        // The label: glyph pixels inside its rectangle, none elsewhere.
        EXPECT_GT(p.Share(10, 10, 150, 40, Magenta), 0.03f);
        // Starts at row 50, ten rows above the label's top edge, and spans the full width.
        EXPECT_EQ(p.Share(0, 50, kWidth, kHeight, Magenta), 0.0f);
        // Empties the world and prepares it again by hand, because GoogleTest does this only once
        // per test. Otherwise the next case would add a second camera, sun and box to the first.
        TearDown();
        SetUp();
    }
}

TEST_F(SceneRenderTest, WithoutShadowsTheGroundIsEven) {
    Picture p = Render(BoxScene(90, false), "no_shadows");
    // The same two ground spots as in the shadow test for a sun at yaw 90, now expected to match
    // to within 0.05 in brightness.
    Color right = MeanAround(p, Px({0.85f, 0, 0}));
    Color left = MeanAround(p, Px({-0.85f, 0, 0}));
    EXPECT_NEAR(Luma(right), Luma(left), 0.05f);
}

TEST_F(SceneRenderTest, CullingMaskChoosesLayers) {
    struct Case { int mask; bool boxSeen; };
    // The box sits on layer 8. The masks are every layer, every layer but 8, layer 8 alone, and
    // layer 0 alone, so only the first and third may show it.
    const Case cases[] = {{-1, true}, {~(1 << 8), false}, {1 << 8, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        json scene = BoxScene(90);
        scene["objects"][0]["components"][0]["fields"]["cullingMask"] = c.mask;
        scene["objects"][3]["layer"] = 8;
        Picture p = Render(scene, "culling_mask");
        // Half a percent of the 320x240 picture is 384 pixels, so a few stray reddish pixels do
        // not count as seeing the box.
        EXPECT_EQ(p.Share(0, 0, kWidth, kHeight, Reddish) > 0.005f, c.boxSeen);
        TearDown();
        SetUp();
    }
}

TEST_F(SceneRenderTest, CamerasDrawInDepthOrderInTheirViewports) {
    // A second camera clearing to green over the right half: on top when its depth is higher,
    // painted over by the main camera when lower.
    struct Case { float depth; bool greenShows; };
    for (const auto& c : {Case{1, true}, Case{-1, false}}) {
        SCOPED_TRACE(c.depth);
        json scene = BoxScene(90);
        // With a culling mask of 0 this camera draws no objects, so its clear colour is what it
        // adds to the picture. Its rect covers x from 160 to 320.
        scene["objects"].push_back(Object("Side", {0, 50, 0},
                                          {CameraComponent({{"depth", c.depth},
                                                            {"clearFlags", "SolidColor"},
                                                            {"backgroundColor", json::array({0.1, 0.8, 0.1, 1})},
                                                            {"cullingMask", 0},
                                                            {"rect", {0.5, 0, 0.5, 1}}})}));
        Picture p = Render(scene, "two_cameras");
        // Two pixels on each side of the middle are left out, so the exact edge of the viewport
        // does not decide the result.
        EXPECT_EQ(p.Share(kWidth / 2 + 2, 0, kWidth, kHeight, Greenish) > 0.95f, c.greenShows);
        EXPECT_EQ(p.Share(0, 0, kWidth / 2 - 2, kHeight, Greenish), 0.0f) << "the left half is never the side camera's";
        TearDown();
        SetUp();
    }
}

TEST_F(SceneRenderTest, DepthOnlyCameraDrawsItsLayerOverTheWorld) {
    // Like the rifle view: a blue box behind the red one, on a layer only the overlay camera draws.
    json scene = BoxScene(90);
    // Takes layer 8 away from the main camera, so blue pixels can come only from the overlay.
    scene["objects"][0]["components"][0]["fields"]["cullingMask"] = ~(1 << 8);
    // Clearing only depth keeps the main camera's colours but forgets its distances. Without that,
    // the nearer red box would still hide the blue one.
    json overlay = Object("Overlay", {0, 3, -6}, {CameraComponent({{"depth", 1}, {"clearFlags", "DepthOnly"}, {"cullingMask", 1 << 8}})},
                          {20, 0, 0});
    scene["objects"].push_back(overlay);
    // Has to cover the whole red box on screen, as no reddish pixel may remain. Leaving the tilt
    // aside, the red front face is 5.5 from the camera and the blue one 8.5, so their half widths
    // appear as 0.5 / 5.5 = 0.09 and 1.5 / 8.5 = 0.18.
    json blue = Object("Blue", {0, 0.5f, 3}, {MeshComponent("box", {{"color", json::array({0.1, 0.2, 0.9, 1})}})}, {}, {3, 5, 1});
    blue["layer"] = 8;
    scene["objects"].push_back(blue);
    Picture p = Render(scene, "depth_only_overlay");
    Vector2 box = Px({0, 0.5f, 0});
    EXPECT_TRUE(Bluish(MeanAround(p, box))) << "the overlay hides the nearer red box";
    EXPECT_EQ(p.Share(0, 0, kWidth, kHeight, Reddish), 0.0f);
}

TEST_F(SceneRenderTest, HazeSwallowsDistantSurfaces) {
    struct Case { bool fog; bool hazy; };
    for (const auto& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.fog);
        json scene = BoxScene(90, true, {{"fog", c.fog}, {"fogStart", 20}, {"fogDensity", 0.02}, {"skyHorizon", "#c0d0e0"}});
        // At 60 units across, the box has its front face at z = 220, which is 226 from the camera
        // and far past the fog start of 20. The size keeps it large enough to sample at that
        // distance.
        scene["objects"][3]["position"] = {0, 10, 250};
        scene["objects"][3]["scale"] = {60, 60, 60};
        scene["objects"][0]["rotation"] = {0, 0, 0};
        Picture p = Render(scene, "haze");
        Color far = MeanAround(p, Px({0, 10, 250}), 4);
        EXPECT_EQ(Reddish(far), !c.hazy);
        if (c.hazy) {
            // The horizon colour #c0d0e0 has red 192 / 255 = 0.75 and blue 0.88. A surface lost in
            // haze should come close to it, with blue not falling below red by more than 0.05.
            EXPECT_NEAR(far.r, 0.75f, 0.15f);
            EXPECT_GT(far.b, far.r - 0.05f);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(SceneRenderTest, PatternsPaintBothColours) {
    const char* patterns[] = {"Camouflage", "Stripes", "Digital", "Brick", "Checker", "Wood", "Noise"};
    for (const char* pat : patterns) {
        SCOPED_TRACE(pat);
        json scene = BoxScene(90);
        // Replaces the whole material list. The unlit flag is set so the colour tests judge the
        // paint and not the sun's shading.
        scene["objects"][3]["components"][0]["fields"]["materials"] =
            json::array({{{"pattern", pat}, {"color", json::array({0.9, 0.1, 0.1, 1})}, {"secondColor", json::array({0.1, 0.1, 0.9, 1})}, {"unlit", true}}});
        scene["objects"][3]["scale"] = {2.5, 2.5, 2.5};
        // A box 2.5 tall rests on the ground with its centre at 1.25. Its front face is then at z
        // = -1.25, the point projected below.
        scene["objects"][3]["position"] = {0, 1.25, 0};
        Picture p = Render(scene, std::string("pattern_") + pat);
        Vector2 c = Px({0, 1.25f, -1.25f});
        int x0 = (int)c.x - 30, y0 = (int)c.y - 25, x1 = (int)c.x + 30, y1 = (int)c.y + 25;
        EXPECT_GT(p.Share(x0, y0, x1, y1, Reddish), 0.05f);
        // Smooth patterns can mix the two colours: a half mix is (0.5, 0.1, 0.5), which is neither
        // Reddish nor Bluish but passes this extra test.
        EXPECT_GT(p.Share(x0, y0, x1, y1, Bluish) + p.Share(x0, y0, x1, y1, [](const Color& k) {
            return k.b > 0.2f && k.r > 0.2f && k.g < 0.2f;  // blended purple counts for the smooth patterns
        }), 0.05f);
        TearDown();
        SetUp();
    }
}

TEST_F(SceneRenderTest, PlainMaterialIsOneColour) {
    json scene = BoxScene(90);
    // A second colour is given but no pattern, so the blue must not show up anywhere in the
    // sampled area.
    scene["objects"][3]["components"][0]["fields"]["materials"] =
        json::array({{{"color", json::array({0.9, 0.1, 0.1, 1})}, {"secondColor", json::array({0.1, 0.1, 0.9, 1})}, {"unlit", true}}});
    Picture p = Render(scene, "plain");
    Vector2 c = Px({0, 0.5f, -0.5f});
    EXPECT_EQ(p.Share((int)c.x - 10, (int)c.y - 10, (int)c.x + 10, (int)c.y + 10, Bluish), 0.0f);
}

TEST_F(SceneRenderTest, GlassShowsWhatIsBehind) {
    json scene = BoxScene(90);
    // The pane stands between the camera and the box. The line of sight to the box's front centre
    // crosses z = -2 at about y = 1.2, and the one to the ground sample at about (0.87, 0.82),
    // both inside the 3x3 pane.
    scene["objects"].push_back(Object("Pane", {0, 0.7f, -2}, {MeshComponent("quad", {{"pattern", "Glass"}, {"color", json::array({0.2, 0.3, 1.0, 0.5})}})},
                                      {}, {3, 3, 1}));
    Picture p = Render(scene, "glass");
    Color c = MeanAround(p, Px({0, 0.5f, -0.5f}));
    // A plain half-and-half mix of pane and box colour would be about (0.55, 0.2, 0.55). Red
    // clearly above green shows the box, and the blue comes from the pane.
    EXPECT_GT(c.r, c.g * 1.3f) << "the red box shows through";
    EXPECT_GT(c.b, 0.25f) << "tinted by the glass";
    Color ground = MeanAround(p, Px({1.2f, 0, -0.5f}));
    EXPECT_LT(ground.r, ground.g * 1.15f) << "grey ground through the same pane has no red cast";
}

TEST_F(SceneRenderTest, SameMaterialAndMeshShareDrawCalls) {
    // 200 boxes of one material against 200 boxes of 200 materials.
    struct Case { bool shared; };
    // Slot 0 holds the count for the shared material, slot 1 the count for 200 different ones.
    int calls[2] = {0, 0};
    for (bool shared : {true, false}) {
        json scene = BoxScene(90, false);
        for (int i = 0; i < 200; ++i) {
            // The red channel alone separates the materials: it runs from 0.2 at i = 0 to about
            // 0.8 at i = 199, and stays at 0.2 when shared.
            json mat = {{"color", {0.2 + 0.003 * (shared ? 0 : i), 0.5, 0.3, 1}}};
            // Lays the boxes out in 10 rows of 20. Box 199 is in column 19 and row 9, at x = 4.05
            // and z = 2.6. The integer division picks the row.
            scene["objects"].push_back(Object("B" + std::to_string(i), {-4.5f + (i % 20) * 0.45f, 0.1f, -1.0f + (i / 20) * 0.4f},
                                              {MeshComponent("box", mat)}, {}, {0.2f, 0.2f, 0.2f}));
        }
        Render(scene, "batching");
        calls[shared ? 0 : 1] = LastRenderStats().drawCalls;
        // Confirms that no small box was culled, without which a low draw count would prove
        // nothing about sharing.
        EXPECT_GE(LastRenderStats().instances, 200);
        TearDown();
        SetUp();
    }
    EXPECT_LE(calls[0], 6) << "one instanced draw for the shared boxes, plus ground, red box and sky";
    EXPECT_GE(calls[1], 200);
}

TEST_F(SceneRenderTest, ChangesShowOnTheNextFrame) {
    // A skin swap, a new mesh and a move must each reach the picture even though the renderer
    // keeps what it worked out for still objects between frames.
    Render(BoxScene(90, false), "changes_before");
    auto* box = GameObject::Find("Box")->GetComponent<MeshRenderer>();
    ASSERT_NE(box, nullptr);
    // The camera stays where it is, so these two pixels can be reused for each later picture.
    Vector2 centre = Px({0, 0.5f, 0});
    // This point is about 0.83 from the box's centre, while a sphere filling the box reaches only
    // 0.5.
    Vector2 corner = Px({0.47f, 0.97f, -0.5f});  // a front corner of the box, outside an inscribed sphere
    box->SetMaterial(Material::Solid({0.1f, 0.2f, 0.9f, 1}, "skin"));
    // Just one frame is drawn after each change. A second frame would hide a change that arrives
    // late.
    Draw(1);
    Picture skinned = Grab();
    EXPECT_TRUE(Bluish(MeanAround(skinned, centre))) << "the new skin";
    EXPECT_TRUE(Bluish(MeanAround(skinned, corner, 1)));
    // The mesh is assigned directly on the component, with no Set call as for the material, and
    // the swap must still be picked up.
    box->mesh = PrimitiveMesh(PrimitiveType::Sphere);
    Draw(1);
    Picture sphere = Grab();
    EXPECT_TRUE(Bluish(MeanAround(sphere, centre)));
    EXPECT_FALSE(Bluish(MeanAround(sphere, corner, 1))) << "a sphere does not reach the box's corner";
    box->transform()->SetPosition({-2.5f, 0.5f, 0});
    Draw(1);
    Picture moved = Grab();
    Save(moved, "changes_after");
    // Checks the old place as well as the new one, so a box left behind in the picture is caught
    // too.
    EXPECT_FALSE(Bluish(MeanAround(moved, centre)));
    EXPECT_TRUE(Bluish(MeanAround(moved, Px({-2.5f, 0.5f, 0}))));
}

TEST_F(SceneRenderTest, BrokenMeshIsSkippedWithOneError) {
    Load(BoxScene(90, false).dump());
    auto broken = std::make_shared<Mesh>();
    broken->name = "torn";
    broken->vertices = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    broken->indices = {0, 1, 7};  // no vertex 7: made in code, so no loader checked it
    GameObject* go = GameObject::Create("Torn");
    go->AddComponent<MeshRenderer>()->mesh = broken;
    // Three frames with a single report expected: an error logged on every frame would be counted
    // three times.
    Draw(3);
    Picture p = Grab();
    int reports = 0;
    for (auto& [level, line] : logs.lines())
        if (level == LogLevel::Error && line.find("\"torn\"") != std::string::npos) ++reports;
    EXPECT_EQ(reports, 1);
    EXPECT_GT(p.Share(0, 0, kWidth, kHeight, Reddish), 0.005f) << "the rest of the scene still draws";
}

TEST_F(SceneRenderTest, ObjectsOutsideTheViewAreCulled) {
    json scene = BoxScene(90, false);
    // The camera is at z = -6 and looks toward +z, so this sphere is 14 units behind it.
    scene["objects"].push_back(Object("Behind", {0, 3, -20}, {MeshComponent("sphere", {{"color", "#00ff00"}})}));
    Render(scene, "culled");
    EXPECT_GE(LastRenderStats().culled, 1);
    // An exact count, so the sky and the label must not be counted as instances.
    EXPECT_EQ(LastRenderStats().instances, 2) << "ground and box only";
}

TEST_F(SceneRenderTest, TracerGlowsAlongItsFlight) {
    json scene = BoxScene(90, false);
    scene["objects"].push_back(Object("Bullet", {-3, 2.5f, 0},
                                      {{{"type", "Tracer"}, {"fields", {{"width", 0.15}, {"length", 3}, {"color", json::array({1, 0.9, 0.2, 1})}}}}}));
    Load(scene.dump());
    GameObject* bullet = GameObject::Find("Bullet");
    ASSERT_NE(bullet, nullptr);
    // Fly right by 0.5 per frame; after 8 frames the streak is its full 3 units long.
    for (int i = 0; i < 8; ++i) {
        // Moves before drawing, and frame by frame, so the streak grows along the path. Eight
        // moves of 0.5 take the bullet from x = -3 to x = 1, and a tail 3 units back lies at x =
        // -2.
        bullet->transform()->Translate({0.5f, 0, 0});
        Draw(1);
    }
    auto* tracer = bullet->GetComponent<Tracer>();
    ASSERT_NE(tracer, nullptr);
    EXPECT_NEAR((tracer->head() - tracer->tail()).magnitude(), 3.0f, 1e-3f);
    EXPECT_NEAR(tracer->head().x, 1.0f, 1e-4f);
    EXPECT_NEAR(tracer->tail().x, -2.0f, 1e-4f);
    Picture p = Grab();
    Save(p, "tracer");
    Color mid = MeanAround(p, Px({0, 2.5f, 0}), 1);
    // The streak is 0.15 wide, so a point 0.7 above its line shows plain background to compare
    // with.
    Color above = MeanAround(p, Px({0, 3.2f, 0}), 1);
    EXPECT_GT(mid.r + mid.g, above.r + above.g + 0.1f) << "the streak brightens the sky behind it";
    EXPECT_LT(mid.b, mid.r) << "and tints it toward its warm colour";
}

}  // namespace
