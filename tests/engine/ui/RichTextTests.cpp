/*
 * Checks how rich text markup becomes runs of styled text, and how UTF-8 is decoded and written
 * back. Parsing cuts the string wherever the style changes, and each run carries the full style in
 * force at that point. Markup that is not a valid tag must survive as ordinary characters, so the
 * tests compare the stripped text as well as the runs. The colour and UTF-8 helpers are also
 * tested directly.
 */
#include <gtest/gtest.h>

#include "engine/ui/RichText.h"

namespace {

using ui::ParseRichText;
using ui::TextRun;

// Open colours nest like a stack: closing the blue one brings back red, and closing red leaves no
// colour at all, shown by the flag and not by a default colour.
TEST(RichText, NestedColourTagsRestoreTheOuterColour) {
    auto runs = ParseRichText("a<color=#ff0000>b<color=blue>c</color>d</color>e");
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].text, "a");
    EXPECT_FALSE(runs[0].hasColor);
    EXPECT_EQ(runs[1].text, "b");
    EXPECT_EQ(runs[1].color, Color(1, 0, 0, 1));
    EXPECT_EQ(runs[2].text, "c");
    EXPECT_EQ(runs[2].color, Color(0, 0, 1, 1));
    EXPECT_EQ(runs[3].text, "d");
    EXPECT_EQ(runs[3].color, Color(1, 0, 0, 1));
    EXPECT_EQ(runs[4].text, "e");
    EXPECT_FALSE(runs[4].hasColor);
}

TEST(RichText, BoldItalicAndSizeNestAndClose) {
    // Size 0 means that no size tag is open. The three closing tags in a row must not leave empty
    // runs between them, so there are exactly four.
    auto runs = ParseRichText("<b>x<i>y<size=30>z</size></i></b>w");
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_TRUE(runs[0].bold);
    EXPECT_FALSE(runs[0].italic);
    EXPECT_TRUE(runs[1].bold && runs[1].italic);
    EXPECT_EQ(runs[1].size, 0);
    EXPECT_EQ(runs[2].size, 30);
    EXPECT_TRUE(runs[2].bold && runs[2].italic);
    EXPECT_FALSE(runs[3].bold || runs[3].italic);
    EXPECT_EQ(runs[3].size, 0);
}

// A rejected opening tag opens nothing, so its closing tag has nothing to close and stays in the
// text as well.
TEST(RichText, TagsThatMeanNothingStayAsText) {
    struct Case {
        const char* markup;
        const char* plain;
    };
    const Case cases[] = {
        {"<u>under</u>", "<u>under</u>"},                  // unknown tag
        {"a</b>c", "a</b>c"},                              // closes nothing
        {"<color=#12>x</color>", "<color=#12>x</color>"},  // malformed colour, so its close is stray too
        {"<color=nocolour>x", "<color=nocolour>x"},        // unknown colour name
        {"<size=-3>x", "<size=-3>x"},                      // bad size
        {"1 < 2 and 3 > 2", "1 < 2 and 3 > 2"},            // comparison signs
        {"<b", "<b"},                                      // never closed
        {"<<b>x</b>", "<x"},                               // a stray bracket before a real tag
        {"<color=\"red\">r</color>", "r"},                 // quoted value
        {"<COLOR=Yellow>y</color>", "y"},                  // case does not matter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(ui::StripRichText(c.markup), c.plain);
    }
}

TEST(RichText, StyleStaysOpenToTheEndWhenNeverClosed) {
    auto runs = ParseRichText("n<b>bold to the end");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[1].bold);
    EXPECT_EQ(runs[1].text, "bold to the end");
}

// Hex colours need six or eight digits in either case. Without the last pair alpha is 1; with it,
// 80 is 128 out of 255. The three-digit short form and an empty value are refused.
TEST(RichText, ColourValues) {
    struct Case {
        const char* value;
        bool ok;
        Color expect;
    };
    const Case cases[] = {
        {"#00ff00", true, {0, 1, 0, 1}},
        {"#FF000080", true, {1, 0, 0, 128 / 255.0f}},
        {"red", true, {1, 0, 0, 1}},
        {"orange", true, {1, 165 / 255.0f, 0, 1}},
        {"#ggg000", false, {}},
        {"#fff", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto got = ui::ParseColorValue(c.value);
        // This has to stop the test on a mismatch, because the value is read through the optional
        // below.
        ASSERT_EQ(got.has_value(), c.ok);
        if (c.ok) EXPECT_EQ(*got, c.expect);
    }
}

TEST(Utf8, DecodesAndCountsCodePoints) {
    // The four characters take 1, 2, 3 and 4 bytes, 10 in all, covering each UTF-8 length.
    std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e-acute, euro, emoji
    auto cps = ui::DecodeUtf8(s);
    ASSERT_EQ(cps.size(), 4u);
    EXPECT_EQ(cps[0], 'a');
    EXPECT_EQ(cps[1], 0xE9u);
    EXPECT_EQ(cps[2], 0x20ACu);
    EXPECT_EQ(cps[3], 0x1F600u);
    EXPECT_EQ(ui::CountCodePoints(s), 4u);
    // The first two characters take 1 + 2 = 3 bytes. Asking for more characters than there are
    // gives the whole string.
    EXPECT_EQ(ui::Utf8PrefixBytes(s, 2), 3u);
    EXPECT_EQ(ui::Utf8PrefixBytes(s, 10), s.size());
    std::string back;
    for (uint32_t cp : cps) ui::AppendUtf8(back, cp);
    EXPECT_EQ(back, s);
}

TEST(Utf8, BrokenBytesBecomeReplacementCharacters) {
    // A lone continuation byte, a truncated sequence and an overlong encoding of '/'.
    auto cps = ui::DecodeUtf8(std::string("\x80x\xE2\x82") + "\xC0\xAF");
    // How many replacements a broken sequence yields is left open, so only a minimum is checked.
    // The valid x after the first bad byte must still come through.
    ASSERT_GE(cps.size(), 3u);
    EXPECT_EQ(cps[0], 0xFFFDu);
    EXPECT_EQ(cps[1], (uint32_t)'x');
    for (size_t i = 2; i < cps.size(); ++i) EXPECT_EQ(cps[i], 0xFFFDu);
}

}  // namespace
