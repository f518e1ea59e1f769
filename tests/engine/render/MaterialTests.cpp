// Materials and scene render settings from designer JSON, and the shipped material files.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "RenderFixture.h"
#include "engine/Assets.h"
#include "engine/core/Loader.h"
#include "engine/render/MaterialJson.h"
#include "engine/render/RenderSettings.h"
#include "platform/Render.h"
#include "support/EngineTest.h"

namespace {

using nlohmann::json;

// The tolerance is finer than one step of an 8-bit channel, about 0.0039, so a hex digit read
// wrongly by one still fails.
void ExpectColor(const Color& c, Color want) {
    EXPECT_NEAR(c.r, want.r, 1e-3f);
    EXPECT_NEAR(c.g, want.g, 1e-3f);
    EXPECT_NEAR(c.b, want.b, 1e-3f);
    EXPECT_NEAR(c.a, want.a, 1e-3f);
}

TEST(MaterialJsonTest, ColoursInEveryDesignerForm) {
    struct Case { json value; Color want; };
    // Hex digits work in either case, with 80 read as 128 of 255. Alpha is 1 when it is not given,
    // and numbers outside 0 to 1 are clamped: 2 becomes 1 and -1 becomes 0.
    const Case cases[] = {
        {"#ff8000", {1, 128 / 255.0f, 0, 1}},
        {"#FF800080", {1, 128 / 255.0f, 0, 128 / 255.0f}},
        {json::array({0.1, 0.2, 0.3}), {0.1f, 0.2f, 0.3f, 1}},
        {json::array({0.1, 0.2, 0.3, 0.4}), {0.1f, 0.2f, 0.3f, 0.4f}},
        {json::array({2, -1, 0.5}), {1, 0, 0.5f, 1}},
    };
    for (const auto& c : cases) {
        Color out;
        std::string err;
        ASSERT_TRUE(ParseColorJson(c.value, out, err)) << c.value.dump() << ": " << err;
        ExpectColor(out, c.want);
    }
    // A colour name, a wrong digit count, letters that are not hex, too few numbers and a bare
    // number are each refused, and the reason must not be empty.
    for (const json& bad : {json("red"), json("#12345"), json("#gg0000"), json::array({1, 2}), json(3)}) {
        Color out;
        std::string err;
        EXPECT_FALSE(ParseColorJson(bad, out, err)) << bad.dump();
        EXPECT_FALSE(err.empty());
    }
}

TEST(MaterialJsonTest, ReadsEveryMember) {
    std::string err;
    // Also holds a "comment" member, which is accepted although unknown members are refused.
    auto m = ParseMaterialJson(json::parse(R"({"name": "skin", "pattern": "camouflage", "color": "#336699",
        "secondColor": [0.1, 0.2, 0.3], "scale": 4, "roughness": 0.25, "emission": 2, "doubleSided": true,
        "unlit": false, "comment": "for the shop"})"),
                               err);
    ASSERT_TRUE(m) << err;
    EXPECT_EQ(m->name, "skin");
    EXPECT_EQ(m->pattern, MaterialPattern::Camouflage);
    // The hex pairs 33, 66 and 99 are 51, 102 and 153 of 255, which is 0.2, 0.4 and 0.6.
    ExpectColor(m->color, {0.2f, 0.4f, 0.6f, 1});
    ExpectColor(m->secondColor, {0.1f, 0.2f, 0.3f, 1});
    EXPECT_FLOAT_EQ(m->scale, 4);
    EXPECT_FLOAT_EQ(m->roughness, 0.25f);
    // Each channel is the main colour times 2. Blue reaches 1.2, so a glow is not clamped to 1 as
    // plain colours are.
    ExpectColor(m->emission, {0.4f, 0.8f, 1.2f, 1});  // a bare number glows in the main colour
    EXPECT_TRUE(m->doubleSided);
    EXPECT_FALSE(m->transparent());
    // Transparency is derived, not a member of its own: either the Glass pattern with no alpha
    // given or a main colour with alpha below 1 is enough.
    auto glass = ParseMaterialJson(json::parse(R"({"pattern": "Glass"})"), err);
    ASSERT_TRUE(glass) << err;
    EXPECT_TRUE(glass->transparent());
    auto faded = ParseMaterialJson(json::parse(R"({"color": [1, 1, 1, 0.5]})"), err);
    EXPECT_TRUE(faded->transparent());
}

TEST(MaterialJsonTest, RejectsMistakesWithTheirName) {
    // The second text must occur in the error, so that a designer can find the mistake: the
    // member's name when its type or range is wrong, the value itself when a pattern or colour is
    // unknown.
    struct Case { const char* json; const char* says; };
    const Case cases[] = {
        {R"({"colour": "#ffffff"})", "colour"},
        {R"({"pattern": "Tartan"})", "Tartan"},
        {R"({"pattern": 3})", "pattern"},
        {R"({"color": "white"})", "white"},
        {R"({"scale": 0})", "scale"},
        {R"({"roughness": 1.5})", "roughness"},
        {R"({"unlit": "yes"})", "unlit"},
        {R"([1, 2])", "object"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(ParseMaterialJson(json::parse(c.json), err)) << c.json;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.json << " gave: " << err;
    }
}

// Text that is no readable document: refused with the reason, whatever its size or depth.
TEST(MaterialJsonTest, RefusesTextThatIsNoReadableDocument) {
    struct Case {
        std::string text;
        std::string says;
    };
    // The first text has 19 characters, so the parser meets the end at column 20. In the third,
    // the outer object and 64 arrays make 65 levels. The last is longer than 8 MiB by its filler
    // string alone.
    const Case cases[] = {
        {R"({"color": "#ffffff")", "not valid JSON ([json.exception.parse_error.101] parse error at line 1, column 20"},
        {"", "not valid JSON ("},
        {R"({"comment": )" + std::string(64, '[') + std::string(64, ']') + "}", "not valid JSON (nesting deeper than 64 levels)"},
        {R"({"comment": ")" + std::string((8u << 20) + 1, 'x') + "\"}", "bytes is over the limit of 8 MiB for a content file"},
    };
    for (const auto& c : cases) {
        std::string err;
        // On failure this prints the expected reason and not the text, which can be over 8 MiB
        // long.
        EXPECT_FALSE(Material::FromJson(c.text, err)) << c.says;
        EXPECT_NE(err.find(c.says), std::string::npos) << err.substr(0, 300);
    }
    std::string err;
    // The deepest text still accepted: the object and 63 arrays make exactly 64 levels.
    EXPECT_TRUE(Material::FromJson(R"({"comment": )" + std::string(63, '[') + std::string(63, ']') + "}", err)) << err;
}

// Every file under content/materials and content/animators is read by the validator, used or
// not, and a broken one is reported once however many objects use it.
class ContentAssetFaultsTest : public EngineTest {
protected:
    // The path is relative to the content directory of this test. The stream is a temporary, so
    // the file is closed when the statement ends and can be read straight away.
    void Write(const std::string& rel, const std::string& text) {
        namespace fs = std::filesystem;
        fs::path path = fs::path(dataDir) / "content" / rel;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(ContentAssetFaultsTest, EachBrokenFileIsReportedOnceWhetherAHundredObjectsUseItOrNone) {
    std::string states;
    // Counts from 0 to 1000 inclusive, which gives 1001 states, one more than an animator file may
    // have.
    for (int i = 0; i <= 1000; ++i) states += (i ? ", " : "") + std::string(R"({"name": "s)") + std::to_string(i) + "\"}";
    struct Case {
        std::string file;
        std::string text;
        std::string fault;  // empty: the file is sound
        bool used;          // a hundred objects of the scene use it
    };
    // Broken files appear both used and unused, because the validator has to find either kind
    // exactly once. The sound ones show that it reports nothing extra.
    const Case cases[] = {
        {"materials/typo.json", R"({"colour": "#ffffff"})", "unknown material member \"colour\"", true},
        {"materials/cut.json", R"({"color": "#ffffff")", "material \"materials/cut.json\": not valid JSON", false},
        {"materials/deep.json", R"({"comment": )" + std::string(70, '[') + std::string(70, ']') + "}",
         "nesting deeper than 64 levels", false},
        {"materials/fine.json", R"({"color": "#808080"})", "", true},
        {"animators/cut.json", "{not json", "animators/cut.json: not valid JSON", true},
        {"animators/empty.json", "{}", "animators/empty.json: needs \"states\"", false},
        {"animators/crowded.json", R"({"states": [)" + states + "]}", "\"states\" has 1001 entries, at most 1000", false},
        {"animators/fine.json", R"({"states": [{"name": "idle"}]})", "", false},
    };
    std::string objects;
    int expectedFaults = 0;
    for (const Case& c : cases) {
        Write(c.file, c.text);
        if (!c.fault.empty()) ++expectedFaults;
        if (!c.used) continue;
        // Materials are named without directory and ending: dropping 10 characters in front and 5
        // behind turns "materials/typo.json" into "typo". Animators are named by their path as it
        // stands.
        std::string component = c.file.rfind("materials/", 0) == 0
                                    ? R"({"type": "MeshRenderer", "fields": {"materials": [")" +
                                          c.file.substr(10, c.file.size() - 15) + R"("]}})"
                                    : R"({"type": "Animator", "fields": {"controller": ")" + c.file + R"("}})";
        // Three of the files are used, so the scene gets 300 objects, 200 of which refer to a
        // broken file.
        for (int i = 0; i < 100; ++i)
            objects += std::string(objects.empty() ? "" : ", ") + R"({"name": "User", "components": [)" + component + "]}";
    }
    Write("scenes/Street.json", R"({"objects": [)" + objects + "]}");
    UseContentDir(dataDir + "/content");
    // Order matters here: the files are written first, then the content directory is switched and
    // cached results are dropped. The log is emptied last, so the counts below belong to the
    // validation alone.
    SceneLoader::ClearCache();
    logs.Clear();

    const int faults = SceneLoader::ValidateAll();
    for (const Case& c : cases) {
        if (c.fault.empty()) continue;
        EXPECT_EQ(logs.Count(LogLevel::Error, c.fault), 1) << c.file << "\n" << logs.Dump().substr(0, 3000);
        // Two of the broken files are used, so the whole run has two lines that name a user in the
        // scene, one for each file and not one for each of the 200 objects.
        if (c.used)
            EXPECT_EQ(logs.Count(LogLevel::Error, "scenes/Street.json: User/"), 2) << "the first user names the fault";
    }
    // The returned number counts faulty files, six in the table, and not the places that use them.
    EXPECT_EQ(faults, expectedFaults) << logs.Dump().substr(0, 3000);
    EXPECT_FALSE(logs.Logged("more fault")) << "nothing was held back";
    // Drops what was read from this test's directory, so that later tests do not meet it in the
    // cache.
    SceneLoader::ClearCache();
}

class MaterialAssetTest : public OffscreenEngineTest {};

TEST_F(MaterialAssetTest, LoadsByNamePathColourAndInline) {
    std::string err;
    auto byName = LoadMaterialAsset("brick_red", err);
    ASSERT_TRUE(byName) << err;
    EXPECT_EQ(byName->pattern, MaterialPattern::Brick);
    auto byPath = LoadMaterialAsset("materials/brick_red.json", err);
    ASSERT_TRUE(byPath) << err;
    // Name and path are compared by content here; that both calls return the same object is not
    // asked of this function.
    EXPECT_EQ(byPath->color, byName->color);
    auto solid = LoadMaterialAsset("#00ff00", err);
    ASSERT_TRUE(solid) << err;
    ExpectColor(solid->color, {0, 1, 0, 1});
    auto inl = LoadMaterialAsset(json::parse(R"({"color": "#0000ff"})"), err);
    ASSERT_TRUE(inl) << err;
    // Through the asset cache one path is one material, so renderers share it.
    auto a = LoadAsset("material", "rifle_gold", err), b = LoadAsset("material", "rifle_gold", err);
    // Compares addresses, not values: two equal copies would fail.
    EXPECT_EQ(a.get(), b.get());
    // A missing name, a path that climbs out with dots and a plain number all give null and a
    // reason.
    for (const json& bad : {json("no_such_material"), json("../secrets"), json(12)}) {
        EXPECT_FALSE(LoadMaterialAsset(bad, err)) << bad.dump();
        EXPECT_FALSE(err.empty());
    }
}

// Skin lists in game components are material fields like these; the loader fills them by name.
struct SkinHolder : public Behaviour {
    std::vector<std::shared_ptr<const Material>> skins;
    // Points to a material that may be changed, unlike the list above, so the loader has to fill
    // fields of both pointer types.
    std::shared_ptr<Material> editable;
    // The strings are the member names that the scene's "fields" object uses.
    static void Reflect(Reflector<SkinHolder>& r) { r.field("skins", &SkinHolder::skins).field("editable", &SkinHolder::editable); }
};
// Makes the type known to the scene loader by name; the test below relies on it for "type":
// "SkinHolder".
LONGSHOT_COMPONENT(SkinHolder)

TEST_F(MaterialAssetTest, MaterialFieldsLoadFromScenes) {
    Load(R"({"objects": [{"name": "Shop", "components": [{"type": "SkinHolder", "fields": {
        "skins": ["rifle_gold", "materials/rifle_wood.json", {"pattern": "Stripes", "color": "#ff0000"}, "#00ff00"],
        "editable": "rifle_black"}}]}]})");
    auto* h = GameObject::Find("Shop")->GetComponent<SkinHolder>();
    ASSERT_NE(h, nullptr);
    // The four entries use four forms, in order a name, a path, an inline object and a colour. The
    // size is asserted first because the checks below index the list.
    ASSERT_EQ(h->skins.size(), 4u);
    for (const auto& m : h->skins) EXPECT_TRUE(m);
    EXPECT_EQ(h->skins[0]->pattern, MaterialPattern::Metal);
    EXPECT_EQ(h->skins[1]->pattern, MaterialPattern::Wood);
    EXPECT_EQ(h->skins[2]->pattern, MaterialPattern::Stripes);
    ExpectColor(h->skins[3]->color, {0, 1, 0, 1});
    ASSERT_TRUE(h->editable);
    EXPECT_EQ(h->editable->name, "rifle_black");
}

TEST_F(MaterialAssetTest, EveryShippedMaterialLoads) {
    // Walks the real content directory, so a material file added there is covered without a change
    // here.
    auto dir = std::filesystem::path(Application::contentPath()) / "materials";
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".json") continue;
        std::string err;
        std::string name = e.path().stem().string();
        auto m = LoadMaterialAsset(name, err);
        EXPECT_TRUE(m) << name << ": " << err;
        // Materials are looked up by file name, so a different name inside the file would mislead
        // whoever reads it back from the loaded material.
        if (m) EXPECT_EQ(m->name, name) << "a material's name is its file name";
        ++n;
    }
    // Without this count an empty directory would pass with nothing checked.
    EXPECT_GT(n, 0) << "content/materials holds the shipped materials";
}

TEST(RenderSettingsTest, ReadsGivenMembersOverDefaults) {
    std::vector<std::string> problems;
    RenderSettings s = RenderSettings::FromJson(json::parse(R"({"skyHorizon": "#102030", "fogDensity": 0.01,
        "shadows": false, "shadowMapSize": 1024, "sunDirection": [30, 120, 0], "exposure": 1.2})"),
                                                problems);
    EXPECT_TRUE(problems.empty());
    ExpectColor(s.skyHorizon, {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1});
    ExpectColor(s.fogColor, s.skyHorizon);  // the haze melts into the horizon unless told otherwise
    EXPECT_FLOAT_EQ(s.fogDensity, 0.01f);
    EXPECT_FALSE(s.shadows);
    EXPECT_EQ(s.shadowMapSize, 1024);
    // Despite the member's name the three numbers are Euler angles in degrees, stored as given and
    // not as a direction vector.
    EXPECT_EQ(s.sunEuler, (Vector3{30, 120, 0}));
    EXPECT_FLOAT_EQ(s.exposure, 1.2f);
    // A member that is not given keeps its default.
    EXPECT_FLOAT_EQ(s.fogStart, RenderSettings{}.fogStart);
    RenderSettings own = RenderSettings::FromJson(json::parse(R"({"fogColor": "#ffffff"})"), problems);
    ExpectColor(own.fogColor, {1, 1, 1, 1});
}

TEST(RenderSettingsTest, ReportsAndSkipsBadMembers) {
    std::vector<std::string> problems;
    RenderSettings s = RenderSettings::FromJson(json::parse(R"({"fogDensity": 5, "fog": "on", "skyTop": "blue",
        "sunDirection": [1, 2], "glow": true, "shadowMapSize": 16})"),
                                                problems);
    // One problem for each of the six members: a density out of range, text for a switch, a colour
    // name, two angles instead of three, an unknown member and a shadow map that is too small. A
    // bad member does not stop the rest from being read.
    EXPECT_EQ(problems.size(), 6u);
    RenderSettings d;
    EXPECT_FLOAT_EQ(s.fogDensity, d.fogDensity);
    EXPECT_EQ(s.fog, d.fog);
    EXPECT_EQ(s.shadowMapSize, d.shadowMapSize);
    // A null document stands for a scene without render settings.
    EXPECT_TRUE(RenderSettings::FromJson(json(), problems).fog) << "no settings at all: defaults";
}

}  // namespace
