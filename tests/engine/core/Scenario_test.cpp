#include <gtest/gtest.h>

#include "engine/core/ScenarioRunner.h"
#include "engine/core/World.h"
#include "platform/Application.h"
#include "platform/Object.h"
#include "platform/Time.h"
#include "support/EngineTest.h"

namespace {
class ScenarioTest : public EngineTest {
public:
    // Runs frames until the driver is done (or a bound is hit); returns whether every step passed.
    bool RunSteps(const char* json) {
        auto& r = ScenarioRunner::Get();
        r.LoadSteps(nlohmann::json::parse(json), "inline");
        for (int i = 0; i < 2000 && r.active(); ++i) Step();
        return r.passed();
    }
};

TEST_F(ScenarioTest, StepsWaitOnTheirClocksAndChecksPassOrFail) {
    GameObject::Create("Thing");
    double t0 = Time::timeAsDouble();
    EXPECT_TRUE(RunSteps(R"([{"do": "wait", "seconds": 0.5}, {"do": "expectActive", "path": "Thing"}])"));
    EXPECT_NEAR(Time::timeAsDouble() - t0, 0.5, 1.0 / 60 + 1e-6);
    EXPECT_FALSE(RunSteps(R"([{"do": "expectActive", "path": "Nobody"}])"));
    EXPECT_FALSE(RunSteps(R"([{"do": "noSuchStep"}])"));
    EXPECT_TRUE(Logged("unknown step \"noSuchStep\"", LogLevel::Error));
}

TEST_F(ScenarioTest, WaitUntilTimesOutWithWhatItSaw) {
    EXPECT_FALSE(RunSteps(R"([{"do": "waitUntil", "check": {"do": "expectScene", "name": "Elsewhere"}, "timeout": 0.2}])"));
    EXPECT_TRUE(Logged("still not true after", LogLevel::Error));
}

TEST_F(ScenarioTest, ExpectLogSeesLinesAndTheirLevels) {
    ScenarioRunner::Get().CaptureLog();
    Debug::LogWarning("Game loose being called multiple times !");
    EXPECT_TRUE(RunSteps(R"([{"do": "expectLog", "contains": "multiple times", "level": "warning"},
                             {"do": "expectLog", "contains": "multiple times", "level": "error", "absent": true}])"));
    EXPECT_FALSE(RunSteps(R"([{"do": "expectLog", "contains": "multiple times", "level": "error"}])"));
}

TEST_F(ScenarioTest, DataFilesCanBeEditedAndChecked) {
    EXPECT_TRUE(RunSteps(R"([
        {"do": "writeDataFile", "file": "SavedGame.json", "text": "{\"Level\": 1, \"Coins\": 0}"},
        {"do": "editDataFile", "file": "SavedGame.json", "set": {"Coins": 500}},
        {"do": "expectSave", "member": "Coins", "value": 500},
        {"do": "expectSave", "member": "Level", "value": 1}])"));
    EXPECT_FALSE(RunSteps(R"([{"do": "writeDataFile", "file": "../outside.json", "text": "x"}])"));
}
}  // namespace
