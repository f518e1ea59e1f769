// The UI drawn over the world: texts from the glyph atlas, flat and sprite images, fills.
#include <nlohmann/json.hpp>

#include "RenderFixture.h"
#include "engine/render/Window.h"
#include "platform/Render.h"
#include "platform/UI.h"

namespace {

using nlohmann::json;

// The texts' #ff20ff is about (1, 0.13, 1). The bounds are looser than that so that partly covered
// glyph edges can still count.
bool Magenta(const Color& c) { return c.r > 0.6f && c.b > 0.6f && c.g < 0.35f; }
// The images' #10e010 is about (0.06, 0.88, 0.06), well inside these bounds.
bool Greenish(const Color& c) { return c.g > 0.5f && c.r < 0.3f && c.b < 0.3f; }

// A sky-only world (camera looking up) with one canvas of the given children, reference
// resolution equal to the test screen so canvas units are pixels.
json UIScene(json children) {
    json objects = json::array();
    // In these nested lists a list of name and value pairs becomes an object, so the extra pair of
    // braces around the camera is what makes "components" an array with one entry.
    objects.push_back({{"name", "Camera"}, {"rotation", {-30, 0, 0}}, {"components", {{{"type", "Camera"}}}}});
    objects.push_back({{"name", "Canvas"},
                       {"components",
                        {{{"type", "Canvas"}, {"fields", {{"referenceResolution", {320, 240}}, {"matchWidthOrHeight", 0}}}},
                         {{"type", "RectTransform"}}}},
                       {"children", children}});
    return {{"settings", {{"render", {{"fog", false}}}}}, {"objects", objects}};
}

// graphic must be a whole component object with its "type"; rect holds only the fields of the
// RectTransform, as At returns them.
json Element(const std::string& name, json rect, json graphic) {
    return {{"name", name}, {"components", {{{"type", "RectTransform"}, {"fields", rect}}, graphic}}};
}

// An element of the given size with its lower-left corner at (x, y) in screen pixels.
json At(float x, float y, float w, float h) {
    // With both anchors and the pivot at (0, 0), the position is measured from the parent's
    // lower-left corner to the element's own, and sizeDelta is the plain size. At(20, 150, 260,
    // 50) covers x 20 to 280 and y 150 to 200, the numbers the checks pass to Share.
    return {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"pivot", {0, 0}}, {"anchoredPosition", {x, y}}, {"sizeDelta", {w, h}}};
}

class UIRenderTest : public RenderTest {
protected:
    // Loads into the world the fixture has set up; a test that renders a second scene runs
    // TearDown and SetUp in between, as BiggerTextCoversMore does.
    Picture Render(const json& scene, const std::string& name) {
        Load(scene.dump());
        Draw(2);
        Picture p = Grab();
        Save(p, name);
        return p;
    }
};

TEST_F(UIRenderTest, TextIsDrawnInsideItsRectangle) {
    json text = {{"type", "Text"},
                 {"fields", {{"text", "LONGSHOT 123"}, {"fontSize", 28}, {"color", "#ff20ff"}, {"alignment", "MiddleLeft"}}}};
    Picture p = Render(UIScene({Element("Label", At(20, 150, 260, 50), text)}), "ui_text");
    EXPECT_GT(p.Share(20, 150, 280, 200, Magenta), 0.04f) << "glyph pixels in the text's rectangle";
    // The text's rectangle spans y 150 to 200. This check and the next one leave a band of 10
    // pixels on either side of it.
    EXPECT_EQ(p.Share(0, 0, kWidth, 140, Magenta), 0.0f) << "nothing below it";
    EXPECT_EQ(p.Share(0, 210, kWidth, kHeight, Magenta), 0.0f) << "nothing above it";
    // Letters have holes and gaps: a text is not a filled box.
    EXPECT_LT(p.Share(20, 150, 280, 200, Magenta), 0.6f);
}

TEST_F(UIRenderTest, BiggerTextCoversMore) {
    float share[2];
    int sizes[2] = {14, 40};
    for (int i = 0; i < 2; ++i) {
        json text = {{"type", "Text"}, {"fields", {{"text", "Aim"}, {"fontSize", sizes[i]}, {"color", "#ff20ff"}}}};
        Picture p = Render(UIScene({Element("Label", At(10, 10, 300, 200), text)}), "ui_text_size");
        // Both sizes are measured over the same rectangle, so the ratio of the shares is the ratio
        // of the covered areas.
        share[i] = p.Share(10, 10, 310, 210, Magenta);
        // Starts the next size from a fresh fixture. After the last round SetUp leaves one
        // standing for the TearDown that the test framework calls itself.
        TearDown();
        SetUp();
    }
    // Without this check a small text that was not drawn at all would let the comparison below
    // pass.
    EXPECT_GT(share[0], 0.0f);
    // 40 / 14 is about 2.86, whose square is about 8.2; asking for a factor of 4 leaves room for
    // glyph edges and rounding.
    EXPECT_GT(share[1], share[0] * 4) << "area grows with the square of the size";
}

TEST_F(UIRenderTest, FlatImageAndHorizontalFill) {
    json full = {{"type", "Image"}, {"fields", {{"color", "#10e010"}}}};
    json half = {{"type", "Image"}, {"fields", {{"color", "#10e010"}, {"type", "Filled"}, {"fillMethod", "Horizontal"}, {"fillAmount", 0.5}}}};
    // Half covers x 160 to 260, so a fill of 0.5 ends at x = 210. The checks stop at 208 and start
    // again at 212 to stay off the edge pixels.
    Picture p = Render(UIScene({Element("Full", At(10, 10, 100, 60), full), Element("Half", At(160, 10, 100, 60), half)}), "ui_images");
    EXPECT_GT(p.Share(12, 12, 108, 68, Greenish), 0.98f);
    EXPECT_GT(p.Share(162, 12, 208, 68, Greenish), 0.98f) << "the filled half";
    EXPECT_EQ(p.Share(212, 12, 258, 68, Greenish), 0.0f) << "the empty half";
}

TEST_F(UIRenderTest, SpriteRowsKeepTheirOrientationAndTint) {
    Load(UIScene({Element("Pic", At(100, 60, 120, 120), {{"type", "Image"}})}).dump());
    // Top half red, bottom half blue, as an image stores it (first row on top).
    auto img = std::make_shared<ImageData>();
    img->width = 4;
    img->height = 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bool top = y < 2;
            // Appends one RGBA pixel. Rows 0 and 1 become (230, 20, 20) and rows 2 and 3 (20, 20,
            // 230), 64 bytes in all, which matches 4 x 4 pixels of 4 bytes.
            img->rgba.insert(img->rgba.end(), {(unsigned char)(top ? 230 : 20), 20, (unsigned char)(top ? 20 : 230), 255});
        }
    auto sprite = std::make_shared<Sprite>();
    sprite->name = "test";
    sprite->image = img;
    GameObject* pic = GameObject::Find("Canvas/Pic");
    ASSERT_NE(pic, nullptr);
    auto* image = pic->GetComponent<Image>();
    ASSERT_NE(image, nullptr);
    // The sprite exists only in memory, so it is attached to the loaded component and not named in
    // the scene.
    image->sprite = sprite;
    Draw(1);
    Picture p = Grab();
    Save(p, "ui_sprite");
    // The picture covers y 60 to 180 with the colour change at 120. Both samples keep 30 pixels
    // away from it, where stretching 4 rows over 120 pixels could blend the colours. A flipped
    // image would swap the two results.
    Color top = p.Mean(140, 150, 180, 170), bottom = p.Mean(140, 70, 180, 90);
    EXPECT_GT(top.r, 0.7f);
    EXPECT_LT(top.b, 0.2f);
    EXPECT_GT(bottom.b, 0.7f);
    EXPECT_LT(bottom.r, 0.2f);
    // The colour multiplies the sprite, and alpha lets the sky through.
    image->color = {1, 1, 1, 0.5f};
    Draw(1);
    Picture faded = Grab();
    // A patch outside the picture, left of x = 100 and above y = 180, gives the colour of the bare
    // sky.
    Color sky = faded.Mean(10, 200, 40, 230);
    Color mixed = faded.Mean(140, 150, 180, 170);
    // At alpha 0.5 the result is half sprite and half sky, hence the mean of the two samples. The
    // tolerance covers the sky differing a little between the two places.
    EXPECT_NEAR(mixed.r, (top.r + sky.r) / 2, 0.08f);
    EXPECT_NEAR(mixed.b, (top.b + sky.b) / 2, 0.08f);
}

TEST_F(UIRenderTest, BrokenSpriteIsDrawnFlatAndReportedOnce) {
    Load(UIScene({Element("Pic", At(100, 60, 120, 120), {{"type", "Image"}, {"fields", {{"color", "#10e010"}}}})}).dump());
    auto img = std::make_shared<ImageData>();
    img->width = 8;
    img->height = 8;
    // 8 x 8 pixels of 4 bytes would need 256.
    img->rgba.resize(10);  // far fewer bytes than 8x8 pixels
    auto sprite = std::make_shared<Sprite>();
    sprite->name = "broken";
    sprite->image = img;
    GameObject::Find("Canvas/Pic")->GetComponent<Image>()->sprite = sprite;
    // Several frames, so that an error reported on every draw would be counted more than once
    // below.
    Draw(3);
    Picture p = Grab();
    EXPECT_GT(p.Share(110, 70, 210, 170, Greenish), 0.98f) << "its colour, flat";
    int reports = 0;
    // Only errors that carry the sprite's quoted name are counted; other log lines do not disturb
    // the result.
    for (auto& [level, line] : logs.lines())
        if (level == LogLevel::Error && line.find("\"broken\"") != std::string::npos) ++reports;
    EXPECT_EQ(reports, 1);
}

TEST_F(UIRenderTest, LaterSiblingsDrawOnTop) {
    json green = {{"type", "Image"}, {"fields", {{"color", "#10e010"}}}};
    json magenta = {{"type", "Image"}, {"fields", {{"color", "#ff20ff"}}}};
    // Under covers 50 to 150 and Over 100 to 200 on both axes, so they share the square from 100
    // to 150. The checks keep 5 pixels inside the shared square and inside the part that is
    // Under's alone.
    Picture p = Render(UIScene({Element("Under", At(50, 50, 100, 100), green), Element("Over", At(100, 100, 100, 100), magenta)}),
                       "ui_order");
    EXPECT_GT(p.Share(105, 105, 145, 145, Magenta), 0.98f) << "the overlap shows the later sibling";
    EXPECT_GT(p.Share(55, 55, 95, 95, Greenish), 0.98f);
}

}  // namespace
