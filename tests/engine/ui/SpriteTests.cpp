// The built-in HUD pictures of the rifle: the scoped view and the plain crosshair.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/Sprites.h"

namespace {

// Reads a pixel of a built-in sprite by column and row (row 0 at the top).
struct Pixels {
    const ImageData& img;
    const unsigned char* at(int col, int row) const { return &img.rgba[((size_t)row * img.width + col) * 4]; }
    int alpha(int col, int row) const { return at(col, row)[3]; }
    // Column and row of the pixel whose centre lies (du, dv) units of half the height from the
    // image centre, right and up positive; the centre itself falls between four pixels.
    int col(float du) const { return (int)std::floor(img.width * 0.5f + du * img.height * 0.5f); }
    int row(float dv) const { return (int)std::floor(img.height * 0.5f - dv * img.height * 0.5f); }
};

TEST(BuiltinSprites, TheScopedViewIsCentredAndSymmetric) {
    auto sprite = ui::BuiltinSprite("scope_reticle");
    ASSERT_TRUE(sprite && sprite->image);
    const Pixels p{*sprite->image};
    ASSERT_EQ(p.img.width, ui::kScopeReticleWidth);
    ASSERT_EQ(p.img.height, ui::kScopeReticleHeight);
    EXPECT_GE((float)p.img.width / p.img.height, 20.0f / 9.0f)
        << "drawn at the screen's height it must cover a 20:9 phone";
    // The four pixels round the exact centre are the aiming dot: opaque and red.
    const int cx = p.img.width / 2, cy = p.img.height / 2;
    for (int c : {cx - 1, cx})
        for (int r : {cy - 1, cy}) {
            EXPECT_EQ(p.alpha(c, r), 255);
            EXPECT_GT(p.at(c, r)[0], 200);
            EXPECT_LT(p.at(c, r)[1], 60);
        }
    // Mirror symmetry about both centre lines, over a grid of the whole picture.
    int mismatches = 0;
    for (int r = 0; r < p.img.height; r += 7)
        for (int c = 0; c < p.img.width; c += 11) {
            const int a = p.alpha(c, r);
            if (std::abs(a - p.alpha(p.img.width - 1 - c, r)) > 1 ||
                std::abs(a - p.alpha(c, p.img.height - 1 - r)) > 1)
                ++mismatches;
        }
    EXPECT_EQ(mismatches, 0) << "a reticle off its centre aims the shot elsewhere than it shows";
}

TEST(BuiltinSprites, TheScopedViewShowsGlassRimPostsAndMilDots) {
    const Pixels p{*ui::BuiltinSprite("scope_reticle")->image};
    const float lens = ui::kScopeLens, spacing = ui::kScopeDotSpacing * lens, unit = 2.0f / p.img.height;
    struct Case {
        const char* what;
        float du, dv;
        int minAlpha, maxAlpha;
    };
    const Case cases[] = {
        {"clear glass between the arms", 0.3f * lens, 0.3f * lens, 0, 0},
        {"the rim darkens", 0.66f * lens, 0.66f * lens, 60, 254},
        {"black beyond the lens, left", -1.2f * lens, 0, 255, 255},
        {"black beyond the lens, far right", 3.2f, 0.9f, 255, 255},
        {"black just past the lens edge", 0, 1.0f - unit, 255, 255},
        {"a thick post, right", 0.75f * lens, 2.5f * unit, 255, 255},
        {"a thick post, below", 2.5f * unit, -0.75f * lens, 255, 255},
        {"beside the fine line, inside the posts", 0.4f * lens, 2.5f * unit, 0, 0},
        {"fine line, up", 0.5f * unit, 0.25f * lens, 255, 255},
    };
    for (const Case& c : cases) {
        const int a = p.alpha(p.col(c.du), p.row(c.dv));
        EXPECT_GE(a, c.minAlpha) << c.what;
        EXPECT_LE(a, c.maxAlpha) << c.what;
    }
    // Each arm carries its dots: 2.5 pixels off the fine line a dot is ink, halfway between dots glass.
    for (int k = 1; k <= ui::kScopeDots; ++k) {
        const float d = k * spacing, off = 2.5f * unit, between = d - spacing / 2;
        EXPECT_GT(p.alpha(p.col(d), p.row(off)), 200) << "dot " << k << " right";
        EXPECT_GT(p.alpha(p.col(-d), p.row(off)), 200) << "dot " << k << " left";
        EXPECT_GT(p.alpha(p.col(off), p.row(-d)), 200) << "dot " << k << " below";
        EXPECT_EQ(p.alpha(p.col(between), p.row(off)), 0) << "glass before dot " << k;
    }
    EXPECT_LT(ui::kScopeDots * spacing, ui::kScopePostStart * lens) << "the dots end before the posts begin";
}

TEST(BuiltinSprites, TheCrosshairIsWhiteTicksEdgedInDarkRoundAGap) {
    auto sprite = ui::BuiltinSprite("crosshair");
    ASSERT_TRUE(sprite && sprite->image);
    const Pixels p{*sprite->image};
    const float unit = 2.0f / p.img.height;
    auto grey = [&](float du, float dv) { return (int)p.at(p.col(du), p.row(dv))[0]; };
    auto alpha = [&](float du, float dv) { return p.alpha(p.col(du), p.row(dv)); };
    EXPECT_EQ(alpha(0.5f * unit, 0.5f * unit), 255);  // the centre dot
    EXPECT_GT(grey(0.5f * unit, 0.5f * unit), 240);
    EXPECT_EQ(alpha(0.13f, 0.5f * unit), 0) << "the gap keeps the target visible";
    for (auto [du, dv] :
         {std::pair{0.5f, 0.5f * unit}, {-0.5f, 0.5f * unit}, {0.5f * unit, 0.5f}, {0.5f * unit, -0.5f}}) {
        EXPECT_EQ(alpha(du, dv), 255);
        EXPECT_GT(grey(du, dv), 240) << "a tick is white";
    }
    EXPECT_GT(alpha(0.5f, 3.0f * unit), 100) << "the tick's edge";
    EXPECT_LT(grey(0.5f, 3.0f * unit), 60) << "is dark";
    EXPECT_EQ(alpha(0.6f, 0.6f), 0);
}

}  // namespace
