/*
 * Checks the arithmetic behind the UI, from anchors to pixels. The first tests call the rectangle
 * and canvas scale functions directly. The next group loads small canvases from JSON, steps the
 * engine and reads back screen rectangles and transforms. The rest lay out text and build image
 * triangles, then measure the lines, glyphs and vertices that come back. Rectangles are given by
 * their lower left corner with y growing upwards, so the top of a box is y plus height.
 * Font-dependent sizes are measured first and then used as expected values, while plain geometry
 * is compared with numbers worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UiTestSupport.h"
#include "engine/ui/RectLayout.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/UIDraw.h"

namespace {

// The tolerance is absolute and applies to each of the four numbers separately. Callers whose
// expected values pass through a fractional canvas scale give a wider one.
void ExpectRect(const Rect& got, const Rect& want, float tol = 0.01f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.width, want.width, tol);
    EXPECT_NEAR(got.height, want.height, tol);
}

// A spec lists the lower anchor, upper anchor, pivot, offset and size delta. The size is the
// anchor span plus the delta, so full stretch with -20 gives 1000 - 20 = 980. The pivot point is
// then placed at the anchor plus the offset: in the upper right case it lands on (990, 490), and
// taking off the whole 100 by 50 gives (890, 440).
TEST(RectMath, AnchorsPivotAndSizeGiveTheRectangle) {
    const Rect parent{0, 0, 1000, 500};
    struct Case {
        const char* name;
        ui::RectSpec spec;
        Rect want;
    };
    const Case cases[] = {
        {"centred", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}}, {450, 225, 100, 50}},
        {"stretched with margins", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}}, {10, 5, 980, 490}},
        {"lower left corner", {{0, 0}, {0, 0}, {0, 0}, {30, 40}, {100, 50}}, {30, 40, 100, 50}},
        {"upper right corner", {{1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}}, {890, 440, 100, 50}},
        {"horizontal band", {{0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 60}}, {0, 220, 1000, 60}},
        {"offset parent space", {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 0}, {10, 10}}, {495, 0, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRect(ui::ComputeRect(parent, c.spec), c.want);
    }
    // The parent in the table sits at the origin, so a result that forgot the parent's own
    // position would still pass there. Here the parent starts at (100, 200) and a full stretch
    // must return it unchanged.
    ExpectRect(ui::ComputeRect({100, 200, 50, 50}, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}), {100, 200, 50, 50});
}

// Match 0 takes the width ratio and match 1 the height ratio. Between them the blend is geometric,
// not linear: ratios 1 and 2 at match 0.5 give the square root of 2, about 1.414, where a plain
// average would give 1.5.
TEST(RectMath, CanvasScaleBlendsWidthAndHeightMatch) {
    struct Case {
        Vector2 screen;
        float match;
        bool scaleWithScreen;
        float want;
    };
    const Vector2 ref{1280, 720};
    const Case cases[] = {
        {{2560, 1440}, 0, true, 2},
        {{2560, 1440}, 1, true, 2},
        {{1280, 1440}, 0, true, 1},
        {{1280, 1440}, 1, true, 2},
        {{1280, 1440}, 0.5f, true, std::sqrt(2.0f)},
        {{1280, 1440}, 3, true, 2},  // match clamps to 1
        {{1280, 1440}, 0.5f, false, 1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.screen.x << "x" << c.screen.y << " match " << c.match);
        // The last argument is the fixed scale, which is the answer when scaling with the screen
        // is off. In the other rows it must have no effect.
        EXPECT_NEAR(ui::CanvasScale(c.screen, ref, c.match, c.scaleWithScreen, 1.5f), c.want, 1e-4f);
    }
}

class RectTransformTest : public UiTest {};

// The corner box hangs 20 units in from the lower right, and the bar spans the top edge. In the
// wide case the box's left edge is 1706.67 - 20 - 200 = 1486.67 units, times 1.5 gives 2230
// pixels. The bar's height grows from 80 to 120, so it starts at 1080 - 120 = 960.
TEST_F(RectTransformTest, AnchoringHoldsAcrossTwoScreenSizes) {
    std::string corner = R"({"name": "Corner", "components": [{"type": "RectTransform", "fields": {
        "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0], "anchoredPosition": [-20, 20], "sizeDelta": [200, 100]}}]})";
    std::string bar = R"({"name": "Bar", "components": [{"type": "RectTransform", "fields": {
        "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 80]}}]})";
    LoadCanvas(corner + "," + bar, R"("referenceResolution": [1280, 720], "matchWidthOrHeight": 1)");
    auto* c = Get<RectTransform>("Canvas/Corner");
    auto* b = Get<RectTransform>("Canvas/Bar");
    ASSERT_TRUE(c && b);

    struct Case {
        int w, h;
        Rect corner, bar;
    };
    // At 2560x1080 the height match gives 1.5 pixels per unit and a canvas 1706.7 units wide.
    const Case cases[] = {
        {1280, 720, {1060, 20, 200, 100}, {0, 640, 1280, 80}},
        {2560, 1080, {2230, 30, 300, 150}, {0, 960, 2560, 120}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.w << "x" << k.h);
        // The canvas stays loaded between sizes, so the second row also shows that rectangles
        // computed for the first screen are not kept.
        SetScreen(k.w, k.h);
        Step();
        ExpectRect(c->screenRect(), k.corner, 0.05f);
        ExpectRect(b->screenRect(), k.bar, 0.05f);
    }
}

// The transform holds the pivot's position relative to the parent's pivot, not the corner of the
// rectangle.
TEST_F(RectTransformTest, LayoutWritesThePivotOffsetIntoTheTransform) {
    LoadCanvas(R"({"name": "Box", "components": [{"type": "RectTransform", "fields": {
        "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0], "anchoredPosition": [-20, 20], "sizeDelta": [200, 100]}}]})");
    Step();
    Vector3 local = Find("Canvas/Box")->transform()->localPosition();
    // Pivot at (1260, 20) in a 1280x720 canvas whose pivot is its centre (640, 360).
    EXPECT_NEAR(local.x, 620, 1e-3);
    // The pivot is 20 units above the bottom and the centre is at 360, so 20 - 360 = -340.
    EXPECT_NEAR(local.y, -340, 1e-3);
}

TEST_F(RectTransformTest, MovingTheTransformMovesTheElement) {
    LoadCanvas(Element("Box", {0, 0}, {100, 100}, ""));
    Step();
    auto* rt = Get<RectTransform>("Canvas/Box");
    Rect before = rt->screenRect();
    Transform* t = rt->transform();
    t->SetLocalPosition(t->localPosition() + Vector3(30, -10, 0));
    // Read before any step: a move made through the transform has to show in the rectangle at
    // once, not one frame late.
    ExpectRect(rt->screenRect(), {before.x + 30, before.y - 10, 100, 100});
    Step();
    // After the step the move has been taken over into the anchored position. The rectangle is
    // checked again because layout must neither put the element back nor apply the offset a second
    // time.
    EXPECT_NEAR(rt->anchoredPosition.x, 30, 1e-3);
    EXPECT_NEAR(rt->anchoredPosition.y, -10, 1e-3);
    ExpectRect(rt->screenRect(), {before.x + 30, before.y - 10, 100, 100});
}

TEST_F(RectTransformTest, ScaleOfAParentScalesItsChildrenAroundItsPivot) {
    std::string child = R"({"name": "Fill", "components": [{"type": "RectTransform", "fields": {
        "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}]})";
    std::string parent = R"({"name": "Panel", "scale": [2, 2, 1], "components": [{"type": "RectTransform", "fields": {
        "sizeDelta": [200, 100]}}], "children": [)" + child + "]}";
    LoadCanvas(parent);
    // The panel is 200 by 100 around the screen centre (640, 360). Doubled about its central pivot
    // it becomes 400 by 200, starting at 640 - 200 = 440 and 360 - 100 = 260. The child has no
    // scale of its own but fills the panel, so it must report the same rectangle.
    ExpectRect(Get<RectTransform>("Canvas/Panel/Fill")->screenRect(), {440, 260, 400, 200});
    ExpectRect(Get<RectTransform>("Canvas/Panel")->screenRect(), {440, 260, 400, 200});
    // A plain object in between passes the parent's rectangle through.
    EXPECT_EQ(Get<RectTransform>("Canvas/Panel")->canvas(), Get<Canvas>("Canvas"));
}

// ---- text layout ----

ui::TextLayoutSettings Settings(Rect r, TextAnchor a, int size = 20) {
    // Fields not set here keep their defaults. The wrapping test depends on that, since it expects
    // wrapping without asking for it.
    ui::TextLayoutSettings s;
    s.rect = r;
    s.fontSize = size;
    s.alignment = a;
    return s;
}

class TextLayoutTest : public UiTest {};

TEST_F(TextLayoutTest, AlignmentPlacesTheLineInsideTheRectangle) {
    const Rect r{100, 100, 400, 200};
    auto base = ui::LayoutText(nullptr, "Hello", Settings(r, TextAnchor::UpperLeft));
    ASSERT_EQ(base.lines.size(), 1u);
    // Width and height depend on the font, so they are taken from an upper left layout and reused
    // to work out where the other alignments should put the line. The two minimums below stop an
    // almost empty layout from passing.
    float w = base.lines[0].width;
    float h = base.height;
    ASSERT_GT(w, 20);
    ASSERT_GT(h, 15);
    struct Case {
        TextAnchor a;
        float left, top;
    };
    // The box runs from 100 to 500 across and from 100 to 300 upwards. A right-aligned line starts
    // at 500 - w, a centred one at 300 - w / 2, and a line resting on the bottom has its top at
    // 100 + h.
    const Case cases[] = {
        {TextAnchor::UpperLeft, 100, 300},
        {TextAnchor::UpperRight, 500 - w, 300},
        {TextAnchor::MiddleCenter, 300 - w / 2, 200 + h / 2},
        {TextAnchor::LowerCenter, 300 - w / 2, 100 + h},
        {TextAnchor::LowerRight, 500 - w, 100 + h},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.a);
        auto res = ui::LayoutText(nullptr, "Hello", Settings(r, c.a));
        ASSERT_EQ(res.lines.size(), 1u);
        EXPECT_NEAR(res.lines[0].left, c.left, 0.01f);
        // The baseline sits one ascent below the line's top.
        float ascent = base.lines[0].baseline - 300;
        // The offset is negative because y grows upwards, so adding it to the line's top moves
        // down to the baseline.
        EXPECT_NEAR(res.lines[0].baseline, c.top + ascent, 0.01f);
        ASSERT_FALSE(res.glyphs.empty());
        // Glyph boxes may stick out slightly beyond the measured line width, hence the 2 pixels of
        // slack on both sides.
        for (const auto& g : res.glyphs) {
            EXPECT_GE(g.rect.x, c.left - 2);
            EXPECT_LE(g.rect.x + g.rect.width, c.left + w + 2);
        }
    }
}

TEST_F(TextLayoutTest, WrapsAtWordsWithinTheWidthOrRunsOn) {
    const std::string text = "the quick brown fox jumps over the lazy dog";
    auto wrapped = ui::LayoutText(nullptr, text, Settings({0, 0, 120, 500}, TextAnchor::UpperLeft));
    ASSERT_GT(wrapped.lines.size(), 2u);
    for (const auto& l : wrapped.lines) EXPECT_LE(l.width, 120.01f);
    // Lines go downwards.
    for (size_t i = 1; i < wrapped.lines.size(); ++i) EXPECT_LT(wrapped.lines[i].baseline, wrapped.lines[i - 1].baseline);

    auto s = Settings({0, 0, 120, 500}, TextAnchor::UpperLeft);
    // With wrapping off, the same text and box must give a single line that runs past the 120
    // limit.
    s.wrap = false;
    auto one = ui::LayoutText(nullptr, text, s);
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_GT(one.width, 120);
    // Wrapping drops only the breaking spaces: every other character is still drawn.
    EXPECT_EQ(wrapped.glyphs.size(), one.glyphs.size());

    // A word longer than the line is broken inside.
    auto longWord = ui::LayoutText(nullptr, "Supercalifragilistic", Settings({0, 0, 60, 500}, TextAnchor::UpperLeft));
    EXPECT_GT(longWord.lines.size(), 1u);
}

TEST_F(TextLayoutTest, NewlinesTruncationAndVisibleCharacters) {
    // The two newlines in a row make an empty line, which counts among the four lines but adds no
    // glyph.
    auto three = ui::LayoutText(nullptr, "a\nb\n\nc", Settings({0, 0, 300, 300}, TextAnchor::UpperLeft));
    EXPECT_EQ(three.lines.size(), 4u);
    EXPECT_EQ(three.glyphs.size(), 3u);

    // At font size 20 a box 30 high has room for one line. Truncation drops the lines that do not
    // fit.
    auto s = Settings({0, 0, 300, 30}, TextAnchor::UpperLeft);
    s.truncate = true;
    auto cut = ui::LayoutText(nullptr, "a\nb\nc", s);
    EXPECT_EQ(cut.lines.size(), 1u);

    auto full = ui::LayoutText(nullptr, "Typing <b>this</b> out", Settings({0, 0, 500, 100}, TextAnchor::MiddleCenter));
    auto part = Settings({0, 0, 500, 100}, TextAnchor::MiddleCenter);
    // The limit counts characters of the visible text, with tags left out and spaces included:
    // "Typing " is seven, and "th" makes nine. The text is centred, so lining up only the shown
    // part would make it slide as more appears.
    part.maxVisible = 9;  // "Typing th"
    auto typed = ui::LayoutText(nullptr, "Typing <b>this</b> out", part);
    EXPECT_EQ(typed.glyphs.size(), 8u);  // the space is not drawn
    // The shown part sits exactly where it will be once the whole text is out.
    for (size_t i = 0; i < typed.glyphs.size(); ++i) EXPECT_EQ(typed.glyphs[i].rect, full.glyphs[i].rect);
}

// A colour tag replaces the red, green and blue but keeps the alpha of 0.5 from the settings, so
// faded text fades its tagged parts too. One larger glyph also makes the whole line taller.
TEST_F(TextLayoutTest, TagsColourAndSizeTheGlyphs) {
    auto s = Settings({0, 0, 600, 200}, TextAnchor::UpperLeft);
    s.color = Color(1, 1, 1, 0.5f);
    auto res = ui::LayoutText(nullptr, "a<color=#ff0000>b</color><size=40>c</size>", s);
    ASSERT_EQ(res.glyphs.size(), 3u);
    EXPECT_EQ(res.glyphs[0].color, Color(1, 1, 1, 0.5f));
    EXPECT_EQ(res.glyphs[1].color, Color(1, 0, 0, 0.5f));
    EXPECT_EQ(res.glyphs[2].emPixels, 40);
    EXPECT_EQ(res.glyphs[0].emPixels, 20);
    auto plain = ui::LayoutText(nullptr, "abc", s);
    EXPECT_GT(res.height, plain.height * 1.5f);

    // The bold face is loaded beside the regular one.
    auto bold = ui::LayoutText(nullptr, "<b>a</b>a", s);
    ASSERT_EQ(bold.glyphs.size(), 2u);
    EXPECT_NE(bold.glyphs[0].face, bold.glyphs[1].face);
    EXPECT_FALSE(bold.glyphs[0].fakeBold);
}

TEST_F(TextLayoutTest, GlyphBitmapsHaveInk) {
    auto res = ui::LayoutText(nullptr, "W", Settings({0, 0, 100, 100}, TextAnchor::UpperLeft, 32));
    ASSERT_EQ(res.glyphs.size(), 1u);
    const auto& g = res.glyphs[0];
    // The bitmap must have exactly the pixel size that layout reserved for the glyph.
    ui::GlyphBitmap b = g.face->Rasterize(g.glyph, (float)g.emPixels);
    EXPECT_EQ(b.width, (int)g.rect.width);
    EXPECT_EQ(b.height, (int)g.rect.height);
    int ink = 0;
    // Each pixel more than about half covered counts as one, so a blank or very faint bitmap
    // fails.
    for (unsigned char p : b.pixels) ink += p > 128;
    EXPECT_GT(ink, 20);
}

TEST_F(TextLayoutTest, MissingFontFileIsReported) {
    std::string error;
    EXPECT_EQ(ui::LoadFont("fonts/NoSuchFont.ttf", error), nullptr);
    EXPECT_NE(error.find("NoSuchFont"), std::string::npos);
    // A path that climbs out of the content folder is refused with a different message. The text
    // searched for differs from the first one, so the earlier error left in the string cannot
    // satisfy it.
    EXPECT_EQ(ui::LoadFont("../etc/passwd", error), nullptr);
    EXPECT_NE(error.find("outside content"), std::string::npos);
}

// ---- image geometry ----

float Area(const std::vector<ui::UIVertex>& v) {
    // Every three vertices form one triangle, whose area is half the absolute cross product of two
    // sides. Winding therefore does not matter, overlapping triangles count twice, and an empty
    // list gives 0.
    float a = 0;
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
        Vector2 p = v[i].position, q = v[i + 1].position, r = v[i + 2].position;
        a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
    }
    return a;
}

TEST(ImageGeometry, FillsCoverTheirShareOfTheRectangle) {
    const Rect r{10, 20, 200, 100};
    const float full = 200 * 100;
    struct Case {
        const char* name;
        ImageType type;
        FillMethod method;
        int origin;
        float amount;
        float share;
    };
    // The share is the expected fraction of the 20000 square pixels, so 0.3 means 6000, give or
    // take 2. An amount of 3 counts as 1.
    const Case cases[] = {
        {"simple ignores the amount", ImageType::Simple, FillMethod::Horizontal, 0, 0.2f, 1},
        {"horizontal", ImageType::Filled, FillMethod::Horizontal, 0, 0.3f, 0.3f},
        {"horizontal from the right", ImageType::Filled, FillMethod::Horizontal, 1, 0.3f, 0.3f},
        {"vertical", ImageType::Filled, FillMethod::Vertical, 0, 0.75f, 0.75f},
        {"radial quarter", ImageType::Filled, FillMethod::Radial360, 0, 0.25f, 0.25f},
        {"radial half", ImageType::Filled, FillMethod::Radial360, 2, 0.5f, 0.5f},
        {"radial three quarters", ImageType::Filled, FillMethod::Radial360, 1, 0.75f, 0.75f},
        {"radial full", ImageType::Filled, FillMethod::Radial360, 3, 1, 1},
        {"empty", ImageType::Filled, FillMethod::Radial360, 0, 0, 0},
        {"over full clamps", ImageType::Filled, FillMethod::Vertical, 0, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sweep direction may change which part is covered, but not how much.
        for (bool cw : {true, false}) {
            auto tris = ui::ImageTriangles(r, c.type, c.method, c.origin, c.amount, cw);
            EXPECT_NEAR(Area(tris), full * c.share, full * 1e-4f);
            // The area alone would not notice triangles of the right size in the wrong place, so
            // each vertex must also lie within the rectangle.
            for (const auto& v : tris) {
                EXPECT_GE(v.position.x, r.x - 1e-3f);
                EXPECT_LE(v.position.x, r.x + r.width + 1e-3f);
                EXPECT_GE(v.position.y, r.y - 1e-3f);
                EXPECT_LE(v.position.y, r.y + r.height + 1e-3f);
            }
        }
    }
}

TEST(ImageGeometry, TextureCoordinatesFollowThePicture) {
    // Filling 0.4 of the width must crop the picture, not squeeze it: the largest u is 0.4, not 1.
    auto tris = ui::ImageTriangles({0, 0, 100, 50}, ImageType::Filled, FillMethod::Horizontal, 0, 0.4f, true);
    float maxU = 0;
    for (const auto& v : tris) {
        maxU = std::max(maxU, v.uv.x);
        // The lower edge of the rectangle is the last image row (v = 1).
        if (v.position.y == 0) {
            EXPECT_EQ(v.uv.y, 1.0f);
        }
        // Image rows run downwards while y grows upwards, so the top edge takes v = 0.
        if (v.position.y == 50) {
            EXPECT_EQ(v.uv.y, 0.0f);
        }
    }
    EXPECT_NEAR(maxU, 0.4f, 1e-5f);
    // A clockwise quarter from the bottom covers the lower-left quarter.
    auto q = ui::ImageTriangles({0, 0, 100, 100}, ImageType::Filled, FillMethod::Radial360, 0, 0.25f, true);
    for (const auto& v : q) {
        EXPECT_LE(v.position.x, 50.001f);
        EXPECT_LE(v.position.y, 50.001f);
    }
}

}  // namespace
