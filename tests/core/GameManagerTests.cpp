// GameManager: initial values, the reports to the mission controller, and the
// ensure-initialized rule every scene applies.
#include <gtest/gtest.h>

#include <functional>

#include "core/GameManager.h"
#include "core/GameSession.h"
#include "core/IMissionController.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "core/CoreTestSupport.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

namespace {

// Stands in for the mission controller: records what it is told.
class StubController : public Behaviour, public IMissionController {
public:
    struct Check {
        int reason;
        // Read inside the call, so a test can tell whether the count was lowered before or after
        // the controller was told.
        int objectivesAtCall;
    };
    std::vector<Check> checks;
    std::vector<bool> pauses;
    void OnLevelCheck(int reasonIndex) override {
        checks.push_back({reasonIndex, GameManager::Instance().Objectives});
    }
    void SetTimerPaused(bool paused) override { pauses.push_back(paused); }
};

// A component on the controller's object that is not the controller.
class Bystander : public Behaviour {};

class GameManagerTest : public DataFolderTest {
protected:
    // The object keeps the name GameController under any tag, so a test passing another tag shows
    // that the lookup goes by tag and not by name.
    StubController* AddController(const char* tag = "GameController") {
        GameObject* go = GameObject::Create("GameController");
        go->SetTag(tag);
        // Added ahead of the controller, so a lookup that took the object's first Behaviour would
        // get the wrong one.
        go->AddComponent<Bystander>();
        return go->AddComponent<StubController>();
    }
};

void ExpectInitialValues(const GameManager& gm) {
    EXPECT_FALSE(gm.Initialized);
    EXPECT_EQ(gm.CurrentLevel, 17);
    EXPECT_EQ(gm.CurrentPlayer, 0);
    EXPECT_EQ(gm.GameStatus, "");
    EXPECT_EQ(gm.Objectives, 0);
    EXPECT_FALSE(gm.SessionAd);
    EXPECT_EQ(gm.ZoomValue, 19.0f);
    EXPECT_EQ(gm.ClipSize, 1);
    EXPECT_EQ(gm.GunTextureNo, 0);
    EXPECT_EQ(gm.LevelReward, 0);
    EXPECT_EQ(gm.HeadShotReward, 0);
    EXPECT_EQ(gm.BulletTextureNo, -1);
    EXPECT_EQ(GameManager::totalLevelsCount, 30);
}

// Each test is a new session, so what it sees first is what the first use of a run sees.
TEST_F(GameManagerTest, FirstUseOfASessionHasTheInitialValues) {
    GameManager& gm = GameManager::Instance();
    ExpectInitialValues(gm);
    EXPECT_EQ(&gm, &GameManager::Instance());

    // A run that changed everything; the next session starts over, on the same instance.
    gm.Initialized = true;
    // Each value differs from the one ExpectInitialValues wants, so a field that Reset skipped
    // fails the second check; CurrentLevel, for example, would still read 3 instead of 17.
    gm.CurrentLevel = 3;
    gm.CurrentPlayer = 2;
    gm.GameStatus = "Loose";
    gm.Objectives = 4;
    gm.SessionAd = true;
    gm.ZoomValue = 7.5f;
    gm.ClipSize = 6;
    gm.GunTextureNo = -1;
    gm.LevelReward = 500;
    gm.HeadShotReward = 50;
    gm.BulletTextureNo = 2;
    GameManager::totalLevelsCount = 12;
    GameSession::Reset();
    // Both passes fail at the same lines inside ExpectInitialValues; the trace marks a failure as
    // belonging to the second one.
    SCOPED_TRACE("after a session reset");
    ExpectInitialValues(gm);
    EXPECT_EQ(&gm, &GameManager::Instance()) << "a reference taken before the reset stays valid";
}

TEST_F(GameManagerTest, SecondGameLooseOnlyWarns) {
    StubController* controller = AddController();
    LogRecorder log;
    GameManager::Instance().GameLoose(3);
    EXPECT_EQ(GameManager::Instance().GameStatus, "Loose");
    // A reason other than the first 3, so the entry checked below shows which call reached the
    // controller.
    GameManager::Instance().GameLoose(1);
    ASSERT_EQ(controller->checks.size(), 1u);
    EXPECT_EQ(controller->checks[0].reason, 3);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Game loose being called multiple times !"), 1);
    EXPECT_EQ(GameManager::Instance().GameStatus, "Loose");
}

TEST_F(GameManagerTest, TaskCompleteCountsDownToZeroAndAlwaysChecks) {
    struct Case {
        int before;
        int after;
    };
    // An ordinary step, the last objective, and a count already at zero, which stays 0 rather than
    // going to -1 while the controller is still told.
    const Case cases[] = {{3, 2}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Removes the controller of the previous case, so the lookup finds just the new one and
        // its checks start empty.
        DestroyAll();
        StubController* controller = AddController();
        GameManager::Instance().Objectives = c.before;
        GameManager::Instance().TaskComplete();
        EXPECT_EQ(GameManager::Instance().Objectives, c.after);
        ASSERT_EQ(controller->checks.size(), 1u);
        EXPECT_EQ(controller->checks[0].reason, 0);
        // Holds only if TaskComplete lowers Objectives before it calls the controller: from 3, the
        // controller must already see 2.
        EXPECT_EQ(controller->checks[0].objectivesAtCall, c.after);
    }
}

TEST_F(GameManagerTest, TimerCallsReachTheController) {
    StubController* controller = AddController();
    GameManager::Instance().PauseTimer();
    GameManager::Instance().ResumeTimer();
    EXPECT_EQ(controller->pauses, (std::vector<bool>{true, false}));
}

TEST_F(GameManagerTest, ControllerIsLookedUpAnewOnEveryCall) {
    StubController* first = AddController();
    GameManager::Instance().PauseTimer();
    Object::Destroy(first->gameObject());
    // Finishes the destruction before the second controller is made, so only one object carries
    // the tag; first must not be used after this.
    FlushEndOfFrame();
    StubController* second = AddController();
    GameManager::Instance().ResumeTimer();
    EXPECT_EQ(second->pauses, std::vector<bool>{false});
}

TEST_F(GameManagerTest, CallsWithoutAControllerLogAnErrorAndChangeNothing) {
    struct Setup {
        const char* what;
        std::function<void()> build;
    };
    // Each entry breaks one condition of the lookup: an object exists, it has the controller, it
    // carries the tag, it is active.
    const Setup setups[] = {
        {"no object", [] {}},
        {"object without the controller", [] { GameObject::Create("GameController")->SetTag("GameController"); }},
        {"controller under another tag", [this] { AddController("Untagged"); }},
        {"controller object inactive", [this] { AddController()->gameObject()->SetActive(false); }},
    };
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"TaskComplete", [] { GameManager::Instance().TaskComplete(); }},
        {"GameLoose", [] { GameManager::Instance().GameLoose(2); }},
        {"PauseTimer", [] { GameManager::Instance().PauseTimer(); }},
        {"ResumeTimer", [] { GameManager::Instance().ResumeTimer(); }},
    };
    for (const Setup& s : setups) {
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(std::string(s.what) + ", " + name);
            DestroyAll();
            s.build();
            // With a controller, TaskComplete would turn 2 into 1 and GameLoose would set the
            // status to Loose, so the checks below catch a change made before the missing
            // controller was noticed.
            GameManager::Instance().Objectives = 2;
            GameManager::Instance().GameStatus.clear();
            // Made after the setup and anew for each of the 16 combinations, so the count of 1
            // belongs to this call alone.
            LogRecorder log;
            call();
            EXPECT_EQ(log.Count(LogLevel::Error, std::string("GameManager.") + name), 1) << log.Dump();
            EXPECT_EQ(GameManager::Instance().Objectives, 2);
            EXPECT_EQ(GameManager::Instance().GameStatus, "");
        }
    }
}

TEST_F(GameManagerTest, EnsureInitializedLoadsTheSaveFileOncePerProcess) {
    // A previous run left progress behind.
    SaveData::Instance.Coins = 300;
    SaveData::Instance.Level = 6;
    // Has to come before the reset, which puts SaveData::Instance back to defaults; the 300 coins
    // and level 6 expected below can then come only from the file.
    ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
    // The next run starts in a scene other than the splash, with nothing loaded yet.
    GameSession::Reset();

    LogRecorder log;
    EXPECT_TRUE(GameManager::EnsureInitialized());
    EXPECT_TRUE(GameManager::Instance().Initialized);
    EXPECT_EQ(SaveData::Instance.Coins, 300);
    EXPECT_EQ(SaveData::Instance.Level, 6);
    EXPECT_EQ(log.Count(LogLevel::Info, "Game Load Successful --> "), 1);

    // Later scenes find it done and keep the record in memory.
    SaveData::Instance.Coins = 310;
    // The file still holds 300 coins, so a second load would overwrite the 310 in memory.
    EXPECT_FALSE(GameManager::EnsureInitialized());
    EXPECT_EQ(SaveData::Instance.Coins, 310);
    EXPECT_EQ(log.Count(LogLevel::Info, "Game Load Successful --> "), 1);
}

}  // namespace
