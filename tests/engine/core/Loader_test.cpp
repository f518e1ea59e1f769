#include <gtest/gtest.h>

#include "engine/core/Loader.h"
#include "engine/core/World.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/SceneManager.h"
#include "support/EngineTest.h"

enum class Mood { Calm, Angry, Scared = 5 };
LONGSHOT_ENUM(Mood, Calm, Angry, Scared)

namespace {
struct Leg {
    std::string name;
    float length = 0;
    Ref<GameObject> target;
    static void Reflect(Reflector<Leg>& r) {
        r.field("name", &Leg::name).field("length", &Leg::length).field("target", &Leg::target);
    }
};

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
    int poked = 0;
    void Poke(int n) { poked += n; }
    static void Reflect(Reflector<Walker>& r) {
        r.field("Speed", &Walker::Speed).field("Weight", &Walker::Weight).field("Label", &Walker::Label)
            .field("Offset", &Walker::Offset).field("Tint", &Walker::Tint).field("mood", &Walker::mood)
            .field("Friend", &Walker::Friend).field("Head", &Walker::Head).field("Buddy", &Walker::Buddy)
            .field("Legs", &Walker::Legs).field("Numbers", &Walker::Numbers).field("Spawn", &Walker::Spawn)
            .field("onPoke", &Walker::onPoke).method("Poke", &Walker::Poke);
    }
};
LONGSHOT_COMPONENT(Walker)

class Runner : public Walker {
public:
    float Sprint = 2;
    static void Reflect(Reflector<Runner>& r) { r.base<Walker>().field("Sprint", &Runner::Sprint); }
};
LONGSHOT_COMPONENT(Runner)

class LoaderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SceneLoader::ClearCache();
        SceneLoader::ResetFaultCount();
        SceneLoader::DefinePrefab("critter", R"({"name": "Critter", "id": "root",
            "components": [{"type": "Walker", "fields": {"Speed": 3, "Friend": "#eye", "Head": "#eye",
                             "Buddy": "#root", "onPoke": [{"target": "#root", "method": "Poke", "arg": 2}]}}],
            "children": [{"name": "Eye", "id": "eye", "position": [0, 1, 0]}]})");
    }
};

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
    EXPECT_NEAR(r->Tint.g, 128 / 255.0f, 1e-6);
    EXPECT_EQ(r->mood, Mood::Scared);
    EXPECT_EQ(r->Friend.get(), roots[1]);
    EXPECT_EQ(r->Head->name(), "Head");
    EXPECT_EQ(r->Buddy.get(), roots[1]->GetComponent<Walker>());
    ASSERT_EQ(r->Legs.size(), 1u);
    EXPECT_EQ(r->Legs[0].target.get(), roots[1]);
    EXPECT_EQ(r->Numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(r->Spawn);
    EXPECT_FLOAT_EQ(r->Sprint, 7);
    EXPECT_EQ(SceneLoader::faultCount(), 0);
}

TEST_F(LoaderTest, EveryFaultNamesFileObjectAndFieldAndLoadingGoesOn) {
    SceneLoader::ResetFaultCount();
    struct Case {
        const char* scene;
        const char* expected;
    };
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
    };
    for (auto& c : cases) {
        logs.Clear();
        auto roots = LoadSceneText(c.scene, "Broken");
        EXPECT_EQ(roots.size(), 1u) << "loading goes on: " << c.scene;
        bool found = false;
        for (auto& [l, m] : logs.lines()) found = found || (l == LogLevel::Error && m.find(c.expected) != std::string::npos &&
                                                    m.find("scenes/Broken.json") != std::string::npos);
        EXPECT_TRUE(found) << "expected an error containing: " << c.expected;
        World::Get().DestroyAll();
    }
    EXPECT_EQ(SceneLoader::faultCount(), (int)cases.size());
}

TEST_F(LoaderTest, DeepJsonIsAnErrorNotACrash) {
    std::string deep = R"({"objects": [)";
    for (int i = 0; i < 100000; ++i) deep += "[";
    auto parsed = SceneLoader::ParseSceneText("Deep", deep);
    EXPECT_EQ(parsed, nullptr);
    EXPECT_TRUE(Logged("nesting deeper", LogLevel::Error));
}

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
    EXPECT_NEAR(wa->Head->position().x, 5, 1e-5);
    wa->onPoke.Invoke();
    EXPECT_EQ(wa->poked, 2);
    EXPECT_EQ(wb->poked, 0);
}

TEST_F(LoaderTest, CloningALiveObjectRemapsReferencesIntoTheCopy) {
    GameObject* a = Object::Instantiate(Prefab::Load("critter"));
    a->GetComponent<Walker>()->Speed = 9;
    GameObject* c = Object::Instantiate(a, Vector3{0, 0, 10}, Quaternion::identity());
    auto* wc = c->GetComponent<Walker>();
    EXPECT_EQ(wc->Speed, 9);
    EXPECT_EQ(wc->Friend.get(), c->transform()->Find("Eye")->gameObject());
    EXPECT_EQ(wc->Buddy.get(), wc);
    wc->onPoke.Invoke();
    EXPECT_EQ(wc->poked, 2);
    EXPECT_EQ(a->GetComponent<Walker>()->poked, 0);
}

TEST_F(LoaderTest, InstanceOverridesApplyAfterThePrefabsOwnValues) {
    auto roots = LoadSceneText(R"({"objects": [
        {"id": "x", "name": "Target"},
        {"prefab": "critter", "name": "Big", "position": [0, 0, 7],
         "overrides": {"": {"Walker": {"Speed": 11, "Friend": "#x"}}}}]})");
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[1]->name(), "Big");
    auto* w = roots[1]->GetComponent<Walker>();
    EXPECT_EQ(w->Speed, 11);
    EXPECT_EQ(w->Friend.get(), roots[0]);
    EXPECT_EQ(w->Head.get(), roots[1]->transform()->Find("Eye")) << "the prefab's own reference stays";
    EXPECT_NEAR(roots[1]->transform()->position().z, 7, 1e-6);
}

TEST_F(LoaderTest, AsyncLoadProgressRisesOverFramesThenCompletes) {
    auto op = SceneManager::LoadSceneAsync("Sample");
    std::vector<float> seen;
    for (int i = 0; i < 10 && !op->isDone(); ++i) {
        Step();
        seen.push_back(op->progress());
    }
    ASSERT_TRUE(op->isDone());
    EXPECT_GE(seen.size(), 3u) << "takes several frames";
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_LT(seen.front(), 1.0f);
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Sample");
}
}  // namespace
