// What the scenarios cannot reach: the coin display with head shots, the time scale a resume
// brings back, the fallbacks for a level or rifle out of range, a countdown of no length,
// the mission without reasons, and the level record checks of --validate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/SaveData.h"
#include "gameplay/FPSController.h"
#include "gameplay/Handler.h"
#include "mission/LevelCheck.h"
#include "mission/LevelCompleteCoins.h"
#include "mission/Zarn_GameController.h"
#include "platform/Object.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "support/GameTest.h"

namespace {

// Drives the mission controller, the coin panel, the rigs and the level checks with small scenes
// written as JSON text. A test sets the GameManager and SaveData singletons, loads its scene and
// steps a frame so that the controller starts from those values, then compares singletons,
// objects, time scale and log with what it expects. The singletons outlive a scene, so tests that
// load one scene per case reset the session before each case and destroy the objects after it.
class MissionTest : public GameTest {
protected:
    void TearDown() override {
        // The hook is static, so a lambda set by one test would still answer in the next unless it
        // is cleared here.
        LevelCompleteCoins::HeadshotCount = nullptr;
        GameTest::TearDown();
    }
    // One controller with `levels` level records (each one objective unless given) and one player.
    Zarn_GameController* Mission(const std::string& levels, const std::string& extra = "") {
        // Both arguments are pasted in as raw JSON: extra lands right behind the level list,
        // inside the controller's fields, so it must start with a comma unless it is empty. L1 and
        // L2 start inactive, which lets a test see whether the controller switched a level on.
        LoadSceneText(R"({"objects": [
          {"id": "sfx", "name": "SFXController"},
          {"id": "p0", "name": "Player_0"},
          {"id": "spawn", "name": "Spawn", "position": [4, 5, 6]},
          {"id": "l1", "name": "L1", "active": false}, {"id": "l2", "name": "L2", "active": false},
          {"id": "ctrl", "name": "GameController", "tag": "GameController", "components": [
            {"type": "Zarn_GameController", "fields": {"allPlayers": ["#p0"], "Levels": )" +
                      levels + extra + R"(}}]}]})");
        Step(1);
        return Object::FindObjectOfType<Zarn_GameController>();
    }
};

const char* kOneLevel = R"([{"LevelObject": "#l1", "playerSpawnPoint": "#spawn/Transform",
                            "Objectives": [{"Instruction": "Go"}]}])";

TEST_F(MissionTest, CoinDisplayPaysLevelAndHeadShotsOnceShown) {
    // The save starts with 40 coins. Three head shots at 20 pay 60 on either panel, while the 100
    // for the level is paid on success only: 40 + 60 + 100 = 200 against 40 + 60 = 100.
    struct Case {
        bool failed;
        const char* headShot;
        const char* level;
        int total;
    } cases[] = {{false, "60", "100", 40 + 160}, {true, "60", "0", 40 + 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failed ? "failure panel" : "success panel");
        GameSession::Reset();
        LoadSceneText(std::string(R"({"objects": [
          {"id": "h", "name": "H", "components": [{"type": "Text"}]},
          {"id": "l", "name": "L", "components": [{"type": "Text"}]},
          {"id": "t", "name": "T", "components": [{"type": "Text"}]},
          {"name": "Panel", "active": false, "components": [{"type": "LevelCompleteCoins", "fields": {
             "HeadShotText": "#h/Text", "LevelReward": "#l/Text", "TotalReward": "#t/Text", "LevelFailed": )") +
                      (c.failed ? "true" : "false") + "}}]}]}");
        // These values must be in place before SetActive, because the panel works out and pays its
        // sums at that moment.
        GameManager::Instance().LevelReward = 100;
        GameManager::Instance().HeadShotReward = 20;
        SaveData::Instance.Coins = 40;
        LevelCompleteCoins::HeadshotCount = [] { return 3; };
        Step(1);
        auto* coins = Object::FindObjectOfType<LevelCompleteCoins>(true);
        ASSERT_NE(coins, nullptr);
        EXPECT_EQ(SaveData::Instance.Coins, 40) << "nothing is paid before the panel shows";
        // Showing the panel fills the texts, adds the coins and stops time within this call: no
        // frame is stepped before the checks.
        coins->gameObject()->SetActive(true);
        EXPECT_EQ(GameObject::Find("H")->GetComponent<Text>()->text, c.headShot);
        EXPECT_EQ(GameObject::Find("L")->GetComponent<Text>()->text, c.level);
        EXPECT_EQ(GameObject::Find("T")->GetComponent<Text>()->text, std::to_string(c.total));
        EXPECT_EQ(SaveData::Instance.Coins, c.total);
        EXPECT_EQ(Time::timeScale(), 0.0f);
        DestroyAll();
    }
}

TEST_F(MissionTest, ResumeBringsBackTheTimeScaleOfThePauseStart) {
    // With 1 alone, a resume that simply set normal speed would pass; 0.1 and 0.03 show that the
    // old value is really remembered.
    for (float before : {1.0f, 0.1f, 0.03f}) {
        SCOPED_TRACE(before);
        GameSession::Reset();
        GameManager::Instance().CurrentLevel = 1;
        Zarn_GameController* c = Mission(kOneLevel);
        ASSERT_NE(c, nullptr);
        Time::SetTimeScale(before);
        c->PauseGame();
        EXPECT_EQ(Time::timeScale(), 0.0f);
        c->PauseGame();  // a second press while paused must not remember the 0
        c->ResumeGame();
        EXPECT_FLOAT_EQ(Time::timeScale(), before);
        DestroyAll();
    }
}

TEST_F(MissionTest, PauseAndInstructionPanelsOpenTogetherGiveBackTheScaleThatRanBeforeBoth) {
    // The four orders of opening and closing the two panels during a slow-motion shot.
    struct Case {
        const char* steps;  // p: pause, i: instruction panel, r: resume, c: close the instruction panel
    } cases[] = {{"pirc"}, {"picr"}, {"ipcr"}, {"iprc"}};
    // In pirc the resume comes while the instruction panel is open and must leave the scale at 0;
    // closing that panel then gives 0.03 back. If each panel restored the scale it found on
    // opening, pirc would end at 0, since the second panel opened at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        GameSession::Reset();
        GameManager::Instance().CurrentLevel = 1;
        Zarn_GameController* mission = Mission(kOneLevel);
        ASSERT_NE(mission, nullptr);
        Handler* handler = GameObject::Create("Handler")->AddComponent<Handler>();
        handler->TextString = {"Go"};
        Time::SetTimeScale(0.03f);
        for (const char* step = c.steps; *step; ++step) {
            switch (*step) {
                case 'p': mission->PauseGame(); break;
                case 'i': handler->OnInstructionClick(); break;
                case 'r': mission->ResumeGame(); break;
                case 'c': handler->OnInstructionClose(); break;
            }
            // step[1] is the next letter, or the closing zero after the last one, so the scale
            // must stay 0 until both panels are closed.
            if (step[1]) EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f) << "after " << *step << ": a panel is still open";
        }
        EXPECT_FLOAT_EQ(Time::timeScale(), 0.03f);
        DestroyAll();
    }
}

TEST_F(MissionTest, LevelAndRifleOutOfRangeFallBackToTheFirst) {
    // Levels count from 1 and rifles from 0, so with one of each the only valid choices are level
    // 1 and rifle 0.
    GameManager::Instance().CurrentLevel = 17;
    GameManager::Instance().CurrentPlayer = 3;
    Zarn_GameController* c = Mission(kOneLevel);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(Logged("level 17 does not exist (Levels holds 1); playing level 1 instead", LogLevel::Error));
    EXPECT_TRUE(Logged("rifle 3 does not exist (allPlayers holds 1); using rifle 0 instead", LogLevel::Error));
    EXPECT_EQ(c->currentLevel, 1);
    // The corrected numbers are written back to GameManager, so whatever reads them later gets the
    // level and rifle really in play.
    EXPECT_EQ(GameManager::Instance().CurrentLevel, 1);
    EXPECT_EQ(GameManager::Instance().CurrentPlayer, 0);
    EXPECT_EQ(GameManager::Instance().Objectives, 1);
    EXPECT_TRUE(GameObject::Find("L1")->activeSelf());
    // Player_0 has no position in the scene text, so 4 and 6 show that it was moved to Spawn at
    // (4, 5, 6).
    Vector3 p = GameObject::Find("Player_0")->transform()->position();
    EXPECT_NEAR(p.x, 4, 1e-4);
    EXPECT_NEAR(p.z, 6, 1e-4);
}

TEST_F(MissionTest, NextLevelStopsAtTheLastLevelRecord) {
    GameManager::Instance().CurrentLevel = 1;
    Zarn_GameController* c = Mission(kOneLevel);
    ASSERT_NE(c, nullptr);
    // PlayableLevels is 6 while Levels holds one record, so the stop below must come from the
    // number of records and not from PlayableLevels.
    ASSERT_EQ(c->PlayableLevels, 6);
    c->NextLevel();
    EXPECT_EQ(GameManager::Instance().CurrentLevel, 1);
    EXPECT_EQ(Zarn_GameController::CurrentLoad(), nullptr);
    EXPECT_TRUE(Logged("level 1 is the last level record; there is no next level"));
}

TEST_F(MissionTest, CountdownOfNoLengthCountsAsAllTimeLeft) {
    GameManager::Instance().CurrentLevel = 1;
    // No time is given for the level, so a share of time left would divide by zero. It must count
    // as 100 percent, which fits the bracket 100 to 100 and pays 7; a result of 0 would fall into
    // 0 to 99 and pay 9.
    Zarn_GameController* c = Mission(R"([{"LevelObject": "#l1", "playerSpawnPoint": "#spawn/Transform",
        "Objectives": [{"Instruction": "Go"}], "GiveReward": true,
        "RewardLevels": [{"MinTime": 100, "MaxTime": 100, "RewardInfo": [{"RewardType": "Coins", "RewardAmount": 7}]},
                         {"MinTime": 0, "MaxTime": 99, "RewardInfo": [{"RewardType": "Other", "RewardAmount": 9}]}]}])");
    ASSERT_NE(c, nullptr);
    // The level has a single objective, so one completed task finishes it, and the reward is
    // worked out before another frame runs.
    GameManager::Instance().TaskComplete();
    EXPECT_FLOAT_EQ(c->TimePerct, 100.0f);
    EXPECT_TRUE(Logged("Reward # 0-> 7 Coins", LogLevel::Info));
    EXPECT_FALSE(Logged("-> 9 Other"));
    EXPECT_EQ(c->reward, 7);
}

TEST_F(MissionTest, WithoutReasonsALossShowsNone) {
    GameManager::Instance().CurrentLevel = 1;
    // The roots come back in the order of the object list: 2 is Reason and 3 is Failed. States
    // does hold an entry for index 0, so it is ReasonBased that keeps the reason hidden, and the
    // dash in RT would be gone if the text were overwritten.
    std::vector<GameObject*> roots = LoadSceneText(R"({"objects": [
      {"id": "sfx", "name": "SFXController"}, {"id": "p0", "name": "Player_0"},
      {"id": "ro", "name": "Reason", "active": false}, {"id": "lf", "name": "Failed", "active": false},
      {"id": "rt", "name": "RT", "components": [{"type": "Text", "fields": {"text": "-"}}]},
      {"id": "l1", "name": "L1", "active": false},
      {"name": "GameController", "tag": "GameController", "components": [
        {"type": "Zarn_GameController", "fields": {"allPlayers": ["#p0"], "ReasonBased": false,
          "States": [{"Reason": "Time"}], "ReasonText": "#rt/Text",
          "Game_Elements": {"ReasonObject": "#ro", "LevelFailed": "#lf"},
          "Levels": [{"LevelObject": "#l1", "Objectives": [{"Instruction": "Go"}]}]}}]}]})");
    Step(1);
    GameManager::Instance().GameLoose(0);
    Step(2);
    ASSERT_EQ(roots.size(), 7u);
    EXPECT_TRUE(roots[3]->activeSelf()) << "the failure panel shows";
    EXPECT_FALSE(roots[2]->activeSelf()) << "without ReasonBased no reason shows";
    EXPECT_EQ(GameObject::Find("RT")->GetComponent<Text>()->text, "-");
    EXPECT_FALSE(Logged("does not exist !"));
}

TEST_F(MissionTest, ValidatorNamesEmptyObjectivesInstructionsAndBrackets) {
    // Each faulty record must give exactly one fault. The messages count in two ways: Levels[0] is
    // the array index, while level 1 and Objective->2 count from 1, so the empty second
    // instruction is named as objective 2. Missing rewards are a fault only when GiveReward is
    // true.
    struct Case {
        const char* level;
        const char* message;  // empty: no fault
    } cases[] = {
        {R"({"Objectives": [{"Instruction": "Go"}]})", ""},
        {R"({"Objectives": []})", "Levels[0] (level 1): No Objectives have been defined in the inspector !"},
        {R"({})", "No Objectives have been defined in the inspector !"},
        {R"({"Objectives": [{"Instruction": "Go"}, {"Instruction": ""}]})",
         "Please write insctruction for Level->1 Objective->2 in the inspector !"},
        {R"({"Objectives": [{"Instruction": "Go"}], "GiveReward": true})", "No Rewards have been defined in the inspector !"},
        {R"({"Objectives": [{"Instruction": "Go"}], "GiveReward": false})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Without this, a message logged for an earlier case could satisfy the search in a later
        // one.
        logs.Clear();
        const std::string scene = std::string(R"({"objects": [{"name": "Root", "children": [{"name": "GameController",
            "components": [{"type": "Zarn_GameController", "fields": {"Levels": [)") + c.level + "]}}]}]}]}";
        const int faults = LevelCheck::CheckSceneText("GamePlay.json", scene);
        EXPECT_EQ(faults, *c.message ? 1 : 0);
        if (*c.message) EXPECT_TRUE(Logged(std::string("GamePlay.json: Root/GameController/Zarn_GameController.") + "Levels[0]"));
        if (*c.message) EXPECT_TRUE(Logged(c.message));
    }
}

}  // namespace

namespace {

TEST_F(MissionTest, RigTurnsAtTheSavedSensitivity) {
    SaveData::Instance._sensitivity = 4.0f;
    GameManager::Instance().Initialized = true;  // the save file counts as loaded; keep the value above
    GameManager::Instance().CurrentLevel = 1;
    LoadSceneText(R"({"objects": [
      {"name": "SFXController"}, {"id": "p0", "name": "Player_0"},
      {"name": "Rig", "components": [{"type": "FPSController"}]},
      {"id": "l1", "name": "L1", "active": false},
      {"name": "GameController", "tag": "GameController", "components": [
        {"type": "Zarn_GameController", "fields": {"allPlayers": ["#p0"],
          "Levels": [{"LevelObject": "#l1", "Objectives": [{"Instruction": "Go"}]}]}}]}]})");
    Step(1);
    // This rig is not in allPlayers, and Player_0 carries none, so the sensitivity has to reach a
    // rig outside the rifle list.
    auto* rig = Object::FindObjectOfType<FPSController>();
    ASSERT_NE(rig, nullptr);
    EXPECT_FLOAT_EQ(rig->sensitivityX, 4.0f);
    EXPECT_FLOAT_EQ(rig->sensitivityY, 4.0f);
}

TEST_F(MissionTest, WhenEveryRifleIsARigTheChosenOneTurnsAtTheSavedSensitivity) {
    SaveData::Instance._sensitivity = 4.0f;
    GameManager::Instance().Initialized = true;
    GameManager::Instance().CurrentLevel = 1;
    GameManager::Instance().CurrentPlayer = 2;
    LoadSceneText(R"({"objects": [
      {"name": "SFXController"},
      {"id": "p0", "name": "Player_0", "active": false, "components": [{"type": "FPSController"}]},
      {"id": "p1", "name": "Player_1", "active": false, "components": [{"type": "FPSController"}]},
      {"id": "p2", "name": "Player_2", "active": false, "components": [{"type": "FPSController"}]},
      {"id": "l1", "name": "L1", "active": false},
      {"name": "GameController", "tag": "GameController", "components": [
        {"type": "Zarn_GameController", "fields": {"allPlayers": ["#p0", "#p1", "#p2"],
          "Levels": [{"LevelObject": "#l1", "Objectives": [{"Instruction": "Go"}]}]}}]}]})");
    Step(1);
    std::vector<float> sensitivity;
    // Inactive rigs are included so that the two rifles not chosen are checked as well; the
    // expected list relies on results in scene order.
    for (FPSController* rig : Object::FindObjectsOfType<FPSController>(true)) sensitivity.push_back(rig->sensitivityX);
    EXPECT_EQ(sensitivity, (std::vector<float>{15, 15, 4})) << "only the rig of rifle 2";
}

}  // namespace
