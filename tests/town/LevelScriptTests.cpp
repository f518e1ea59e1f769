// The missions' own scripts on a small stage: what each sets going at start, what its
// checkpoints tagged "2" and "3" do, the loss it owns with its reason, the timings in game time,
// and the deaths that stop it.
#include <functional>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/Debug.h"
#include "platform/Particles.h"
#include "town/Level10.h"
#include "town/Level16.h"
#include "town/Level18.h"
#include "town/Level2.h"
#include "town/Level3.h"
#include "town/Level4.h"
#include "town/Level5.h"
#include "town/Level6.h"
#include "town/Level7.h"
#include "town/RagDollHandler.h"
#include "ScriptScene.h"

namespace {
using namespace script_scene;

// The kill as the shot gives it: the state machine off, the agent removed, the ragdoll woken.
void Kill(const std::string& name) {
    GameObject* go = GameObject::Find(name);
    // In a helper, ASSERT_NE returns from the helper alone: the failure is recorded and the
    // calling test runs on.
    ASSERT_NE(go, nullptr) << name;
    go->GetComponent<Animator>()->SetEnabled(false);
    // Destruction is carried out at the end of a frame, so the agent can still be found until the
    // test has stepped. A character whose agent is already gone is accepted.
    if (NavAgent* agent = go->GetComponent<NavAgent>()) Object::Destroy(agent);
    if (auto* ragdoll = go->GetComponent<RagDollHandler>()) ragdoll->EnableRigidBody(true);
}

// The fields text is the inside of a JSON object, without its braces: type Level4 with "Dest":
// "#p" gives {"type": "Level4", "fields": {"Dest": "#p"}}.
std::string Script(const std::string& type, const std::string& fields) {
    return R"({"type": ")" + type + R"(", "fields": {)" + fields + "}}";
}

// The object's name is part of the expected error texts further down ("Level16 on 'Level': ..."),
// so it cannot be renamed alone.
std::string LevelObject(const std::string& components) {
    return R"({"name": "Level", "components": [)" + components + "]}";
}

// ---- the runaway ----

struct RunawayCase {
    const char* what;
    bool shot;  // the runner is killed on his way
};

class RunawayTest : public ScriptTest, public ::testing::WithParamInterface<RunawayCase> {};

TEST_P(RunawayTest, TheRunnerAppearsUprightAtHisPointAndLosesTheMissionAtTheEscapeZoneUnlessShot) {
    const RunawayCase& c = GetParam();
    // The spawn point is turned by 90 degrees on purpose: a runner who took over its rotation
    // would fail the 15-degree check below. The way to dest is 20 units.
    const Vector3 spawn{-10, 0, 0}, dest{10, 0, 0};
    Load(Point("spawn", spawn, 90) + ", " + Point("dest", dest) + ", " + Zone("Escape", "2", dest, 2) + ", " +
         LevelObject(Script("Level3", R"("Enemy": "prefab:runaway", "SpwanPoint": "#spawn", "Dest": "#dest",
                                        "level": true)")));
    Step(1);
    auto* level = Object::FindObjectOfType<Level3>();
    ASSERT_TRUE(level->runner());
    GameObject* runner = level->runner().get();
    EXPECT_LT(Flat(runner->transform()->position(), spawn), 0.2f);
    // Created with no rotation of its own; its agent then turns it a few degrees in this first frame.
    EXPECT_LT(Quaternion::Angle(runner->transform()->rotation(), Quaternion::identity()), 15.0f);
    EXPECT_LT(Flat(runner->GetComponent<NavAgent>()->destination(), dest), 0.3f);

    if (c.shot) {
        StepUntil(2.0);
        // Kill looks the character up by name, so the name is read from the created instance
        // instead of being assumed from the prefab.
        Kill(runner->name());
    }
    // 12 s must be enough for the 20 units to the zone. A runner shot at 2 s has to lie more than
    // 5 units short of it, so he may have covered less than 15 by then.
    StepUntil(12.0);
    if (c.shot) {
        EXPECT_TRUE(Reasons().empty());
        EXPECT_GT(Flat(runner->transform()->position(), dest), 5.0f) << "he lies where he fell";
    } else {
        // Compared as a whole list, so the escape has to be reported once, with reason 4 and
        // nothing beside it.
        EXPECT_EQ(Reasons(), std::vector<int>{4});
    }
    EXPECT_EQ(logs.Count(LogLevel::Error), 0) << logs.Dump();
}

INSTANTIATE_TEST_SUITE_P(Runs, RunawayTest,
                         ::testing::Values(RunawayCase{"GetsAway", false}, RunawayCase{"Shot", true}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- the killer and his mark ----

struct KillerCase {
    const char* what;
    // Not looked at when sameFrame is set, since both animators then go off together.
    bool killerDiesFirst;
    bool sameFrame;
};

class KillerTest : public ScriptTest, public ::testing::WithParamInterface<KillerCase> {};

// A disabled Animator is what counts as a death here. The script stops watching at the first one
// it notices; the other character's death comes later and must change nothing.
TEST_P(KillerTest, OnlyTheFirstDeathActsAndTheKillersIsLookedAtFirst) {
    const KillerCase& c = GetParam();
    const Vector3 dest{12, 0, 8};
    Load(Walker("killer", {-4, 0, 0}) + ", " + Walker("other", {4, 0, 0}) + ", " + Point("dest", dest) + R"(,
        {"id": "traffic", "name": "TrafficManager"}, {"id": "spawner", "name": "TrafficSpawner"}, )" +
         LevelObject(Script("Level4", R"("Anim": "#other", "Agent": "#other", "KillerAnim": "#killer",
                                         "Dest": "#dest", "TrafficSystem": "#traffic", "TrafficSpawner": "#spawner")")));
    // Awake, before the first frame: the streets are emptied.
    auto* level = Object::FindObjectOfType<Level4>();
    ASSERT_NE(level, nullptr);
    // No frame has been stepped since Load, so hiding the traffic objects in a later step than
    // waking would fail here.
    EXPECT_FALSE(level->TrafficSystem->activeSelf());
    EXPECT_FALSE(level->TrafficSpawner->activeSelf());
    StepUntil(1.0);
    EXPECT_TRUE(level->watching());
    Animator* other = AnimOf("other");
    Animator* killer = AnimOf("killer");
    // Both are switched off between two frames, so the script finds both dead in the same look.
    // The expected result is that of the killer's death, which fixes the order of its checks.
    if (c.sameFrame) {
        killer->SetEnabled(false);
        other->SetEnabled(false);
    } else {
        (c.killerDiesFirst ? killer : other)->SetEnabled(false);
    }
    Step(2);
    EXPECT_FALSE(level->watching());
    // The second death follows once watching has ended. In OtherFirst the killer falls now, and a
    // script still watching would set Run and send the agent to dest.
    if (!c.sameFrame) (c.killerDiesFirst ? other : killer)->SetEnabled(false);
    StepUntil(2.0);

    // KillerFirst and SameFrame give true, OtherFirst gives false. Run, Idle and the destination
    // all follow from this one value, so each case also checks that the opposite reaction did not
    // happen.
    const bool ran = c.killerDiesFirst || c.sameFrame;
    // By now the other's Animator is disabled in all three cases; its parameters can still be set
    // and read, which these checks depend on.
    EXPECT_EQ(other->GetBool("Run"), ran);
    EXPECT_EQ(other->GetBool("Idle"), !ran);
    EXPECT_EQ(Flat(AgentOf("other")->destination(), dest) < 0.3f, ran);
    EXPECT_EQ(logs.Count(LogLevel::Error), 0) << logs.Dump();
}

INSTANTIATE_TEST_SUITE_P(Deaths, KillerTest,
                         ::testing::Values(KillerCase{"KillerFirst", true, false}, KillerCase{"OtherFirst", false, false},
                                           KillerCase{"SameFrame", false, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- two targets, a stop, then an exit ----

struct MeetingCase {
    const char* what;
    bool secondShot;  // the second target is shot while they wait
};

// The script sits on a1 and a2 is the one who gets shot, so the object that carries the script is
// left alone in both cases.
class MeetingTest : public ScriptTest, public ::testing::WithParamInterface<MeetingCase> {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // LastDest is left out and myLastDestination is given, which is what makes the pair wait
        // and then take the fallback. The exit zone has the tag "3", the stop the tag "2".
        Load(Walker("a1", {-10, 0, 0}, Script("Level5", R"("Point1": "#p1", "Point2": "#p2", "Agent1": "#a1",
                 "Agent2": "#a2", "Anim": "#a1", "level": true, "Anim2": ["#a1", "#a2"],
                 "myLastDestination": "#exit")")) + ", " +
             Walker("a2", {-10, 0, 3}) + ", " + Point("p1", {0, 0, 0}) + ", " + Point("p2", {0, 0, 3}) + ", " +
             Point("exit", kExit) + ", " + Zone("Stop", "2", {0, 0, 0}, 2) + ", " + Zone("Exit", "3", kExit, 2));
    }
    // A member initializer runs at construction, before SetUp, so the scene text above can already
    // use it.
    const Vector3 kExit{12, 0, 0};
};

TEST_P(MeetingTest, ThePairWaitEightSecondsAtTheStopThenLeaveByTheFallbackExit) {
    const MeetingCase& c = GetParam();
    ArrivalProbe* stop = Watch("Stop");
    Step(1);
    EXPECT_LT(Flat(AgentOf("a1")->destination(), {0, 0, 0}), 0.3f);
    EXPECT_LT(Flat(AgentOf("a2")->destination(), {0, 0, 3}), 0.3f);
    // The wait is counted from the moment a1 enters the zone, not from a fixed time, so a change
    // of walking speed does not upset the checks that follow.
    ASSERT_TRUE(StepUntilTrue([&] { return stop->first.count("a1") > 0; }, 10));
    const double arrived = stop->first["a1"];
    Step(1);
    EXPECT_TRUE(AnimOf("a1")->GetBool("Idle"));
    auto* level = Obj("a1")->GetComponent<Level5>();

    if (c.secondShot) {
        // The shot falls 2 s into the wait of 8 s, so the script has to find the second agent
        // missing when it sends the pair on.
        StepUntil(arrived + 2);
        Kill("a2");
    }
    StepUntil(arrived + 8.0 - 0.05);
    // At 7.95 s LastDest must still be empty and a1 still bound for his first point; at 8.05 s
    // both have changed. A wait off by more than 0.05 s fails one side.
    EXPECT_FALSE(level->LastDest) << "no exit chosen yet";
    EXPECT_LT(Flat(AgentOf("a1")->destination(), {0, 0, 0}), 0.3f) << "waiting at the stop";
    EXPECT_FALSE(AnimOf("a1")->GetBool("Run"));

    StepUntil(arrived + 8.0 + 0.05);
    // The script writes its fallback into LastDest, so the field holds the very object that
    // myLastDestination names.
    EXPECT_EQ(level->LastDest.get(), Obj("exit"));
    EXPECT_LT(Flat(AgentOf("a1")->destination(), kExit), 0.3f);
    EXPECT_FALSE(AnimOf("a1")->GetBool("Idle"));
    // Idle is cleared on the second even when he has been shot: losing his agent does not keep his
    // animation flags from being changed.
    EXPECT_FALSE(AnimOf("a2")->GetBool("Idle"));
    if (c.secondShot) {
        // The agent was destroyed by the shot, so there is no destination to compare.
        EXPECT_EQ(AgentOf("a2"), nullptr);
    } else {
        EXPECT_LT(Flat(AgentOf("a2")->destination(), kExit), 0.3f);
    }
    // Still standing in the stop, the first is hurried on; only while both agents exist.
    EXPECT_EQ(AnimOf("a1")->GetBool("Run"), !c.secondShot);
    EXPECT_EQ(AnimOf("a2")->GetBool("Run"), !c.secondShot);

    // Leaving the stop costs nothing yet. The mission is lost at the exit zone 12 units further
    // on, which has to be reached within the next 6 s.
    EXPECT_TRUE(Reasons().empty());
    StepUntil(arrived + 8.0 + 6);
    // In BothLeave two agents head for the exit, yet the list must hold a single 4.
    EXPECT_EQ(Reasons(), std::vector<int>{4});
    EXPECT_EQ(logs.Count(LogLevel::Error), 0) << logs.Dump();
}

INSTANTIATE_TEST_SUITE_P(Pair, MeetingTest,
                         ::testing::Values(MeetingCase{"BothLeave", false}, MeetingCase{"SecondShot", true}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- the bag snatch ----

struct SnatchCase {
    const char* what;
    bool shot;  // the thief is shot on his way to the turn
};

class SnatchTest : public ScriptTest, public ::testing::WithParamInterface<SnatchCase> {};

TEST_P(SnatchTest, TheBagChangesHandsAtThreeSecondsAndTheThiefTurnsAtTwoAndGetsAwayAtThree) {
    const SnatchCase& c = GetParam();
    const Vector3 dest1{12, 0, 0}, dest2{4, 0, 12};
    // The two bags start in opposite states, the thief's hidden and the girl's shown, so the swap
    // can be seen on both of them.
    Load(Walker("thief", {-6, 0, 0}, Script("Level6", R"("TheifAgent": "#thief", "GirlAnim": "#girl",
             "TheifAnim": "#thief", "TheifHandBag": "#thiefBag", "GirlHandBag": "#girlBag", "Dest1": "#d1",
             "Dest2": "#d2", "level": true)")) + ", " +
         Walker("girl", {-6, 0, 2}) + R"(, {"id": "thiefBag", "name": "ThiefBag", "active": false},
         {"id": "girlBag", "name": "GirlBag"}, )" +
         Point("d1", dest1) + ", " + Point("d2", dest2) + ", " + Zone("Turn", "2", {4, 0, 0}, 2) + ", " +
         Zone("WayOut", "3", dest2, 2));
    auto* level = Object::FindObjectOfType<Level6>();
    // At 2.95 s nothing may have happened yet, and at 3.05 s everything has: both bags, both
    // animation flags and the thief's destination change together.
    StepUntil(3.0 - 0.05);
    EXPECT_FALSE(level->TheifHandBag->activeSelf());
    EXPECT_TRUE(level->GirlHandBag->activeSelf());
    // A thief who set off early would soon be further than 0.05 units from where he was placed.
    EXPECT_LT(Flat(Pos("thief"), {-6, 0, 0}), 0.05f) << "he waits for his moment";
    StepUntil(3.0 + 0.05);
    EXPECT_TRUE(level->TheifHandBag->activeSelf());
    EXPECT_FALSE(level->GirlHandBag->activeSelf());
    EXPECT_TRUE(AnimOf("girl")->GetBool("Idle"));
    EXPECT_TRUE(AnimOf("thief")->GetBool("Run"));
    EXPECT_LT(Flat(AgentOf("thief")->destination(), dest1), 0.3f);

    // Watching can begin this late because the thief has only just set off and the zone's centre
    // is 10 units away, from x = -6 to x = 4.
    ArrivalProbe* turn = Watch("Turn");
    ASSERT_TRUE(StepUntilTrue([&] { return turn->first.count("thief") > 0; }, 5));
    // The script answers the arrival with a new destination, which is read after one more frame.
    Step(1);
    EXPECT_LT(Flat(AgentOf("thief")->destination(), dest2), 0.3f);
    // He is shot once he has been sent on to dest2, so it is the zone tagged "3" that he fails to
    // reach.
    if (c.shot) Kill("thief");
    // Counted from now, because the moment of the turn depends on his speed. The second leg is
    // about 12 units long.
    StepUntil(Time::time() + 6);
    EXPECT_EQ(Reasons(), c.shot ? std::vector<int>{} : std::vector<int>{5});
    EXPECT_EQ(logs.Count(LogLevel::Error), 0) << logs.Dump();
}

INSTANTIATE_TEST_SUITE_P(Thief, SnatchTest,
                         ::testing::Values(SnatchCase{"GetsAway", false}, SnatchCase{"Shot", true}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- the prisoners ----

TEST_F(ScriptTest, PrisonersAreSentToTheirPlacesAndTheFirstTakesTheCheckpointsTurnAndStands) {
    // The Cell zone starts 8 units to the side of the places and is turned by 135 degrees. Nobody
    // crosses it on the way, so Idle cannot be set too early.
    Load(Walker("p1", {-6, 0, 0}, Script("Level7", R"("PriosnerAgnet": "#p1", "Prisoner2": "#p2",
             "Prisoner3": "#p3", "PrisnoerAnim": "#p1", "PrsionPos": "#pos1", "pos2": "#pos2", "pos3": "#pos3",
             "Level": true)")) + ", " +
         Walker("p2", {-6, 0, 2}) + ", " + Walker("p3", {-6, 0, 4}) + ", " + Point("pos1", {6, 0, 0}) + ", " +
         Point("pos2", {6, 0, 2}) + ", " + Point("pos3", {6, 0, 4}) + ", " + Zone("Cell", "2", {6, 0, -8}, 2, 135));
    Step(1);
    EXPECT_LT(Flat(AgentOf("p1")->destination(), {6, 0, 0}), 0.3f);
    EXPECT_LT(Flat(AgentOf("p2")->destination(), {6, 0, 2}), 0.3f);
    EXPECT_LT(Flat(AgentOf("p3")->destination(), {6, 0, 4}), 0.3f);
    StepUntil(6.0);
    // An assertion, since the rest only means something for a prisoner who is already standing
    // when the checkpoint comes to him.
    ASSERT_LT(Flat(Pos("p1"), {6, 0, 0}), 0.3f) << "at his place, standing";
    // Reaching his place does not make him stand idle; the checkpoint does that. This reading
    // gives the later check something to differ from.
    EXPECT_FALSE(AnimOf("p1")->GetBool("Idle"));
    // The checkpoint is brought to where he stands, turned the way he is to face.
    Obj("Cell")->transform()->SetPosition({6, 0, 0});
    Step(3);
    EXPECT_TRUE(AnimOf("p1")->GetBool("Idle"));
    // Compared with the zone's own rotation of 135 degrees, not with the direction he walked in;
    // within 1 degree, so the turn must be complete after three frames.
    EXPECT_LT(Quaternion::Angle(Obj("p1")->transform()->rotation(), Obj("Cell")->transform()->rotation()), 1.0f);
    // The second prisoner stands 2 units away and must not react to the first one's checkpoint.
    EXPECT_FALSE(AnimOf("p2")->GetBool("Idle"));
    EXPECT_EQ(logs.Count(LogLevel::Error), 0) << logs.Dump();
}

// ---- the bomber ----

struct BomberCase {
    const char* what;
    // Applied from the bomber's arrival on, so his walk takes the same time in each case and the
    // fuse alone is stretched.
    float timeScale;
    bool shotDuringFuse;
};

class BomberTest : public ScriptTest, public ::testing::WithParamInterface<BomberCase> {};

TEST_P(BomberTest, TheBombGoesOffAtTheMarkOneAndAHalfGameSecondsAfterTheStopUnlessTheBomberIsDead) {
    const BomberCase& c = GetParam();
    const Vector3 mark{8, 0, 0};
    Load(Walker("bomber", {-8, 0, 0}, Script("Level10", R"("Anim": "#bomber", "Agent": "#bomber",
             "Dest": "#mark", "Level": true, "Explosion": "prefab:explosion")")) + ", " +
         Point("mark", mark) + ", " + Zone("Mark", "2", mark, 2));
    ArrivalProbe* zone = Watch("Mark");
    Step(1);
    EXPECT_LT(Flat(AgentOf("bomber")->destination(), mark), 0.3f);
    ASSERT_TRUE(StepUntilTrue([&] { return zone->first.count("bomber") > 0; }, 10));
    const double arrived = zone->first["bomber"];
    Time::SetTimeScale(c.timeScale);
    // The real clock is read together with the change of scale; the difference taken after the
    // blast then covers the fuse and not the walk.
    const double realAtArrival = Time::unscaledTime();
    Step(1);
    EXPECT_TRUE(AnimOf("bomber")->GetBool("Idle"));
    if (c.shotDuringFuse) {
        // The arrival is a game time, so this is half a second into a fuse of 1.5 s and leaves the
        // script a full second in which to notice the death.
        StepUntil(arrived + 0.5);
        Kill("bomber");
    }
    // At 1.45 s after the arrival there may be neither an explosion nor a loss, whichever case is
    // running.
    StepUntil(arrived + 1.5 - 0.05);
    EXPECT_EQ(GameObject::Find("Explosion"), nullptr);
    EXPECT_TRUE(Reasons().empty());

    // The search goes on for up to 1 s more, so a dead bomber's bomb is given well past its time
    // to prove that it stays silent.
    const bool blast = StepUntilTrue([] { return GameObject::Find("Explosion") != nullptr; }, 1.0);
    // Looked up again by name because the blast destroys him; a pointer kept from before would
    // then point at a destroyed object.
    GameObject* bomber = GameObject::Find("bomber");
    if (c.shotDuringFuse) {
        EXPECT_FALSE(blast) << "a dead bomber sets nothing off";
        EXPECT_TRUE(Reasons().empty());
        EXPECT_NE(bomber, nullptr) << "his body stays";
        EXPECT_TRUE(logs.Logged("the bomber is dead; the bomb does not go off"));
    } else {
        ASSERT_TRUE(blast);
        EXPECT_NEAR(Time::time() - arrived, 1.5, 0.05);
        // At scale 0.5 the 1.5 game seconds take 3 real ones, at scale 1 they take 1.5. A fuse
        // that ran on the real clock would fail in the slow case.
        EXPECT_NEAR(Time::unscaledTime() - realAtArrival, 1.5 / c.timeScale, 0.1)
            << "the fuse burns in game time";
        // The blast has to be at the mark itself. The bomber is counted as arrived once he is
        // inside the zone, so his own position could be well over 0.01 units off.
        EXPECT_LT(Flat(GameObject::Find("Explosion")->transform()->position(), mark), 0.01f);
        EXPECT_EQ(Reasons(), std::vector<int>{3});
        EXPECT_EQ(bomber, nullptr) << "the bomber is gone with the blast";
    }
    EXPECT_EQ(logs.Count(LogLevel::Error), 0) << logs.Dump();
}

INSTANTIATE_TEST_SUITE_P(Fuse, BomberTest,
                         ::testing::Values(BomberCase{"Blast", 1.0f, false}, BomberCase{"SlowMotion", 0.5f, false},
                                           BomberCase{"ShotDuringFuse", 1.0f, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- the effects the scripts create ----

struct EffectCase {
    const char* prefab;
    // Includes the whole life of the effect, sound and particles, so a prefab that is made to last
    // longer needs a larger number here.
    double gone;  // seconds after which nothing of it is left
};

class EffectPrefabTest : public ScriptTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(EffectPrefabTest, TheEffectIsHeardAndClearsItselfAway) {
    const EffectCase& c = GetParam();
    Load(Point("at", {0, 1, 0}));
    Prefab prefab = Prefab::Load(c.prefab);
    ASSERT_TRUE(prefab);
    // Transforms are counted rather than the effect alone, so that child objects or pieces it
    // leaves elsewhere in the scene show up in the comparison at the end.
    const size_t before = Object::FindObjectsOfType<Transform>().size();
    GameObject* effect = Object::Instantiate(prefab, {0, 1, 0}, Quaternion::identity());
    ASSERT_NE(effect, nullptr);
    // A Ref turns false once its object is destroyed. The plain pointer would keep its old value
    // and could not tell.
    Ref<GameObject> ref(effect);
    Step(1);
    ASSERT_NE(effect->GetComponent<AudioSource>(), nullptr);
    // Checked after a single frame: the sound has to start by itself, as nothing in the test plays
    // it.
    EXPECT_TRUE(effect->GetComponent<AudioSource>()->isPlaying());
    StepSeconds(c.gone);
    EXPECT_FALSE(ref) << "the effect is not left behind";
    EXPECT_EQ(Object::FindObjectsOfType<Transform>().size(), before);
    EXPECT_EQ(logs.Count(LogLevel::Error), 0) << logs.Dump();
}

INSTANTIATE_TEST_SUITE_P(Shipped, EffectPrefabTest,
                         ::testing::Values(EffectCase{"explosion", 3.5}, EffectCase{"enemy_shot", 3.6}),
                         [](const auto& info) { return std::string(info.param.prefab); });

// ---- the boss ----

TEST_F(ScriptTest, TheBossRunsForHisPointTheFirstTimeHisManIsDeadAndOnlyThen) {
    // The point is far from the boss, who starts at x = -4, so being sent there cannot be mistaken
    // for the place he already stands in.
    const Vector3 pos{10, 0, 10};
    Load(Walker("target", {0, 0, 0}) + ", " + Walker("boss", {-4, 0, 0}) + ", " + Point("pos", pos) + ", " +
         LevelObject(Script("Level16", R"("Agent": "#boss", "Boss": "#boss", "Anim": "#target", "Pos": "#pos")")));
    // A full second with his man alive, in which the boss must neither run nor be sent to the
    // point.
    StepUntil(1.0);
    auto* level = Object::FindObjectOfType<Level16>();
    EXPECT_FALSE(AnimOf("boss")->GetBool("Run"));
    EXPECT_GT(Flat(AgentOf("boss")->destination(), pos), 1.0f);
    AnimOf("target")->SetEnabled(false);
    // One frame is allowed for noticing the fall, setting Run and giving the destination, and for
    // the script to stop watching.
    Step(1);
    EXPECT_FALSE(level->watching());
    EXPECT_TRUE(AnimOf("boss")->GetBool("Run"));
    EXPECT_LT(Flat(AgentOf("boss")->destination(), pos), 0.3f);
    // Once only: a second fall of the target does not send him again.
    AgentOf("boss")->SetDestination({-10, 0, -10});
    // The target is switched on for two frames, so a script still watching would see him alive
    // again and then take the next switch-off for a new death.
    AnimOf("target")->SetEnabled(true);
    Step(2);
    AnimOf("target")->SetEnabled(false);
    Step(2);
    // The destination set by hand must still stand. Had the second fall been acted on, it would be
    // back at pos.
    EXPECT_LT(Flat(AgentOf("boss")->destination(), {-10, 0, -10}), 0.3f);
    EXPECT_EQ(logs.Count(LogLevel::Error), 0) << logs.Dump();
}

// ---- the group escape ----

TEST_F(ScriptTest, EveryEscapeeIsSentToTheWayOutAndTheFirstThroughLosesTheMission) {
    const Vector3 out{12, 0, 0};
    Load(Walker("a", {-6, 0, 0}, Script("Level18", R"("Agent": ["#a", "#b", "#c"], "DestPos": "#out",
             "level": true)")) + ", " +
         Walker("b", {-6, 0, 3}, "", 2) + ", " + Walker("c", {-6, 0, -3}, "", 2) + ", " + Point("out", out) + ", " +
         Zone("WayOut", "2", out, 2));
    Step(1);
    for (const char* who : {"a", "b", "c"}) EXPECT_LT(Flat(AgentOf(who)->destination(), out), 0.3f) << who;
    StepUntil(8.0);
    // Three agents are sent into the zone and at least one has to be there within 8 s; the list
    // still holds one loss, however many have arrived.
    EXPECT_EQ(Reasons(), std::vector<int>{4});
    EXPECT_EQ(logs.Count(LogLevel::Error), 0) << logs.Dump();
}

// ---- the start flag ----

struct FlagOffCase {
    const char* what;
    std::string objects;
    // Names of the characters that must stay where they are; empty for Level3, whose scene has
    // none and where creating one would be the fault.
    std::vector<std::string> walkers;
};

class StartFlagOffTest : public ScriptTest, public ::testing::WithParamInterface<FlagOffCase> {};

TEST_P(StartFlagOffTest, AScriptWithItsStartFlagOffSendsNobodyAndCreatesNothing) {
    const FlagOffCase& c = GetParam();
    // The point named "#p" in each case is added here, so the destinations are filled in and the
    // flag alone holds the scripts back.
    Load(c.objects + ", " + Point("p", {10, 0, 10}));
    // Positions and the object count are taken before the first frame, so anything done at start
    // is noticed as well.
    std::vector<Vector3> start;
    for (const std::string& w : c.walkers) start.push_back(Pos(w));
    const size_t objects = Object::FindObjectsOfType<Transform>().size();
    StepUntil(5.0);
    // Five seconds would carry a walking character far beyond 0.05 units.
    for (size_t i = 0; i < c.walkers.size(); ++i) EXPECT_LT(Flat(Pos(c.walkers[i]), start[i]), 0.05f) << c.walkers[i];
    EXPECT_EQ(Object::FindObjectsOfType<Transform>().size(), objects) << "nobody was created";
    // Some cases leave fields empty, such as the hand bags of Level6. With the flag off even those
    // are not reported.
    EXPECT_EQ(logs.Count(LogLevel::Error), 0) << logs.Dump();
}

// Level3 turns its flag off in the scene text. The other cases leave the flag out, so they also
// check that it is off by default.
INSTANTIATE_TEST_SUITE_P(
    Scripts, StartFlagOffTest,
    ::testing::Values(
        FlagOffCase{"Level3", LevelObject(Script("Level3", R"("Enemy": "prefab:runaway", "SpwanPoint": "#p",
                        "Dest": "#p", "level": false)")), {}},
        FlagOffCase{"Level5", Walker("a1", {0, 0, 0}, Script("Level5", R"("Point1": "#p", "Point2": "#p",
                        "Agent1": "#a1", "Agent2": "#a2", "Anim": "#a1", "Anim2": ["#a1", "#a2"], "LastDest": "#p")")) +
                        ", " + Walker("a2", {0, 0, 3}), {"a1", "a2"}},
        FlagOffCase{"Level6", Walker("thief", {0, 0, 0}, Script("Level6", R"("TheifAgent": "#thief",
                        "GirlAnim": "#thief", "TheifAnim": "#thief", "Dest1": "#p", "Dest2": "#p")")), {"thief"}},
        FlagOffCase{"Level7", Walker("p1", {0, 0, 0}, Script("Level7", R"("PriosnerAgnet": "#p1", "Prisoner2": "#p1",
                        "Prisoner3": "#p1", "PrisnoerAnim": "#p1", "PrsionPos": "#p", "pos2": "#p", "pos3": "#p")")),
                    {"p1"}},
        FlagOffCase{"Level10", Walker("bomber", {0, 0, 0}, Script("Level10", R"("Anim": "#bomber",
                        "Agent": "#bomber", "Dest": "#p", "Explosion": "prefab:explosion")")), {"bomber"}},
        FlagOffCase{"Level18", Walker("a", {0, 0, 0}, Script("Level18", R"("Agent": ["#a"], "DestPos": "#p")")),
                    {"a"}}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- designer data left empty ----

struct BadDataCase {
    const char* what;
    std::string objects;
    // Counted from the start of the scene, not from the during step at 1 s: a case with 3.0 has 2
    // s left after it.
    double seconds;                                // game time to run
    std::function<void(ScriptTest&)> during;       // done at 1 s (may be empty)
    std::vector<std::string> errors;               // each logged exactly once, and nothing else
    std::function<void(ScriptTest&)> check;        // what still happens (may be empty)
};

class BadDataTest : public ScriptTest, public ::testing::WithParamInterface<BadDataCase> {};

// Each case leaves something out of a scene that otherwise works, or removes it while running,
// then checks both the report and what the script still gets done.
TEST_P(BadDataTest, AFieldLeftEmptyIsReportedOnceByScriptAndFieldAndOnlyItsStepIsSkipped) {
    const BadDataCase& c = GetParam();
    Load(c.objects);
    StepUntil(1.0);
    // An empty std::function tests as false, so a case can pass nullptr when it has no step of its
    // own.
    if (c.during) c.during(*this);
    StepUntil(c.seconds);
    // Each text must be found in exactly one error line, so a report repeated every frame fails.
    // The total below then rules out errors that the case does not name; an empty list means that
    // there may be none.
    for (const std::string& e : c.errors) EXPECT_EQ(logs.Count(LogLevel::Error, e), 1) << e << "\n" << logs.Dump();
    EXPECT_EQ(logs.Count(LogLevel::Error), (int)c.errors.size()) << logs.Dump();
    if (c.check) c.check(*this);
}

// Ends with a comma and a space, so the next object is appended directly; it cannot stand last in
// a scene.
const std::string kEscortPoints =
    Point("start", {-8, 0, 0}) + ", " + Point("second", {4, 0, 0}) + ", " + Point("last", {4, 0, 12}) + ", ";

// The error texts are compared with what the scripts log, object name and field name included.
// Renaming a field or an object in a scene below means changing its text too.
INSTANTIATE_TEST_SUITE_P(
    Fields, BadDataTest,
    ::testing::Values(
        BadDataCase{"Level2NoDefendPlayer",
                    kEscortPoints + LevelObject(Script("Level2", R"("Chaser": "prefab:escort_gunman",
                        "StartPoint": "#start", "SecondPoint": "#second", "LastDest": "#last")")),
                    8.0, nullptr, {"Level2 on 'Level': DefendPlayer is not set; nobody is escorted"},
                    [](ScriptTest&) {
                        // The gunman comes at 7 s and the case runs to 8 s, so he has to be there
                        // although nobody is escorted.
                        EXPECT_NE(Object::FindObjectOfType<Level2>()->Instantiate_ChaserPlayer.get(), nullptr)
                            << "the attacker still comes";
                    }},
        BadDataCase{"Level2NoAgentOnTheTemplate",
                    kEscortPoints + LevelObject(Script("Level2", R"("DefendPlayer": "prefab:handbag",
                        "Chaser": "prefab:escort_gunman", "StartPoint": "#start", "SecondPoint": "#second")")),
                    2.0, nullptr,
                    {"Level2 on 'Level': the DefendPlayer template has no NavAgent; the protected person stands still"},
                    nullptr},
        BadDataCase{"Level2NoChaserTwice",
                    kEscortPoints + Point("spawn2", {-8, 0, 8}) + ", " +
                        LevelObject(Script("Level2", R"("DefendPlayer": "prefab:escort_client",
                        "StartPoint": "#start", "SecondPoint": "#second", "LastDest": "#last", "SpwanPoint2": "#spawn2",
                        "Level22": true)")),
                    11.0, nullptr, {"Level2 on 'Level': Chaser is not set; no attacker comes"},
                    [](ScriptTest&) { EXPECT_EQ(Object::FindObjectOfType<Level2>()->attackersToCome(), 0); }},
        BadDataCase{"ChaserWithoutLevel2",
                    Walker("client", {-4, 0, 0}, Script("Chaser", R"("_chaser": false)")) + ", " +
                        Point("second", {4, 0, 0}) + ", " + Zone("Zone2", "2", {2, 0, 0}, 2),
                    4.0,
                    [](ScriptTest&) { GameObject::Find("client")->GetComponent<NavAgent>()->SetDestination({4, 0, 0}); },
                    {"Chaser on 'client': no Level2 in the scene; the protected person is not sent on to LastDest"},
                    nullptr},
        BadDataCase{"Level4NoKillerAnimNoTraffic",
                    Walker("other", {0, 0, 0}) + ", " + Point("p", {6, 0, 6}) + ", " +
                        LevelObject(Script("Level4", R"("Anim": "#other", "Agent": "#other", "Dest": "#p")")),
                    3.0, [](ScriptTest&) { GameObject::Find("other")->GetComponent<Animator>()->SetEnabled(false); },
                    {"Level4 on 'Level': KillerAnim is not set; the killer's death is not noticed",
                     "Level4 on 'Level': TrafficSystem is not set; nothing is hidden",
                     "Level4 on 'Level': TrafficSpawner is not set; nothing is hidden"},
                    [](ScriptTest&) {
                        // His Animator went off at 1 s. Idle is the same answer that OtherFirst
                        // expects in KillerTest, reached here without a KillerAnim to look at.
                        EXPECT_TRUE(GameObject::Find("other")->GetComponent<Animator>()->GetBool("Idle"))
                            << "the other death is still noticed";
                    }},
        BadDataCase{"Level5ShortAnim2",
                    Walker("a1", {-4, 0, 0}, Script("Level5", R"("Point1": "#p1", "Point2": "#p2", "Agent1": "#a1",
                        "Agent2": "#a2", "Anim": "#a1", "level": true, "Anim2": ["#a1"], "LastDest": "#exit")")) +
                        ", " + Walker("a2", {-4, 0, 3}) + ", " + Point("p1", {0, 0, 0}) + ", " +
                        Point("p2", {0, 0, 3}) + ", " + Point("exit", {0, 0, 12}) + ", " +
                        Zone("Stop", "2", {0, 0, 0}, 2),
                    3.0, nullptr,
                    {"Level5 on 'a1': Anim2[1] is missing (Anim2 has 1 entry); its \"Run\" is not set on"},
                    [](ScriptTest&) {
                        // LastDest is filled in here, so the first is hurried on as soon as he is
                        // at the stop. That is why 3 s are enough, without the wait of 8 s seen in
                        // MeetingTest.
                        EXPECT_TRUE(GameObject::Find("a1")->GetComponent<Animator>()->GetBool("Run"))
                            << "the first is still hurried on";
                    }},
        BadDataCase{"Level6NoDest2TwoTurns",
                    Walker("thief", {-6, 0, 0}, Script("Level6", R"("TheifAgent": "#thief", "GirlAnim": "#thief",
                        "TheifAnim": "#thief", "TheifHandBag": "#bag", "GirlHandBag": "#bag", "Dest1": "#d1",
                        "level": true)")) +
                        R"(, {"id": "bag", "name": "Bag"}, )" + Point("d1", {12, 0, 0}) + ", " +
                        Zone("Turn1", "2", {0, 0, 0}, 1) + ", " + Zone("Turn2", "2", {4, 0, 0}, 1),
                    9.0, nullptr, {"Level6 on 'thief': Dest2 is not set; TheifAgent is not sent there"},
                    [](ScriptTest&) {
                        // He crosses two zones tagged "2", at x = 0 and x = 4, and the missing
                        // Dest2 may be reported for only one of them. Being past x = 10 shows that
                        // he kept his way to Dest1 at x = 12.
                        EXPECT_GT(GameObject::Find("thief")->transform()->position().x, 10.0f)
                            << "he runs on to Dest1";
                    }},
        BadDataCase{"Level10NoExplosion",
                    Walker("bomber", {-2, 0, 0}, Script("Level10", R"("Anim": "#bomber", "Agent": "#bomber",
                        "Dest": "#mark", "Level": true)")) + ", " + Point("mark", {2, 0, 0}) + ", " +
                        Zone("Mark", "2", {2, 0, 0}, 1),
                    4.0, nullptr, {"Level10 on 'bomber': Explosion is not set; the blast is not shown"},
                    [](ScriptTest& t) {
                        // Without an explosion to show, the bomber must still disappear and the
                        // mission still be lost for the same reason as after a visible blast.
                        EXPECT_EQ(GameObject::Find("bomber"), nullptr) << "the bomb still goes off";
                        EXPECT_EQ(t.Reasons(), std::vector<int>{3});
                    }},
        BadDataCase{"Level16NoAgent",
                    Walker("target", {0, 0, 0}) + ", " + Walker("boss", {-3, 0, 0}) + ", " + Point("pos", {8, 0, 8}) +
                        ", " + LevelObject(Script("Level16", R"("Boss": "#boss", "Anim": "#target", "Pos": "#pos")")),
                    2.0, [](ScriptTest&) { GameObject::Find("target")->GetComponent<Animator>()->SetEnabled(false); },
                    {"Level16 on 'Level': Agent is not set; it is not sent to Pos"},
                    [](ScriptTest&) {
                        // Boss and Agent are separate fields: the missing agent costs him the walk
                        // to Pos, but his Run flag is still set.
                        EXPECT_TRUE(GameObject::Find("boss")->GetComponent<Animator>()->GetBool("Run"));
                    }},
        BadDataCase{"Level16BossShotFirstIsNoFault",
                    Walker("target", {0, 0, 0}) + ", " + Walker("boss", {-3, 0, 0}) + ", " + Point("pos", {8, 0, 8}) +
                        ", " + LevelObject(Script("Level16", R"("Agent": "#boss", "Boss": "#boss", "Anim": "#target",
                        "Pos": "#pos")")),
                    2.0,
                    [](ScriptTest& t) {
                        // Killing him destroys the NavAgent that the Agent field refers to. The
                        // field was filled in by the designer, so the script must not report it as
                        // not set, and the list of errors is empty.
                        Kill("boss");
                        t.Step(2);  // the shot's removal of the agent has taken effect
                        // The target falls after the agent is gone, so the script reacts with a
                        // reference that no longer leads anywhere.
                        GameObject::Find("target")->GetComponent<Animator>()->SetEnabled(false);
                    },
                    {},
                    [](ScriptTest&) {
                        // The flag is set although his own Animator is disabled, so his death does
                        // not cut the script's reaction short.
                        EXPECT_TRUE(GameObject::Find("boss")->GetComponent<Animator>()->GetBool("Run"));
                    }},
        BadDataCase{"Level18EmptyEntry",
                    Walker("a", {0, 0, 0}, Script("Level18", R"("Agent": ["#a", null, "#c"], "DestPos": "#out",
                        "level": true)")) + ", " + Walker("c", {0, 0, 3}) + ", " + Point("out", {10, 0, 10}),
                    1.5, nullptr, {"Level18 on 'a': Agent[1] is not set; it is not sent to DestPos"},
                    [](ScriptTest&) {
                        // The empty entry lies between the two, at index 1. That "c" at index 2 is
                        // sent shows that the loop goes on after reporting it.
                        for (const char* who : {"a", "c"})
                            EXPECT_LT(ScriptTest::Flat(ScriptTest::AgentOf(who)->destination(), {10, 0, 10}), 0.3f)
                                << who << " is still sent";
                    }}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
