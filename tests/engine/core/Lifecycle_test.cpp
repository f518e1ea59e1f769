/*
 * Drives the engine's object lifecycle through small scenes and checks what the objects report. A
 * component appends each callback it receives to one shared list, and tests compare that list with
 * the exact expected order after stepping frames. The list outlives a test, so the fixture empties
 * it before each one. Later tests leave the list alone and check handles, delayed destruction,
 * lookups, messages and transforms directly. Destruction is deferred throughout: Destroy only
 * marks an object, and a step or an end-of-frame flush must follow before handles read empty.
 */
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/World.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "support/EngineTest.h"

namespace {
std::vector<std::string> g_calls;

// Turns each callback into one "label.Callback" entry in g_calls, so a single list comparison
// checks which callbacks ran, on which object and in what order.
class Probe : public Behaviour {
public:
    std::string label = "p";
    void Awake() override { g_calls.push_back(label + ".Awake"); }
    void OnEnable() override { g_calls.push_back(label + ".OnEnable"); }
    void Start() override { g_calls.push_back(label + ".Start"); }
    void Update() override { g_calls.push_back(label + ".Update"); }
    void OnDisable() override { g_calls.push_back(label + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(label + ".OnDestroy"); }
    // Reflection lets scene JSON set the label; the scene load test needs it to tell its four
    // probes apart.
    static void Reflect(Reflector<Probe>& r) { r.field("label", &Probe::label); }
};
LONGSHOT_COMPONENT(Probe)

using Calls = std::vector<std::string>;

class LifecycleTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_calls.clear();
    }

public:
    // Builds an object with one Probe on it. The label is assigned only after AddComponent
    // returns, so on an active object Awake and OnEnable have already been recorded under the
    // default "p".
    Probe* Make(const std::string& label, bool active = true, Transform* parent = nullptr) {
        GameObject* go = GameObject::Create(label, parent);
        // Must come before AddComponent: on an object that is still active, the new component
        // would wake at once and the inactive cases would record callbacks too early.
        if (!active) go->SetActive(false);
        auto* p = go->AddComponent<Probe>();
        p->label = label;
        return p;
    }
};

TEST_F(LifecycleTest, CallbackOrderAcrossCreateActivateDeactivateDestroy) {
    struct Case {
        const char* what;
        std::function<void(LifecycleTest&)> act;
        Calls expected;
    };
    // AddComponent on an active object wakes it at once; the label is set after Awake, so it reads "p".
    std::vector<Case> cases = {
        {"created active, then a frame",
         [](LifecycleTest& t) {
             t.Make("a");
             t.Step();
         },
         {"p.Awake", "p.OnEnable", "a.Start", "a.Update"}},
        {"created inactive: nothing until activated",
         [](LifecycleTest& t) {
             // The object is inactive when the component arrives, so Awake waits for activation.
             // By then the label is set, which is why this case expects "b.Awake" and not
             // "p.Awake".
             Probe* p = t.Make("b", false);
             t.Step();
             g_calls.push_back("--");
             p->gameObject()->SetActive(true);
             t.Step();
         },
         {"--", "b.Awake", "b.OnEnable", "b.Start", "b.Update"}},
        {"deactivate and reactivate: no second Awake or Start",
         [](LifecycleTest& t) {
             Probe* p = t.Make("c");
             t.Step();
             g_calls.clear();
             p->gameObject()->SetActive(false);
             t.Step();
             p->gameObject()->SetActive(true);
             t.Step();
         },
         {"c.OnDisable", "c.OnEnable", "c.Update"}},
        {"destroy takes effect at the end of the frame",
         [](LifecycleTest& t) {
             Probe* p = t.Make("d");
             t.Step();
             g_calls.clear();
             // Destroy records nothing by itself: the marker pushed next comes first in the
             // expected list, and the object still gets its Update in the frame that removes it.
             Object::Destroy(p->gameObject());
             g_calls.push_back("--");
             t.Step();
         },
         {"--", "d.Update", "d.OnDisable", "d.OnDestroy"}},
        {"a child destroyed under an active parent stays gone (started or not)",
         [](LifecycleTest& t) {
             Probe* parent = t.Make("g");
             Probe* started = t.Make("h", true, parent->transform());
             t.Step();
             // Created after the step, so it has been awake but never started. Its removal must
             // still give OnDisable and OnDestroy, with no Start in between.
             Probe* fresh = t.Make("i", true, parent->transform());
             g_calls.clear();
             Object::Destroy(started->gameObject());
             Object::Destroy(fresh->gameObject());
             t.FlushEndOfFrame();
             g_calls.push_back("--");
             // Two further frames would show a Start or Update from either child if one were still
             // queued; only the parent's two updates may appear.
             t.Step(2);
         },
         {"h.OnDisable", "h.OnDestroy", "i.OnDisable", "i.OnDestroy", "--", "g.Update", "g.Update"}},
        {"disabled behaviour: Awake but no OnEnable, Start or Update",
         [](LifecycleTest& t) {
             GameObject* go = GameObject::Create("e");
             go->SetActive(false);
             auto* p = go->AddComponent<Probe>();
             p->label = "e";
             // Disabled while the object is still inactive, so the later activation delivers Awake
             // alone. Disabling it after activation would let OnEnable through first.
             p->SetEnabled(false);
             go->SetActive(true);
             t.Step();
         },
         {"e.Awake"}},
        {"a parent's deactivation reaches the child",
         [](LifecycleTest& t) {
             Probe* parent = t.Make("f");
             Probe* child = t.Make("g", true, parent->transform());
             t.Step();
             g_calls.clear();
             parent->gameObject()->SetActive(false);
             // The child's own flag stays true while its effective state turns false, because the
             // latter also depends on its ancestors.
             EXPECT_FALSE(child->gameObject()->activeInHierarchy());
             EXPECT_TRUE(child->gameObject()->activeSelf());
         },
         {"f.OnDisable", "g.OnDisable"}},
        {"a child of an inactive parent, destroyed, never comes alive on its way out",
         [](LifecycleTest& t) {
             Probe* parent = t.Make("h");
             Probe* child = t.Make("i", true, parent->transform());
             t.Step();
             parent->gameObject()->SetActive(false);
             // Cleared after the deactivation, whose OnDisable calls are not the subject. The
             // child is already disabled here, so its destruction owes only OnDestroy.
             g_calls.clear();
             Object::Destroy(child->gameObject());
             t.Step();
             g_calls.push_back("--");
             t.Step();  // a frame with nothing of it left on the frame lists
         },
         {"i.OnDestroy", "--"}},
    };
    for (auto& c : cases) {
        g_calls.clear();
        c.act(*this);
        EXPECT_EQ(g_calls, c.expected) << c.what;
        // Removes this case's objects so they cannot update during the next one. Callbacks
        // recorded by the removal are dropped by the clear at the top of the loop.
        World::Get().DestroyAll();
    }
}

// Three phases must show in the list: Awake and OnEnable object by object with parent C before
// child D, then every Start, then every Update. Inactive B adds nothing. Reading "A.Awake" rather
// than "p.Awake" also shows that fields are filled in before Awake runs.
TEST_F(LifecycleTest, SceneLoadWakesEveryObjectBeforeAnyStart) {
    LoadSceneText(R"({"objects": [
        {"name": "A", "components": [{"type": "Probe", "fields": {"label": "A"}}]},
        {"name": "B", "active": false, "components": [{"type": "Probe", "fields": {"label": "B"}}]},
        {"name": "C", "components": [{"type": "Probe", "fields": {"label": "C"}}],
         "children": [{"name": "D", "components": [{"type": "Probe", "fields": {"label": "D"}}]}]}]})");
    Step();
    Calls expected = {"A.Awake", "A.OnEnable", "C.Awake", "C.OnEnable", "D.Awake", "D.OnEnable",
                      "A.Start", "C.Start",  "D.Start",  "A.Update", "C.Update",  "D.Update"};
    EXPECT_EQ(g_calls, expected);
}

TEST_F(LifecycleTest, RefReadsEmptyOnlyAfterDestructionTakesEffect) {
    Probe* p = Make("r");
    Ref<Probe> ref(p);
    Ref<GameObject> goRef(p->gameObject());
    Object::Destroy(p->gameObject());
    EXPECT_TRUE(ref) << "still there until the end of the frame";
    Step();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(goRef);
    EXPECT_EQ(ref.get(), nullptr);
    // A new object reusing the slot does not revive the old handle.
    Probe* q = Make("s");
    EXPECT_FALSE(ref);
    // Ties the fresh handle to the new object, so the empty old handle cannot be explained by
    // handles failing in general.
    EXPECT_EQ(Ref<Probe>(q).get(), q);
}

TEST_F(LifecycleTest, HandlesResolveWhileTheObjectTableGrows) {
    // Handles are read straight from the table: they must follow it as it grows and moves.
    Probe* first = Make("first");
    Ref<Probe> firstRef(first);
    // Keeps each handle beside the raw pointer it should resolve to. The pointer is the expected
    // value, so it may be compared but not followed once its object is destroyed.
    std::vector<std::pair<Ref<GameObject>, GameObject*>> made;
    for (int i = 0; i < 5000; ++i) {
        GameObject* go = GameObject::Create("grown" + std::to_string(i));
        made.push_back({Ref<GameObject>(go), go});
    }
    EXPECT_EQ(firstRef.get(), first);
    // ASSERT stops at the first mismatch, which avoids thousands of identical failures and a
    // dereference through go after one has gone wrong.
    for (const auto& [ref, go] : made) ASSERT_EQ(ref.get(), go) << go->name();
    Object::Destroy(made.back().second);
    Step();
    EXPECT_EQ(made.back().first.get(), nullptr) << "the last slot's object is gone";
    EXPECT_EQ(made.front().first.get(), made.front().second);
    EXPECT_EQ(ObjectHandle{}.get(), nullptr) << "an empty handle";
    EXPECT_EQ((ObjectHandle{UINT32_MAX - 1, 1}).get(), nullptr) << "a slot past the table";
}

TEST_F(LifecycleTest, DestroyComponentAloneAndDelayedDestroy) {
    Probe* p = Make("x");
    GameObject* go = p->gameObject();
    Object::Destroy(p);
    EXPECT_EQ(go->GetComponent<Probe>(), nullptr) << "a component marked for destruction is not found";
    Step();
    // The one component left is the transform; destroying the Probe leaves its object alive, so go
    // can still be used below.
    EXPECT_EQ(go->components().size(), 1u);
    Ref<GameObject> ref(go);
    Object::Destroy(go, 0.5f);
    // 0.4 s is short of the 0.5 s delay, so the object remains; the next 0.2 s brings the total to
    // 0.6 s and it goes.
    StepSeconds(0.4);
    EXPECT_TRUE(ref);
    StepSeconds(0.2);
    EXPECT_FALSE(ref);
}

// Both objects are made the same way and differ only in the DontDestroyOnLoad call, so that call
// alone accounts for one surviving the load.
TEST_F(LifecycleTest, DontDestroyOnLoadSurvivesSceneLoad) {
    // Scenes come from content/; the sample scene is always shipped.
    GameObject* keep = GameObject::Create("Keep");
    GameObject* drop = GameObject::Create("Drop");
    Object::DontDestroyOnLoad(keep);
    Ref<GameObject> k(keep), d(drop);
    ASSERT_TRUE(World::Get().LoadSceneNow("Sample"));
    EXPECT_TRUE(k);
    EXPECT_FALSE(d);
}

// Three probes exist: Alpha and Child active, Beta inactive. Beta shares Alpha's tag but must not
// be found by name or tag, and the type search gives 2 by default and 3 when inactive objects are
// asked for.
TEST_F(LifecycleTest, FindFunctionsSkipInactiveObjects) {
    Probe* a = Make("Alpha");
    a->gameObject()->SetTag("TagA");
    Probe* b = Make("Beta", false);
    b->gameObject()->SetTag("TagA");
    Make("Child", true, a->transform());
    EXPECT_EQ(GameObject::Find("Alpha"), a->gameObject());
    EXPECT_EQ(GameObject::Find("Beta"), nullptr);
    EXPECT_EQ(GameObject::Find("Alpha/Child")->name(), "Child");
    EXPECT_EQ(GameObject::FindWithTag("TagA"), a->gameObject());
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("TagA").size(), 1u);
    EXPECT_EQ(Object::FindObjectsOfType<Probe>().size(), 2u);
    EXPECT_EQ(Object::FindObjectsOfType<Probe>(true).size(), 3u);
}

class Receiver : public Behaviour {
public:
    int hits = 0;
    int last = 0;
    void Hit() { ++hits; }
    void HitWith(int v) { last = v; }
    static void Reflect(Reflector<Receiver>& r) { r.method("Hit", &Receiver::Hit).method("HitWith", &Receiver::HitWith); }
};
LONGSHOT_COMPONENT(Receiver)

TEST_F(LifecycleTest, SendMessageReachesReflectedMethodsAndIgnoresMissingOnes) {
    GameObject* go = GameObject::Create("R");
    auto* r = go->AddComponent<Receiver>();
    // A second component without these methods sits on the same object, so delivery has to pass
    // over it without logging anything.
    go->AddComponent<Probe>();
    go->SendMessage("Hit");
    go->SendMessage("HitWith", 7);
    go->SendMessage("NoSuchMethod");
    EXPECT_EQ(r->hits, 1);
    EXPECT_EQ(r->last, 7);
    EXPECT_FALSE(Logged("NoSuchMethod"));
}

TEST_F(LifecycleTest, TransformHierarchyKeepsWorldPoseOnReparent) {
    GameObject* p = GameObject::Create("P");
    p->transform()->SetPosition({10, 0, 0});
    p->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    GameObject* c = GameObject::Create("C");
    // Placed in world space before parenting. Passing true to SetParent must then recompute the
    // local pose so that the world position stays (10, 0, 5) under a moved and turned parent.
    c->transform()->SetPosition({10, 0, 5});
    c->transform()->SetParent(p->transform(), true);
    Vector3 w = c->transform()->position();
    EXPECT_NEAR(w.x, 10, 1e-4);
    EXPECT_NEAR(w.z, 5, 1e-4);
    // Local +Z of a parent turned 90 degrees about Y is world +X.
    Vector3 f = p->transform()->forward();
    EXPECT_NEAR(f.x, 1, 1e-5);
    EXPECT_NEAR(f.z, 0, 1e-5);
    GameObject* d = GameObject::Create("D");
    d->transform()->SetLocalPosition({0, 0, 1});
    // With false the local offset is kept and the world position changes: local (0, 0, 1) turns
    // into world (1, 0, 0), and adding the parent's x of 10 gives 11.
    d->transform()->SetParent(p->transform(), false);
    EXPECT_NEAR(d->transform()->position().x, 11, 1e-4);
    EXPECT_EQ(p->transform()->Find("D"), d->transform());
    // The parent has two children by now, C and D, so index 5 must give null and a logged message
    // rather than a crash.
    EXPECT_EQ(p->transform()->GetChild(5), nullptr);
    EXPECT_TRUE(Logged("out of range"));
}
// Versions and world poses under a stream of moves, reparents and reads: whenever a transform's
// world position changed since someone last read its version, the version it shows now differs,
// and every position read is the sum of the local offsets up the chain at that moment.
TEST_F(LifecycleTest, TransformVersionsShowEveryChangeTheirReadersMissed) {
    constexpr int kNodes = 7;
    std::vector<Transform*> t;
    for (int i = 0; i < kNodes; ++i) t.push_back(GameObject::Create("N" + std::to_string(i))->transform());
    // A root with two chains under it, and one loose root.
    const int parents[kNodes] = {-1, 0, 1, 2, 0, 4, -1};
    for (int i = 0; i < kNodes; ++i)
        if (parents[i] >= 0) t[i]->SetParent(t[parents[i]], false);
    // Works the position out afresh by adding local offsets up to the root. A plain sum is enough
    // because this test never rotates or scales a node; adding either would make the reference
    // wrong.
    auto reference = [&](int i) {
        Vector3 w;
        for (Transform* x = t[i]; x; x = x->parent()) w = w + x->localPosition();
        return w;
    };
    struct Seen {
        bool read = false;
        uint32_t version = 0;
        Vector3 world;
    } seen[kNodes];
    uint32_t rng = 12345;
    // A fixed seed makes every run take the same steps, so a reported step number can be
    // reproduced. The shift drops the low bits, which repeat quickly in this kind of generator.
    auto next = [&](int n) {
        rng = rng * 1664525u + 1013904223u;
        return (int)((rng >> 8) % (uint32_t)n);
    };
    int checked = 0;
    for (int step = 0; step < 3000; ++step) {
        const int i = next(kNodes);
        switch (next(4)) {
            case 0:
                t[i]->SetLocalPosition({(float)next(9), (float)next(9), (float)next(9)});
                break;
            case 1: {
                // Reparent without keeping the world pose, never under itself.
                Transform* np = next(3) == 0 ? nullptr : t[next(kNodes)];
                // Skips the move when the new parent lies below t[i]. A loop in the hierarchy
                // would keep reference() climbing forever.
                if (np && np->IsChildOf(t[i])) break;
                t[i]->SetParent(np, false);
                break;
            }
            case 2: {
                const uint32_t v = t[i]->version();
                const Vector3 w = reference(i);
                // Exact comparison works because offsets are whole numbers from 0 to 8, whose sums
                // floats hold exactly. Only a real move demands a new version; a version that
                // changes without a move is accepted.
                if (seen[i].read && !(w == seen[i].world)) {
                    EXPECT_NE(v, seen[i].version) << "step " << step << ": N" << i << " moved unnoticed";
                    ++checked;
                }
                seen[i] = {true, v, w};
                break;
            }
            default: {
                const Vector3 p = t[i]->position(), w = reference(i);
                EXPECT_NEAR(p.x, w.x, 1e-4f) << "step " << step;
                EXPECT_NEAR(p.y, w.y, 1e-4f) << "step " << step;
                EXPECT_NEAR(p.z, w.z, 1e-4f) << "step " << step;
            }
        }
    }
    // Without this the test could pass by never reaching the version check at all.
    EXPECT_GT(checked, 100);  // the stream did catch moves between reads
}
}  // namespace
