// Every scenario step and check, whichever system adds it, fed members of the wrong type: the
// step fails naming the member, and the run goes on to report it (no throw, no abort).
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "engine/Scenario.h"
#include "engine/core/EngineContext.h"
#include "engine/core/ScenarioRunner.h"
#include "engine/services/LocalAnalytics.h"
#include "engine/services/ServicesSystem.h"
#include "platform/Time.h"
#include "support/EngineTest.h"

namespace {
using nlohmann::json;

// Feeds deliberately wrong steps to the scenario runner and checks that each one ends as a
// reported failure. BaseStep gives an op members that get it past its first checks, a test swaps
// in one bad value, and Run plays the step for a few frames and returns the failure text. All
// steps of a test share the scene below and f.json in the data folder, so Run rebuilds both when a
// step has removed the objects that the paths rely on. The last two tests pin the exact wording of
// a failure and the handling of odd lines in the analytics file.
const char* kScene = R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"referenceResolution": [1280, 720]}}],
     "children": [
        {"name": "Play", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [200, 80]}},
                                        {"type": "Image"}, {"type": "Button"}, {"type": "Text", "fields": {"text": "Play"}}]},
        {"name": "Zoom", "components": [{"type": "RectTransform", "fields": {"anchoredPosition": [0, 200], "sizeDelta": [300, 30]}},
                                        {"type": "Slider", "fields": {"minValue": 19, "maxValue": 60}}]},
        {"name": "Name", "components": [{"type": "RectTransform", "fields": {"anchoredPosition": [0, 300], "sizeDelta": [300, 40]}},
                                        {"type": "InputField"}]}]},
    {"name": "Thing"}
]})";

// A step of each op with members that get it past its first checks, so that the members read
// later are reached too. Ops not listed start from {"do": op}.
json BaseStep(const std::string& op) {
    // Parsed on the first call and shared by later ones. Paths, f.json and its member "a" match
    // what Reload creates, so a change to the scene or to that file has to be made here too.
    static const json bases = json::parse(R"({
        "waitUntil": {"check": {"do": "expectExists", "path": "Thing"}, "timeout": 0},
        "writeDataFile": {"file": "f.json", "text": "{\"a\": 1}"},
        "editDataFile": {"file": "f.json", "set": {"b": 2}, "remove": ["b"]},
        "deleteDataFile": {"file": "gone.json"},
        "expectDataFile": {"file": "f.json"},
        "expectSave": {"file": "f.json", "member": "a"},
        "expectLog": {"contains": "x", "absent": true},
        "expectScene": {"name": "Test"},
        "expectActive": {"path": "Thing"},
        "expectExists": {"path": "Thing"},
        "expectPosition": {"path": "Thing", "near": [0, 0, 0]},
        "expectRotation": {"path": "Thing", "y": [-180, 180]},
        "call": {"path": "Thing", "method": "Nothing"},
        "expectColor": {"path": "Thing", "color": [1, 1, 1]},
        "startMission": {"level": 1},
        "expectPref": {"key": "k"},
        "click": {"path": "Canvas/Play", "allowBlocked": true},
        "press": {"path": "Canvas/Play", "allowBlocked": true},
        "release": {"path": "Canvas/Play"},
        "hold": {"path": "Canvas/Play", "frames": 1, "allowBlocked": true},
        "drag": {"path": "Canvas/Play", "frames": 1},
        "aim": {"path": "Thing", "timeout": 0},
        "fire": {"path": "Canvas/Play"},
        "setSlider": {"path": "Canvas/Zoom", "value": 30},
        "setText": {"path": "Canvas/Name", "text": "Ada"},
        "expectText": {"path": "Canvas/Play", "contains": "Play"},
        "expectInteractable": {"path": "Canvas/Play"},
        "expectAnimatorState": {"path": "Thing"},
        "expectSound": {"clip": "synth:shot", "playing": false},
        "expectAd": {"kind": "banner", "showing": false},
        "expectAnalytics": {"name": "x", "absent": true},
        "pushMessage": {"from": "Zarn Studio"},
        "screenshot": {"file": "shot.png"},
        "expectFontSize": {"path": "Canvas/Play", "size": 14},
        "expectMaterial": {"path": "Thing", "material": "m"}
    })");
    // The contains check comes first because operator[] on a const json must not be given a
    // missing key. The result is a copy, so callers can overwrite members without changing the
    // table.
    json step = bases.contains(op) ? bases[op] : json::object();
    // Set for listed and unlisted ops alike, as the table leaves "do" out.
    step["do"] = op;
    return step;
}

// Holds the scene, the data file and the helper that runs a single step. State carries over from
// one Run to the next within a test, apart from what ResetRun and Reload put back.
class ScenarioOpsTest : public EngineTest {
protected:
    // The base set-up runs first, since Reload writes into the dataDir inherited from it.
    void SetUp() override {
        EngineTest::SetUp();
        Reload();
    }
    void TearDown() override {
        // Clears the run's global flags before the base tears down, also for a test that drove the
        // runner itself and so did not pass through Run.
        ResetRun();
        EngineTest::TearDown();
    }
    // Destroys the old objects before loading, so that a path such as Thing has one match. The
    // ASSERT leaves only this function when loading fails: f.json is then not written, and the
    // caller goes on.
    void Reload() {
        DestroyAll();
        ASSERT_FALSE(LoadSceneText(kScene).empty());
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // step reads it. Opening it this way also truncates whatever an earlier step left there.
        std::ofstream(dataDir + "/f.json") << R"({"a": 1})";
    }
    // Puts back the process-wide values that a step or the end of a run can change: normal time
    // scale, no request to quit, exit code 0. Otherwise one step's outcome would leak into the
    // next.
    void ResetRun() {
        Time::SetTimeScale(1);
        EngineContext::Get().quitting = false;
        EngineContext::Get().exitCode = 0;
    }
    // Runs one step for at most a few frames; returns the failure ("" when it passed or still runs).
    std::string Run(const json& step) {
        // The runner is a single shared instance, so each Run replaces the list that was loaded
        // before.
        auto& r = ScenarioRunner::Get();
        // json::array makes it explicit that the step is wrapped in a list of one.
        r.LoadSteps(json::array({step}), "ops.json");
        // Stops early once the runner is no longer active. The limit of three frames keeps a step
        // that waits for long, or without end, from hanging the test.
        for (int i = 0; i < 3 && r.active(); ++i) Step();
        // Copied into a string of its own before the next LoadSteps gives the runner a new list.
        std::string failure = r.failure();
        // An empty list drops a step that is still running, so it cannot act during the next Run.
        r.LoadSteps(json::array(), "ops.json");
        ResetRun();
        // Rebuilds only when Thing or Play is gone. Smaller changes, such as a moved slider or an
        // edited f.json, stay in place for the following steps.
        if (!FindObjectByPath("Thing") || !FindObjectByPath("Canvas/Play")) Reload();
        return failure;
    }
};

// One row per member each op reads: a value of the wrong type fails the step and the failure
// names the member.
TEST_F(ScenarioOpsTest, AWrongTypedMemberFailsNamingIt) {
    // One row: the op, the member to spoil and the value to put there.
    struct Case {
        const char* op;
        const char* member;
        json bad;
    };
    // Not every bad value has the wrong JSON type. Some are numbers that do not fit: 2.5 where a
    // whole number is needed, or 1e300, far above the float limit of about 3.4e38. Others have the
    // right type but unusable content: the level "loud", the range [10, 1] whose low end is above
    // its high end, or an indent of 1000000000.
    const std::vector<Case> cases = {
        {"wait", "frames", "3"}, {"wait", "frames", 2.5}, {"wait", "frames", 1e300}, {"wait", "realSeconds", "1"},
        {"wait", "seconds", json::object()}, {"wait", "seconds", nullptr},
        {"waitUntil", "check", "expectScene"}, {"waitUntil", "timeout", "10"},
        {"loadScene", "name", 4}, {"setTimeScale", "value", "fast"}, {"setTimeScale", "value", 1e300},
        {"log", "text", json::array()},
        {"writeDataFile", "file", 1}, {"writeDataFile", "text", json::object()},
        {"deleteDataFile", "file", true},
        {"editDataFile", "file", json::array()}, {"editDataFile", "set", json::array({1})},
        {"editDataFile", "remove", "b"}, {"editDataFile", "remove", json::array({1})},
        {"editDataFile", "indent", "4"}, {"editDataFile", "indent", 1000000000},
        {"expectLog", "contains", 5}, {"expectLog", "level", true}, {"expectLog", "level", "loud"},
        {"expectLog", "absent", "yes"}, {"expectLog", "count", 1e300},
        {"expectScene", "name", json::array()},
        {"expectActive", "path", 1}, {"expectActive", "active", "no"}, {"expectActive", "self", 1},
        {"expectExists", "path", json::object()}, {"expectExists", "exists", "false"},
        {"expectDataFile", "file", 3}, {"expectDataFile", "exists", 0}, {"expectDataFile", "contains", 7},
        {"expectPosition", "path", 2}, {"expectPosition", "near", "0,0,0"}, {"expectPosition", "near", json::array({1, "a", 3})},
        {"expectPosition", "near", json::array({1e300, 0, 0})}, {"expectPosition", "within", "1"},
        {"expectPosition", "distanceFrom", 3}, {"expectPosition", "farther", "yes"},
        {"expectPosition", "xBelow", "1"}, {"expectPosition", "yAbove", 1e300}, {"expectPosition", "zBelow", nullptr},
        {"expectRotation", "path", 1}, {"expectRotation", "y", "0..10"}, {"expectRotation", "x", json::array({1})},
        {"expectRotation", "z", json::array({10, 1})}, {"expectRotation", "near", json::array({0, "a", 0})},
        {"expectRotation", "near", json::array({1e300, 0, 0})}, {"expectRotation", "within", "1"},
        {"expectRotation", "local", "yes"},
        {"call", "path", 1}, {"call", "method", json::array()}, {"call", "component", 5},
        {"call", "arg", json::object()}, {"call", "arg", 1e300}, {"call", "arg", json::array({1})},
        {"expectColor", "path", 1}, {"expectColor", "color", "red"}, {"expectColor", "color", json::array({1, "a", 1})},
        {"expectColor", "color", json::array({1e300, 0, 0})}, {"expectColor", "equal", "yes"},
        {"startMission", "level", "2"}, {"startMission", "level", 2.5}, {"startMission", "rifle", "0"},
        {"expectPref", "key", 1}, {"expectPref", "int", 1e300}, {"expectPref", "int", "1"},
        {"expectPref", "string", 1}, {"expectPref", "exists", "no"},
        {"expectSave", "file", 1}, {"expectSave", "member", json::array()},
        {"click", "path", 3}, {"click", "allowBlocked", "yes"}, {"click", "pointer", "0"},
        {"press", "path", 3}, {"press", "allowBlocked", 1}, {"press", "pointer", 1.5},
        {"release", "path", 3}, {"release", "pointer", "1"},
        {"hold", "path", 3}, {"hold", "frames", "30"}, {"hold", "seconds", "1"}, {"hold", "allowBlocked", 0},
        {"drag", "frames", "10"}, {"drag", "dx", "5"}, {"drag", "dy", 1e300}, {"drag", "path", 5},
        {"drag", "from", "center"}, {"drag", "pointer", json::object()},
        {"aim", "path", 1}, {"aim", "path", json::array()}, {"aim", "timeout", "10"}, {"aim", "timeout", nullptr},
        {"fire", "path", 3}, {"fire", "path", json::object()},
        {"setSlider", "value", "30"}, {"setSlider", "path", 1},
        {"setText", "text", 5}, {"setText", "path", 1},
        {"expectText", "text", 5}, {"expectText", "contains", json::array()}, {"expectText", "path", 1},
        {"expectInteractable", "interactable", "no"}, {"expectInteractable", "path", 1},
        {"expectAnimatorState", "path", 1}, {"expectAnimatorState", "state", 1},
        {"expectAnimatorState", "includeNext", "yes"}, {"expectAnimatorState", "activeAndEnabled", "no"},
        {"expectSound", "clip", 1}, {"expectSound", "path", 1}, {"expectSound", "playing", "no"},
        {"expectAd", "kind", 1}, {"expectAd", "id", "3"}, {"expectAd", "showing", "yes"}, {"expectAd", "completedVideos", "1"},
        {"expectAd", "consent", 1}, {"expectAd", "consent", json::array()},
        {"expectAnalytics", "type", 1}, {"expectAnalytics", "absent", "yes"}, {"expectAnalytics", "count", "1"},
        {"expectAnalytics", "collecting", "yes"},
        {"pushMessage", "from", 1}, {"pushMessage", "data", "hi"},
        {"screenshot", "file", 1},
        {"expectFontSize", "path", 1}, {"expectFontSize", "size", "14"}, {"expectFontSize", "size", 2.5},
        {"expectMaterial", "path", json::array()}, {"expectMaterial", "material", 3},
    };
    // Collects the ops that had a row, for the completeness check at the end.
    std::set<std::string> covered;
    for (const Case& c : cases) {
        json step = BaseStep(c.op);
        // Replaces the member if the base step has it and adds it otherwise, so optional members
        // are covered as well.
        step[c.member] = c.bad;
        std::string failure = Run(step);
        // Searches for the name with its quotes. For the member "x" of expectRotation, a bare
        // letter x could match nearly any message. A step that passes returns an empty text, which
        // contains no name, so it fails here too.
        EXPECT_NE(failure.find(std::string("\"") + c.member + "\""), std::string::npos)
            << step.dump() << " -> " << (failure.empty() ? "(passed)" : failure);
        // Naming the member is not enough: the message has to come from the op's own check and not
        // from the runner's catch-all.
        EXPECT_EQ(failure.find("unchecked member"), std::string::npos) << failure;
        covered.insert(c.op);
    }
    // The same inside waitUntil, where checks are retried every frame.
    for (const Case& c : cases) {
        // rfind with position 0 can match only at the start, so this keeps the ops whose name
        // begins with "expect".
        if (std::string(c.op).rfind("expect", 0) != 0) continue;
        json check = BaseStep(c.op);
        check[c.member] = c.bad;
        // The zero timeout leaves the wait no time to spend on retries. A wait still running after
        // Run's three frames would return an empty failure, and the row would fail.
        std::string failure = Run({{"do", "waitUntil"}, {"check", check}, {"timeout", 0}});
        EXPECT_NE(failure.find(std::string("\"") + c.member + "\""), std::string::npos) << check.dump() << " -> " << failure;
    }
    // A new op must get its rows here: ops without members are the only ones left out.
    for (const std::string& op : ScenarioOps())
        if (op != "back" && op != "closeAd") EXPECT_TRUE(covered.count(op)) << "no wrong-typed case for \"" << op << "\"";
}

// Every op, every member name any op knows, every kind of wrong value: whatever the step makes
// of it, no accessor throws (the runner's barrier would say "unchecked member") and nothing
// the sanitizers watch (a float cast to an int out of range) happens.
TEST_F(ScenarioOpsTest, NoMemberOfAnyTypeStopsTheRun) {
    // Kept by hand, so a member added to an op belongs here too. As "do" is in the list, the op
    // name itself is also replaced by each bad value, which tries unknown ops and ops that are not
    // strings.
    const std::vector<std::string> members = {
        "do", "seconds", "frames", "realSeconds", "check", "timeout", "name", "value", "text", "file", "set",
        "remove", "indent", "contains", "level", "absent", "count", "path", "active", "self", "exists", "near",
        "within", "distanceFrom", "farther", "xBelow", "xAbove", "yBelow", "yAbove", "zBelow", "zAbove", "key",
        "int", "string", "member", "allowBlocked", "pointer", "from", "dx", "dy", "interactable", "state",
        "includeNext", "activeAndEnabled", "clip", "playing", "kind", "id", "showing", "completedVideos", "consent",
        "collecting", "type", "parameter", "collected", "data", "size", "material"};
    // One value of each JSON kind, plus numbers that are hard to convert: 1e300 fits neither an
    // int nor a float, and -7 is negative where a count or an index may be read. The arrays have
    // two and three elements, so they also meet readers that expect a pair or a vector.
    const std::vector<json> values = {"x",  json::object(), json::array(), true, nullptr, 1e300, -7,
                                      json::array({1e300, -1e300}), json::array({"a", "b", "c"})};
    for (const std::string& op : ScenarioOps()) {
        if (op == "loadScene") continue;  // loads a scene at the end of the frame; its one member is in the table
        for (const std::string& member : members)
            for (const json& v : values) {
                // Tries the member on a bare step and on a complete one. The bare step can stop at
                // the first member it lacks, while the complete one gets on to members read later.
                // The loop variable is a copy, so it can be changed.
                for (json step : {json{{"do", op}}, BaseStep(op)}) {
                    step[member] = v;
                    std::string failure = Run(step);
                    // A step may pass or fail here; only the catch-all message is wrong. ASSERT
                    // ends the test at the first one, with the step that caused it.
                    ASSERT_EQ(failure.find("unchecked member"), std::string::npos) << step.dump() << " -> " << failure;
                }
            }
    }
}

// Drives the runner directly, because Run loads one step only and the number in the message has to
// be seen for a later step. The first step is valid, so the failure belongs to the second, and
// steps count from 1.
TEST_F(ScenarioOpsTest, TheFailureNamesFileStepAndMember) {
    auto& r = ScenarioRunner::Get();
    r.LoadSteps(json::parse(R"([{"do": "log", "text": "a"}, {"do": "wait", "frames": "two"}])"), "tests/x.json");
    for (int i = 0; i < 3 && r.active(); ++i) Step();
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.failure(), "step 2 (wait) failed: \"frames\" must be a whole number, not \"two\"");
    // The log has its own wording: it names the step by number, without the op in brackets that
    // failure() adds.
    EXPECT_TRUE(Logged("scenario step 2 failed: \"frames\" must be a whole number", LogLevel::Error));
}

// The analytics lines are a data file too: a line whose members have other types is no match.
TEST_F(ScenarioOpsTest, ExpectAnalyticsSkipsLinesOfOtherShapes) {
    LocalAnalytics* analytics = ServicesSystem::Get().analytics();
    // The path is read through this pointer next, so the test stops here if the service is
    // missing.
    ASSERT_NE(analytics, nullptr);
    // Opened for appending, so lines already in the file stay. The first three lines have a number
    // as type, an array as type, and an array in place of the object. Only the fourth has the
    // expected shape.
    std::ofstream(analytics->path(), std::ios::app) << R"({"type": 5, "name": "shot"})" << "\n"
                                                    << R"({"type": ["event"], "name": "shot"})" << "\n"
                                                    << R"([1, 2])" << "\n"
                                                    << R"({"type": "event", "name": "shot", "value": 3})" << "\n";
    // A count of 1 shows that the fourth line alone matched, although three of the lines carry the
    // name "shot".
    EXPECT_EQ(Run({{"do", "expectAnalytics"}, {"name", "shot"}, {"count", 1}}), "");
    // The same line must still match when its numeric value is asked for as well.
    EXPECT_EQ(Run({{"do", "expectAnalytics"}, {"name", "shot"}, {"value", 3}, {"count", 1}}), "");
}
}  // namespace
