// The expectRotation check: Euler ranges read round zero, world or local turn, a turn near
// another, and clear words for a check written wrong.
#include <gtest/gtest.h>

#include "engine/core/ScenarioRunner.h"
#include "platform/Object.h"
#include "support/EngineTest.h"

namespace {

class RotationCheck : public EngineTest {
public:
    // Loads a JSON array of steps and advances frames while the runner is active, then returns its
    // verdict. The bound of 100 frames keeps a run that never finishes from hanging the test.
    bool RunSteps(const std::string& json) {
        auto& r = ScenarioRunner::Get();
        r.LoadSteps(nlohmann::json::parse(json), "inline");
        for (int i = 0; i < 100 && r.active(); ++i) Step();
        return r.passed();
    }
};

TEST_F(RotationCheck, PassesAndFailsOnTheTurnSeen) {
    // The child looks 10 degrees down and 30 to the left inside a parent turned 90 to the right.
    GameObject* parent = GameObject::Create("Base");
    parent->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    GameObject* child = GameObject::Create("Head");
    child->transform()->SetParent(parent->transform(), false);
    // The world turn follows from the parent's: yaw 90 - 30 = 60, while the pitch stays 10 because
    // the parent turns only about y.
    child->transform()->SetLocalRotation(Quaternion::Euler(10, -30, 0));
    struct Case {
        const char* check;
        bool passes;
    };
    // The third case fails because -30 lies below -29, the fourth because the pitch is +10, and
    // the sixth because a turn one degree away exceeds 0.5. Angles are matched with their sign, so
    // -30 is not read as 330.
    const Case cases[] = {
        {R"({"path": "Base/Head", "local": true, "x": [9.9, 10.1], "y": [-30.1, -29.9]})", true},
        {R"({"path": "Base/Head", "x": [9.9, 10.1], "y": [59.9, 60.1], "z": [-0.1, 0.1]})", true},
        {R"({"path": "Base/Head", "local": true, "y": [-29, 0]})", false},
        {R"({"path": "Base/Head", "local": true, "x": [-10.1, -9.9]})", false},
        {R"({"path": "Base/Head", "near": [10, 60, 0], "within": 0.05})", true},
        {R"({"path": "Base/Head", "near": [10, 61, 0], "within": 0.5})", false},
        {R"({"path": "Base", "near": [0, 90, 0]})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        std::string step = c.check;
        // Goes in just after the opening brace. Its trailing comma needs a member to follow, so a
        // case cannot be an empty object.
        step.insert(1, R"("do": "expectRotation", )");
        EXPECT_EQ(RunSteps("[" + step + "]"), c.passes);
    }
    EXPECT_TRUE(Logged("\"Base/Head\" is turned (10.000, -30.000, 0.000) locally, y outside -29.000 .. 0.000"));
}

TEST_F(RotationCheck, ACheckWrittenWrongFailsWithWhatIsMissing) {
    GameObject::Create("Thing");
    struct Case {
        const char* check;
        const char* says;
    };
    // "Thing" exists, so the cases naming it fail on their members alone. [5, 1] is refused
    // because its lowest is above its highest.
    const Case cases[] = {
        {R"({"do": "expectRotation"})", "needs \"path\""},
        {R"({"do": "expectRotation", "path": "Nobody", "y": [0, 1]})", "no object at \"Nobody\""},
        {R"({"do": "expectRotation", "path": "Thing"})", "needs \"x\", \"y\", \"z\" ranges or \"near\""},
        {R"({"do": "expectRotation", "path": "Thing", "y": [5, 1]})", "\"y\" is [lowest, highest]"},
        {R"({"do": "expectRotation", "path": "Thing", "x": 3})", "\"x\" is [lowest, highest]"},
        {R"({"do": "expectRotation", "path": "Thing", "near": [0, 0]})", "\"near\" is [x, y, z]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        EXPECT_FALSE(RunSteps(std::string("[") + c.check + "]"));
        EXPECT_TRUE(Logged(c.says, LogLevel::Error));
    }
}

}  // namespace
