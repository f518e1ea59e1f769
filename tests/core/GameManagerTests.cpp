// GameManager: initial values, the reports to the mission controller, and the
// ensure-initialized rule every scene applies.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "core/GameManager.h"
#include "core/IMissionController.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "core/CoreTestSupport.h"
#include "platform/Object.h"

namespace {

// Stands in for the mission controller: records what it is told.
class StubController : public Behaviour, public IMissionController {
public:
    struct Check {
        int reason;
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
    void SetUp() override {
        DataFolderTest::SetUp();
        GameManager& gm = GameManager::Instance();
        gm.GameStatus.clear();
        gm.Objectives = 0;
    }
    StubController* AddController(const char* tag = "GameController") {
        GameObject* go = GameObject::Create("GameController");
        go->SetTag(tag);
        go->AddComponent<Bystander>();
        return go->AddComponent<StubController>();
    }
};

// Checked in a process of its own, so that no other test has touched the instance yet.
TEST(GameManagerFirstUse, StartsWithTheInitialValues) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const GameManager& gm = GameManager::Instance();
            bool ok = !gm.Initialized && gm.CurrentLevel == 17 && gm.CurrentPlayer == 0 && gm.GameStatus.empty() &&
                      gm.Objectives == 0 && !gm.SessionAd && gm.ZoomValue == 19.0f && gm.ClipSize == 1 &&
                      gm.GunTextureNo == 0 && gm.LevelReward == 0 && gm.HeadShotReward == 0 &&
                      gm.BulletTextureNo == -1 && GameManager::totalLevelsCount == 30 &&
                      &gm == &GameManager::Instance();
            std::fprintf(stderr, ok ? "initial values ok\n" : "initial values wrong\n");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "initial values ok");
}

TEST_F(GameManagerTest, SecondGameLooseOnlyWarns) {
    StubController* controller = AddController();
    LogRecorder log;
    GameManager::Instance().GameLoose(3);
    EXPECT_EQ(GameManager::Instance().GameStatus, "Loose");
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
    const Case cases[] = {{3, 2}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        World::Get().DestroyAll();
        StubController* controller = AddController();
        GameManager::Instance().Objectives = c.before;
        GameManager::Instance().TaskComplete();
        EXPECT_EQ(GameManager::Instance().Objectives, c.after);
        ASSERT_EQ(controller->checks.size(), 1u);
        EXPECT_EQ(controller->checks[0].reason, 0);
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
    World::Get().FlushEndOfFrame();
    StubController* second = AddController();
    GameManager::Instance().ResumeTimer();
    EXPECT_EQ(second->pauses, std::vector<bool>{false});
}

TEST_F(GameManagerTest, CallsWithoutAControllerLogAnErrorAndChangeNothing) {
    struct Setup {
        const char* what;
        std::function<void()> build;
    };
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
            World::Get().DestroyAll();
            s.build();
            GameManager::Instance().Objectives = 2;
            GameManager::Instance().GameStatus.clear();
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
    ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
    // This run starts in a scene other than the splash, with nothing loaded yet.
    SaveData::Instance = SaveData();
    GameManager::Instance().Initialized = false;

    LogRecorder log;
    EXPECT_TRUE(GameManager::EnsureInitialized());
    EXPECT_TRUE(GameManager::Instance().Initialized);
    EXPECT_EQ(SaveData::Instance.Coins, 300);
    EXPECT_EQ(SaveData::Instance.Level, 6);
    EXPECT_EQ(log.Count(LogLevel::Info, "Game Load Successful --> "), 1);

    // Later scenes find it done and keep the record in memory.
    SaveData::Instance.Coins = 310;
    EXPECT_FALSE(GameManager::EnsureInitialized());
    EXPECT_EQ(SaveData::Instance.Coins, 310);
    EXPECT_EQ(log.Count(LogLevel::Info, "Game Load Successful --> "), 1);
}

}  // namespace
