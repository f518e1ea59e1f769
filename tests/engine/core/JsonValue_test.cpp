// The JSON documents game code reads and writes: parsing and its faults, typed reads,
// member order, and the writer's exact layout.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>

#include "platform/Json.h"

namespace {

// On a parse error the test is marked failed with the parser's message but goes on with a null
// value, so callers should guard pointers they get from it.
JsonValue ParseOk(std::string_view text) {
    std::string error;
    auto v = JsonValue::Parse(text, &error);
    EXPECT_TRUE(v.has_value()) << text << ": " << error;
    return v ? std::move(*v) : JsonValue();
}

TEST(JsonValueTest, ParsesEveryKindOfValue) {
    JsonValue v = ParseOk(R"({"n": null, "t": true, "i": -42, "u": 18446744073709551615, "f": 2.5,
                              "s": "Łucznik \"✓\"\n", "a": [1, [2, {}]], "o": {"x": []}})");
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(v.size(), 8u);
    EXPECT_TRUE(v.Find("n")->isNull());
    EXPECT_EQ(v.Find("t")->type(), JsonValue::Type::Bool);
    EXPECT_EQ(v.Find("i")->type(), JsonValue::Type::Int);
    // The number is 2^64 - 1, too large for the signed 64-bit range that integers are read in.
    EXPECT_EQ(v.Find("u")->type(), JsonValue::Type::Float) << "beyond 64 bits an integer reads as a float";
    EXPECT_EQ(v.Find("f")->type(), JsonValue::Type::Float);
    std::string s;
    EXPECT_EQ(v.ReadString("s", s), JsonRead::Ok);
    EXPECT_EQ(s, "Łucznik \"✓\"\n");
    const JsonValue* a = v.Find("a");
    ASSERT_TRUE(a && a->isArray());
    ASSERT_EQ(a->size(), 2u);
    EXPECT_EQ(*a->At(0), JsonValue(1));
    EXPECT_TRUE(a->At(1)->At(1)->isObject());
    // Lookups that find nothing return a null pointer, whether the index is too high, the name is
    // absent or the value is of the wrong kind.
    EXPECT_EQ(a->At(2), nullptr) << "past the end";
    EXPECT_EQ(v.At(0), nullptr) << "an object has no items";
    EXPECT_TRUE(v.Find("o")->Find("x")->isArray());
    EXPECT_EQ(v.Find("o")->Find("y"), nullptr);
    EXPECT_EQ(v.Find("i")->Find("x"), nullptr) << "a number has no members";
}

TEST(JsonValueTest, FaultsAreReportedWithWhereTheyAre) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // Lines and columns count from 1, and the place is where parsing could not go on. In the
    // truncated text the third line has 12 characters, so the fault lies at column 13, just past
    // its end.
    const Case cases[] = {
        {"empty", "", "line 1, column 1"},
        {"truncated", "{\n  \"Level\": 4,\n  \"Coins\": 9", "line 3, column 13"},
        {"trailing comma", "[1, 2,]", "line 1, column 7"},
        {"text after the value", "{} {}", "line 1, column 4"},
        {"single quotes", "{'a': 1}", "line 1, column 2"},
        {"bare word", "Level = 4", "line 1, column 1"},
        {"invalid UTF-8", "\"\xff\"", "line 1, column 2"},
        {"too deep", std::string(65, '[') + std::string(65, ']'), "nesting deeper than 64 levels"},
        {"far too deep", std::string(1000000, '['), "nesting deeper than 64 levels"},
    };
    // The million brackets show that the depth limit acts while parsing: a parser that first
    // recursed through them all could exhaust the stack.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(JsonValue::Parse(c.text, &error).has_value());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find("[json.exception"), std::string::npos)
            << "no library tag in the message: " << error;
        // The error pointer may be left out.
        EXPECT_FALSE(JsonValue::Parse(c.text).has_value()) << "no error text wanted: still a clean failure";
    }
}

TEST(JsonValueTest, DepthLimitCountsTheOutermostContainer) {
    // Gives arrays nested depth times, the innermost one empty, so the depth is exactly the count
    // of opening brackets.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(JsonValue::Parse(nested(64)).has_value());
    EXPECT_FALSE(JsonValue::Parse(nested(65)).has_value());
    EXPECT_TRUE(JsonValue::Parse(nested(4), nullptr, 4).has_value());
    EXPECT_FALSE(JsonValue::Parse(nested(5), nullptr, 4).has_value());
    EXPECT_TRUE(JsonValue::Parse("7", nullptr, 0).has_value()) << "a scalar nests nothing";
    // Even an empty object is one level deep, so a limit of 0 admits scalars only.
    EXPECT_FALSE(JsonValue::Parse("{}", nullptr, 0).has_value());
}

TEST(JsonValueTest, TypedReadsTellMissingFromWrongTypeAndRange) {
    // Values sit at the edges of the types: neg is the lowest int and big is one above the
    // highest, while fmax is the largest float and fover just beyond it.
    const JsonValue doc = ParseOk(R"({
        "int": 7, "neg": -2147483648, "big": 2147483648, "huge": 10000000000, "whole": 4.0, "frac": 4.5,
        "text": "7", "flag": true, "null": null, "arr": [1],
        "fmax": 3.4028235e+38, "fover": 3.5e38, "tiny": 1e-50, "flow": -1e300})");
    // Selects the Read method to call in the switch below.
    enum Kind { Int, Int64, Float, Double, Bool, String };
    struct Case {
        const char* key;
        Kind kind;
        JsonRead expected;
        double value;  // what an Ok read stores (texts: compared as "7")
    };
    // The stored type decides before the value does: 4.0 is a float, so reading it as an int is
    // WrongType although it is whole. Integers do read as floats. Too large a magnitude is
    // OutOfRange, but 1e-50, too small for a float, is Ok and becomes 0.
    const Case cases[] = {
        {"int", Int, JsonRead::Ok, 7},
        {"neg", Int, JsonRead::Ok, INT_MIN},
        {"big", Int, JsonRead::OutOfRange, 0},
        {"huge", Int, JsonRead::OutOfRange, 0},
        {"huge", Int64, JsonRead::Ok, 1e10},
        {"whole", Int, JsonRead::WrongType, 0},
        {"frac", Int, JsonRead::WrongType, 0},
        {"frac", Int64, JsonRead::WrongType, 0},
        {"text", Int, JsonRead::WrongType, 0},
        {"null", Int, JsonRead::WrongType, 0},
        {"absent", Int, JsonRead::Missing, 0},
        {"int", Float, JsonRead::Ok, 7},
        {"frac", Float, JsonRead::Ok, 4.5},
        {"fmax", Float, JsonRead::Ok, FLT_MAX},
        {"fover", Float, JsonRead::OutOfRange, 0},
        {"flow", Float, JsonRead::OutOfRange, 0},
        {"tiny", Float, JsonRead::Ok, 0},
        {"flow", Double, JsonRead::Ok, -1e300},
        {"huge", Double, JsonRead::Ok, 1e10},
        {"text", Double, JsonRead::WrongType, 0},
        {"flag", Bool, JsonRead::Ok, 1},
        {"int", Bool, JsonRead::WrongType, 0},
        {"absent", Bool, JsonRead::Missing, 0},
        {"text", String, JsonRead::Ok, 7},
        {"int", String, JsonRead::WrongType, 0},
        {"arr", String, JsonRead::WrongType, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " as kind " + std::to_string(c.kind));
        // The target keeps its value unless the read is Ok.
        const double untouched = -99;
        double got = untouched;
        JsonRead r = JsonRead::Missing;
        switch (c.kind) {
            case Int: {
                // Starts at the same -99 as untouched, so a read that fails but still writes its
                // target shows up in the comparison after the switch.
                int v = -99;
                r = doc.ReadInt(c.key, v);
                got = v;
                break;
            }
            case Int64: {
                std::int64_t v = -99;
                r = doc.ReadInt64(c.key, v);
                got = (double)v;
                break;
            }
            case Float: {
                float v = -99;
                r = doc.ReadFloat(c.key, v);
                got = v;
                break;
            }
            case Double: {
                double v = -99;
                r = doc.ReadDouble(c.key, v);
                got = v;
                break;
            }
            case Bool: {
                bool v = false;
                r = doc.ReadBool(c.key, v);
                got = r == JsonRead::Ok ? (double)v : untouched;
                break;
            }
            case String: {
                std::string v = "untouched";
                r = doc.ReadString(c.key, v);
                // Turns the text into a number for the shared comparison: 7 for the expected text,
                // -99 if left alone, and -1, which no case expects, for anything else.
                got = v == "7" ? 7 : v == "untouched" ? untouched : -1;
                break;
            }
        }
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(got, c.expected == JsonRead::Ok ? c.value : untouched);
    }
    int v = 0;
    // A scalar answers Missing and not WrongType, because the name is what cannot be found.
    EXPECT_EQ(JsonValue(5).ReadInt("int", v), JsonRead::Missing) << "a number has no members";
}

TEST(JsonValueTest, MembersKeepTheirOrderAndARepeatedNameItsFirstPlace) {
    // Both below and above the size at which the parser indexes an object's members.
    for (int extra : {0, 40}) {
        SCOPED_TRACE(extra);
        std::string text = "{\"z\": 1, \"a\": 2";
        // The extra names lie between the two z members, so with 40 of them the repeat has to be
        // recognised across a large object.
        for (int i = 0; i < extra; ++i) text += ", \"k" + std::to_string(i) + "\": " + std::to_string(i);
        text += ", \"z\": 3, \"m\": 4}";
        JsonValue v = ParseOk(text);
        // The repeated z counts once: z, a and m make 3, plus the extras.
        ASSERT_EQ(v.size(), 3u + extra);
        EXPECT_EQ(v.members()[0].key, "z");
        EXPECT_EQ(v.members()[0].value, JsonValue(3)) << "the last value wins";
        EXPECT_EQ(v.members()[1].key, "a");
        EXPECT_EQ(v.members().back().key, "m");
    }
    // Starts as null and turns into an object at the first Set.
    JsonValue o;
    EXPECT_TRUE(o.Set("b", 1));
    EXPECT_TRUE(o.Set("a", 2));
    // Setting a name that is there replaces its value in place, so b stays ahead of a.
    EXPECT_TRUE(o.Set("b", 3));
    EXPECT_EQ(o.Dump(), R"({"b":3,"a":2})");
    EXPECT_TRUE(o.Erase("b"));
    // Erase tells whether there was something to remove.
    EXPECT_FALSE(o.Erase("b"));
    EXPECT_EQ(o.Dump(), R"({"a":2})");
}

TEST(JsonValueTest, WriterLayout) {
    JsonValue doc = JsonValue::Object();
    doc.Set("Level", 4);
    doc.Set("none", JsonValue::Array());
    doc.Set("empty", JsonValue::Object());
    JsonValue flags = JsonValue::Array();
    flags.Push(false);
    flags.Push(true);
    doc.Set("flags", std::move(flags));
    doc.Set("name", "Łucznik ✓");
    // The same 0.1 as a float and as a double: each is written with the shortest digits that
    // restore its own type, so both come out as 0.1.
    doc.Set("f", 0.1f);
    doc.Set("d", 0.1);
    // Written as 4.0 and not 4, so that it is read back as a float and not as an integer.
    doc.Set("whole", 4.0f);
    doc.Set("nothing", nullptr);
    EXPECT_EQ(doc.Dump(4), R"({
    "Level": 4,
    "none": [],
    "empty": {},
    "flags": [
        false,
        true
    ],
    "name": "Łucznik ✓",
    "f": 0.1,
    "d": 0.1,
    "whole": 4.0,
    "nothing": null
})");
    // Without an indent the writer puts everything on one line with no spaces, members in the same
    // order.
    EXPECT_EQ(doc.Dump(),
              R"({"Level":4,"none":[],"empty":{},"flags":[false,true],"name":"Łucznik ✓","f":0.1,"d":0.1,)"
              R"("whole":4.0,"nothing":null})");
    EXPECT_EQ(JsonValue(0.1f).Dump(), "0.1") << "not 0.10000000149011612";
    // Once widened to double, the value is no longer known to come from a float, and all the
    // digits a double needs appear.
    EXPECT_EQ(JsonValue((double)0.1f).Dump(), "0.10000000149011612");
    EXPECT_EQ(JsonValue("bad \xff byte").Dump(), "\"bad \xEF\xBF\xBD byte\"")
        << "invalid UTF-8 becomes U+FFFD";
    EXPECT_EQ(JsonValue("tab\tquote\"").Dump(), R"("tab\tquote\"")");
    EXPECT_EQ(JsonValue(std::string_view("view")), JsonValue(std::string("view")));
    // JSON has no way to write infinity. As the result is null, such a value does not survive a
    // round trip.
    EXPECT_EQ(JsonValue(1.0 / 0.0).Dump(), "null");
    EXPECT_EQ(ParseOk(doc.Dump(4)), doc) << "what the writer writes the parser reads back the same";
}

TEST(JsonValueTest, FloatsRoundTripThroughText) {
    // The extremes matter most here: the largest floats must not be refused as out of range on the
    // way back, and 1e-45f, the smallest float above zero, must not be lost to 0.
    for (float f : {0.1f, 2.5f, FLT_MAX, -FLT_MAX, FLT_MIN, 1e-45f, 16777216.0f, 0.3f}) {
        SCOPED_TRACE(f);
        float back = 0;
        ASSERT_EQ(ParseOk(JsonValue(f).Dump()).AsFloat(back), JsonRead::Ok);
        EXPECT_EQ(back, f);
    }
}

TEST(JsonValueTest, ValuesCopyDeeplyAndMovedFromIsNull) {
    JsonValue a = ParseOk(R"({"list": [1, 2], "name": "x"})");
    JsonValue b = a;
    // Changes an array inside the copy; if the two documents shared their children, a would show
    // the 3 as well.
    b.Find("list")->Push(3);
    b.Set("name", "y");
    EXPECT_EQ(a.Dump(), R"({"list":[1,2],"name":"x"})");
    EXPECT_EQ(b.Dump(), R"({"list":[1,2,3],"name":"y"})");
    JsonValue c = std::move(b);
    // A moved-from value is a proper null and not merely unspecified, and it can be assigned
    // again, as b is below.
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(c.Find("list")->size(), 3u);
    b = c;
    // Assigning over a filled value replaces its whole content; nothing of the old three-item list
    // remains in c.
    c = std::move(a);
    EXPECT_EQ(c.Dump(), R"({"list":[1,2],"name":"x"})");
    EXPECT_TRUE(a.isNull());
    EXPECT_NE(b, c);
    EXPECT_NE(JsonValue(1), JsonValue(1.0)) << "an integer and a float are different values";
}

TEST(JsonValueTest, BuildingRefusesTheWrongContainer) {
    JsonValue n;
    EXPECT_TRUE(n.Push(1)) << "a null becomes an array";
    EXPECT_TRUE(n.isArray());
    // Only null changes kind on demand. Once n is an array, Set refuses and returns false, and the
    // same goes for Push on an object.
    EXPECT_FALSE(n.Set("k", 1));
    JsonValue o;
    EXPECT_TRUE(o.Set("k", 1)) << "a null becomes an object";
    EXPECT_FALSE(o.Push(1));
    JsonValue s("text");
    EXPECT_FALSE(s.Push(1));
    EXPECT_FALSE(s.Set("k", 1));
    EXPECT_FALSE(s.Erase("k"));
    // The refused calls have left the text as it was.
    EXPECT_EQ(s.Dump(), "\"text\"");
    EXPECT_EQ(s.size(), 0u);
    // On a scalar both lists are empty, so code can loop over them without asking for the type
    // first.
    EXPECT_TRUE(s.items().empty());
    EXPECT_TRUE(s.members().empty());
}

}  // namespace
