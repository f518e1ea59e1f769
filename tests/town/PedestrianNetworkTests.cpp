// The pedestrian networks: waypoints in ring order and random walks, the walkers on them, the
// manager's automatic period and the spawner volumes that create, remove and replace people, all
// with the shipped townsfolk and the engine's own trigger notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/Animation.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "support/EngineTest.h"
#include "town/Pedestrian.h"
#include "town/PedestrianSpawner.h"
#include "town/PedestrianSystemManager.h"
#include "town/Waypoint.h"

namespace {

using PedestrianSystem::Pedestrian;
using PedestrianSystem::PedestrianSpawner;
using PedestrianSystem::PedestrianSystemManager;
using PedestrianSystem::Waypoint;

const char* kGround = R"({"name": "Ground", "position": [0, -0.1, 0], "scale": [80, 0.2, 80],
    "components": [{"type": "BoxCollider"}]})";

std::string Num(float v) {
    std::string s = std::to_string(v);
    return s;
}

std::string Vec(Vector3 v) {
    return "[" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + "]";
}

// A network as a designer lays one out: a manager whose children are the waypoints, each a
// trigger tagged "Waypoint" named by its number and leading to the next (the last back to the
// first when ring is set).
struct Net {
    std::string mode = "SPAWNER";
    int limit = 3;
    float delay = 3;
    std::vector<std::string> templates = {"passerby_office"};
    std::vector<Vector3> points;
    std::vector<std::string> names;  // default "0", "1", ...
    bool ring = true;
    std::string id = "net";

    std::string Json() const {
        std::string wps;
        const size_t n = points.size();
        for (size_t i = 0; i < n; ++i) {
            const std::string name = i < names.size() ? names[i] : std::to_string(i);
            std::string next;
            if (ring || i + 1 < n) next = R"(, "nextWaypoint": "#)" + id + "wp" + std::to_string((i + 1) % n) + R"(/Waypoint")";
            if (i) wps += ", ";
            wps += R"({"id": ")" + id + "wp" + std::to_string(i) + R"(", "name": ")" + name +
                   R"(", "tag": "Waypoint", "layer": 2, "position": )" + Vec(points[i]) +
                   R"(, "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "center": [0, 1, 0],
                       "size": [1.6, 2, 1.6]}}, {"type": "Waypoint", "fields": {"manager": "#)" + id +
                   R"(/PedestrianSystemManager")" + next + "}}]}";
        }
        std::string tpl;
        for (size_t i = 0; i < templates.size(); ++i) tpl += (i ? ", " : "") + std::string("\"prefab:") + templates[i] + "\"";
        std::string objs;
        for (size_t i = 0; i < n; ++i) objs += (i ? ", " : "") + std::string("\"#") + id + "wp" + std::to_string(i) + "\"";
        return R"({"id": ")" + id + R"(", "name": "Network_)" + id + R"(", "components": [{"type": "PedestrianSystemManager",
                   "fields": {"spawnType": ")" + mode + R"(", "timeDelay": )" + Num(delay) +
               R"(, "maxSpawnLimit": )" + std::to_string(limit) + R"(, "pedestrians": [)" + tpl +
               R"(], "waypoint": "prefab:pedestrian_waypoint", "waypointObjects": [)" + objs + R"(]}}], "children": [)" + wps +
               "]}";
    }
};

// A spawner volume centred at c, of the given size, 3 m tall from the ground.
std::string SpawnerJson(Vector3 c, Vector3 size, const std::string& net = "net", const std::string& fields = "",
                        bool active = true) {
    return R"({"id": "spawner", "name": "Spawner", "layer": 2, "active": )" + std::string(active ? "true" : "false") +
           R"(, "position": )" + Vec(c) + R"(, "components": [{"type": "BoxCollider", "fields": {"isTrigger": true,
               "center": [0, 1.5, 0], "size": )" + Vec({size.x, 3, size.z}) +
           R"(}}, {"type": "PedestrianSpawner", "fields": {"pediSystemManager": "#)" + net +
           R"(/PedestrianSystemManager")" + fields + "}}]}";
}

std::string SceneJson(const std::vector<std::string>& objects) {
    std::string s = std::string(R"({"objects": [)") + kGround;
    for (const std::string& o : objects) s += ", " + o;
    return s + "]}";
}

class PedestrianNetwork : public EngineTest {
protected:
    void Load(const std::vector<std::string>& objects) {
        roots = LoadSceneText(SceneJson(objects));
        Random::InitState(7);
        Step(1);
    }
    // A root object of the scene by name, active or not.
    GameObject* Root(const std::string& name) const {
        for (GameObject* go : roots)
            if (go->name() == name) return go;
        return nullptr;
    }
    std::vector<GameObject*> roots;
    static PedestrianSystemManager* Manager(const std::string& id = "net") {
        GameObject* go = GameObject::Find("Network_" + id);
        return go ? go->GetComponent<PedestrianSystemManager>() : nullptr;
    }
    static Waypoint* Point(const std::string& name, const std::string& id = "net") {
        GameObject* net = GameObject::Find("Network_" + id);
        if (!net) return nullptr;
        Transform* t = net->transform()->Find(name);
        return t ? t->gameObject()->GetComponent<Waypoint>() : nullptr;
    }
    static std::vector<Pedestrian*> Walkers() { return Object::FindObjectsOfType<Pedestrian>(); }
    // Index among the network's children of the waypoint a transform belongs to (-1: none).
    static int IndexOf(Transform* t, const std::string& id = "net") {
        GameObject* net = GameObject::Find("Network_" + id);
        if (!t || !net) return -1;
        const auto& kids = net->transform()->children();
        auto it = std::find(kids.begin(), kids.end(), t);
        return it == kids.end() ? -1 : (int)(it - kids.begin());
    }
};

// Five waypoints along a line, 6 m apart.
std::vector<Vector3> Row(int n, float spacing = 6) {
    std::vector<Vector3> p;
    for (int i = 0; i < n; ++i) p.push_back({-12 + spacing * i, 0, 0});
    return p;
}

// ---- choosing the next waypoint ----

TEST_F(PedestrianNetwork, RingOrderFollowsNextWaypointAndAnOpenEndLeadsNowhere) {
    Net net;
    net.points = Row(3);
    net.ring = false;  // the last leads nowhere
    Load({net.Json()});
    ASSERT_NE(Point("0"), nullptr);
    EXPECT_EQ(Point("0")->GetNextWaypoint(true), Point("1")->transform());
    EXPECT_EQ(Point("1")->GetNextWaypoint(true), Point("2")->transform());
    EXPECT_EQ(Point("2")->GetNextWaypoint(true), nullptr);
    EXPECT_EQ(Point("2")->points.size(), 3u) << "every waypoint holds the whole network";
    EXPECT_EQ(Point("2")->pointNumber, 2);
}

// A random walk never draws the index equal to the waypoint's number: that draw moves on to
// the next index, or back one at the end of the list, so its neighbour gets twice the share. The
// number is compared as it stands, so a network numbered from 1 shuns the wrong one.
TEST_F(PedestrianNetwork, RandomWalkShunsTheIndexOfItsNumber) {
    struct Case {
        const char* what;
        int first;         // number of the first waypoint
        const char* from;  // waypoint drawing
        int never;         // index never returned
        int doubled;       // index returned about twice as often as the others
    };
    const Case cases[] = {
        {"numbered from 0, number 2", 0, "2", 2, 3},
        {"numbered from 0, number 4 (the last)", 0, "4", 4, 3},
        {"numbered from 0, number 0", 0, "0", 0, 1},
        {"numbered from 1, number 3 (index 2 may be drawn: itself)", 1, "3", 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAll();
        Net net;
        net.points = Row(5);
        for (int i = 0; i < 5; ++i) net.names.push_back(std::to_string(c.first + i));
        Load({net.Json()});
        Waypoint* from = Point(c.from);
        ASSERT_NE(from, nullptr);
        std::map<int, int> seen;
        for (int i = 0; i < 3000; ++i) seen[IndexOf(from->GetNextWaypoint(false))] += 1;
        EXPECT_EQ(seen.count(-1), 0u) << "every draw is a waypoint of the network";
        EXPECT_EQ(seen[c.never], 0);
        for (int i = 0; i < 5; ++i) {
            if (i == c.never || i == c.doubled) continue;
            EXPECT_GT(seen[i], 450) << "index " << i;
            EXPECT_GT(seen[c.doubled], seen[i] * 3 / 2) << "index " << i;
        }
        EXPECT_FALSE(Logged("", LogLevel::Warning)) << logs.Dump();
        logs.Clear();
    }
}

// Where the draw has nowhere to go (an empty list, a lone waypoint numbered 0) the walker stays
// with the waypoint it is at, and the network says so once.
TEST_F(PedestrianNetwork, DrawsWithNowhereToGoStayAtTheWaypointAndWarnOnce) {
    struct Case {
        const char* what;
        std::string scene;
        bool warns;
    };
    Net lone0;
    lone0.points = {{0, 0, 0}};
    Net lone1 = lone0;
    lone1.names = {"1"};
    // A waypoint outside its manager's object: its network lists no waypoint at all.
    const std::string stray = R"({"id": "net", "name": "Network_net", "components": [{"type": "PedestrianSystemManager"}]},
        {"name": "0", "tag": "Waypoint", "layer": 2, "components": [{"type": "BoxCollider", "fields": {"isTrigger": true}},
         {"type": "Waypoint", "fields": {"manager": "#net/PedestrianSystemManager"}}]})";
    const Case cases[] = {
        {"a lone waypoint numbered 0", lone0.Json(), true},
        {"a waypoint whose network lists none", stray, true},
        {"a lone waypoint numbered 1 (draws itself)", lone1.Json(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAll();
        logs.Clear();
        Load({c.scene});
        Waypoint* w = Object::FindObjectOfType<Waypoint>();
        ASSERT_NE(w, nullptr);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(w->GetNextWaypoint(false), w->transform());
        EXPECT_EQ(logs.Count(LogLevel::Warning, "none to walk on to"), c.warns ? 1 : 0) << logs.Dump();
    }
}

TEST_F(PedestrianNetwork, WaypointNamesThatAreNoNumberAreReported) {
    Net net;
    net.points = Row(3);
    net.names = {"0", "Corner", "2x"};
    Load({net.Json()});
    EXPECT_EQ(Point("Corner")->pointNumber, -1);
    EXPECT_EQ(Point("2x")->pointNumber, -1);
    EXPECT_EQ(logs.Count(LogLevel::Warning, "not a whole number"), 2);
}

// ---- spawning at a waypoint ----

TEST_F(PedestrianNetwork, SpawnAtAWaypointHeadsForItsRingSuccessorUntilTheNetworkIsFull) {
    struct Case {
        const char* templ;
        bool walkStright;
    };
    // A stroller picks random waypoints, yet its first leg follows the ring too.
    for (Case c : {Case{"passerby_office", true}, Case{"stroller_tourist", false}}) {
        SCOPED_TRACE(c.templ);
        DestroyAll();
        logs.Clear();
        Net net;
        net.points = Row(4);
        net.templates = {c.templ};
        Load({net.Json()});
        Waypoint* at = Point("2");
        at->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
        PedestrianSystemManager* m = Manager();
        for (int i = 0; i < 3; ++i) at->Instatiate_Pedestrian();
        EXPECT_EQ(m->curPedestiansSpawned, 3);
        auto walkers = Walkers();
        ASSERT_EQ(walkers.size(), 3u);
        for (Pedestrian* p : walkers) {
            EXPECT_EQ(p->target.get(), Point("3")->transform());
            EXPECT_EQ(p->WalkStright, c.walkStright);
            EXPECT_EQ(p->transform()->parent(), nullptr) << "at the top of the scene";
            EXPECT_LT(Vector3::Distance(p->transform()->position(), at->transform()->position()), 1e-4f);
            EXPECT_LT(Quaternion::Angle(p->transform()->rotation(), at->transform()->rotation()), 0.01f);
        }
        EXPECT_FALSE(Logged("FULL"));
        at->Instatiate_Pedestrian();
        EXPECT_TRUE(Logged("FULL"));
        FlushEndOfFrame();
        EXPECT_EQ(Walkers().size(), 3u) << "nothing is created when full";
        EXPECT_EQ(m->curPedestiansSpawned, 3);
    }
}

TEST_F(PedestrianNetwork, SpawnWithoutTemplatesOrNetworkCreatesNobodyAndSaysSoOnce) {
    Net net;
    net.points = Row(2);
    net.templates = {};
    Load({net.Json(), R"({"name": "Loose", "tag": "Waypoint", "components": [{"type": "Waypoint"}]})"});
    for (int i = 0; i < 3; ++i) {
        Point("0")->Instatiate_Pedestrian();
        GameObject::Find("Loose")->GetComponent<Waypoint>()->Instatiate_Pedestrian();
    }
    EXPECT_TRUE(Walkers().empty());
    EXPECT_EQ(Manager()->curPedestiansSpawned, 0);
    EXPECT_EQ(logs.Count(LogLevel::Warning, "pedestrians is empty"), 1);
    EXPECT_EQ(logs.Count(LogLevel::Error, "manager is not set"), 1) << logs.Dump();
}

// ---- walking ----

TEST_F(PedestrianNetwork, WalkersGoWhereTheyFaceAtTheirGaitsSpeedAndPlayItsAnimation) {
    struct Case {
        const char* templ;
        int moveState;
    };
    for (Case c : {Case{"passerby_office", 1}, Case{"passerby_jogger", 2}}) {
        SCOPED_TRACE(c.templ);
        DestroyAll();
        Load({R"({"prefab": ")" + std::string(c.templ) + R"(", "name": "Who", "rotation": [0, 90, 0]})"});
        auto* p = GameObject::Find("Who")->GetComponent<Pedestrian>();
        ASSERT_NE(p, nullptr);
        Step(1);
        EXPECT_EQ(p->GetComponent<Animator>()->GetInteger("MoveState"), c.moveState);
        const float speed = p->movementType == Pedestrian::MovementType::RUN ? p->runSpeed : p->walkSpeed;
        EXPECT_GT(speed, 0.5f);
        const Vector3 before = p->transform()->position();
        Step(60);
        const Vector3 moved = p->transform()->position() - before;
        EXPECT_NEAR(moved.x, speed, speed * 0.03f) << "one second straight ahead, no target";
        EXPECT_NEAR(moved.z, 0, 1e-3f);
        EXPECT_NEAR(moved.y, 0, 1e-4f) << "no ground following, no gravity";
    }
}

TEST_F(PedestrianNetwork, TurningIsAboutTheVerticalOnlyAtTheRotationSpeed) {
    Net net;
    net.points = {{0, 3, 20}};  // ahead to the left and well above
    Load({net.Json(), R"({"prefab": "passerby_office", "name": "Who", "rotation": [0, 90, 0]})"});
    auto* p = GameObject::Find("Who")->GetComponent<Pedestrian>();
    p->target = Point("0")->transform();
    Step(1);
    const float start = p->transform()->eulerAngles().y;
    Step(2);
    const float early = Mathf::DeltaAngle(start, p->transform()->eulerAngles().y);
    EXPECT_LT(early, -0.5f) << "turning left towards the target";
    EXPECT_GT(early, -20.0f) << "not at once: the rotation speed spreads the turn";
    Step(240);
    Vector3 fwd = p->transform()->forward();
    Vector3 to = Point("0")->transform()->position() - p->transform()->position();
    to.y = 0;
    EXPECT_GT(Vector3::Dot(fwd, to.normalized()), 0.95f) << "faces the target in the end";
    EXPECT_NEAR(p->transform()->up().y, 1.0f, 1e-4f) << "the walker stays upright";
}

// A passer-by walking a ring reaches every waypoint in ring order; a waypoint crossed on the way
// to another is not an arrival.
TEST_F(PedestrianNetwork, APasserbyWalksItsRingInOrderAndIgnoresWaypointsOnTheWay) {
    Net net;
    net.points = {{-6, 0, -6}, {6, 0, -6}, {6, 0, 6}, {-6, 0, 6}};
    Net crossing;
    crossing.id = "other";
    crossing.points = {{0, 0, -6}};  // on the first leg, of another network
    Load({net.Json(), crossing.Json()});
    Point("0")->Instatiate_Pedestrian();
    auto walkers = Walkers();
    ASSERT_EQ(walkers.size(), 1u);
    Pedestrian* p = walkers[0];
    std::vector<int> targets{IndexOf(p->target.get())};
    for (int f = 0; f < 60 * 90 && targets.size() < 10; ++f) {
        Step(1);
        const int t = IndexOf(p->target.get());
        if (t != targets.back()) targets.push_back(t);
    }
    EXPECT_EQ(targets, (std::vector<int>{1, 2, 3, 0, 1, 2, 3, 0, 1, 2}));
    EXPECT_FALSE(Logged("here"));
}

// A stroller picks a new waypoint at each arrival, never the one it has just reached (the
// network is numbered from 0), and visits them all.
TEST_F(PedestrianNetwork, AStrollerWandersToRandomWaypointsOfItsNetwork) {
    Net net;
    net.points = Row(4, 5);
    net.templates = {"stroller_grandma"};
    Load({net.Json()});
    Point("0")->Instatiate_Pedestrian();
    Pedestrian* p = Walkers().at(0);
    std::vector<int> targets{IndexOf(p->target.get())};
    for (int f = 0; f < 60 * 240 && targets.size() < 12; ++f) {
        Step(1);
        const int t = IndexOf(p->target.get());
        if (t != targets.back()) targets.push_back(t);
    }
    ASSERT_GE(targets.size(), 12u) << "a stroller keeps arriving";
    EXPECT_EQ(targets[0], 1) << "the first leg follows the ring";
    for (int t : targets) EXPECT_GE(t, 0);
    std::vector<int> distinct = targets;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), 4u);
    // Not just the ring again.
    bool offRing = false;
    for (size_t i = 1; i < targets.size(); ++i) offRing |= targets[i] != (targets[i - 1] + 1) % 4;
    EXPECT_TRUE(offRing);
}

// Running into something: "collide" for every collision; an obstacle ("Obstical") also gives
// "here" and a new target from the first waypoint the scene search finds.
TEST_F(PedestrianNetwork, MeetingAnObstacleTurnsTheWalkerToTheScenesFirstWaypoint) {
    Net net;
    net.points = Row(3);
    Load({net.Json(),
          R"({"name": "Bench", "tag": "Obstical", "position": [0, 0.5, 6], "scale": [2, 1, 0.6], "components": [{"type": "BoxCollider"}]})",
          R"({"name": "Post", "position": [0, 0.5, -6], "scale": [0.3, 1, 0.3], "components": [{"type": "BoxCollider"}]})",
          R"({"prefab": "passerby_office", "name": "North", "position": [0, 0, 3]})",
          R"({"prefab": "passerby_office", "name": "South", "position": [0, 0, -3], "rotation": [0, 180, 0]})"});
    Pedestrian* north = GameObject::Find("North")->GetComponent<Pedestrian>();
    Pedestrian* south = GameObject::Find("South")->GetComponent<Pedestrian>();
    Waypoint* first = Object::FindObjectOfType<Waypoint>();
    ASSERT_NE(first, nullptr);
    south->target = nullptr;
    StepSeconds(3);
    EXPECT_TRUE(Logged("collide"));
    EXPECT_EQ(logs.Count(LogLevel::Info, "here"), 1) << "only the bench is an obstacle";
    // The passer-by follows rings: the first waypoint's successor.
    EXPECT_EQ(north->target.get(), first->GetNextWaypoint(true));
    EXPECT_EQ(south->target.get(), nullptr) << "a post that is no obstacle changes nothing";

    // A reported collision (a template with a solid body of its own) is handled the same way.
    logs.Clear();
    north->target = nullptr;
    Collision hit;
    hit.gameObject = GameObject::Find("Bench");
    north->OnCollisionEnter(hit);
    EXPECT_TRUE(Logged("collide"));
    EXPECT_TRUE(Logged("here"));
    EXPECT_EQ(north->target.get(), first->GetNextWaypoint(true));
}

TEST_F(PedestrianNetwork, AShotWalkerLiesStill) {
    Load({R"({"prefab": "passerby_office", "name": "Who"})"});
    auto* p = GameObject::Find("Who")->GetComponent<Pedestrian>();
    Step(2);
    p->GetComponent<Animator>()->SetEnabled(false);  // the kill signal
    const Vector3 at = p->transform()->position();
    Step(30);
    EXPECT_LT(Vector3::Distance(p->transform()->position(), at), 1e-5f);
}

TEST_F(PedestrianNetwork, RemovingAWalkerTwiceCountsItOffOnce) {
    Net net;
    net.points = Row(2);
    Load({net.Json()});
    Point("0")->Instatiate_Pedestrian();
    Point("0")->Instatiate_Pedestrian();
    Pedestrian* p = Walkers().at(0);
    p->DestroyPedestrian(Manager());
    p->DestroyPedestrian(Manager());
    EXPECT_EQ(Manager()->curPedestiansSpawned, 1);
    EXPECT_TRUE(p->destroyed());
    FlushEndOfFrame();
    EXPECT_EQ(Walkers().size(), 1u);
}

// ---- the automatic period ----

TEST_F(PedestrianNetwork, AutomaticModeTriesEveryPeriodAndFillsUpToTheLimit) {
    Net net;
    net.mode = "AUTO";
    net.points = Row(4);
    Load({net.Json()});
    PedestrianSystemManager* m = Manager();
    ASSERT_NE(m, nullptr);
    std::vector<double> attempts;  // game time of each spawn or "FULL"
    std::vector<int> spawnedAt;    // index of the waypoint each new walker stands at
    size_t walkers = 0;
    for (int f = 0; f < 60 * 13; ++f) {
        const int fullBefore = logs.Count(LogLevel::Info, "FULL");
        Step(1);
        auto now = Walkers();
        if (now.size() > walkers) {
            attempts.push_back(Time::time());
            // The newest walker heads for the successor of the waypoint it was made at.
            Pedestrian* made = now.back();
            spawnedAt.push_back((IndexOf(made->target.get()) + 3) % 4);
            walkers = now.size();
        }
        if (logs.Count(LogLevel::Info, "FULL") > fullBefore) attempts.push_back(-Time::time());
    }
    ASSERT_EQ(attempts.size(), 4u) << logs.Dump();
    EXPECT_EQ(m->curPedestiansSpawned, 3) << "the default limit is three";
    EXPECT_LT(attempts[3], 0) << "the fourth attempt finds the network full";
    // Every period is 3 s, lengthened by at most the frame that overshot it.
    double last = 0;
    for (double a : attempts) {
        const double t = a < 0 ? -a : a;
        EXPECT_GE(t - last, 3.0 - 1e-4);
        EXPECT_LE(t - last, 3.0 + 1.0 / 60 + 1e-4);
        last = t;
    }
    EXPECT_GT(m->countdown(), 0.0f);
    EXPECT_LE(m->countdown(), 3.0f);
    for (int at : spawnedAt) EXPECT_NE(at, 3) << "the last waypoint of the list is never drawn";
}

TEST_F(PedestrianNetwork, AutomaticDrawsLeaveOutTheLastWaypointAndGuardAnEmptyList) {
    struct Case {
        const char* what;
        int points;
        int expectWalkers;
        int warnings;
    };
    const Case cases[] = {
        {"two waypoints: always the first", 2, 6, 0},
        {"one waypoint: that one", 1, 6, 0},
        {"none", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAll();
        logs.Clear();
        Net net;
        net.points = Row(c.points);
        net.limit = 100;
        Load({net.Json()});
        for (int i = 0; i < 6; ++i) Manager()->InstantiateAutoPedestrian();
        auto walkers = Walkers();
        EXPECT_EQ((int)walkers.size(), c.expectWalkers);
        for (Pedestrian* p : walkers)
            EXPECT_LT(Vector3::Distance(p->transform()->position(), Point("0")->transform()->position()), 1e-4f);
        EXPECT_EQ(logs.Count(LogLevel::Warning, "waypointObjects is empty"), c.warnings);
    }
}

TEST_F(PedestrianNetwork, SpawnerModeCreatesNobodyByItself) {
    Net net;
    net.points = Row(3);
    Load({net.Json()});
    StepSeconds(10);
    EXPECT_TRUE(Walkers().empty());
    EXPECT_FALSE(Logged("FULL"));
}

// ---- spawner volumes ----

// A volume that becomes active in a running level meets the waypoints inside it: a walker at
// each (as far as the limit allows), and the waypoints listed in order of entry.
TEST_F(PedestrianNetwork, AVolumeBecomingActiveFillsItsWaypoints) {
    struct Case {
        const char* what;
        std::string fields;
        int limit;
        int walkers;
        bool full;
    };
    const Case cases[] = {
        {"room for all", "", 5, 3, false},
        {"limit below the waypoints inside", "", 2, 2, true},
        {"instantiatePediOnEnter off", R"(, "instantiatePediOnEnter": false)", 5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAll();
        logs.Clear();
        Net net;
        net.points = Row(5);  // x -12 ... 12
        net.limit = c.limit;
        Load({net.Json(), SpawnerJson({0, 0, 0}, {14, 0, 4}, "net", c.fields, false)});  // holds -6, 0, 6
        Step(5);
        EXPECT_TRUE(Walkers().empty()) << "an inactive volume meets nothing";
        ASSERT_NE(Root("Spawner"), nullptr);
        Root("Spawner")->SetActive(true);
        Step(3);
        auto* s = Root("Spawner")->GetComponent<PedestrianSpawner>();
        ASSERT_EQ(s->inTriggerWaypoints.size(), 3u);
        std::vector<int> inside;
        for (auto& w : s->inTriggerWaypoints) inside.push_back(IndexOf(w->transform()));
        std::sort(inside.begin(), inside.end());
        EXPECT_EQ(inside, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ((int)Walkers().size(), c.walkers);
        EXPECT_EQ(Manager()->curPedestiansSpawned, c.walkers);
        EXPECT_EQ(Logged("FULL"), c.full);
    }
}

// A walker leaving the volume goes (counted off) and a replacement comes a second later at a
// waypoint inside; with destroyPediOnExit off it walks on and nothing is scheduled.
TEST_F(PedestrianNetwork, AWalkerLeavingTheVolumeIsReplacedASecondLater) {
    struct Case {
        const char* what;
        std::string fields;
        bool removed;
        bool replaced;
    };
    const Case cases[] = {
        {"remove and replace", "", true, true},
        {"remove only", R"(, "afterKillSpawnPedi": false)", true, false},
        {"destroyPediOnExit off", R"(, "destroyPediOnExit": false)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAll();
        ResetTime();
        logs.Clear();
        Net net;
        net.points = {{0, 0, 0}, {20, 0, 0}};  // the second lies outside the volume
        net.limit = 5;
        Load({net.Json(), SpawnerJson({0, 0, 0}, {6, 0, 6}, "net", c.fields)});
        Step(3);
        ASSERT_EQ(Walkers().size(), 1u) << "one waypoint inside: one walker";
        Pedestrian* first = Walkers()[0];
        Ref<GameObject> firstObject = first->gameObject();
        // It walks east out of the volume (its half width is 3 m).
        double leftAt = -1;
        for (int f = 0; f < 60 * 6 && leftAt < 0; ++f) {
            Step(1);
            if (!firstObject || first->destroyed()) leftAt = Time::time();
        }
        if (!c.removed) {
            EXPECT_LT(leftAt, 0) << "it stays";
            StepSeconds(2);
            EXPECT_EQ(Walkers().size(), 1u);
            EXPECT_GT(firstObject->transform()->position().x, 4.0f);
            EXPECT_EQ(Manager()->curPedestiansSpawned, 1);
            continue;
        }
        ASSERT_GT(leftAt, 0) << "removed on leaving";
        EXPECT_FALSE(firstObject);
        EXPECT_EQ(Manager()->curPedestiansSpawned, 0);
        EXPECT_GT(leftAt, 1.0) << "not before it has walked out";
        StepSeconds(0.9);
        EXPECT_TRUE(Walkers().empty()) << "not before a second";
        StepSeconds(0.2);
        if (!c.replaced) {
            EXPECT_TRUE(Walkers().empty());
            continue;
        }
        ASSERT_EQ(Walkers().size(), 1u) << "exactly one replacement, though many of its colliders left";
        EXPECT_LT(Walkers()[0]->transform()->position().x, 2.0f) << "created at the waypoint inside";
        EXPECT_EQ(Manager()->curPedestiansSpawned, 1);
    }
}

// The replacement's draw: nothing with no waypoint inside, the one there is with one, and never
// the waypoint that entered last while there are two or more. A waypoint leaving the volume
// takes its first entry off the list; walkers entering are no business of the volume.
TEST_F(PedestrianNetwork, ReplacementsAreDrawnFromTheWaypointsInside) {
    Net net;
    net.points = Row(4);
    net.limit = 1000;
    Load({net.Json(), SpawnerJson({0, 0, 30}, {4, 0, 4})});
    auto* s = GameObject::Find("Spawner")->GetComponent<PedestrianSpawner>();
    ASSERT_TRUE(s->inTriggerWaypoints.empty());

    s->InstantiatePediOnRandomInTriggerWaypoint();
    EXPECT_TRUE(Walkers().empty()) << "none inside: nothing";

    s->inTriggerWaypoints = {Point("2")};
    s->InstantiatePediOnRandomInTriggerWaypoint();
    ASSERT_EQ(Walkers().size(), 1u);
    EXPECT_EQ(IndexOf(Walkers()[0]->target.get()), 3) << "created at the one inside";

    Walkers()[0]->DestroyPedestrian(Manager());
    FlushEndOfFrame();
    s->inTriggerWaypoints = {Point("0"), Point("1"), Point("2")};
    std::map<int, int> at;
    for (int i = 0; i < 200; ++i) {
        s->InstantiatePediOnRandomInTriggerWaypoint();
        auto made = Walkers();
        ASSERT_EQ(made.size(), 1u);
        at[(IndexOf(made[0]->target.get()) + 3) % 4] += 1;  // made at the waypoint before its target
        made[0]->DestroyPedestrian(Manager());
        FlushEndOfFrame();
    }
    EXPECT_GT(at[0], 70);
    EXPECT_GT(at[1], 70);
    EXPECT_EQ(at[2], 0) << "never at the last to enter";

    // Duplicates are possible; a waypoint leaving takes its first entry off.
    s->inTriggerWaypoints = {Point("1"), Point("2"), Point("1")};
    s->OnTriggerExit(Point("1")->GetComponent<Collider>());
    ASSERT_EQ(s->inTriggerWaypoints.size(), 2u);
    EXPECT_EQ(s->inTriggerWaypoints[0].get(), Point("2"));
    EXPECT_EQ(s->inTriggerWaypoints[1].get(), Point("1"));

    // A walker stepping in is ignored.
    Point("0")->Instatiate_Pedestrian();
    const size_t before = Walkers().size();
    Walkers()[0]->transform()->SetPosition({0, 0, 30});
    Step(3);
    EXPECT_EQ(Walkers().size(), before);
    EXPECT_EQ(s->inTriggerWaypoints.size(), 2u);
}

// Someone tagged "Pedestrian" who walks no network (a mission's wanderer) passing out of a
// volume is left alone: nothing is removed, counted off or scheduled.
TEST_F(PedestrianNetwork, AVolumeLeavesPeopleOfNoNetworkAlone) {
    Net net;
    net.points = Row(2);
    Load({net.Json(), SpawnerJson({0, 0, 20}, {6, 0, 6}),
          R"({"prefab": "pedestrian_a", "name": "Wanderer", "position": [0, 0, 20]})"});
    Step(3);
    auto* s = GameObject::Find("Spawner")->GetComponent<PedestrianSpawner>();
    GameObject* w = GameObject::Find("Wanderer");
    ASSERT_NE(w, nullptr);
    w->transform()->SetPosition({0, 0, 40});
    Step(3);
    EXPECT_NE(GameObject::Find("Wanderer"), nullptr);
    EXPECT_FALSE(s->IsInvoking());
    EXPECT_EQ(Manager()->curPedestiansSpawned, 0);
}

// ---- laying a network out ----

TEST_F(PedestrianNetwork, AddingAndRemovingWaypointsKeepsTheRingClosed) {
    Net net;
    net.points = Row(4);
    net.names = {"1", "2", "3", "4"};
    Load({net.Json()});
    PedestrianSystemManager* m = Manager();
    m->GetWaypoints();
    ASSERT_EQ(m->waypointObjects.size(), 4u);
    m->AddWaypoint();
    ASSERT_EQ(m->waypointObjects.size(), 5u);
    GameObject* added = m->waypointObjects.back().get();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name(), "5");
    EXPECT_EQ(added->transform()->parent(), m->transform());
    const Vector3 fourth = m->waypointObjects[3]->transform()->position();
    EXPECT_LT(Vector3::Distance(added->transform()->position(), fourth + Vector3{0, 0, 5}), 1e-4f);
    Waypoint* w5 = added->GetComponent<Waypoint>();
    ASSERT_NE(w5, nullptr);
    EXPECT_EQ(w5->nextWaypoint.get(), Point("1"));
    EXPECT_EQ(w5->manager.get(), m);
    EXPECT_EQ(Point("4")->nextWaypoint.get(), w5);
    EXPECT_TRUE(added->CompareTag("Waypoint"));

    m->RemoveLastWaypoint();
    FlushEndOfFrame();
    EXPECT_EQ(m->waypointObjects.size(), 4u);
    EXPECT_EQ(Point("5"), nullptr);
    EXPECT_EQ(Point("4")->nextWaypoint.get(), Point("1"));

    m->AssignRandomWayPoint();
    EXPECT_TRUE(Logged("4"));
}

TEST_F(PedestrianNetwork, TheFirstTwoWaypointsCannotBeRemoved) {
    Net net;
    net.points = Row(2);
    Load({net.Json()});
    Manager()->RemoveLastWaypoint();
    FlushEndOfFrame();
    EXPECT_TRUE(Logged("Not allowed to destroy first two waypoints.", LogLevel::Error));
    EXPECT_EQ(Manager()->waypointObjects.size(), 2u);
    EXPECT_NE(Point("0"), nullptr);
    EXPECT_NE(Point("1"), nullptr);
    EXPECT_EQ(Point("1")->nextWaypoint.get(), Point("0"));
}

}  // namespace
