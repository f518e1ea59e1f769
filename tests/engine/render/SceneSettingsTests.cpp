// A scene's settings as the validator sees them: each system checks its own section the way
// it reads it at load, and members no system reads are faults.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/Loader.h"
#include "engine/core/World.h"
#include "support/EngineTest.h"

namespace {

using nlohmann::json;

// Looks for the text anywhere within a line, so expected messages can leave out whatever a system
// puts around them.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

TEST(SceneSettingsCheck, EachSystemReportsItsOwnSectionAndUnknownMembersAreFaults) {
    struct Case {
        const char* name;
        json settings;
        std::vector<std::string> expected;  // each must appear; none means no fault at all
    };
    // A null value stands for a scene without settings and is no fault, while an array is one,
    // because settings must be an object. Misspelt names are tried at both levels: a whole
    // section, and a member inside a section.
    const Case cases[] = {
        {"no settings", json(), {}},
        {"good sections", json::parse(R"({"physics": {"gravity": [0, -5, 0], "ignore": [[2, 11]]},
                                          "render": {"shadows": true}})"),
         {}},
        {"not an object", json::array(), {"settings: expected an object"}},
        {"misspelt section", json::parse(R"({"phyiscs": {}})"), {"settings: unknown member \"phyiscs\""}},
        {"bad gravity", json::parse(R"({"physics": {"gravity": 5}})"),
         {"Scene physics settings: \"gravity\" must be [x, y, z]"}},
        {"unknown physics member", json::parse(R"({"physics": {"gravty": [0, 1, 0]}})"),
         {"Scene physics settings: unknown member \"gravty\""}},
        {"layer out of range", json::parse(R"({"physics": {"ignore": [[2, 40]]}})"),
         {"skipped ignore entry [2,40] (needs two layers 0..31)"}},
        {"unknown render setting", json::parse(R"({"render": {"shadowz": true}})"),
         {"unknown render setting \"shadowz\""}},
    };
    for (const auto& c : cases) {
        const auto problems = World::CheckSceneSettings(c.settings);
        // GoogleTest evaluates the streamed message only when the check fails, so front() is not
        // called on an empty list.
        if (c.expected.empty()) EXPECT_TRUE(problems.empty()) << c.name << ": " << problems.front();
        for (const auto& e : c.expected) EXPECT_TRUE(Has(problems, e)) << c.name << ": missing " << e;
    }
}

class SceneSettingsValidate : public EngineTest {};

TEST_F(SceneSettingsValidate, TheValidatorReportsWhatLoadingTheSceneReports) {
    namespace fs = std::filesystem;
    const fs::path content = fs::path(dataDir) / "content";
    fs::create_directories(content / "scenes");
    // Holds exactly two faults: a gravity that is text instead of three numbers, and a section
    // that no system reads. The count of 2 below depends on this.
    const char* scene = R"({"settings": {"physics": {"gravity": "down"}, "weather": {}}, "objects": []})";
    // The temporary stream closes at the end of this statement, so the file is fully written
    // before the content folder is switched.
    std::ofstream(content / "scenes" / "Windy.json") << scene;
    UseContentDir(content.string());

    // Faults counted earlier in the same program would otherwise add to the total.
    SceneLoader::ResetFaultCount();
    EXPECT_EQ(SceneLoader::ValidateAll(), 2);
    EXPECT_TRUE(Logged("scenes/Windy.json: settings: unknown member \"weather\"", LogLevel::Error));
    EXPECT_TRUE(Logged("scenes/Windy.json: Scene physics settings: \"gravity\" must be [x, y, z]", LogLevel::Error));

    // Without this, the lines logged by the validator would satisfy the checks below even if
    // loading reported nothing.
    logs.Clear();
    // Faulty settings are logged but do not stop the scene from loading. The messages are checked
    // here without the file name that the validator puts in front.
    ASSERT_TRUE(LoadScene("Windy"));
    EXPECT_TRUE(Logged("settings: unknown member \"weather\"", LogLevel::Error));
    EXPECT_TRUE(Logged("Scene physics settings: \"gravity\" must be [x, y, z]", LogLevel::Error));
}

}  // namespace
