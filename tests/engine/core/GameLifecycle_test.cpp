// The game's start and stop steps: run once per start, in order, stop steps in reverse.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/GameLifecycleRunner.h"
#include "platform/GameLifecycle.h"
#include "support/EngineTest.h"

namespace {
// Registered at static initialisation, as game code registers its steps.
std::string g_trace;
const bool kSteps = [] {
    GameLifecycle::OnStart([] { g_trace += "start-a "; });
    GameLifecycle::OnStart([] { g_trace += "start-b "; });
    GameLifecycle::OnStop([] { g_trace += "stop-a "; });
    GameLifecycle::OnStop([] { g_trace += "stop-b "; });
    return true;
}();

class GameLifecycleTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_trace.clear();
    }
};

TEST_F(GameLifecycleTest, StartStepsInOrderOnceStopStepsInReverse) {
    EXPECT_FALSE(GameLifecycleRunner::started());
    StopGame();
    EXPECT_EQ(g_trace, "") << "a stop without a start runs nothing";
    StartGame();
    StartGame();
    EXPECT_TRUE(GameLifecycleRunner::started());
    EXPECT_EQ(g_trace, "start-a start-b ") << "a second start in the same run runs nothing";
    StopGame();
    StopGame();
    EXPECT_FALSE(GameLifecycleRunner::started());
    EXPECT_EQ(g_trace, "start-a start-b stop-b stop-a ");
}

TEST_F(GameLifecycleTest, AnEmptyStepIsRefusedWithAnError) {
    EXPECT_FALSE(GameLifecycle::OnStart({}));
    EXPECT_FALSE(GameLifecycle::OnStop({}));
    EXPECT_EQ(logs.Count(LogLevel::Error, "GameLifecycle: an empty start step"), 1) << logs.Dump();
    EXPECT_EQ(logs.Count(LogLevel::Error, "GameLifecycle: an empty stop step"), 1) << logs.Dump();
    StartGame();  // the refused steps are not called
    StopGame();
    EXPECT_EQ(g_trace, "start-a start-b stop-b stop-a ");
}

}  // namespace
