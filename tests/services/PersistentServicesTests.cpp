// The run-wide services: started by the game's start, whichever scene comes first, and kept
// across scene loads until the game stops.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Object.h"
#include "services/AnalyticsReporter.h"
#include "services/PersistentServices.h"
#include "services/PushMessageListener.h"
#include "services/ServicesTestSupport.h"

namespace {
namespace fs = std::filesystem;

// Runs the game's start, scene changes and stop, and checks that the services object lives through
// all of it. SetUp writes two small scenes to a content folder of its own, and each test installs
// a test service, calls StartGame and then loads scenes. The service has to be installed before
// StartGame, so that the persistent objects find it when they start. Push subscriptions and object
// counts then show whether anything was lost or created twice.
class PersistentServicesTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // Scenes of our own: a splash that moves on at once, and a bare main menu.
        content_ = dataDir + "-content";
        // Creates the parent folder as well. Write does not check its stream, so the folder has to
        // exist before the first scene is written.
        fs::create_directories(content_ + "/scenes");
        // With a WaitTime of 0 the splash asks for MainMenu without delay, so RunUntilMainMenu
        // needs only a few frames.
        Write("SplashScreen", R"({"name": "SplashScreen", "objects": [{"name": "SplashScreen", "components": [
            {"type": "Zarn_SplashScreen", "fields": {"NextScene": "MainMenu", "WaitTime": 0}}]}]})");
        Write("MainMenu", R"({"name": "MainMenu", "objects": [{"name": "Title"}]})");
        // Called once both files exist, so the scene names used by the tests resolve to them.
        UseContentDir(content_);
    }
    void TearDown() override {
        GameTest::TearDown();
        std::error_code ec;
        // Deleted after the base has torn the game down. The error_code overload reports a failed
        // delete through ec instead of throwing out of TearDown.
        fs::remove_all(content_, ec);
    }
    // The temporary stream is closed at the end of the statement, so the file is complete when a
    // scene is loaded. Binary mode keeps line ends as given.
    void Write(const std::string& scene, const std::string& json) {
        std::ofstream(content_ + "/scenes/" + scene + ".json", std::ios::binary) << json;
    }
    // Frames until the splash has handed over to the main menu; false if it never does.
    bool RunUntilMainMenu() {
        // Checks the scene before each step, so no frame runs once the menu is active. The limit
        // of ten frames turns a splash that gets stuck into a failed test and not a hang.
        for (int i = 0; i < 10 && ActiveScene() != "MainMenu"; ++i) Step();
        return ActiveScene() == "MainMenu";
    }
    std::string content_;
    // A fixture member, so it still exists during TearDown, when a listener that is still alive
    // may have to unsubscribe from it.
    ManualPush push;
};

TEST_F(PersistentServicesTest, PushArrivingAfterTheSplashWasReplacedIsLogged) {
    Installed<ManualPush, PushMessaging> install(&push);
    StartGame();
    ASSERT_TRUE(LoadScene("SplashScreen"));
    ASSERT_TRUE(RunUntilMainMenu());
    // Started after the scene change, so the counts below cover only what arrives once the splash
    // is gone.
    LogRecorder log;
    push.SendToken("secret-token");
    push.SendMessage("Zarn Studio");
    EXPECT_EQ(log.Count(LogLevel::Info, "Received Registration Token: "), 1) << log.Dump();
    EXPECT_EQ(log.Count(LogLevel::Info, "Received a new message from: Zarn Studio"), 1) << log.Dump();
    // The arrival of the token is logged, but its text must not be in any line.
    EXPECT_FALSE(log.Logged("secret-token"));
}

TEST_F(PersistentServicesTest, AnalyticsStartWhenTheRunBeginsAtTheMainMenu) {
    RecordingAnalytics analytics;
    Installed<RecordingAnalytics, AnalyticsService> install(&analytics);
    StartGame();
    ASSERT_TRUE(LoadScene("MainMenu"));
    Step();
    // The check completes on a thread of its own, so enabled() is read only after this wait.
    ASSERT_TRUE(analytics.WaitForCheck()) << "the dependency check was never asked for";
    EXPECT_TRUE(analytics.enabled());
}

TEST_F(PersistentServicesTest, OneServicesObjectLivesFromStartToStop) {
    Installed<ManualPush, PushMessaging> install(&push);
    StartGame();
    // The second call must not create another services object; the counts of 1 and 2 in the loop
    // would show it.
    StartGame();  // the game starts once per run
    GameObject* services = PersistentServices::Get();
    ASSERT_NE(services, nullptr);
    // The main menu comes twice, so loading the scene that is already active is covered too.
    for (const char* scene : {"SplashScreen", "MainMenu", "MainMenu"}) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(LoadScene(scene));
        Step();
        // Comparing the pointer shows that it is the same object and not a new one created for the
        // scene.
        EXPECT_EQ(PersistentServices::Get(), services);
        EXPECT_EQ(Object::FindObjectsOfType<PushMessageListener>().size(), 1u);
        EXPECT_EQ(Object::FindObjectsOfType<AnalyticsReporter>().size(), 1u);
        EXPECT_EQ(push.subscriptions(), 2u) << "one token and one message subscription";
    }
    StopGame();
    // Destroyed objects go away at the end of the frame, so the flush is needed before the checks
    // below.
    FlushEndOfFrame();
    EXPECT_EQ(PersistentServices::Get(), nullptr);
    // Zero means that the listener removed both its token and its message subscription when the
    // game stopped.
    EXPECT_EQ(push.subscriptions(), 0u);
}

}  // namespace
