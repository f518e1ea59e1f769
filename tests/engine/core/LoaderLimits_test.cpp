// The loader against floods: a file with hundreds of faults, an asset a hundred objects share
// that does not load, lists and object counts far past any real scene, companions missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "engine/Assets.h"
#include "engine/core/Loader.h"
#include "engine/core/World.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "support/EngineTest.h"

namespace {
// An asset kind whose loader counts its calls: "good" loads, anything else fails.
struct Probe {
    std::string name;
};
// The map lives inside the function so that it is built on first use, whatever order static
// objects are initialized in. Counts run on within a test and are reset by the fixture.
std::map<std::string, int>& ProbeReads() {
    static std::map<std::string, int> reads;
    return reads;
}
}  // namespace

template <>
struct AssetTraits<Probe> {
    // Must be the same string the loader is registered under below, since it links the C++ type to
    // that loader.
    static constexpr const char* kind = "probe";
};

namespace {
// The constant exists so that registration runs during static initialization, before any test. The
// loader reports failure by returning an empty pointer and filling in error.
const bool kProbeLoader = RegisterAssetLoader("probe", [](const nlohmann::json& v, std::string& error) {
    std::shared_ptr<void> out;
    if (!v.is_string()) {
        error = "a probe is a name";
        return out;
    }
    const std::string name = v.get<std::string>();
    // Counted before the outcome is known, so failed reads are counted too, and under the exact
    // spelling asked for: "bad" and "probes/bad" have separate entries.
    ++ProbeReads()[name];
    if (name == "good") return std::static_pointer_cast<void>(std::make_shared<Probe>(Probe{name}));
    // Two spellings of one file fail with the same text, as materials do.
    const std::string file = name.rfind("probes/", 0) == 0 ? name.substr(7) : name;
    error = "probe \"probes/" + file + "\" is broken";
    return out;
});

// Offers one field for each kind of load the tests strain: a plain number, a list, a single asset
// and a list of assets.
class Hauler : public Behaviour {
public:
    int Load = 0;
    std::vector<int> Crates;
    std::shared_ptr<Probe> probe;
    std::vector<std::shared_ptr<Probe>> probes;
    static void Reflect(Reflector<Hauler>& r) {
        r.field("Load", &Hauler::Load).min(0).field("Crates", &Hauler::Crates).field("probe", &Hauler::probe)
            .field("probes", &Hauler::probes);
    }
};
LONGSHOT_COMPONENT(Hauler)

class FastHauler : public Hauler {
public:
    // Declaring the base gives the subclass Hauler's fields and lets it stand in wherever a Hauler
    // is needed.
    static void Reflect(Reflector<FastHauler>& r) { r.base<Hauler>(); }
};
LONGSHOT_COMPONENT(FastHauler)

// Needs a Hauler on its object; its subclass needs a Transform as well (always there).
class Tether : public Behaviour {
public:
    static void Reflect(Reflector<Tether>& r) { r.needs<Hauler>(); }
};
LONGSHOT_COMPONENT(Tether)
class ShortTether : public Tether {
public:
    // Names Hauler again on purpose, although the base already needs it; the companion list must
    // still hold it once, ahead of Transform.
    static void Reflect(Reflector<ShortTether>& r) { r.base<Tether>().needs<Transform>().needs<Hauler>(); }
};
LONGSHOT_COMPONENT(ShortTether)

// "[v, v, ... v]" with n entries.
std::string ListOf(size_t n, const std::string& v) {
    std::string out = "[";
    // Room for each entry plus its ", " and for the two brackets, so that lists of a million
    // entries are built without repeated copying. ListOf(3, "7") gives "[7, 7, 7]", and n of 0
    // gives "[]".
    out.reserve(n * (v.size() + 2) + 2);
    for (size_t i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += v;
    }
    return out + "]";
}

class LoaderLimitsTest : public EngineTest {
protected:
    // The loader remembers failed assets and counts faults across loads. Without these resets a
    // test that expects the first report of a fault could find it already spent by an earlier
    // test.
    void SetUp() override {
        EngineTest::SetUp();
        SceneLoader::ClearCache();
        SceneLoader::ResetFaultCount();
        ProbeReads().clear();
    }
    void TearDown() override {
        SceneLoader::ClearCache();
        EngineTest::TearDown();
    }
    // Keeps log order, because tests compare the whole list and one of them checks which line
    // comes last.
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (auto& [level, m] : logs.lines())
            if (level == LogLevel::Error) out.push_back(m);
        return out;
    }
    int ErrorsContaining(const std::string& text) const { return logs.Count(LogLevel::Error, text); }
    // Writes a file under a content folder of the test's own and reads content from there.
    void Write(const std::string& rel, const std::string& text) {
        namespace fs = std::filesystem;
        fs::path path = fs::path(dataDir) / "content" / rel;
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so the file is closed and complete by the end of this
        // statement, before the content folder is switched to it.
        std::ofstream(path, std::ios::binary) << text;
        UseContentDir((fs::path(dataDir) / "content").string());
    }
};

TEST_F(LoaderLimitsTest, AFileLogsAtMostItsShareOfFaultsThenOneLineWithTheRest) {
    // 120 misspelt members in the scene, and a prefab with one fault placed 80 times.
    std::string members;
    // Each member starts with a comma so the string can follow "name": "A" directly inside the
    // object.
    for (int i = 0; i < 120; ++i) members += ", \"typo" + std::to_string(i) + "\": 1";
    SceneLoader::DefinePrefab("crate", R"({"name": "Crate", "positon": [0, 0, 0]})");
    // substr(1) drops the list's opening bracket, so the 80 prefab entries continue the array that
    // object A has already opened.
    std::string scene = R"({"objects": [{"name": "A")" + members + "}, " +
                        ListOf(80, R"({"prefab": "crate"})").substr(1) + "}";
    logs.Clear();
    LoadSceneText(scene, "Flood");

    // 120 scene faults plus 80 from the prefab copies. Each file has its own cap of 50, which
    // leaves 70 and 30 for the closing lines and 2 * 50 + 2 = 102 lines in all.
    EXPECT_EQ(SceneLoader::faultCount(), 200) << "every fault still counts";
    EXPECT_EQ(ErrorsContaining("scenes/Flood.json: A: unknown member \"typo"), kMaxFaultsPerFile);
    EXPECT_EQ(ErrorsContaining("prefabs/crate.json: Crate: unknown member \"positon\""), kMaxFaultsPerFile);
    EXPECT_EQ(ErrorsContaining("scenes/Flood.json: and 70 more faults"), 1);
    EXPECT_EQ(ErrorsContaining("prefabs/crate.json: and 30 more faults"), 1);
    EXPECT_EQ(Errors().size(), size_t(2 * kMaxFaultsPerFile + 2));
    EXPECT_NE(Errors().back().find("and "), std::string::npos) << "the closing lines come last";

    // The next load starts its own count.
    logs.Clear();
    DestroyAll();
    // Uses the same scene name again: if the count carried over from the flood, this single fault
    // would be swallowed by the cap.
    LoadSceneText(R"({"objects": [{"name": "B", "typo": 1}]})", "Flood");
    EXPECT_EQ(Errors(), std::vector<std::string>{"scenes/Flood.json: B: unknown member \"typo\""});
}

// The boundary case: with exactly as many faults as the cap, nothing was held back, so no closing
// line is due. The search text leaves off the plural so that it would match "1 more fault" as
// well.
TEST_F(LoaderLimitsTest, AFileJustAtTheCapHasNoClosingLine) {
    std::string members;
    for (int i = 0; i < kMaxFaultsPerFile; ++i) members += ", \"typo" + std::to_string(i) + "\": 1";
    LoadSceneText(R"({"objects": [{"name": "A")" + members + "}]}", "Full");
    EXPECT_EQ(ErrorsContaining("unknown member"), kMaxFaultsPerFile);
    EXPECT_FALSE(Logged("more fault"));
}

TEST_F(LoaderLimitsTest, ABrokenAssetSharedByAHundredObjectsIsReadAndReportedOnce) {
    const std::string uses = ListOf(100, R"({"name": "H", "components": [{"type": "Hauler", "fields": {"probe": "bad", "Load": 2}}]})");
    logs.Clear();
    auto roots = LoadSceneText(R"({"objects": )" + uses + "}", "Shared");
    ASSERT_EQ(roots.size(), 100u);
    // The failure itself is remembered, so the other 99 objects do not run the loader again and
    // add neither log lines nor faults.
    EXPECT_EQ(ProbeReads()["bad"], 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"scenes/Shared.json: H/Hauler.probe: probe \"probes/bad\" is broken"});
    EXPECT_EQ(SceneLoader::faultCount(), 1);
    for (GameObject* go : roots) {
        EXPECT_EQ(go->GetComponent<Hauler>()->probe, nullptr);
        EXPECT_EQ(go->GetComponent<Hauler>()->Load, 2) << "the object's other fields load";
    }

    // Later loads in the run, and another spelling of the same file, stay silent.
    logs.Clear();
    // "probes/bad" is a new spelling, so the loader does run for it once, but its error text
    // matches one already reported and is not logged again.
    LoadSceneText(R"({"objects": [{"name": "J", "components": [{"type": "Hauler", "fields": {"probes": ["bad", "probes/bad", "good"]}}]}]})",
                  "Again");
    EXPECT_EQ(ProbeReads()["bad"], 1);
    EXPECT_EQ(ProbeReads()["probes/bad"], 1);
    EXPECT_TRUE(Errors().empty()) << logs.Dump();

    // A fresh start reads and reports it again.
    SceneLoader::ClearCache();
    logs.Clear();
    LoadSceneText(R"({"objects": [{"name": "K", "components": [{"type": "Hauler", "fields": {"probe": "bad"}}]}]})", "Fresh");
    // The read count was not reset, so 2 means one read from the first load and one more after the
    // cache was cleared.
    EXPECT_EQ(ProbeReads()["bad"], 2);
    EXPECT_EQ(ErrorsContaining("K/Hauler.probe: probe \"probes/bad\" is broken"), 1);
}

TEST_F(LoaderLimitsTest, APrefabThatDoesNotParseIsReportedOnceHoweverManyPlaceIt) {
    // The text breaks off after a comma, which makes it invalid JSON. The parse error belongs to
    // the prefab's file and appears once, while each of the five placements adds its own missing
    // prefab line.
    Write("prefabs/wreck.json", R"({"name": "Wreck", )");
    logs.Clear();
    LoadSceneText(R"({"objects": )" + ListOf(5, R"({"prefab": "wreck"})") + "}", "Wrecks");
    EXPECT_EQ(ErrorsContaining("prefabs/wreck.json: [json.exception.parse_error"), 1) << logs.Dump();
    EXPECT_EQ(ErrorsContaining("missing prefab \"wreck\""), 5) << "each place still names itself";
}

// Generated content far past any real scene: each gives one clear fault at a bound, builds no
// more than the bound, and loading goes on.
TEST_F(LoaderLimitsTest, HugeListsAndCountsStopAtABound) {
    // One copy makes ten objects, the stack and its nine boxes, so 2,000 copies already reach the
    // limit of 20,000.
    SceneLoader::DefinePrefab("stack", R"({"name": "Stack", "children": )" + ListOf(9, R"({"name": "Box"})") + "}");
    const std::string hauler = R"({"type": "Hauler"})";
    // Sixty components stay under the limit of 64 for one object, so only the total can trip: 900
    // copies would need 54,000 against 50,000. All 900 objects are still created.
    SceneLoader::DefinePrefab("convoy", R"({"name": "Convoy", "components": )" + ListOf(60, hauler) + "}");
    struct Case {
        const char* what;
        std::string scene;
        std::string fault;
        size_t objects;  // what the world holds afterwards
    };
    // Text size decides which limit answers first. A million "7" entries take about 3 MB and reach
    // the list limit, while a million components at about 20 bytes each pass 8 MiB and are refused
    // as a file.
    const Case cases[] = {
        {"100,000 objects", R"({"objects": )" + ListOf(100000, "{}") + "}",
         "scenes/Huge.json: more than 20000 objects with its blocks and prefab copies; the rest are skipped",
         (size_t)kMaxObjectsPerLoad},
        {"100,000 children", R"({"objects": [{"name": "Root", "children": )" + ListOf(100000, "{}") + "}]}",
         "scenes/Huge.json: more than 20000 objects", (size_t)kMaxObjectsPerLoad},
        {"100,000 prefab copies", R"({"objects": )" + ListOf(100000, R"({"prefab": "stack"})") + "}",
         "scenes/Huge.json: more than 20000 objects", (size_t)kMaxObjectsPerLoad},
        {"900 copies of 60 components", R"({"objects": )" + ListOf(900, R"({"prefab": "convoy"})") + "}",
         "scenes/Huge.json: more than 50000 components with its blocks and prefab copies; the rest are skipped", 900},
        {"100,000 components", R"({"objects": [{"name": "A", "components": )" + ListOf(100000, hauler) + "}]}",
         "scenes/Huge.json: A.components: 100000 entries, at most 64 on one object; the rest are skipped", 1},
        {"100,000 list entries", R"({"objects": [{"name": "A", "components": [{"type": "Hauler", "fields": {"Crates": )" +
                                     ListOf(100000, "7") + "}}]}]}",
         "scenes/Huge.json: A/Hauler.Crates: 100000 entries, at most 10000", 1},
        {"1,000,000 list entries", R"({"objects": [{"name": "A", "components": [{"type": "Hauler", "fields": {"Crates": )" +
                                       ListOf(1000000, "7") + "}}]}]}",
         "A/Hauler.Crates: 1000000 entries, at most 10000", 1},
        {"1,000,000 components", R"({"objects": [{"name": "A", "components": )" + ListOf(1000000, hauler) + "}]}",
         "bytes is over the limit of 8 MiB for a content file", 0},
    };
    for (const Case& c : cases) {
        logs.Clear();
        SceneLoader::ResetFaultCount();
        auto roots = LoadSceneText(c.scene, "Huge");
        // The log dump is cut to 2,000 characters, since a failure here could otherwise print a
        // flood of lines.
        EXPECT_EQ(SceneLoader::faultCount(), 1) << c.what << "\n" << logs.Dump().substr(0, 2000);
        EXPECT_EQ(ErrorsContaining(c.fault), 1) << c.what << "\n" << logs.Dump().substr(0, 2000);
        EXPECT_EQ(World::Get().objects().size(), c.objects) << c.what;
        size_t components = 0;
        for (GameObject* go : World::Get().objects()) components += go->components().size() - 1;  // not the transform
        EXPECT_LE(components, (size_t)kMaxComponentsPerLoad) << c.what;
        // An overlong Crates list must leave the field empty, not filled with its first 10,000
        // entries.
        for (GameObject* go : roots)
            if (auto* h = go->GetComponent<Hauler>()) EXPECT_TRUE(h->Crates.empty()) << c.what;
        // Only the component and list cases name their root "A". The one with 100,000 components
        // keeps 64 of them; the list cases have a single Hauler.
        if (!roots.empty() && roots[0]->name() == "A")
            EXPECT_EQ(roots[0]->GetComponents<Hauler>().size(), std::string(c.what) == "100,000 components" ? 64u : 1u);
        DestroyAll();
    }
}

// What a prefab holds is read again for every copy, so copies draw on one budget of values per
// load: a big prefab placed a hundred thousand times costs no more than the budget.
TEST_F(LoaderLimitsTest, PrefabCopiesAndIncludesDrawOnOneBudgetOfValues) {
    // 9,007 values: the object, its name, the component list, the component, its type, its fields,
    // the list and its 9,000 numbers, which are no int, so each copy has one fault.
    SceneLoader::DefinePrefab("heavy", R"({"name": "Heavy", "components": [{"type": "Hauler", "fields": {"Load": )" +
                                           ListOf(9000, "7") + "}}]}");
    // 1,000,000 / 9,007 rounds down to 111 whole copies. The 223 values left over are too few for
    // another, so the copy that does not fit is skipped entirely.
    const size_t copies = kMaxValuesPerLoad / 9007;
    logs.Clear();
    LoadSceneText(R"({"objects": )" + ListOf(100000, R"({"prefab": "heavy"})") + "}", "Heavy");
    EXPECT_EQ(World::Get().objects().size(), copies);
    // One wrong type in each of the 111 copies plus one fault for the budget makes 112. Of the
    // 111, 50 are logged and the closing line accounts for the other 61.
    EXPECT_EQ(SceneLoader::faultCount(), (int)copies + 1);
    EXPECT_EQ(ErrorsContaining("scenes/Heavy.json: more than 1000000 JSON values with its blocks and prefab copies"), 1);
    // A big value is cut short in the message rather than written out whole.
    EXPECT_EQ(ErrorsContaining("prefabs/heavy.json: Heavy/Hauler.Load: expected int, found array [7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7"),
              kMaxFaultsPerFile);
    EXPECT_EQ(ErrorsContaining("prefabs/heavy.json: and " + std::to_string(copies - kMaxFaultsPerFile) + " more faults"), 1);
    DestroyAll();

    // A block taken many times counts each time: 9,005 values (the block, its list, the object, its
    // name, its tag list and 9,000 numbers).
    SceneLoader::DefineBlock("yard", R"({"objects": [{"name": "Lamp", "tag": )" + ListOf(9000, "1") + "}]}");
    logs.Clear();
    SceneLoader::ResetFaultCount();
    // Parsing alone builds no objects, so this checks the budget where blocks are gathered. The
    // numbers in the tag list are not judged at this stage, which leaves the budget as the only
    // fault.
    auto parsed = SceneLoader::ParseSceneText("Yards", R"({"include": )" + ListOf(200, "\"yard\"") + "}");
    ASSERT_NE(parsed, nullptr);
    // 1,000,000 / 9,005 gives 111 blocks taken; the other 89 are covered by a single fault.
    EXPECT_EQ(parsed->includes.size(), kMaxValuesPerLoad / 9005);
    EXPECT_LE(parsed->includedValues, kMaxValuesPerLoad);
    EXPECT_EQ(ErrorsContaining("scenes/Yards.json.include: the blocks hold more than 1000000 JSON values; \"yard\" and the rest are skipped"), 1)
        << logs.Dump();
    EXPECT_EQ(SceneLoader::faultCount(), 1);
}

TEST_F(LoaderLimitsTest, ACompanionCountsOnTheSameObjectAsItsOwnTypeOrASubclass) {
    SceneLoader::DefinePrefab("cart", R"({"name": "Cart", "components": [{"type": "FastHauler"}]})");
    struct Case {
        const char* scene;
        std::vector<std::string> faults;
    };
    // The cases without faults cover a companion listed after the component that needs it, a
    // subclass as companion, and one supplied by the prefab. The last case shows that a Hauler on
    // the parent does not count for its child.
    const Case cases[] = {
        {R"({"objects": [{"name": "A", "components": [{"type": "Tether"}, {"type": "Hauler"}]}]})", {}},
        {R"({"objects": [{"name": "A", "components": [{"type": "FastHauler"}, {"type": "ShortTether"}]}]})", {}},
        {R"({"objects": [{"prefab": "cart", "components": [{"type": "Tether"}]}]})", {}},
        {R"({"objects": [{"name": "A", "components": [{"type": "ShortTether"}]}]})",
         {"scenes/Ties.json: A/ShortTether: needs a Hauler on the same object"}},
        {R"({"objects": [{"name": "P", "components": [{"type": "Hauler"}], "children": [{"name": "C", "components": [{"type": "Tether"}]}]}]})",
         {"scenes/Ties.json: P/C/Tether: needs a Hauler on the same object"}},
    };
    for (const Case& c : cases) {
        logs.Clear();
        auto roots = LoadSceneText(c.scene, "Ties");
        // A missing companion is reported, but the object is still built.
        EXPECT_EQ(roots.size(), 1u) << c.scene;
        EXPECT_EQ(Errors(), c.faults) << c.scene;
        DestroyAll();
    }
    // A subclass repeating its base's companion lists it once, after the base's.
    const TypeInfo* t = TypeRegistry::Find("ShortTether");
    ASSERT_NE(t, nullptr);
    // ASSERT, because the next lines index both entries.
    ASSERT_EQ(t->companions().size(), 2u);
    EXPECT_EQ(t->companions()[0]->name, "Hauler");
    EXPECT_EQ(t->companions()[1]->name, "Transform");
    nlohmann::json types = SceneLoader::DescribeTypes();
    EXPECT_EQ(types["components"]["ShortTether"]["needs"], nlohmann::json({"Hauler", "Transform"}));
    // A type without companions leaves the key out instead of giving an empty list.
    EXPECT_FALSE(types["components"]["Hauler"].contains("needs"));
}

TEST_F(LoaderLimitsTest, TheValidatorFindsWhatNothingLoadsYetAndReportsEachFaultOnce) {
    // Lacks a Hauler when checked by itself, although every placement in the Yard scene adds one.
    // The fault is therefore the prefab's own and must not be repeated for the scene.
    Write("prefabs/cart.json", R"({"name": "Cart", "components": [{"type": "Tether"}]})");
    Write("prefabs/broken.json", R"({"name": "Broken", )");
    Write("blocks/broken_block.json", R"([1, 2)");
    // Thirty placements share one broken probe, which must still come to one fault and one read,
    // next to the misspelt "objectz" member.
    Write("scenes/Yard.json", R"({"name": "Yard", "objectz": [], "objects": )" +
                                  ListOf(30, R"({"prefab": "cart", "components": [{"type": "Hauler", "fields": {"probe": "bad"}}]})") +
                                  "}");
    Write("scenes/Lot.json", R"({"objects": )" + ListOf(100000, "{}") + "}");
    logs.Clear();
    // Nothing has loaded these files beforehand, so each fault has to come from the validator
    // reading the content folder itself.
    const int faults = SceneLoader::ValidateAll();
    for (const char* fault : {
             "scenes/Yard.json: unknown member \"objectz\"",
             "scenes/Yard.json: cart/Hauler.probe: probe \"probes/bad\" is broken",
             "prefabs/cart.json: Cart/Tether: needs a Hauler on the same object",
             "prefabs/broken.json: [json.exception.parse_error",
             "blocks/broken_block.json: [json.exception.parse_error",
             "scenes/Lot.json: more than 20000 objects",
         })
        EXPECT_EQ(ErrorsContaining(fault), 1) << fault << "\n" << logs.Dump();
    EXPECT_EQ(ProbeReads()["bad"], 1);
    // The total equals the six faults listed above, so anything extra or counted twice fails here
    // even if each expected line was found once.
    EXPECT_EQ(faults, 6) << logs.Dump();
}
}  // namespace
