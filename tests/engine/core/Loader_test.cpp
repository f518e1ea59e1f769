/*
 * Loads JSON scenes, prefabs and blocks and checks the objects that come out, the errors logged
 * and the count of faults. The component classes at the top register fields of many kinds, and
 * scene texts in the tests fill those fields by name. The fixture first empties the loader's cache
 * and fault count and then defines a prefab, and a derived fixture adds a block after that. The
 * fault count and the captured logs outlive a single load, so tests that loop over cases clear
 * them or compare the count before and after. The last test needs no engine and checks the range
 * rule by itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/core/EngineContext.h"
#include "engine/core/Loader.h"
#include "engine/core/World.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/SceneManager.h"
#include "support/EngineTest.h"

// The gap before 5 separates a member's value from its place in the list: Scared is third, yet
// must load as 5 and not as 2.
enum class Mood { Calm, Angry, Scared = 5 };
LONGSHOT_ENUM(Mood, Calm, Angry, Scared)

namespace {
// A plain record rather than a component. Walker keeps a vector of these, so a fault inside one is
// named with its index, as in "Legs[0].length".
struct Leg {
    std::string name;
    float length = 0;
    Ref<GameObject> target;
    static void Reflect(Reflector<Leg>& r) {
        // min and unit belong to the field named just before them. Here that is length, so -1 is
        // refused as "-1 m is out of range (at least 0 m)".
        r.field("name", &Leg::name).field("length", &Leg::length).min(0).unit("m").field("target", &Leg::target);
    }
};

// The component that most scene texts use. Members left out of Reflect, such as poked, woke and
// staminaSet, are not loaded fields; they record what the loader or an event did to the object.
class Walker : public Behaviour {
public:
    int Speed = 1;
    float Weight = 0;
    bool Awake_ = false;
    std::string Label;
    Vector3 Offset;
    Color Tint;
    Mood mood = Mood::Calm;
    Ref<GameObject> Friend;
    Ref<Transform> Head;
    Ref<Walker> Buddy;
    std::vector<Leg> Legs;
    std::vector<int> Numbers;
    Prefab Spawn;
    UIEvent onPoke;
    // A running sum, not a flag: a test can tell from it which argument arrived, and 0 after a
    // refused call shows that Poke never added anything.
    int poked = 0;
    void Poke(int n) { poked += n; }
    bool woke = false;
    void Wake() { woke = true; }
    float Stamina = 10;
    std::vector<float> staminaSet;  // every value the setter was given
    // Records the value before clamping it, so 150 leaves 150 in staminaSet and 100 in Stamina.
    // The clamp lies inside the registered range (above 0, below 1000), which lets a value pass
    // the range check and still be changed here.
    void SetStamina(float s) {
        staminaSet.push_back(s);
        Stamina = std::min(s, 100.0f);
    }
    // Each range call applies to the field before it in the chain. For Offset it holds for each
    // coordinate, so [0, 11, 0] fails on 11, and for Numbers it holds for each entry. Stamina is
    // the one field registered with a setter, so loading must go through SetStamina instead of
    // writing the member.
    static void Reflect(Reflector<Walker>& r) {
        r.field("Speed", &Walker::Speed).field("Weight", &Walker::Weight).min(0).unit("kg").field("Label", &Walker::Label)
            .field("Offset", &Walker::Offset).range(-10, 10).field("Tint", &Walker::Tint).field("mood", &Walker::mood)
            .field("Friend", &Walker::Friend).field("Head", &Walker::Head).field("Buddy", &Walker::Buddy)
            .field("Legs", &Walker::Legs).field("Numbers", &Walker::Numbers).min(0).field("Spawn", &Walker::Spawn)
            .field("onPoke", &Walker::onPoke).field("Stamina", &Walker::Stamina, &Walker::SetStamina).above(0).below(1000)
            .method("Poke", &Walker::Poke).method("Wake", &Walker::Wake);
    }
};
LONGSHOT_COMPONENT(Walker)

class Runner : public Walker {
public:
    float Sprint = 2;
    // base<Walker>() brings in the inherited fields, so one "fields" object can set both Speed and
    // Sprint on a Runner.
    static void Reflect(Reflector<Runner>& r) { r.base<Walker>().field("Sprint", &Runner::Sprint); }
};
LONGSHOT_COMPONENT(Runner)

// Cannot work without a Walker on its object.
class Leash : public Behaviour {
public:
    // The need is met only on the object itself: a Walker on a child still leaves the fault.
    static void Reflect(Reflector<Leash>& r) { r.needs<Walker>(); }
};
LONGSHOT_COMPONENT(Leash)

// "[v, v, ... v]" with n entries.
std::string ListOf(size_t n, const std::string& v) {
    std::string out = "[";
    // The separator goes before each entry except the first, so n = 3 with "1" gives "[1, 1, 1]"
    // and n = 0 gives "[]".
    for (size_t i = 0; i < n; ++i) out += (i ? ", " : "") + v;
    return out + "]";
}

// Gives each test an emptied loader, a fault count of 0 and one known prefab, "critter", whose
// references all point inside itself.
class LoaderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Clearing comes before the prefab is defined, so that it cannot take the new definition
        // with it.
        SceneLoader::ClearCache();
        // The count is static and would carry over from an earlier test; the tests that expect 0
        // faults rely on this reset.
        SceneLoader::ResetFaultCount();
        // The ids "root" and "eye" belong to the prefab, so each instance must resolve them to its
        // own objects. "#eye" fills both a GameObject and a Transform reference: the field's type
        // decides what is taken from the object.
        SceneLoader::DefinePrefab("critter", R"({"name": "Critter", "id": "root",
            "components": [{"type": "Walker", "fields": {"Speed": 3, "Friend": "#eye", "Head": "#eye",
                             "Buddy": "#root", "onPoke": [{"target": "#root", "method": "Poke", "arg": 2}]}}],
            "children": [{"name": "Eye", "id": "eye", "position": [0, 1, 0]}]})");
    }
};

// Object "a" refers to "b", which is written after it, so references can be resolved only once all
// objects of the scene exist. The fields are set on a Runner, so most of them also test
// inheritance.
TEST_F(LoaderTest, FieldsOfEveryKindLoad) {
    auto roots = LoadSceneText(R"({"objects": [
        {"id": "a", "name": "A", "tag": "TagA", "layer": 11, "position": [1, 2, 3], "rotation": [0, 90, 0],
         "components": [{"type": "Runner", "fields": {
            "Speed": 4, "Weight": 1.5, "Label": "hi", "Offset": [1, 0, -1], "Tint": "#ff8000",
            "mood": "Scared", "Friend": "#b", "Head": "#b>Neck/Head", "Buddy": "#b/Walker",
            "Legs": [{"name": "left", "length": 0.9, "target": "#b"}], "Numbers": [1, 2, 3],
            "Spawn": "prefab:critter", "Sprint": 7}}]},
        {"id": "b", "name": "B", "components": [{"type": "Walker"}],
         "children": [{"name": "Neck", "children": [{"name": "Head"}]}]}]})");
    ASSERT_EQ(roots.size(), 2u);
    auto* r = roots[0]->GetComponent<Runner>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(roots[0]->tag(), "TagA");
    EXPECT_EQ(roots[0]->layer(), 11);
    EXPECT_EQ(r->Speed, 4);
    EXPECT_FLOAT_EQ(r->Weight, 1.5f);
    EXPECT_EQ(r->Label, "hi");
    EXPECT_EQ(r->Offset, Vector3(1, 0, -1));
    // The green byte of "#ff8000" is 0x80, which is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(r->Tint.g, 128 / 255.0f, 1e-6);
    EXPECT_EQ(r->mood, Mood::Scared);
    EXPECT_EQ(r->Friend.get(), roots[1]);
    // "#b>Neck/Head" starts at the object with id "b" and walks down its children by name, first
    // Neck and then Head.
    EXPECT_EQ(r->Head->name(), "Head");
    // "#b/Walker" names the component on "b" outright. In the critter prefab a bare "#root" is
    // enough for the same kind of field.
    EXPECT_EQ(r->Buddy.get(), roots[1]->GetComponent<Walker>());
    ASSERT_EQ(r->Legs.size(), 1u);
    EXPECT_EQ(r->Legs[0].target.get(), roots[1]);
    EXPECT_EQ(r->Numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(r->Spawn);
    EXPECT_FLOAT_EQ(r->Sprint, 7);
    EXPECT_EQ(SceneLoader::faultCount(), 0);
}

// Each case holds exactly one fault in a scene with exactly one root object. The loop relies on
// both: it expects one root, one more fault and one error with the right place in it. A new case
// must keep to this.
TEST_F(LoaderTest, EveryFaultNamesFileObjectAndFieldAndLoadingGoesOn) {
    // Starts the total at 0, so that the check after the loop can compare it with the number of
    // cases.
    SceneLoader::ResetFaultCount();
    struct Case {
        std::string scene;
        std::string expected;
    };
    std::string tooManyOverrides;
    // The loop includes 10000, which makes 10001 entries, one past the limit. The keys are
    // different numbers because equal keys would merge into one entry of a JSON object.
    for (int i = 0; i <= 10000; ++i) tooManyOverrides += (i ? ", \"" : "\"") + std::to_string(i) + "\": {}";
    // A fault's path joins object names with "/", then gives the component, the field and the
    // index: "A/K/Walker.onPoke[0]" is on child K of A. In "A>/Walker" the part between ">" and
    // "/" is the child path of the override, empty here because the key "" means the prefab's
    // root.
    std::vector<Case> cases = {
        {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "A: unknown component type \"Nope\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"Sped": 1}}]}]})",
         "A/Walker.Sped: unknown field"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"Speed": "fast"}}]}]})",
         "A/Walker.Speed: expected int"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"Friend": "#ghost"}}]}]})",
         "A/Walker.Friend: dangling reference \"#ghost\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"Spawn": "prefab:nothing_here"}}]}]})",
         "A/Walker.Spawn: missing prefab \"nothing_here\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"mood": "Happy"}}]}]})",
         "A/Walker.mood: \"Happy\" is not a member of Mood"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"Legs": [{"length": "x"}]}}]}]})",
         "A/Walker.Legs[0].length: expected float"},
        {R"({"objects": [{"name": "A", "children": [{"name": "K", "components": [{"type": "Walker", "fields": {"onPoke": [{"target": "#A", "method": "Poke"}]}}]}]}]})",
         "A/K/Walker.onPoke[0]: dangling reference"},
        // Misspelt members, wherever they are written.
        {R"({"objects": [{"prefab": "critter", "name": "A", "overides": {"": {"Walker": {"Speed": 2}}}}]})",
         "A: unknown member \"overides\""},
        {R"({"objects": [{"prefab": "critter", "name": "A", "positon": [0, 1, 0]}]})", "A: unknown member \"positon\""},
        {R"({"objects": [{"name": "A"}], "objectz": []})", "Broken.json: unknown member \"objectz\""},
        {R"({"objects": [{"name": "A", "rotaton": [0, 90, 0]}]})", "A: unknown member \"rotaton\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "feilds": {"Speed": 2}}]}]})",
         "A/Walker: unknown member \"feilds\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"Legs": [{"lenght": 1}]}}]}]})",
         "A/Walker.Legs[0].lenght: unknown field"},
        {R"({"objects": [{"id": "a", "name": "A", "components": [{"type": "Walker", "fields": {"onPoke": [{"target": "#a", "method": "Poke", "arg": 1, "argz": 2}]}}]}]})",
         "A/Walker.onPoke[0]: unknown member \"argz\""},
        {R"({"objects": [{"prefab": "critter", "name": "A", "overrides": {"": {"Walker": {"Sped": 2}}}}]})",
         "A>/Walker.Sped: unknown field"},
        // Designer values outside a field's range, in every place a field is written.
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"Weight": -5}}]}]})",
         "A/Walker.Weight: -5 kg is out of range (at least 0 kg)"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"Offset": [0, 11, 0]}}]}]})",
         "A/Walker.Offset: 11 is out of range (-10 to 10)"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"Numbers": [1, -2]}}]}]})",
         "A/Walker.Numbers: -2 is out of range (at least 0)"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"Legs": [{"length": -1}]}}]}]})",
         "A/Walker.Legs[0].length: -1 m is out of range (at least 0 m)"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"Stamina": 0}}]}]})",
         "A/Walker.Stamina: 0 is out of range (above 0 and below 1000)"},
        {R"({"objects": [{"prefab": "critter", "name": "A", "overrides": {"": {"Walker": {"Weight": -3}}}}]})",
         "A>/Walker.Weight: -3 kg is out of range (at least 0 kg)"},
        // Bound arguments that are not of the method's type.
        {R"({"objects": [{"id": "a", "name": "A", "components": [{"type": "Walker", "fields": {"onPoke": [{"target": "#a", "method": "Poke", "arg": "abc"}]}}]}]})",
         "A/Walker.onPoke[0].arg: \"Poke\" takes an int, found \"abc\""},
        {R"({"objects": [{"id": "a", "name": "A", "components": [{"type": "Walker", "fields": {"onPoke": [{"target": "#a", "method": "Poke", "arg": 2.5}]}}]}]})",
         "A/Walker.onPoke[0].arg: \"Poke\" takes an int, found 2.5"},
        {R"({"objects": [{"id": "a", "name": "A", "components": [{"type": "Walker", "fields": {"onPoke": [{"target": "#a", "method": "Wake", "arg": 1}]}}]}]})",
         "A/Walker.onPoke[0].arg: \"Wake\" takes no argument, found 1"},
        {R"({"objects": [{"id": "a", "name": "A", "components": [{"type": "Walker", "fields": {"onPoke": [{"target": "#a", "method": "SetActive", "arg": "maybe"}]}}]}]})",
         "A/Walker.onPoke[0].arg: \"SetActive\" takes a bool, found \"maybe\""},
        // A component without the companion it needs on its object.
        {R"({"objects": [{"name": "A", "components": [{"type": "Leash"}]}]})", "A/Leash: needs a Walker on the same object"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Leash"}], "children": [{"name": "K", "components": [{"type": "Walker"}]}]}]})",
         "A/Leash: needs a Walker on the same object"},
        // Lists and tables past their bounds.
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"Numbers": )" + ListOf(10001, "1") + "}}]}]}",
         "A/Walker.Numbers: 10001 entries, at most 10000"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"onPoke": )" + ListOf(10001, "{}") + "}}]}]}",
         "A/Walker.onPoke: 10001 entries, at most 10000"},
        {R"({"objects": [{"name": "A", "components": )" + ListOf(65, R"({"type": "Walker"})") + "}]}",
         "A.components: 65 entries, at most 64 on one object; the rest are skipped"},
        {R"({"include": )" + ListOf(10001, "\"x\"") + R"(, "objects": [{"name": "A"}]})",
         "Broken.json.include: 10001 entries, at most 10000"},
        {R"({"objects": [{"prefab": "critter", "name": "A", "overrides": {)" + tooManyOverrides + "}}]}",
         "A.overrides: 10001 entries, at most 10000"},
    };
    for (auto& c : cases) {
        // Without this an error from an earlier case could satisfy the search below.
        logs.Clear();
        const int before = SceneLoader::faultCount();
        auto roots = LoadSceneText(c.scene, "Broken");
        EXPECT_EQ(roots.size(), 1u) << "loading goes on: " << c.scene.substr(0, 200);
        bool found = false;
        // The text and the file name must stand in the same error line; finding them in two
        // separate lines does not count.
        for (auto& [l, m] : logs.lines()) found = found || (l == LogLevel::Error && m.find(c.expected) != std::string::npos &&
                                                    m.find("scenes/Broken.json") != std::string::npos);
        EXPECT_TRUE(found) << "expected an error containing: " << c.expected;
        // Exactly one, so a fault must not set off others: 10001 entries in a list or 65
        // components on an object are reported once, not once per entry too many.
        EXPECT_EQ(SceneLoader::faultCount() - before, 1) << c.expected;
        // Removes this case's objects so that the next one starts from an empty world.
        World::Get().DestroyAll();
    }
    EXPECT_EQ(SceneLoader::faultCount(), (int)cases.size());
}

// Recursing once per bracket could exhaust the stack, so the parser has to stop at a depth limit
// and return null.
TEST_F(LoaderTest, DeepJsonIsAnErrorNotACrash) {
    std::string deep = R"({"objects": [)";
    // The brackets are never closed, so the text is also malformed at its end. The check on
    // "nesting deeper" shows that the depth was reported, not the missing brackets.
    for (int i = 0; i < 100000; ++i) deep += "[";
    auto parsed = SceneLoader::ParseSceneText("Deep", deep);
    EXPECT_EQ(parsed, nullptr);
    EXPECT_TRUE(Logged("nesting deeper", LogLevel::Error));
}

// Makes two instances of one prefab, because a reference that leaked to the template or to the
// other instance would go unnoticed with one.
TEST_F(LoaderTest, PrefabInstancesGetTheirOwnInnerReferences) {
    Prefab p = Prefab::Load("critter");
    ASSERT_TRUE(p);
    GameObject* a = Object::Instantiate(p, Vector3{5, 0, 0}, Quaternion::identity());
    GameObject* b = Object::Instantiate(p);
    ASSERT_TRUE(a && b);
    auto* wa = a->GetComponent<Walker>();
    auto* wb = b->GetComponent<Walker>();
    EXPECT_EQ(wa->Speed, 3);
    EXPECT_EQ(wa->Friend.get(), a->transform()->Find("Eye")->gameObject());
    EXPECT_EQ(wb->Friend.get(), b->transform()->Find("Eye")->gameObject());
    EXPECT_EQ(wa->Buddy.get(), wa);
    // Eye sits at [0, 1, 0] under its root, so with the root at x = 5 its world x is 5 as well.
    // That ties Head to this instance, as the other was made without a position.
    EXPECT_NEAR(wa->Head->position().x, 5, 1e-5);
    // The binding stores "#root" as its target and 2 as its argument, so only this instance's
    // Walker may gain 2.
    wa->onPoke.Invoke();
    EXPECT_EQ(wa->poked, 2);
    EXPECT_EQ(wb->poked, 0);
}

// Copies an object that is already in the world, where references are live pointers into the
// source and have to be turned towards the matching parts of the copy.
TEST_F(LoaderTest, CloningALiveObjectRemapsReferencesIntoTheCopy) {
    GameObject* a = Object::Instantiate(Prefab::Load("critter"));
    // Differs from the prefab's 3, so finding 9 in the copy shows that the clone reads the live
    // object and not the prefab.
    a->GetComponent<Walker>()->Speed = 9;
    GameObject* c = Object::Instantiate(a, Vector3{0, 0, 10}, Quaternion::identity());
    auto* wc = c->GetComponent<Walker>();
    EXPECT_EQ(wc->Speed, 9);
    EXPECT_EQ(wc->Friend.get(), c->transform()->Find("Eye")->gameObject());
    EXPECT_EQ(wc->Buddy.get(), wc);
    // The event's target has to be remapped like the fields; otherwise the source's count would
    // rise instead of the copy's.
    wc->onPoke.Invoke();
    EXPECT_EQ(wc->poked, 2);
    EXPECT_EQ(a->GetComponent<Walker>()->poked, 0);
}

TEST_F(LoaderTest, InstanceOverridesApplyAfterThePrefabsOwnValues) {
    // Overrides are keyed by child path, then component, then field. "#x" is an id of the scene,
    // not of the prefab, so an override's references are looked up among the scene's objects.
    auto roots = LoadSceneText(R"({"objects": [
        {"id": "x", "name": "Target"},
        {"prefab": "critter", "name": "Big", "position": [0, 0, 7],
         "overrides": {"": {"Walker": {"Speed": 11, "Friend": "#x"}}}}]})");
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[1]->name(), "Big");
    auto* w = roots[1]->GetComponent<Walker>();
    // The prefab sets Speed to 3. If the overrides were applied first, 3 would overwrite 11.
    EXPECT_EQ(w->Speed, 11);
    EXPECT_EQ(w->Friend.get(), roots[0]);
    EXPECT_EQ(w->Head.get(), roots[1]->transform()->Find("Eye")) << "the prefab's own reference stays";
    EXPECT_NEAR(roots[1]->transform()->position().z, 7, 1e-6);
}

TEST_F(LoaderTest, AsyncLoadProgressRisesOverFramesThenCompletes) {
    auto op = SceneManager::LoadSceneAsync("Sample");
    std::vector<float> seen;
    // The limit of ten frames keeps a load that never finishes from hanging the test; the
    // assertion after the loop then reports it.
    for (int i = 0; i < 10 && !op->isDone(); ++i) {
        Step();
        seen.push_back(op->progress());
    }
    ASSERT_TRUE(op->isDone());
    EXPECT_GE(seen.size(), 3u) << "takes several frames";
    // Equal neighbours are allowed, as a frame may pass without progress; only a drop fails.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_LT(seen.front(), 1.0f);
    // Progress is read after each step, so the last sample comes from the frame that completed the
    // load.
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Sample");
}
}  // namespace

namespace {
TEST_F(LoaderTest, AFieldWithASetterIsStoredThroughItAndOnlyWithAValueThatLoaded) {
    // The value is raw JSON text. Where the setter is not called, Stamina must keep its initial
    // 10.
    struct Case {
        const char* value;
        std::vector<float> setterCalls;
        float stamina;
    };
    const Case cases[] = {
        {"150", {150}, 100},  // in range; the setter's own clamp applies
        {"0", {}, 10},        // out of range: refused before the setter
        {"\"x\"", {}, 10},    // not a number: refused before the setter
    };
    for (const Case& c : cases) {
        // Splices the value in as it stands, so 150 becomes a JSON number while "x", which brings
        // its own quotes, becomes a string.
        auto roots = LoadSceneText(std::string(R"({"objects": [{"name": "A", "components": [{"type": "Walker", "fields": {"Stamina": )") +
                                   c.value + "}}]}]}");
        ASSERT_EQ(roots.size(), 1u);
        auto* w = roots[0]->GetComponent<Walker>();
        // Comparing the whole vector checks the number of calls as well as the values: {150} means
        // one call, with the value not yet clamped.
        EXPECT_EQ(w->staminaSet, c.setterCalls) << c.value;
        EXPECT_FLOAT_EQ(w->Stamina, c.stamina) << c.value;
        World::Get().DestroyAll();
    }
}

// Poke takes an int, so each argument must convert in full or be refused. "3" passes, while "3x"
// and the empty string must not turn into 3 or 0.
TEST_F(LoaderTest, SentArgumentsThatDoNotConvertAreLoggedAndTheCallSkipped) {
    struct Case {
        Arg arg;
        int poked;       // what Poke(int) added; -1: skipped with an error
    };
    // 3e12 is far above the largest 32-bit int, 2147483647, so it has to be refused rather than
    // cast to a meaningless number.
    const Case cases[] = {
        {Arg(4), 4},
        {Arg(std::string("3")), 3},
        {Arg(2.6f), 3},  // a float value (a slider's) rounds
        {Arg(true), 1},
        {Arg(std::string("abc")), -1},
        {Arg(std::string("3x")), -1},
        {Arg(std::string("")), -1},
        {Arg(3e12f), -1},
    };
    for (const Case& c : cases) {
        GameObject* go = GameObject::Create("R");
        auto* w = go->AddComponent<Walker>();
        logs.Clear();
        // The cases follow the order of the alternatives in Arg: 1 is bool, 2 int, 3 float, and
        // the rest are taken as strings. If that order changes, std::get throws here. The bool
        // goes straight to the registry; the others are sent through the object.
        switch (c.arg.index()) {
            case 1: EXPECT_TRUE(TypeRegistry::Invoke(w, "Poke", c.arg)); break;
            case 2: go->SendMessage("Poke", std::get<int>(c.arg)); break;
            case 3: go->SendMessage("Poke", std::get<float>(c.arg)); break;
            default: go->SendMessage("Poke", std::get<std::string>(c.arg)); break;
        }
        // A refused call must leave two traces, an untouched count and an error naming the object,
        // component and method. A call that went through must log no skip.
        if (c.poked < 0) {
            EXPECT_EQ(w->poked, 0);
            EXPECT_TRUE(Logged("R/Walker.Poke: the argument", LogLevel::Error)) << c.arg.index();
            EXPECT_TRUE(Logged("is not an int; call skipped", LogLevel::Error));
        } else {
            EXPECT_EQ(w->poked, c.poked);
            EXPECT_FALSE(Logged("call skipped"));
        }
        Object::Destroy(go);
        Step();
    }
}

// Neither binding has an "arg", so each takes the value given to Invoke. One value is thus tried
// as an int for Poke and as a bool for SetActive.
TEST_F(LoaderTest, ABindingRunWithAnUnfitValueIsSkippedWithAnError) {
    auto roots = LoadSceneText(R"({"objects": [{"id": "a", "name": "A", "components": [{"type": "Walker",
        "fields": {"onPoke": [{"target": "#a", "method": "Poke"}, {"target": "#a", "method": "SetActive"}]}}]}]})");
    auto* w = roots[0]->GetComponent<Walker>();
    w->onPoke.Invoke(Arg(std::string("lots")));
    EXPECT_EQ(w->poked, 0);
    EXPECT_TRUE(roots[0]->activeSelf()) << "SetActive(\"lots\") is skipped, not taken as false";
    EXPECT_TRUE(Logged("A/Walker.Poke: the argument \"lots\" is not an int", LogLevel::Error));
    EXPECT_TRUE(Logged("A/GameObject.SetActive: the argument \"lots\" is not a bool", LogLevel::Error));
    // The same event runs again with text that does convert, which shows that a skipped call does
    // not disable the binding.
    w->onPoke.Invoke(Arg(std::string("5")));
    EXPECT_EQ(w->poked, 5);
}

// Adds a block with two settings groups and two objects. The render group has two values, so a
// test can tell merging key by key from replacing the whole group.
class IncludeTest : public LoaderTest {
protected:
    void SetUp() override {
        // The base clears the loader's cache, so the block is defined after it.
        LoaderTest::SetUp();
        SceneLoader::DefineBlock("daylight", R"({
            "settings": {"render": {"fog": true, "fogStart": 70}, "physics": {"gravity": [0, -9.81, 0]}},
            "objects": [{"id": "sun", "name": "Sun"}, {"name": "Ground"}]})");
    }
};

TEST_F(IncludeTest, BlocksLendObjectsAndSettingsThatTheSceneMayOverride) {
    // The scene writes only fog, so a merge that stopped at the "render" level would lose
    // fogStart. "#sun" is an id from the block, not from the scene's own text.
    auto parsed = SceneLoader::ParseSceneText("Day", R"({"include": "daylight",
        "settings": {"render": {"fog": false}},
        "objects": [{"name": "Watcher", "components": [{"type": "Walker", "fields": {"Friend": "#sun"}}]}]})");
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->settings["render"]["fog"], false) << "the scene's own value wins";
    EXPECT_EQ(parsed->settings["render"]["fogStart"], 70) << "the block's other values stay";
    // Exact comparison works because the JSON text and the C++ literal are the same decimal and
    // give the same double.
    EXPECT_EQ(parsed->settings["physics"]["gravity"][1], -9.81);
    // Parsing and building are separate steps: the merged settings can be read before any object
    // exists.
    auto roots = SceneLoader::Instantiate(*parsed);
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0]->name(), "Sun") << "a block's objects come first, in its order";
    EXPECT_EQ(roots[1]->name(), "Ground");
    EXPECT_EQ(roots[2]->GetComponent<Walker>()->Friend.get(), roots[0]) << "the scene sees the block's ids";
    EXPECT_EQ(SceneLoader::faultCount(), 0);
}

// An included block has its own file, so a fault in it must name blocks/... and not the scene that
// asked for it.
TEST_F(IncludeTest, FaultsNameTheFileTheyAreIn) {
    SceneLoader::DefineBlock("typo", R"({"objects": [{"name": "Lamp", "positon": [0, 1, 0]}], "objectz": []})");
    // The two blocks include each other. Starting from loop_a, the circle closes when loop_b asks
    // for loop_a again, so the fault is placed in loop_b's file and lists the chain "loop_a >
    // loop_b > loop_a".
    SceneLoader::DefineBlock("loop_a", R"({"include": "loop_b"})");
    SceneLoader::DefineBlock("loop_b", R"({"include": ["daylight", "loop_a"]})");
    // The order of the expected faults counts: for "typo" the unknown member of the file comes
    // before the one on Lamp, although it is written after it.
    struct Case {
        const char* scene;
        std::vector<std::string> expected;  // every fault, in full up to the end of its text
    };
    const Case cases[] = {
        {R"({"include": "typo"})",
         {"blocks/typo.json: unknown member \"objectz\"", "blocks/typo.json: Lamp: unknown member \"positon\""}},
        {R"({"include": "nowhere"})",
         {"scenes/Inc.json.include: missing block \"nowhere\" (content/blocks/nowhere.json)"}},
        {R"({"include": ["daylight", 3]})", {"scenes/Inc.json.include[1]: expected a block name"}},
        {R"({"include": "loop_a"})",
         {"blocks/loop_b.json.include: block \"loop_a\" includes itself (loop_a > loop_b > loop_a)"}},
        {R"({"include": "daylight", "settings": 5})", {"scenes/Inc.json.settings: expected an object"}},
    };
    for (const Case& c : cases) {
        logs.Clear();
        SceneLoader::ResetFaultCount();
        auto parsed = SceneLoader::ParseSceneText("Inc", c.scene);
        // A missing, looping or malformed include is a fault but not a failed parse, so a scene
        // still comes back.
        ASSERT_NE(parsed, nullptr);
        SceneLoader::Instantiate(*parsed);
        // Gathers the errors of both parsing and building. Comparing complete lists makes an
        // additional error fail the test, which a search for a substring would miss.
        std::vector<std::string> errors;
        for (auto& [level, m] : logs.lines())
            if (level == LogLevel::Error) errors.push_back(m);
        EXPECT_EQ(errors, c.expected) << c.scene;
        World::Get().DestroyAll();
    }
}

// The validator builds through the same path as the game, so both report the same faults.
TEST_F(LoaderTest, TheValidatorReportsWhatLoadingReports) {
    namespace fs = std::filesystem;
    // Real files are written here, since the validator and ParseSceneFile look for content on disk
    // instead of taking text from the test.
    fs::path content = fs::path(dataDir) / "content";
    // The folder is created first because ofstream does not create one. The stream is a temporary,
    // so the file is closed by the end of the statement and complete before it is read.
    auto write = [&](const std::string& rel, const std::string& text) {
        fs::create_directories((content / rel).parent_path());
        std::ofstream(content / rel) << text;
    };
    write("prefabs/thing.json", R"({"name": "Thing", "id": "t", "components": [{"type": "Walker",
        "fields": {"onPoke": [{"target": "#t", "method": "Poke", "arg": "two"}]}}]})");
    write("blocks/shared.json", R"({"objects": [{"name": "Lamp", "components": [{"type": "Walker", "fields": {"Weight": -1}}]}]})");
    // Loading this scene meets four faults: the misspelt member, the Offset of 99, and one each
    // from the prefab and the block it uses.
    write("scenes/Bad.json", R"({"include": "shared", "objects": [
        {"prefab": "thing", "name": "T", "overides": {}},
        {"name": "W", "components": [{"type": "Walker", "fields": {"Offset": [0, 0, 99]}}]}]})");
    EngineContext::Configure(dataDir, content.string());
    // Comes after the switch to the new content folder, so that nothing cached from before stands
    // in for the files just written.
    SceneLoader::ClearCache();

    // Returns the errors since the previous call and clears the log, which keeps the two runs
    // apart. A set drops repeats, so a fault met twice by the validator still compares equal to
    // the same fault met once by loading.
    auto errors = [&] {
        std::set<std::string> out;
        for (auto& [level, m] : logs.lines())
            if (level == LogLevel::Error) out.insert(m);
        logs.Clear();
        return out;
    };
    logs.Clear();
    int faults = SceneLoader::ValidateAll();
    std::set<std::string> validated = errors();
    auto parsed = SceneLoader::ParseSceneFile("Bad");
    ASSERT_NE(parsed, nullptr);
    SceneLoader::Instantiate(*parsed);
    std::set<std::string> loaded = errors();

    EXPECT_EQ(validated, loaded);
    EXPECT_EQ(loaded.size(), 4u);
    // Four faults come from the scene, plus the prefab's and the block's once more when each is
    // checked alone: 4 + 2 = 6.
    EXPECT_EQ(faults, 6) << "the prefab and the block are also checked on their own";
    for (const char* part : {"Bad.json: T: unknown member \"overides\"", "W/Walker.Offset: 99 is out of range",
                             "shared.json: Lamp/Walker.Weight: -1 kg", "thing.json: Thing/Walker.onPoke[0].arg"}) {
        bool found = false;
        for (const std::string& m : loaded) found = found || m.find(part) != std::string::npos;
        EXPECT_TRUE(found) << part;
    }
    // Keeps content cached from this test's files out of later loads.
    SceneLoader::ClearCache();
}

TEST_F(LoaderTest, TheRegistryListingGivesTypesRangesUnitsDefaultsAndMethods) {
    nlohmann::json types = SceneLoader::DescribeTypes();
    ASSERT_TRUE(types["components"].contains("Walker"));
    const nlohmann::json& walker = types["components"]["Walker"];
    const nlohmann::json& f = walker["fields"];
    EXPECT_EQ(f["Weight"]["type"], "float");
    // An absent bound has no key, so a minimum alone gives just "min".
    EXPECT_EQ(f["Weight"]["range"], nlohmann::json({{"min", 0}}));
    EXPECT_EQ(f["Weight"]["unit"], "kg");
    EXPECT_EQ(f["Weight"]["default"], 0);
    // Exclusive bounds have keys of their own, "above" and "below", so a reader of the listing can
    // tell them from the inclusive "min" and "max".
    EXPECT_EQ(f["Stamina"]["range"], nlohmann::json({{"above", 0}, {"below", 1000}}));
    EXPECT_EQ(f["Stamina"]["default"], 10);
    EXPECT_EQ(f["Offset"]["range"], nlohmann::json({{"min", -10}, {"max", 10}}));
    EXPECT_EQ(f["Speed"]["default"], 1);
    EXPECT_FALSE(f["Speed"].contains("range"));
    EXPECT_EQ(f["mood"]["default"], "Calm");
    EXPECT_EQ(f["mood"]["members"], nlohmann::json({"Calm", "Angry", "Scared"}));
    EXPECT_EQ(f["Tint"]["default"], nlohmann::json({0, 0, 0, 1}));
    EXPECT_EQ(f["Buddy"]["type"], "Walker reference \"#id\"");
    // An unset reference is listed as null, not left out.
    EXPECT_TRUE(f["Buddy"]["default"].is_null());
    EXPECT_EQ(walker["methods"]["Poke"]["arg"], "int");
    EXPECT_EQ(walker["methods"]["Wake"]["arg"], "none");

    // A subclass lists its base's fields with its own; nested records get an entry of their own.
    const nlohmann::json& runner = types["components"]["Runner"];
    EXPECT_EQ(runner["base"], "Walker");
    EXPECT_EQ(runner["fields"]["Sprint"]["default"], 2);
    EXPECT_EQ(runner["fields"]["Weight"]["range"], f["Weight"]["range"]);
    // Takes the record's name from the field's type text by cutting off "array of ", then uses it
    // as the key into "records". This checks that the two agree without fixing the name here.
    std::string leg = f["Legs"]["type"].get<std::string>().substr(std::string("array of ").size());
    ASSERT_TRUE(types["records"].contains(leg)) << leg;
    EXPECT_EQ(types["records"][leg]["fields"]["length"]["unit"], "m");
    EXPECT_EQ(types["records"][leg]["fields"]["length"]["default"], 0);

    // The text parses back to the same listing and two listings are the same text.
    std::string text = types.dump(2);
    EXPECT_EQ(nlohmann::json::parse(text), types);
    // Equal text, not just equal values: the order of the entries must not vary from one call to
    // the next.
    EXPECT_EQ(SceneLoader::DescribeTypes().dump(2), text);
    EXPECT_TRUE(World::Get().objects().empty()) << "the scratch objects are gone";
}
}  // namespace

namespace {
// The two flags make the lower and the upper bound exclusive, in that order: {-1, inf, true,
// false} reads "above -1" and refuses -1 itself.
TEST(FieldRange, BoundsReadAsWrittenAndExclusiveBoundsAreRefused) {
    // Infinity marks a side without a bound, and the description leaves that side out: 0 to
    // infinity reads "at least 0".
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        FieldRange range;
        const char* text;
        std::vector<double> inside, outside;
    };
    const Case cases[] = {
        {{0, 1e6, false, false}, "0 to 1000000", {0, 1e6}, {-0.001, 1e6 + 1}},
        {{0, 180, true, true}, "above 0 and below 180", {0.001, 179.9}, {0, 180}},
        {{0, inf, false, false}, "at least 0", {0, 1e30}, {-1e-9}},
        {{-inf, 0.5, false, false}, "at most 0.5", {-1e30, 0.5}, {0.51}},
        {{-1, inf, true, false}, "above -1", {-0.5}, {-1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.range.Describe(), c.text);
        EXPECT_TRUE(c.range.limited());
        for (double v : c.inside) EXPECT_TRUE(c.range.Contains(v)) << c.text << " " << v;
        for (double v : c.outside) EXPECT_FALSE(c.range.Contains(v)) << c.text << " " << v;
        // NaN compares false with every number, so a check that only looks for values below or
        // above the bounds would let it in.
        EXPECT_FALSE(c.range.Contains(std::nan(""))) << c.text;
    }
    // A range nobody set has no bounds, which is how an unrestricted field is told apart.
    EXPECT_FALSE(FieldRange{}.limited());
}
}  // namespace
