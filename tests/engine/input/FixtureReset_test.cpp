// What one test leaves behind (a background scene load about to fire, a held key, fingers
// down, a quit request) never reaches the next test of the same process. The two tests in
// sequence below show it when they run in one process, as the fixture_reset ctest runs them
// (twice over); the first test shows it within itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Application.h"
#include "platform/Input.h"
#include "platform/Object.h"
#include "platform/SceneManager.h"
#include "support/EngineTest.h"

namespace {
class FixtureResetTest : public EngineTest {
protected:
    // The scene the leftover load would switch to. It lives outside the test's data folder so
    // that it is still there when a later test runs.
    void SetUp() override {
        EngineTest::SetUp();
        std::ofstream(ScenePath()) << R"({"objects": [{"name": "FromTheLeftoverLoad"}]})";
    }
    void TearDown() override {
        EngineTest::TearDown();
        std::remove(ScenePath().c_str());
    }
    static std::string ScenePath() {
        return (std::filesystem::temp_directory_path() /
                ("longshot-leftover-" + std::to_string(::getpid()) + ".json"))
            .string();
    }

public:
    void LeaveEverythingBehind() {
        const std::string scene = ActiveScene();
        SceneManager::LoadSceneAsync(ScenePath());
        KeyDown(KeyCode::Escape);
        PointerDown({100, 100});     // the mouse
        PointerDown({300, 200}, 1);  // a finger
        Step(2);                     // the load is under way, not done
        Application::Quit(3);
        // What is left must really be there, or the next test proves nothing.
        ASSERT_TRUE(Input::GetKey(KeyCode::Escape));
        ASSERT_TRUE(Input::GetMouseButton(0));
        ASSERT_GE(Input::touchCount(), 1);
        ASSERT_TRUE(Application::isQuitting());
        ASSERT_EQ(ActiveScene(), scene);
        ASSERT_EQ(GameObject::Find("FromTheLeftoverLoad"), nullptr);
    }
    void ExpectNothingCarriedOver() {
        EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
        EXPECT_FALSE(Input::GetMouseButton(0));
        EXPECT_EQ(Input::touchCount(), 0);
        EXPECT_FALSE(Application::isQuitting());
        const std::string scene = ActiveScene();
        Ref<GameObject> mine(GameObject::Create("Mine"));
        Step(10);
        EXPECT_TRUE(mine) << "a background load of an earlier test destroyed this test's object";
        EXPECT_EQ(ActiveScene(), scene);
        EXPECT_EQ(GameObject::Find("FromTheLeftoverLoad"), nullptr);
        EXPECT_FALSE(Input::GetKey(KeyCode::Escape)) << "no key event of an earlier test arrives late";
    }
};

TEST_F(FixtureResetTest, TheResetBetweenTestsDropsALoadHeldInputAndAQuitRequest) {
    LeaveEverythingBehind();
    TearDown();
    SetUp();
    ExpectNothingCarriedOver();
}

// The pair: the first leaves everything behind as it ends, the second must not see any of it.
TEST_F(FixtureResetTest, LeavesALoadHeldInputAndAQuitRequestBehind) { LeaveEverythingBehind(); }

TEST_F(FixtureResetTest, FindsNothingOfTheTestBefore) { ExpectNothingCarriedOver(); }
}  // namespace
