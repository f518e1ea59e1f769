#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhysicsTestUtil.h"
#include "engine/core/World.h"
#include "platform/Time.h"

namespace {

// A layer of its own, away from the default one.
constexpr int kBodyLayer = 11;

int g_step = 0;

enum class MoverKind { PlainCollider, KinematicBody, CharacterMover, DynamicBody, SleepingBody };

// Walks its object along +X by a fixed amount before each physics step.
class Walker : public Behaviour {
public:
    MoverKind kind = MoverKind::PlainCollider;
    float perStep = 0.5f;
    void FixedUpdate() override {
        ++g_step;
        if (kind == MoverKind::DynamicBody) return;  // moved by its velocity
        if (kind == MoverKind::CharacterMover)
            GetComponent<CharacterController>()->Move({perStep, 0, 0});
        else
            transform()->Translate({perStep, 0, 0});
    }
};

class TriggerTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        g_step = 0;
        events.clear();
    }
    EventRecorder* Record(GameObject* go) {
        auto* r = go->AddComponent<EventRecorder>();
        r->log = &events;
        r->step = &g_step;
        return r;
    }
public:
    EventRecorder* RecordFor(GameObject* go) { return Record(go); }
    using PhysicsTest::FlushEndOfFrame;

protected:
    // A trigger zone with its listeners (set up as a case says), and a guest standing inside it.
    template <class Case>
    GameObject* MakeListenedZone(const Case& c, std::vector<EventRecorder*>& recorders) {
        BoxCollider* zone = Box("Zone", {0, 0, 0}, {4, 4, 4});
        zone->SetIsTrigger(true);
        if (c.plainToo) zone->gameObject()->AddComponent<StepCounter>();
        for (int i = 0; i < c.recorders; ++i) {
            recorders.push_back(Record(zone->gameObject()));
            recorders.back()->SetEnabled(c.enabled);
        }
        return zone->gameObject();
    }
    GameObject* MakeGuest(bool onBody) {
        if (!onBody) {
            Box("Guest", {0, 0, 0}, {1, 1, 1}, kBodyLayer);
            return nullptr;
        }
        GameObject* body = Make("Body", {0, 0, 0});
        body->AddComponent<Rigidbody>()->SetIsKinematic(true);
        Box("Guest", {0, 0, 0}, {1, 1, 1}, kBodyLayer, body->transform());
        return body;
    }
    std::vector<PhysicsEvent> Of(const std::string& self, const std::string& kind = "") const {
        std::vector<PhysicsEvent> out;
        for (const auto& e : events)
            if (e.self == self && (kind.empty() || e.kind == kind)) out.push_back(e);
        return out;
    }
    std::vector<PhysicsEvent> events;
};

struct CrossingCase {
    const char* label;
    MoverKind kind;
};

TEST_F(TriggerTest, ObjectCrossingAZoneEntersStaysAndExitsOnce) {
    const CrossingCase cases[] = {
        {"collider moved by its transform", MoverKind::PlainCollider},
        {"kinematic body moved by its transform", MoverKind::KinematicBody},
        {"character controller", MoverKind::CharacterMover},
        {"dynamic body moving by velocity", MoverKind::DynamicBody},
        {"sleeping body carried by its transform", MoverKind::SleepingBody},
    };
    for (const CrossingCase& c : cases) {
        SCOPED_TRACE(c.label);
        World::Get().DestroyAll();
        events.clear();
        g_step = 0;
        BoxCollider* zone = Box("Zone", {0, 0, 0}, {2, 2, 2});
        zone->SetIsTrigger(true);
        Record(zone->gameObject());
        GameObject* mover = Make("Mover", {-5, 0, 0});
        mover->SetLayer(kBodyLayer);
        if (c.kind == MoverKind::CharacterMover) {
            auto* cc = mover->AddComponent<CharacterController>();
            cc->SetRadius(0.5f);
            cc->SetHeight(1.0f);
        } else {
            mover->AddComponent<BoxCollider>();
        }
        if (c.kind == MoverKind::KinematicBody) mover->AddComponent<Rigidbody>()->SetIsKinematic(true);
        if (c.kind == MoverKind::SleepingBody) mover->AddComponent<Rigidbody>()->Sleep();
        if (c.kind == MoverKind::DynamicBody) {
            auto* rb = mover->AddComponent<Rigidbody>();
            rb->SetUseGravity(false);
            rb->SetVelocity({25, 0, 0});  // 0.5 per step
        }
        mover->AddComponent<Walker>()->kind = c.kind;
        Record(mover);
        FixedSteps(40);

        auto zoneEvents = Of("Zone");
        ASSERT_FALSE(zoneEvents.empty());
        EXPECT_EQ(Of("Zone", "enter").size(), 1u);
        EXPECT_EQ(Of("Zone", "exit").size(), 1u);
        EXPECT_EQ(zoneEvents.front().kind, "enter");
        EXPECT_EQ(zoneEvents.back().kind, "exit");
        for (const auto& e : zoneEvents) EXPECT_EQ(e.other, "Mover");
        // Overlap lasts while -1.5 < x < 1.5: six steps of 0.5 give five stays between enter and exit.
        int enter = Of("Zone", "enter")[0].step, exit = Of("Zone", "exit")[0].step;
        EXPECT_GE(exit - enter, 5);
        EXPECT_LE(exit - enter, 7);
        EXPECT_EQ((int)Of("Zone", "stay").size(), exit - enter - 1);
        // The mover hears the same story.
        EXPECT_EQ(Of("Mover", "enter").size(), 1u);
        EXPECT_EQ(Of("Mover", "exit").size(), 1u);
        EXPECT_EQ(Of("Mover", "stay").size(), Of("Zone", "stay").size());
        EXPECT_TRUE(Of("Mover", "collision").empty());
    }
}

TEST_F(TriggerTest, DisabledOrDestroyedColliderExitsAtOnce) {
    BoxCollider* zone = Box("Zone", {0, 0, 0}, {4, 4, 4});
    zone->SetIsTrigger(true);
    Record(zone->gameObject());
    BoxCollider* guest = Box("Guest", {0, 0, 0}, {1, 1, 1});
    Record(guest->gameObject());
    FixedSteps(2);
    ASSERT_EQ(Of("Zone", "enter").size(), 1u);

    guest->SetEnabled(false);
    ASSERT_EQ(Of("Zone", "exit").size(), 1u);
    EXPECT_EQ(Of("Guest", "exit").size(), 1u);  // its own behaviour still runs
    size_t before = events.size();
    FixedSteps(2);
    for (size_t i = before; i < events.size(); ++i) EXPECT_NE(events[i].other, "Guest");

    guest->SetEnabled(true);
    FixedSteps(1);
    EXPECT_EQ(Of("Zone", "enter").size(), 2u);

    Object::Destroy(guest->gameObject());
    Step(1, 0.001);  // end of frame: the destruction takes effect, no fixed step runs
    EXPECT_EQ(Of("Zone", "exit").size(), 2u);
    FixedSteps(2);
    EXPECT_EQ(Of("Zone", "exit").size(), 2u);
}

TEST_F(TriggerTest, StaticPairsWithATriggerAreReportedOnce) {
    // A volume and the markers inside it: neither moves and neither has a body.
    BoxCollider* volume = Box("Volume", {0, 0, 0}, {10, 2, 10});
    volume->SetIsTrigger(true);
    Record(volume->gameObject());
    for (int i = 0; i < 3; ++i) Sphere("Marker" + std::to_string(i), {i * 2.0f - 2, 0, 0}, 0.3f)->SetIsTrigger(true);
    Sphere("Outside", {20, 0, 0}, 0.3f)->SetIsTrigger(true);
    FixedSteps(5);
    EXPECT_EQ(Of("Volume", "enter").size(), 3u);
    EXPECT_EQ(Of("Volume", "stay").size(), 3u * 4u);
    for (const auto& e : Of("Volume")) EXPECT_NE(e.other, "Outside");
    // Two solid static colliders never report anything to each other.
    Box("WallA", {50, 0, 0}, {2, 2, 2});
    Record(Box("WallB", {50.5f, 0, 0}, {2, 2, 2})->gameObject());
    FixedSteps(3);
    EXPECT_TRUE(Of("WallB").empty());
}

TEST_F(TriggerTest, BehavioursOnTheBodyObjectAndOnlyEnabledOnesHearIt) {
    BoxCollider* zone = Box("Zone", {0, 0, 0}, {4, 4, 4});
    zone->SetIsTrigger(true);
    GameObject* root = Make("Root", {0, 10, 0});
    root->AddComponent<Rigidbody>()->SetIsKinematic(true);
    Record(root);
    Box("Hand", {0, 10, 0}, {0.5f, 0.5f, 0.5f}, 0, root->transform());
    EventRecorder* off = Record(Make("Silent", {0, 0, 0}));
    off->SetEnabled(false);
    off->gameObject()->AddComponent<SphereCollider>();
    FixedSteps(2);
    root->transform()->SetPosition({0, 0, 0});
    FixedSteps(2);
    ASSERT_EQ(Of("Root", "enter").size(), 1u);
    EXPECT_EQ(Of("Root", "enter")[0].other, "Zone");
    EXPECT_TRUE(Of("Silent").empty());
}

TEST_F(TriggerTest, CharacterSensorIgnoresItsOwnRagdoll) {
    // Kinematic root with a trigger sensor, sleeping bones below it, walking into a zone.
    GameObject* root = Make("Walker", {-5, 0, 0});
    root->AddComponent<Rigidbody>()->SetIsKinematic(true);
    auto* sensor = root->AddComponent<CapsuleCollider>();
    sensor->SetIsTrigger(true);
    Record(root);
    for (int i = 0; i < 3; ++i) {
        BoxCollider* bone = Box("Bone" + std::to_string(i), {-5, 0.2f + i * 0.5f, 0}, {0.3f, 0.4f, 0.3f},
                                kBodyLayer, root->transform());
        bone->gameObject()->AddComponent<Rigidbody>()->Sleep();
    }
    Box("Zone", {0, 0, 0}, {2, 2, 2})->SetIsTrigger(true);
    for (int i = 0; i < 20; ++i) {
        root->transform()->Translate({0.5f, 0, 0});
        FixedSteps(1);
    }
    for (const auto& e : Of("Walker")) EXPECT_EQ(e.other, "Zone") << e.kind;
    EXPECT_EQ(Of("Walker", "enter").size(), 1u);
}

// A zone that listens hears the held hit boxes of a character walking through it, on the step
// their boxes first meet it and leave it, while another character far off is never brought up to
// date; a character taken away while a box is inside ends that overlap at once.
TEST_F(TriggerTest, AListeningZoneHearsHeldBonesOfAWalkingCharacter) {
    GameObject* root = Make("Walker", {-5, 0, 0});
    root->AddComponent<Rigidbody>()->SetIsKinematic(true);
    BoxCollider* hips = Box("Hips", {-5, 0.5f, 0}, {0.3f, 0.3f, 0.3f}, kBodyLayer, root->transform());
    hips->gameObject()->AddComponent<Rigidbody>()->Sleep();
    BoxCollider* chest = Box("Chest", {-5, 0.9f, 0}, {0.3f, 0.3f, 0.3f}, kBodyLayer, hips->transform());
    chest->gameObject()->AddComponent<Rigidbody>()->Sleep();
    GameObject* far = Make("Far", {60, 0, 0});
    Box("FarHips", {60, 0.5f, 0}, {0.3f, 0.3f, 0.3f}, kBodyLayer, far->transform())
        ->gameObject()->AddComponent<Rigidbody>()->Sleep();
    Box("Zone", {0, 0, 0}, {2, 2, 2})->SetIsTrigger(true);
    Record(GameObject::Find("Zone"));
    FixedSteps(2);
    // Steps to x = -5 + 0.5 k: the boxes (0.3 wide) meet the zone (-1..1) at k = 8, leave at k = 13.
    for (int k = 1; k <= 16; ++k) {
        g_step = k;
        root->transform()->Translate({0.5f, 0, 0});
        far->transform()->Translate({0, 0, 0.5f});
        FixedSteps(1);
    }
    for (const char* bone : {"Hips", "Chest"}) {
        SCOPED_TRACE(bone);
        std::vector<int> enters, exits;
        for (const auto& e : Of("Zone"))
            if (e.other == bone && e.kind != "stay") (e.kind == "enter" ? enters : exits).push_back(e.step);
        EXPECT_EQ(enters, std::vector<int>({8}));
        EXPECT_EQ(exits, std::vector<int>({13}));
    }
    for (const auto& e : Of("Zone")) EXPECT_NE(e.other, "FarHips");

    events.clear();
    root->transform()->SetPosition({0, 0, 0});
    g_step = 100;
    FixedSteps(1);
    EXPECT_EQ(Of("Zone", "enter").size(), 2u);
    root->transform()->SetPosition({0, 0, 200});
    g_step = 101;
    FixedSteps(1);
    const auto exits = Of("Zone", "exit");
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[0].step, 101);
    FixedSteps(3);
    EXPECT_EQ(Of("Zone", "exit").size(), 2u);
}

// A pair that nobody hears is not tested; once someone listens again it is tested afresh, so a
// guest that left meanwhile is not reported as still inside, and one still inside enters anew.
TEST_F(TriggerTest, UnheardPairsStartAfreshWhenSomeoneListens) {
    BoxCollider* zone = Box("Zone", {0, 0, 0}, {4, 4, 4});
    zone->SetIsTrigger(true);
    EventRecorder* ear = Record(zone->gameObject());
    BoxCollider* guest = Box("Guest", {0, 0, 0}, {1, 1, 1}, kBodyLayer);
    FixedSteps(2);
    ASSERT_EQ(Of("Zone", "enter").size(), 1u);

    ear->SetEnabled(false);
    FixedSteps(1);
    guest->transform()->SetPosition({10, 0, 0});
    FixedSteps(2);
    ear->SetEnabled(true);
    FixedSteps(3);
    EXPECT_EQ(Of("Zone", "enter").size(), 1u);
    EXPECT_TRUE(Of("Zone", "stay").size() <= 1u) << "stays heard for a guest 10 m away";
    for (const auto& e : Of("Zone")) EXPECT_NE(e.kind, "exit");

    ear->SetEnabled(false);
    guest->transform()->SetPosition({0, 0, 0});
    FixedSteps(2);
    ear->SetEnabled(true);
    FixedSteps(2);
    EXPECT_EQ(Of("Zone", "enter").size(), 2u);
    // The guest moves about inside while nobody listens; a listener added to it hears it enter.
    ear->SetEnabled(false);
    FixedSteps(1);
    guest->transform()->SetPosition({0.5f, 0, 0});
    FixedSteps(1);
    Record(guest->gameObject());
    FixedSteps(2);
    ASSERT_EQ(Of("Guest", "enter").size(), 1u);
    EXPECT_EQ(Of("Guest", "enter")[0].other, "Zone");
}

// Who hears a pair is known from step to step: any change to the listeners of either side counts
// from the next step on, whether a behaviour is switched on or off, added, destroyed, or swapped
// for another component within one frame (the object keeps its number of components), and with
// more listeners on an object than are kept track of one by one.
struct ListenerChange {
    const char* label;
    int recorders;      // on the zone at the start
    bool enabled;       // their state at the start
    bool plainToo;      // a component that hears nothing sits on the zone as well
    bool onBody;        // the guest is a child collider of a kinematic body (the listener goes on the body)
    void (*change)(std::vector<EventRecorder*>& recorders, GameObject* zone, GameObject* body,
                   TriggerTest* t);
};

TEST_F(TriggerTest, AListenerThatStartsRunningHearsOnTheNextStep) {
    const ListenerChange cases[] = {
        {"a recorder enabled", 1, false, false, false,
         [](auto& r, GameObject*, GameObject*, TriggerTest*) { r[0]->SetEnabled(true); }},
        {"a recorder added", 0, false, false, false,
         [](auto& r, GameObject* zone, GameObject*, TriggerTest* t) { r.push_back(t->RecordFor(zone)); }},
        {"a recorder added to the guest's body", 0, false, false, true,
         [](auto& r, GameObject*, GameObject* body, TriggerTest* t) { r.push_back(t->RecordFor(body)); }},
        {"a plain component swapped for a recorder", 0, false, true, false,
         [](auto& r, GameObject* zone, GameObject*, TriggerTest* t) {
             Object::Destroy(zone->GetComponent<StepCounter>());
             t->FlushEndOfFrame();
             r.push_back(t->RecordFor(zone));
         }},
        {"the last of five recorders enabled", 5, false, false, false,
         [](auto& r, GameObject*, GameObject*, TriggerTest*) { r[4]->SetEnabled(true); }},
    };
    for (const ListenerChange& c : cases) {
        SCOPED_TRACE(c.label);
        World::Get().DestroyAll();
        events.clear();
        std::vector<EventRecorder*> recorders;
        GameObject* zone = MakeListenedZone(c, recorders);
        GameObject* body = MakeGuest(c.onBody);
        for (g_step = 1; g_step <= 3; ++g_step) FixedSteps(1);
        ASSERT_TRUE(events.empty()) << "heard before anyone listened";
        c.change(recorders, zone, body, this);
        for (g_step = 4; g_step <= 6; ++g_step) FixedSteps(1);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].kind, "enter");
        EXPECT_EQ(events[0].step, 4);
        EXPECT_EQ(events[0].other, c.onBody ? "Zone" : "Guest");
    }
}

TEST_F(TriggerTest, AListenerThatStopsRunningIsNoLongerHeard) {
    const ListenerChange cases[] = {
        {"the recorder disabled", 1, true, false, false,
         [](auto& r, GameObject*, GameObject*, TriggerTest*) { r[0]->SetEnabled(false); }},
        {"the recorder destroyed", 1, true, false, false,
         [](auto& r, GameObject*, GameObject*, TriggerTest* t) {
             Object::Destroy(r[0]);
             t->FlushEndOfFrame();
         }},
        {"the recorder swapped for a plain component", 1, true, false, false,
         [](auto& r, GameObject* zone, GameObject*, TriggerTest* t) {
             Object::Destroy(r[0]);
             t->FlushEndOfFrame();
             zone->AddComponent<StepCounter>();
         }},
        {"all five recorders disabled", 5, true, false, false,
         [](auto& r, GameObject*, GameObject*, TriggerTest*) {
             for (EventRecorder* e : r) e->SetEnabled(false);
         }},
    };
    for (const ListenerChange& c : cases) {
        SCOPED_TRACE(c.label);
        World::Get().DestroyAll();
        events.clear();
        std::vector<EventRecorder*> recorders;
        GameObject* zone = MakeListenedZone(c, recorders);
        GameObject* body = MakeGuest(c.onBody);
        for (g_step = 1; g_step <= 3; ++g_step) FixedSteps(1);
        ASSERT_FALSE(Of("Zone", "enter").empty());
        c.change(recorders, zone, body, this);
        // The guest moves about inside: had the pair still been heard (and tested), a new
        // listener would join an overlap going on and hear it stay; an unheard pair that moved
        // starts afresh.
        GameObject::Find("Guest")->transform()->Translate({0.2f, 0, 0});
        for (g_step = 4; g_step <= 5; ++g_step) FixedSteps(1);
        events.clear();
        RecordFor(zone);
        for (g_step = 6; g_step <= 7; ++g_step) FixedSteps(1);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].kind, "enter");
        EXPECT_EQ(events[0].step, 6);
    }
}

namespace {
// Hears only the first and last moment of an overlap.
class EnterOnly : public Behaviour {
public:
    int enters = 0;
    void OnTriggerEnter(Collider*) override { ++enters; }
};
// Hears every step of an overlap; may switch another behaviour on from its callback.
class StayListener : public Behaviour {
public:
    std::vector<int> stays;
    Behaviour* wake = nullptr;
    void OnTriggerStay(Collider*) override {
        stays.push_back(g_step);
        if (wake) wake->SetEnabled(true);
    }
};
}  // namespace

// Stays reach the behaviours that override them and nobody else, on both sides, including one
// switched on by the other side's callback earlier in the same step's delivery.
TEST_F(TriggerTest, StaysReachOnlyTheirListenersEvenOnesSwitchedOnMidDelivery) {
    BoxCollider* zone = Box("Zone", {0, 0, 0}, {4, 4, 4});
    zone->SetIsTrigger(true);
    auto* enters = zone->gameObject()->AddComponent<EnterOnly>();
    auto* zoneStays = zone->gameObject()->AddComponent<StayListener>();
    zoneStays->SetEnabled(false);
    BoxCollider* guest = Box("Guest", {0, 0, 0}, {1, 1, 1}, kBodyLayer);
    auto* guestStays = guest->gameObject()->AddComponent<StayListener>();
    guestStays->SetEnabled(false);
    zoneStays->wake = guestStays;
    // The guest shuffles about inside, so the pair is looked at (and who hears it asked) before
    // every step's delivery.
    auto shuffle = [&] { guest->transform()->Translate({g_step % 2 ? 0.1f : -0.1f, 0, 0}); };
    for (g_step = 1; g_step <= 3; ++g_step) {
        shuffle();
        FixedSteps(1);
    }
    EXPECT_EQ(enters->enters, 1);
    EXPECT_TRUE(zoneStays->stays.empty());
    EXPECT_TRUE(guestStays->stays.empty());
    zoneStays->SetEnabled(true);
    for (g_step = 4; g_step <= 6; ++g_step) {
        shuffle();
        FixedSteps(1);
    }
    EXPECT_EQ(zoneStays->stays, std::vector<int>({4, 5, 6}));
    // The zone's stay comes first and switches the guest's listener on: it hears that stay too.
    EXPECT_EQ(guestStays->stays, std::vector<int>({4, 5, 6}));
    EXPECT_EQ(enters->enters, 1);
}

// A held bone of a walking character standing inside a silent zone: what its own listeners hear
// counts from the step after they change, as for any collider, though the bone waits out of date
// while nobody could hear it.
struct BoneListenerCase {
    const char* label;
    void (*change)(GameObject* bone, TriggerTest* t);
};

TEST_F(TriggerTest, AHeldBoneThatStartsListeningHearsTheZoneItStandsIn) {
    const BoneListenerCase cases[] = {
        {"a recorder on the bone enabled",
         [](GameObject* bone, TriggerTest*) { bone->GetComponent<EventRecorder>()->SetEnabled(true); }},
        {"a recorder added to the bone", [](GameObject* bone, TriggerTest* t) { t->RecordFor(bone)->SetEnabled(true); }},
        {"a plain component on the bone swapped for a recorder",
         [](GameObject* bone, TriggerTest* t) {
             Object::Destroy(bone->GetComponent<StepCounter>());
             t->FlushEndOfFrame();
             t->RecordFor(bone);
         }},
        {"a recorder on a collider below the bone enabled",
         [](GameObject* bone, TriggerTest*) {
             bone->transform()->GetChild(0)->gameObject()->GetComponent<EventRecorder>()->SetEnabled(true);
         }},
    };
    for (const BoneListenerCase& c : cases) {
        SCOPED_TRACE(c.label);
        World::Get().DestroyAll();
        events.clear();
        Box("Zone", {0, 0, 0}, {4, 4, 4})->SetIsTrigger(true);
        GameObject* root = Make("Walker", {0, 0, 0});
        root->AddComponent<Rigidbody>()->SetIsKinematic(true);
        BoxCollider* hips = Box("Hips", {0, 0.5f, 0}, {0.3f, 0.3f, 0.3f}, kBodyLayer, root->transform());
        GameObject* bone = hips->gameObject();
        bone->AddComponent<Rigidbody>()->Sleep();
        bone->AddComponent<StepCounter>();
        Record(bone)->SetEnabled(false);
        // A second collider of the bone's body on an object of its own, with its own listener.
        BoxCollider* pad = Box("Pad", {0, 0.7f, 0}, {0.2f, 0.1f, 0.2f}, kBodyLayer, bone->transform());
        Record(pad->gameObject())->SetEnabled(false);
        for (g_step = 1; g_step <= 3; ++g_step) {
            root->transform()->Translate({0.01f, 0, 0});  // the animation keeps it moving
            FixedSteps(1);
        }
        ASSERT_TRUE(events.empty()) << "heard before anyone listened";
        c.change(bone, this);
        for (g_step = 4; g_step <= 6; ++g_step) {
            root->transform()->Translate({0.01f, 0, 0});
            FixedSteps(1);
        }
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].kind, "enter");
        EXPECT_EQ(events[0].step, 4);
        EXPECT_EQ(events[0].other, "Zone");
    }
}

struct ExcludeCase {
    const char* label;
    bool guestIsBody;  // a sleeping body rather than a plain collider
    int zoneExcludes, guestExcludes;
    bool heard;
};

TEST_F(TriggerTest, ExcludedLayersAreNeitherTouchedNorReported) {
    const int limbs = 1 << kBodyLayer;
    const ExcludeCase cases[] = {
        {"nothing excluded", false, 0, 0, true},
        {"the zone excludes the guest's layer", false, limbs, 0, false},
        {"the guest excludes the zone's layer", false, 0, 1, false},
        {"the zone excludes another layer", false, 1 << 5, 0, true},
        {"a sleeping body excluded by the zone", true, limbs, 0, false},
        {"a sleeping body that excludes the zone", true, 0, 1, false},
    };
    for (const ExcludeCase& c : cases) {
        SCOPED_TRACE(c.label);
        World::Get().DestroyAll();
        events.clear();
        BoxCollider* zone = Box("Zone", {0, 0, 0}, {4, 4, 4});
        zone->SetIsTrigger(true);
        zone->SetExcludeLayers(c.zoneExcludes);
        Record(zone->gameObject());
        BoxCollider* guest = Box("Guest", {-6, 0, 0}, {1, 1, 1}, kBodyLayer);
        guest->SetExcludeLayers(c.guestExcludes);
        if (c.guestIsBody) guest->gameObject()->AddComponent<Rigidbody>()->Sleep();
        Record(guest->gameObject());
        for (int i = 0; i < 24; ++i) {
            guest->transform()->Translate({0.5f, 0, 0});
            FixedSteps(1);
        }
        EXPECT_EQ(Of("Zone", "enter").size(), c.heard ? 1u : 0u);
        EXPECT_EQ(Of("Zone", "exit").size(), c.heard ? 1u : 0u);
        EXPECT_EQ(Of("Guest", "enter").size(), c.heard ? 1u : 0u);
    }
}

TEST_F(TriggerTest, ExcludingALayerMidOverlapEndsItOnce) {
    BoxCollider* zone = Box("Zone", {0, 0, 0}, {4, 4, 4});
    zone->SetIsTrigger(true);
    Record(zone->gameObject());
    Box("Guest", {0, 0, 0}, {1, 1, 1}, kBodyLayer);
    FixedSteps(2);
    ASSERT_EQ(Of("Zone", "enter").size(), 1u);
    zone->SetExcludeLayers(1 << kBodyLayer);
    FixedSteps(3);
    EXPECT_EQ(Of("Zone", "exit").size(), 1u);
    const size_t stays = Of("Zone", "stay").size();
    FixedSteps(2);
    EXPECT_EQ(Of("Zone", "stay").size(), stays);
    zone->SetExcludeLayers(0);
    FixedSteps(2);
    EXPECT_EQ(Of("Zone", "enter").size(), 2u);
}

class CollisionTest : public TriggerTest {};

TEST_F(CollisionTest, FallingBoxReportsOneCollisionWithContacts) {
    BoxCollider* ground = Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    EventRecorder* groundRec = Record(ground->gameObject());
    BoxCollider* crate = Box("Crate", {0, 2, 0}, {1, 1, 1});
    crate->gameObject()->AddComponent<Rigidbody>();
    EventRecorder* crateRec = Record(crate->gameObject());
    FixedSteps(120);

    ASSERT_EQ(crateRec->collisions.size(), 1u);
    ASSERT_EQ(groundRec->collisions.size(), 1u);
    const Collision& c = crateRec->collisions[0];
    EXPECT_EQ(c.gameObject.get(), ground->gameObject());
    EXPECT_EQ(c.collider.get(), ground);
    EXPECT_FALSE(c.rigidbody);
    ASSERT_FALSE(c.contacts.empty());
    for (const ContactPoint& p : c.contacts) {
        EXPECT_NEAR(p.point.y, 0.0f, 0.05f);
        EXPECT_LE(std::fabs(p.point.x), 0.55f);
        EXPECT_NEAR(p.normal.y, 1.0f, 0.05f);  // pushes the crate up
        EXPECT_EQ(p.thisCollider.get(), crate);
        EXPECT_EQ(p.otherCollider.get(), ground);
    }
    // Fell 1.5 m: about 5.4 m/s at impact.
    EXPECT_LT(c.relativeVelocity.y, -4.0f);
    const Collision& g = groundRec->collisions[0];
    EXPECT_EQ(g.gameObject.get(), crate->gameObject());
    ASSERT_TRUE(g.rigidbody);
    EXPECT_NEAR(g.contacts[0].normal.y, -1.0f, 0.05f);
    EXPECT_GT(g.relativeVelocity.y, 4.0f);
    // Came to rest on top.
    EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.03f);
}

TEST_F(CollisionTest, KinematicMoverMeetsASleepingBody) {
    // A bullet moved by its transform into a character's sleeping bone.
    BoxCollider* bone = Box("Bone", {0, 1, 0}, {0.3f, 0.3f, 0.3f}, kBodyLayer);
    bone->gameObject()->AddComponent<Rigidbody>()->Sleep();
    EventRecorder* boneRec = Record(bone->gameObject());
    BoxCollider* bullet = Box("Bullet", {0, 1, -3}, {0.05f, 0.05f, 0.2f});
    bullet->gameObject()->AddComponent<Rigidbody>()->SetIsKinematic(true);
    EventRecorder* bulletRec = Record(bullet->gameObject());
    FixedSteps(2);
    for (int i = 0; i < 30; ++i) {
        bullet->transform()->Translate({0, 0, 0.1f});
        FixedSteps(1);
    }
    ASSERT_EQ(bulletRec->collisions.size(), 1u);
    EXPECT_EQ(bulletRec->collisions[0].gameObject.get(), bone->gameObject());
    EXPECT_EQ(bulletRec->collisions[0].gameObject->layer(), kBodyLayer);
    ASSERT_FALSE(bulletRec->collisions[0].contacts.empty());
    EXPECT_NEAR(bulletRec->collisions[0].contacts[0].point.z, -0.15f, 0.15f);
    EXPECT_GT(bulletRec->collisions[0].relativeVelocity.z, 4.0f);  // 0.1 per 0.02 s step
    EXPECT_EQ(boneRec->collisions.size(), 1u);
    EXPECT_TRUE(bone->attachedRigidbody()->IsSleeping());
}

TEST_F(CollisionTest, IgnoredLayersPassThroughEachOther) {
    Box("Ground", {0, -0.5f, 0}, {20, 1, 20}, 9);
    BoxCollider* crate = Box("Crate", {0, 2, 0}, {1, 1, 1}, 8);
    crate->gameObject()->AddComponent<Rigidbody>();
    EventRecorder* rec = Record(crate->gameObject());
    Physics::IgnoreLayerCollision(8, 9);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
    FixedSteps(60);
    EXPECT_TRUE(rec->collisions.empty());
    EXPECT_LT(crate->transform()->position().y, -2.0f);
}

TEST_F(CollisionTest, AnExcludedLayerIsPassedThrough) {
    Box("Ground", {0, -0.5f, 0}, {20, 1, 20}, 9);
    BoxCollider* crate = Box("Crate", {0, 2, 0}, {1, 1, 1}, 8);
    crate->SetExcludeLayers(1 << 9);
    crate->gameObject()->AddComponent<Rigidbody>();
    EventRecorder* rec = Record(crate->gameObject());
    // A body of two colliders still lands while one of them meets the ground.
    BoxCollider* pair = Box("Pair", {5, 2, 0}, {1, 1, 1}, 8);
    pair->SetExcludeLayers(1 << 9);
    pair->gameObject()->AddComponent<Rigidbody>();
    Box("Keel", {5, 1.4f, 0}, {0.5f, 0.2f, 0.5f}, 8, pair->transform());
    FixedSteps(60);
    EXPECT_TRUE(rec->collisions.empty());
    EXPECT_LT(crate->transform()->position().y, -2.0f);
    EXPECT_GT(pair->transform()->position().y, 0.5f);
}

TEST_F(CollisionTest, SceneSettingsSetTheMatrixAndGravity) {
    LoadSceneText(R"({"objects": [
        {"name": "Ground", "layer": 9, "position": [0, -0.5, 0],
         "components": [{"type": "BoxCollider", "fields": {"size": [20, 1, 20]}}]},
        {"name": "Crate", "layer": 8, "position": [0, 2, 0],
         "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "fields": {"mass": 2}}]},
        {"name": "Drifter", "layer": 3, "position": [5, 2, 0],
         "components": [{"type": "SphereCollider", "fields": {"radius": 0.25}}, {"type": "Rigidbody"}]}],
        "settings": {"physics": {"ignore": [[8, 9], [40, 1]], "gravity": [1, -9.81, 0]}}})");
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(8, 9));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(3, 9));
    EXPECT_TRUE(Logged("skipped ignore entry", LogLevel::Error));
    EXPECT_NEAR(Physics::gravity().x, 1.0f, 1e-6f);
    FixedSteps(60);
    EXPECT_LT(GameObject::Find("Crate")->transform()->position().y, -2.0f);
    Transform* drifter = GameObject::Find("Drifter")->transform();
    EXPECT_NEAR(drifter->position().y, 0.25f, 0.05f);
    EXPECT_GT(drifter->position().x, 5.3f);  // sideways gravity
    // A scene without settings gets the defaults back.
    LoadSceneText(R"({"objects": []})", "Other");
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 9));
    EXPECT_NEAR(Physics::gravity().x, 0.0f, 1e-6f);
}

}  // namespace
