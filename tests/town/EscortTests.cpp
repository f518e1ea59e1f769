// The escort under attack, with the shipped client and gunman: who is created when and where,
// the gunman turning on the client and drawing his gun, the client shot down ten seconds after
// he reaches his zone, and the client spared when every gunman is dead by then.
#include <string>
#include <vector>

#include "platform/Debug.h"
#include "town/Chaser.h"
#include "town/EnemyShoot.h"
#include "town/Level2.h"
#include "town/Move.h"
#include "town/RagDollHandler.h"
#include "ScriptScene.h"

namespace {
using namespace script_scene;

// The client and the first gunman start at kStart and have 12 units to walk along x to kSecond,
// where Zone2 lies; kLast is another 12 along z, and kSpawn2 is 8 to the side of kStart.
const Vector3 kStart{-8, 0, 0};
const Vector3 kSecond{4, 0, 0};
const Vector3 kLast{4, 0, 12};
const Vector3 kSpawn2{-8, 0, 8};

// SpwanPoint2 is filled in for both variants, so with level22 false it is the flag, not a missing
// point, that keeps the second gunman away.
std::string EscortLevel(bool level22) {
    return Point("start", kStart, 90) + ", " + Point("second", kSecond) + ", " + Point("last", kLast) + ", " +
           Point("spawn2", kSpawn2, 90) + ", " + Zone("Zone2", "2", kSecond, 3) + R"(,
        {"name": "Level", "components": [{"type": "Level2", "fields": {
            "DefendPlayer": "prefab:escort_client", "Chaser": "prefab:escort_gunman",
            "StartPoint": "#start", "SecondPoint": "#second", "LastDest": "#last", "SpwanPoint2": "#spawn2",
            "Level22": )" + (level22 ? "true" : "false") + "}}]}";
}

// The client carries a Chaser as well, with _chaser off, so the flag is what tells the gunmen from
// him. The order is the one FindObjectsOfType gives.
std::vector<Chaser*> Attackers() {
    std::vector<Chaser*> out;
    for (Chaser* c : Object::FindObjectsOfType<Chaser>())
        if (c->_chaser) out.push_back(c);
    return out;
}

// The rifle's instant kill: the state machine off, the ragdoll woken.
void Kill(GameObject* character) {
    character->GetComponent<Animator>()->SetEnabled(false);
    if (auto* ragdoll = character->GetComponent<RagDollHandler>()) ragdoll->EnableRigidBody(true);
}

class EscortTest : public ScriptTest {
protected:
    Level2* level() { return Object::FindObjectOfType<Level2>(); }
};

struct AttackerCase {
    const char* what;
    bool level22;
};

class AttackerTimingTest : public EscortTest, public ::testing::WithParamInterface<AttackerCase> {};

TEST_P(AttackerTimingTest, TheClientSetsOffAtOnceAndEachAttackerComesOnTimeFromItsPoint) {
    const AttackerCase& c = GetParam();
    Load(EscortLevel(c.level22));
    Step(1);
    Level2* l = level();
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(l->Instantiate_DefendPlayer);
    // One frame has passed, so he may be a little off the point; 0.3 allows for that step but not
    // for a wrong point, the nearest other one being 8 units away.
    EXPECT_LT(Flat(l->Instantiate_DefendPlayer->transform()->position(), kStart), 0.3f);
    ASSERT_TRUE(l->DefendPlayerAgent);
    EXPECT_EQ(l->DefendPlayerAgent.get(), l->Instantiate_DefendPlayer->GetComponent<NavAgent>());
    EXPECT_LT(Flat(l->DefendPlayerAgent->destination(), kSecond), 0.3f);

    // Each arrival is bracketed by 0.05 s: nobody at 6.95 s, one gunman at 7.05 s. A delay that
    // drifts further than that either way fails.
    StepUntil(7.0 - 0.05);
    EXPECT_TRUE(Attackers().empty());
    StepUntil(7.0 + 0.05);
    ASSERT_EQ(Attackers().size(), 1u);
    GameObject* first = l->Instantiate_ChaserPlayer.get();
    ASSERT_NE(first, nullptr);
    EXPECT_LT(Flat(first->transform()->position(), kStart), 0.3f);
    EXPECT_EQ(l->ChaserAgent.get(), first->GetComponent<NavAgent>());
    EXPECT_LT(Flat(l->ChaserAgent->destination(), kSecond), 0.3f);

    StepUntil(10.0 - 0.05);
    EXPECT_EQ(Attackers().size(), 1u);
    StepUntil(10.0 + 0.05);
    // Past 10 s the field must still hold the gunman of 7 s; the rest of the test is about the
    // second one.
    if (!c.level22) {
        EXPECT_EQ(Attackers().size(), 1u) << "one attacker without Level22";
        EXPECT_EQ(l->Instantiate_ChaserPlayer.get(), first);
        return;
    }
    ASSERT_EQ(Attackers().size(), 2u);
    // Level2 overwrites Instantiate_ChaserPlayer and ChaserAgent when the second gunman comes,
    // which is why first was kept before stepping past 10 s.
    GameObject* second = l->Instantiate_ChaserPlayer.get();
    ASSERT_NE(second, first) << "the second attacker takes the first one's place in the fields";
    EXPECT_LT(Flat(second->transform()->position(), kSpawn2), 0.3f);
    EXPECT_EQ(l->ChaserAgent.get(), second->GetComponent<NavAgent>());
    EXPECT_LT(Flat(l->ChaserAgent->destination(), kSecond), 0.3f);
    EXPECT_EQ(l->attackersToCome(), 0);
}

// The names come from level22 and not from what, because gtest parameter names may hold no spaces.
INSTANTIATE_TEST_SUITE_P(Variants, AttackerTimingTest,
                         ::testing::Values(AttackerCase{"one gunman", false}, AttackerCase{"two gunmen", true}),
                         [](const auto& info) { return std::string(info.param.level22 ? "Level22" : "Single"); });

TEST_F(EscortTest, TheGunmanTurnsOnTheClientAndTheClientIsShotDownTenSecondsAfterReachingHisZone) {
    Load(EscortLevel(false));
    ArrivalProbe* zone = Watch("Zone2");
    ASSERT_NE(zone, nullptr);
    // The count comes before the lookup below because operator[] on a map would insert a missing
    // name with a default time.
    ASSERT_TRUE(StepUntilTrue([&] { return zone->first.count("Client") > 0; }, 20));
    const double arrived = zone->first["Client"];
    Step(1);
    Level2* l = level();
    GameObject* client = l->Instantiate_DefendPlayer.get();
    auto* clientChaser = client->GetComponent<Chaser>();
    EXPECT_LT(Flat(client->GetComponent<NavAgent>()->destination(), kLast), 0.3f) << "he walks on to LastDest";

    ASSERT_TRUE(StepUntilTrue([&] { return zone->first.count("Gunman") > 0; }, 15));
    const double gunmanArrived = zone->first["Gunman"];
    // The gun checks run to 1.5 s after the gunman's arrival and must end before the client falls.
    // A gunman 8 s behind him leaves 0.5 s; one 8.5 s behind stops the test here.
    ASSERT_LT(gunmanArrived + 1.5, arrived + 10.0) << "the stage is meant to have him shoot first";
    GameObject* gunman = l->Instantiate_ChaserPlayer.get();
    auto* gunmanChaser = gunman->GetComponent<Chaser>();
    Step(1);
    EXPECT_EQ(gunmanChaser->LooKAT.get(), client->transform());
    EXPECT_TRUE(gunman->GetComponent<Animator>()->GetBool("Shoot"));
    // The gun is out 0.3 s after he enters the zone: still hidden at 0.26 s, shown at 0.34 s.
    StepUntil(gunmanArrived + 0.3 - 0.04);
    EXPECT_FALSE(gunmanChaser->Gun->activeSelf());
    StepUntil(gunmanArrived + 0.3 + 0.04);
    EXPECT_TRUE(gunmanChaser->Gun->activeSelf());
    StepUntil(gunmanArrived + 0.3 + 0.9);
    EXPECT_FALSE(Object::FindObjectsOfType<Move>().empty()) << "the drawn gun fires";

    // Every frame he keeps facing the client, who walks away from him.
    StepUntil(gunmanArrived + 1.5);
    Vector3 toClient = client->transform()->position() - gunman->transform()->position();
    // Height is dropped so that it cannot tilt the direction; a dot product above 0.995 means
    // within about 5.7 degrees.
    toClient.y = 0;
    EXPECT_GT(Vector3::Dot(gunman->transform()->forward(), toClient.normalized()), 0.995f);

    StepUntil(arrived + 10.0 - 0.05);
    EXPECT_FALSE(client->GetComponent<Animator>()->GetBool("Die"));
    EXPECT_FALSE(clientChaser->Blood->activeSelf());
    EXPECT_TRUE(Reasons().empty());
    StepUntil(arrived + 10.0 + 0.05);
    EXPECT_TRUE(client->GetComponent<Animator>()->GetBool("Die"));
    EXPECT_TRUE(clientChaser->Blood->activeSelf());
    EXPECT_FLOAT_EQ(client->GetComponent<NavAgent>()->speed(), 0.0f);
    // Exactly one entry: a second loss reported for the same death would fail as well.
    EXPECT_EQ(Reasons(), std::vector<int>{2});
    EXPECT_EQ(logs.Count(LogLevel::Error), 0) << logs.Dump();
}

// The client's death stands for the gunmen's fire. Dead gunmen fire no more: when every one of
// them is down by the time he would fall, he lives, and the mission the kills have won is not
// lost afterwards. One gunman still standing is enough to kill him.
struct SparedCase {
    const char* what;
    bool level22;
    bool killFirst;
    bool killSecond;
    bool clientDies;
};

class ClientSparedTest : public EscortTest, public ::testing::WithParamInterface<SparedCase> {};

TEST_P(ClientSparedTest, TheClientFallsOnlyWhileAGunmanIsStillStanding) {
    const SparedCase& c = GetParam();
    Load(EscortLevel(c.level22));
    ArrivalProbe* zone = Watch("Zone2");
    ASSERT_TRUE(StepUntilTrue([&] { return zone->first.count("Gunman") > 0; }, 20));
    // Takes the later moment, so that the second gunman of 10 s exists when the gunmen are
    // counted: a first arrival at 9 s waits until 10.5 s, one at 12 s until 12.5 s.
    StepUntil(std::max(zone->first["Gunman"] + 0.5, 10.0 + 0.5));
    std::vector<Chaser*> gunmen = Attackers();
    ASSERT_EQ(gunmen.size(), c.level22 ? 2u : 1u);
    if (c.killFirst) Kill(gunmen[0]->gameObject());
    // Index 1 exists only with two gunmen, so a case may set killSecond only together with
    // level22.
    if (c.killSecond) Kill(gunmen[1]->gameObject());
    ASSERT_EQ(zone->first.count("Client"), 1u);
    const double arrived = zone->first["Client"];

    StepUntil(arrived + 10.0 + 0.1);
    GameObject* client = level()->Instantiate_DefendPlayer.get();
    EXPECT_EQ(client->GetComponent<Animator>()->GetBool("Die"), c.clientDies);
    EXPECT_EQ(client->GetComponent<Chaser>()->Blood->activeSelf(), c.clientDies);
    EXPECT_EQ(Reasons(), c.clientDies ? std::vector<int>{2} : std::vector<int>{});
    // The script's own log line is matched by its text, so rewording it there means changing it
    // here; when the client dies it must be absent.
    EXPECT_EQ(logs.Logged("every attacker is down; the protected person lives"), !c.clientDies);
    EXPECT_EQ(logs.Count(LogLevel::Error), 0) << logs.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Kills, ClientSparedTest,
    ::testing::Values(SparedCase{"LoneGunmanDown", false, true, false, false},
                      SparedCase{"OneOfTwoDown", true, true, false, true},
                      SparedCase{"BothDown", true, true, true, false}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
