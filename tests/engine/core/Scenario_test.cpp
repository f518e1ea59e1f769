/*
 * Feeds small JSON step lists to the scenario runner and checks its verdict, its failure text and
 * the lines it logs. The fixture's two helpers load the steps into the shared ScenarioRunner,
 * advance frames while it is active, and then reset the quit flag and exit code in EngineContext.
 * One helper returns pass or fail for a whole list, the other the exact failure of a single step.
 * The tests use them for waiting and timeouts, log checks, data files, malformed steps and the
 * lookup of save members.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/Scenario.h"
#include "engine/core/EngineContext.h"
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
        // The runner and the context are shared, so a quit request or exit code left by this run
        // must not reach the next one in the same test.
        EngineContext::Get().quitting = false;
        EngineContext::Get().exitCode = 0;
        return r.passed();
    }
    // The failure of a single step ("" when it passed).
    std::string FailureOf(const nlohmann::json& step) {
        auto& r = ScenarioRunner::Get();
        // The explicit array() wraps any value as the one element of a list, so even a step that
        // is itself an array stays a single step: ["wait"] is loaded as [["wait"]].
        r.LoadSteps(nlohmann::json::array({step}), "inline");
        for (int i = 0; i < 10 && r.active(); ++i) Step();
        EngineContext::Get().quitting = false;
        EngineContext::Get().exitCode = 0;
        return r.failure();
    }
};

TEST_F(ScenarioTest, StepsWaitOnTheirClocksAndChecksPassOrFail) {
    GameObject::Create("Thing");
    double t0 = Time::timeAsDouble();
    EXPECT_TRUE(RunSteps(R"([{"do": "wait", "seconds": 0.5}, {"do": "expectActive", "path": "Thing"}])"));
    // A wait can only end on a frame, so it may run up to one frame of 1/60 s over; the 1e-6
    // covers rounding.
    EXPECT_NEAR(Time::timeAsDouble() - t0, 0.5, 1.0 / 60 + 1e-6);
    EXPECT_FALSE(RunSteps(R"([{"do": "expectActive", "path": "Nobody"}])"));
    EXPECT_FALSE(RunSteps(R"([{"do": "noSuchStep"}])"));
    EXPECT_TRUE(Logged("unknown step \"noSuchStep\"", LogLevel::Error));
}

TEST_F(ScenarioTest, WaitUntilTimesOutWithWhatItSaw) {
    // This check is well formed and merely false, so it is retried until the 0.2 s run out.
    EXPECT_FALSE(RunSteps(R"([{"do": "waitUntil", "check": {"do": "expectScene", "name": "Elsewhere"}, "timeout": 0.2}])"));
    EXPECT_TRUE(Logged("still not true after", LogLevel::Error));
}

TEST_F(ScenarioTest, WaitUntilFailsAtOnceOnACheckThatCanNeverHold) {
    const uint64_t before = Time::frameCount();
    EXPECT_EQ(FailureOf(nlohmann::json::parse(R"({"do": "waitUntil", "timeout": 100,
                  "check": {"do": "expectLog", "contains": "x", "level": "loud"}})")),
              "step 1 (waitUntil) failed: \"level\" must be info, warning, error or any, not \"loud\"");
    // FailureOf gives up after 10 frames, far short of the 100 s timeout, so the failure text
    // above already needs an early end; this bound narrows it to two frames.
    EXPECT_LE(Time::frameCount() - before, 2u) << "not retried until the timeout";
}

TEST_F(ScenarioTest, ExpectLogSeesLinesAndTheirLevels) {
    // Capturing starts before the warning is written, so that expectLog has the line to find.
    ScenarioRunner::Get().CaptureLog();
    Debug::LogWarning("Game loose being called multiple times !");
    // The level is matched exactly: the same text is found as a warning and counts as absent among
    // the errors.
    EXPECT_TRUE(RunSteps(R"([{"do": "expectLog", "contains": "multiple times", "level": "warning"},
                             {"do": "expectLog", "contains": "multiple times", "level": "error", "absent": true}])"));
    EXPECT_FALSE(RunSteps(R"([{"do": "expectLog", "contains": "multiple times", "level": "error"}])"));
}

TEST_F(ScenarioTest, DataFilesCanBeEditedAndChecked) {
    // The edit replaces only the members it names, so Coins becomes 500 and Level keeps its 1.
    // expectSave names no file here and still reads SavedGame.json.
    EXPECT_TRUE(RunSteps(R"([
        {"do": "writeDataFile", "file": "SavedGame.json", "text": "{\"Level\": 1, \"Coins\": 0}"},
        {"do": "editDataFile", "file": "SavedGame.json", "set": {"Coins": 500}},
        {"do": "expectSave", "member": "Coins", "value": 500},
        {"do": "expectSave", "member": "Level", "value": 1}])"));
    EXPECT_FALSE(RunSteps(R"([{"do": "writeDataFile", "file": "../outside.json", "text": "x"}])"));
}

TEST_F(ScenarioTest, StepsThatAreNotStepsFailWithWhatTheyAre) {
    // The messages quote the offending value as compact JSON, which is why {"op": "wait"} comes
    // back without its space. With no usable step name, the prefix is "step 1 failed" and has no
    // name in parentheses.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"(5)", "a step is an object {\"do\": ...}, not 5"},
        {R"(["wait"])", "a step is an object {\"do\": ...}, not [\"wait\"]"},
        {R"({"seconds": 1})", "the step has no \"do\" naming what to do"},
        {R"({"do": 7})", "\"do\" must name a step, not 7"},
        {R"({"do": {"op": "wait"}})", "\"do\" must name a step, not {\"op\":\"wait\"}"},
    };
    for (auto& [step, want] : cases) EXPECT_EQ(FailureOf(nlohmann::json::parse(step)), std::string("step 1 failed: ") + want);
}

TEST_F(ScenarioTest, AStepThatThrowsFailsAndTheRunGoesOn) {
    // A step added without checking its members: the runner's barrier turns the throw into a failure.
    RegisterScenarioStep("careless", [](const nlohmann::json& s, ScenarioContext&) {
        // Both calls can throw: at() when the member is missing, get<int>() when it is not a
        // number, as with "two" below.
        return s.at("frames").get<int>() > 0 ? StepResult::Ok() : StepResult::Again();
    });
    EXPECT_NE(FailureOf({{"do", "careless"}, {"frames", "two"}}).find("the step stopped on an unchecked member"),
              std::string::npos);
    EXPECT_TRUE(RunSteps(R"([{"do": "careless", "frames": 1}])"));
}

TEST_F(ScenarioTest, AScenarioFileWithAWrongTypedSceneIsRefused) {
    const std::string file = dataDir + "/bad.json";
    std::ofstream(file) << R"({"scene": 3, "steps": []})";
    // The refusal is read from stderr, so the capture has to begin before Load runs.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ScenarioRunner::Get().Load(file, 1));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\"scene\" must be a scene name, not 3"), std::string::npos);
}

TEST_F(ScenarioTest, ExpectSaveStaysInTheDataFolder) {
    // Level really is 2, so the case inside the folder passes in full and the others can fail only
    // on their path. "sub/../../SavedGame.json" enters one folder and climbs two, ending above the
    // data folder.
    std::ofstream(dataDir + "/SavedGame.json") << R"({"Level": 2})";
    const std::vector<std::pair<const char*, bool>> cases = {
        {"SavedGame.json", true}, {"../SavedGame.json", false}, {"/etc/passwd", false},
        {"sub/../../SavedGame.json", false}, {"", false},
    };
    for (auto& [file, inside] : cases) {
        std::string failure = FailureOf({{"do", "expectSave"}, {"file", file}, {"member", "Level"}, {"value", 2}});
        if (inside)
            EXPECT_EQ(failure, "") << file;
        else
            EXPECT_EQ(failure, "step 1 (expectSave) failed: needs a \"file\" inside the data folder") << file;
    }
}

TEST_F(ScenarioTest, ExpectSaveFollowsMemberNamesAndPointers) {
    // Three names hold characters that mean something in a JSON pointer, where ~1 stands for "/"
    // and ~0 for "~".
    std::ofstream(dataDir + "/SavedGame.json")
        << R"({"Coins": 5, "players": [{"Locked": false}, {"Locked": true}], "a/b": 1, "m~n": 2, "x~1y": 3})";
    struct Case {
        const char* member;
        nlohmann::json value;
        const char* failure;  // "" when it holds
    };
    // A member containing a slash is followed as a pointer, with or without the leading one;
    // "x~1y" has none, so it is not decoded to "x/y". Indexes past the end, negative, with a
    // leading zero or too large to hold all read as a missing member, while a bad escape such as
    // ~2 is reported as a malformed pointer.
    const std::vector<Case> cases = {
        {"Coins", 5, ""},
        {"/players/1/Locked", true, ""},
        {"players/0/Locked", false, ""},
        {"/a~1b", 1, ""},
        {"/m~0n", 2, ""},
        {"x~1y", 3, ""},  // a plain name is taken as it is
        {"/players/2", nullptr, "no member \"/players/2\""},
        {"/players/01", nullptr, "no member \"/players/01\""},
        {"/players/-1", nullptr, "no member \"/players/-1\""},
        {"/players/99999999999999999999", nullptr, "no member \"/players/99999999999999999999\""},
        {"/Coins/0", nullptr, "no member \"/Coins/0\""},
        {"/m~2n", nullptr, "\"member\" is not a JSON pointer"},
        {"/m~", nullptr, "\"member\" is not a JSON pointer"},
    };
    for (const Case& c : cases) {
        nlohmann::json step = {{"do", "expectSave"}, {"member", c.member}};
        // A null value means the step is sent without "value", since those cases are about the
        // lookup and not a comparison.
        if (!c.value.is_null()) step["value"] = c.value;
        std::string failure = FailureOf(step);
        // An expected failure is searched for as a part of the text, because the runner puts the
        // step number and name in front of it.
        if (*c.failure == 0)
            EXPECT_EQ(failure, "") << c.member;
        else
            EXPECT_NE(failure.find(c.failure), std::string::npos) << c.member << " -> " << failure;
    }
}
}  // namespace
