// The expectFontSize and expectMaterial checks: they pass on what is drawn and fail naming
// what was seen instead.
#include <gtest/gtest.h>

#include "engine/core/ScenarioRunner.h"
#include "support/EngineTest.h"

namespace {

class LookChecks : public EngineTest {
public:
    // Arrow has a named material, Bare has a mesh but no material, and Label has a Text but no
    // MeshRenderer. Each gives the checks a different thing to find or miss.
    void SetUp() override {
        EngineTest::SetUp();
        LoadSceneText(R"({"objects": [
            {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
                {"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"fontSize": 30}}]},
                {"name": "Button", "components": [{"type": "RectTransform"}, {"type": "Image"}], "children": [
                    {"name": "Caption", "active": false,
                     "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"fontSize": 22}}]}]}]},
            {"name": "Arrow", "components": [{"type": "MeshRenderer", "fields": {
                "mesh": "cone", "materials": [{"name": "arrow_blue", "color": "#1446f0"}]}}]},
            {"name": "Bare", "components": [{"type": "MeshRenderer", "fields": {"mesh": "cone"}}]}
        ]})");
    }
    // Wraps the single step in brackets to make a one-step scenario, then runs frames until the
    // runner stops being active. The runner is a singleton, so its failure text belongs to the
    // latest call and must be read before the next one.
    bool Passes(const std::string& step) {
        auto& r = ScenarioRunner::Get();
        r.LoadSteps(nlohmann::json::parse("[" + step + "]"), "inline");
        // Ten frames is the upper limit, so a step that never finishes cannot hang the test.
        for (int i = 0; i < 10 && r.active(); ++i) Step();
        return r.passed();
    }
};

TEST_F(LookChecks, PassOnWhatIsDrawnAndNameWhatWasSeen) {
    struct Case {
        const char* step;
        bool passes;
        const char* says;  // part of the failure, when it fails
    };
    // Each check is tried with a match, a mismatch and an object lacking the needed component. One
    // row also leaves out the size, and another names a path that does not exist. For passing rows
    // the text is empty and is not compared.
    const Case cases[] = {
        {R"({"do": "expectFontSize", "path": "Canvas/Label", "size": 30})", true, ""},
        {R"({"do": "expectFontSize", "path": "Canvas/Label", "size": 39})", false, "'Canvas/Label' is drawn at size 30"},
        // A button's label below it, hidden or not.
        {R"({"do": "expectFontSize", "path": "Canvas/Button", "size": 22})", true, ""},
        {R"({"do": "expectFontSize", "path": "Arrow", "size": 22})", false, "'Arrow' has no Text"},
        {R"({"do": "expectFontSize", "path": "Canvas/Label"})", false, "needs a whole-number \"size\""},
        {R"({"do": "expectMaterial", "path": "Arrow", "material": "arrow_blue"})", true, ""},
        {R"({"do": "expectMaterial", "path": "Arrow", "material": "town_marker"})", false, "'Arrow' wears arrow_blue"},
        {R"({"do": "expectMaterial", "path": "Bare", "material": "town_marker"})", false, "'Bare' wears (none)"},
        {R"({"do": "expectMaterial", "path": "Canvas/Label", "material": "x"})", false, "has no MeshRenderer"},
        {R"({"do": "expectMaterial", "path": "Nobody", "material": "x"})", false, "no object at path 'Nobody'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(Passes(c.step), c.passes);
        // The expected text need only be part of the failure, so wording around it may change. The
        // whole failure is printed when the part is missing.
        if (!c.passes) EXPECT_NE(ScenarioRunner::Get().failure().find(c.says), std::string::npos) << ScenarioRunner::Get().failure();
    }
}

}  // namespace
