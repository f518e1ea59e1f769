// Typing rich text: every partial text shows whole tags only and exactly the first k characters.
#include <gtest/gtest.h>

#include "engine/tween/TweenRunner.h"
#include "engine/ui/RichText.h"

namespace {

// The first k code points of plain UTF-8 text.
std::string FirstChars(const std::string& plain, size_t k) { return plain.substr(0, ui::Utf8PrefixBytes(plain, k)); }

// Each parameter is one markup string, and the test walks through all of its prefixes.
class TypingTable : public ::testing::TestWithParam<const char*> {};

TEST_P(TypingTable, EveryPrefixShowsExactlyTheFirstCharacters) {
    const std::string markup = GetParam();
    const std::string plain = ui::StripRichText(markup);
    const size_t total = tween::TypedLength(markup, true);
    // An assert, because total bounds the loop: if the two counts differed, comparing prefixes by
    // k would mean nothing. Lengths are in code points, so an accented letter counts as one.
    ASSERT_EQ(total, ui::CountCodePoints(plain)) << "typing and the UI agree on what is a tag";
    for (size_t k = 0; k <= total; ++k) {
        std::string shown = tween::TypedPrefix(markup, k, true);
        // A fragment of a tag would not be hidden by the UI and would show up here as text.
        EXPECT_EQ(ui::StripRichText(shown), FirstChars(plain, k)) << "k=" << k << " shown=" << shown;
        EXPECT_EQ(ui::CountCodePoints(ui::StripRichText(shown)), k);
    }
    // At the full length no closer is added for a tag left open, and empty tag pairs at the start
    // are kept.
    EXPECT_EQ(tween::TypedPrefix(markup, total, true), markup) << "the end is the text exactly";
    EXPECT_EQ(tween::TypedText(markup, 1.0f, true), markup);
    // Compared after stripping, so invisible tags at fraction 0 would be allowed here.
    EXPECT_EQ(ui::StripRichText(tween::TypedText(markup, 0.0f, true)), "");
}

// The expected result is not spelled out for each string. Typing is held to whatever StripRichText
// takes for a tag, also for unknown names, stray closers, lone angle brackets and upper case.
INSTANTIATE_TEST_SUITE_P(Texts, TypingTable,
                         ::testing::Values("Kill the man in the red jacket.",
                                           "<color=#ff0000>Red</color> and <b>bold</b>",
                                           "Nested <color=#00ff00>green <b>bold <i>both</i></b></color>!",
                                           "<size=30>Big</size> <color=yellow>named</color> <color=#ff000080>alpha</color>",
                                           "Unknown <blink>tags</blink> and 3 < 4 > 2 stay text",
                                           "A closer with nothing open </b> is text",
                                           "Héllo wörld — ünïcode ✓",
                                           "<b>Unclosed bold", "<b></b><color=#123456></color>x",
                                           "Upper <B>case</B> <COLOR=#FF0000>tags</COLOR>"));

TEST(Typing, OpenTagsAreClosedMidway) {
    const std::string markup = "<color=#ff0000>Target</color> now";
    // The cut falls inside the tag, so the prefix adds the closer itself; without it the partial
    // text would hold an unclosed tag.
    EXPECT_EQ(tween::TypedPrefix(markup, 3, true), "<color=#ff0000>Tar</color>");
    EXPECT_EQ(tween::TypedPrefix(markup, 0, true), "") << "no tag before its first character";
    EXPECT_EQ(tween::TypedPrefix(markup, 6, true), "<color=#ff0000>Target</color>");
    EXPECT_EQ(tween::TypedPrefix(markup, 7, true), "<color=#ff0000>Target</color> ");
}

TEST(Typing, WithoutRichTextTagsAreCharacters) {
    const std::string markup = "<b>Hi</b>";
    // Three characters for the opener, two for the word and four for the closer.
    EXPECT_EQ(tween::TypedLength(markup, false), 9u);
    // The text is cut raw, and no closer is added.
    EXPECT_EQ(tween::TypedPrefix(markup, 2, false), "<b");
}

TEST(Typing, FractionMapsToWholeCharacters) {
    const std::string text = "abcdefghij";  // 10 characters
    // The fraction times the length is rounded down: 0.55 of 10 is 5.5 and shows 5, 0.05 is half a
    // character and shows none. Fractions outside 0 to 1 act like the nearest end.
    struct Case {
        float fraction;
        const char* shown;
    } cases[] = {{0.0f, ""}, {0.05f, ""}, {0.1f, "a"}, {0.55f, "abcde"}, {0.99f, "abcdefghi"}, {1.0f, "abcdefghij"},
                 {1.5f, "abcdefghij"}, {-1.0f, ""}};
    for (const Case& c : cases) EXPECT_EQ(tween::TypedText(text, c.fraction, true), c.shown) << c.fraction;
}

}  // namespace
