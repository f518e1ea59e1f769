// The splash scene's component: start-up settings, the save file, and the timed move on.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/GameSession.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "core/Zarn_SplashScreen.h"
#include "core/CoreTestSupport.h"
#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/Time.h"

namespace {
namespace fs = std::filesystem;

// Every test here starts in the Blank scene with the clock reset, so seeing MainMenu as the active
// scene proves that the splash moved on.
class SplashScreenTest : public DataFolderTest {
protected:
    // The base set-up has to come first, because the content path is built from dir_.
    void SetUp() override {
        DataFolderTest::SetUp();
        // A content folder of our own holding a bare main menu, so the test depends on no
        // other component types.
        content_ = dir_.string() + "-content";
        fs::create_directories(content_ + "/scenes");
        WriteFile(content_ + "/scenes/MainMenu.json", R"({"name": "MainMenu", "objects": []})");
        WriteFile(content_ + "/scenes/Blank.json", R"({"name": "Blank", "objects": []})");
        UseContentDir(content_);
        ASSERT_TRUE(LoadScene("Blank"));  // the active scene is not the main menu yet
        ResetTime();
    }
    // Passing an error code keeps a failed delete from throwing out of the tear-down. The time
    // scale is global, and one test sets it to 0.25, so it goes back to 1 for whatever runs next.
    void TearDown() override {
        DataFolderTest::TearDown();
        std::error_code ec;
        fs::remove_all(content_, ec);
        Time::SetTimeScale(1.0f);
    }
    // Both fields are filled in before the first Frame(), the one in which the splash starts.
    Zarn_SplashScreen* MakeSplash(float waitTime, Scenes next = Scenes::MainMenu) {
        auto* splash = GameObject::Create("Splash")->AddComponent<Zarn_SplashScreen>();
        splash->WaitTime = waitTime;
        splash->NextScene = next;
        return splash;
    }
    void Frame() { Step(); }
    std::string Scene() const { return ActiveScene(); }
    std::string content_;
};

// Even a zero wait takes two frames: the first only starts the component, the second changes the
// scene.
TEST_F(SplashScreenTest, WithNoWaitLeavesOneFrameAfterItStarts) {
    MakeSplash(0.0f);
    Frame();  // the splash starts
    EXPECT_NE(Scene(), "MainMenu");
    Frame();
    EXPECT_EQ(Scene(), "MainMenu");
}

// The two loops bracket the 2 s wait: still here at 1.9 s, gone by 2.1 s. They count game time, so
// the scale is checked first; at 0.25 they would need four times as many frames.
TEST_F(SplashScreenTest, WaitsItsTimeInGameTime) {
    Time::SetTimeScale(0.25f);  // left over from an earlier scene: the splash puts it back to 1
    MakeSplash(2.0f);
    Frame();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    while (Time::time() < 1.9f) Frame();
    EXPECT_NE(Scene(), "MainMenu");
    while (Time::time() < 2.1f) Frame();
    EXPECT_EQ(Scene(), "MainMenu");
}

TEST_F(SplashScreenTest, PreparesTheRunAndCreatesTheSaveFile) {
    // Both settings start at values other than the expected ones, so a match afterwards can only
    // come from the splash.
    Application::SetTargetFrameRate(-1);
    Screen::SetSleepTimeout(30);
    LogRecorder log;
    MakeSplash(1.0f);
    Frame();
    EXPECT_EQ(Application::targetFrameRate(), 60);
    EXPECT_EQ(Screen::sleepTimeout(), Screen::NeverSleep);
    EXPECT_TRUE(GameManager::Instance().Initialized);
    EXPECT_TRUE(fs::exists(Zarn_SaveLoad::GetSavePath()));
    EXPECT_EQ(log.Count(LogLevel::Info, "New Game Creation Successful --> " + Zarn_SaveLoad::GetSavePath()), 1);
}

TEST_F(SplashScreenTest, LoadsTheSaveOnlyWhenNotYetInitialized) {
    // The file holds 75 coins and memory holds 80. A reload during the splash's start would bring
    // 75 back, so finding 80 shows that the load was skipped.
    SaveData::Instance.Coins = 75;
    ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
    SaveData::Instance.Coins = 80;  // in memory, not yet saved: must not be overwritten by a reload
    GameManager::Instance().Initialized = true;
    LogRecorder log;
    MakeSplash(0.0f);
    Frame();
    EXPECT_EQ(SaveData::Instance.Coins, 80);
    EXPECT_EQ(log.Count(LogLevel::Info, "Game Load Successful"), 0);
}

TEST_F(SplashScreenTest, NextSceneWithoutANameIsAnErrorNotALoad) {
    // The named scenes have the values 0 to 4, so 42 has no name. The third frame is there to show
    // that the error is logged once and not on every frame.
    MakeSplash(0.0f, static_cast<Scenes>(42));
    LogRecorder log;
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(log.Count(LogLevel::Error, "NextScene"), 1) << log.Dump();
    EXPECT_NE(Scene(), "MainMenu");
}

TEST_F(SplashScreenTest, AppliesTheSavedAudioSettingsWhenItLoadsTheSave) {
    struct Case {
        bool sound, music;
    };
    const Case cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("sound ") + (c.sound ? "on" : "off") + ", music " + (c.music ? "on" : "off"));
        // A fresh SaveData keeps the flags of the previous round out of this one.
        SaveData::Instance = SaveData();
        SaveData::Instance._sound = c.sound;
        SaveData::Instance._music = c.music;
        ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
        GameSession::Reset();  // the next run, with nothing loaded yet
        AudioListener::SetPause(!c.sound);  // whatever state the last run left: the splash decides
        // A 5 s wait keeps the splash in its scene for the single frame each round runs.
        Zarn_SplashScreen* splash = MakeSplash(5.0f);
        AudioSource* music = splash->gameObject()->AddComponent<AudioSource>();
        splash->Source = music;
        Frame();
        EXPECT_EQ(AudioListener::pause(), !c.sound);
        EXPECT_EQ(music->mute, !c.music);
        // Without this, the splash of one round would still be stepped in the next.
        DestroyAll();
    }
    // The pause flag is global and the last case has the sound off, so it is cleared for later
    // tests.
    AudioListener::SetPause(false);
}

// Both saved flags are off, yet neither is applied: when the game is already initialized, the
// pause is lifted and the source's mute is not touched.
TEST_F(SplashScreenTest, AlreadyInitializedClearsTheAudioPauseAndLeavesTheMusicAlone) {
    SaveData::Instance._sound = false;
    SaveData::Instance._music = false;
    GameManager::Instance().Initialized = true;
    AudioListener::SetPause(true);
    Zarn_SplashScreen* splash = MakeSplash(5.0f);
    AudioSource* music = splash->gameObject()->AddComponent<AudioSource>();
    splash->Source = music;
    Frame();
    EXPECT_FALSE(AudioListener::pause());
    EXPECT_FALSE(music->mute);
}

// Source is left unset while the saved music flag is off, the case in which there would be a mute
// to apply.
TEST_F(SplashScreenTest, WorksWithoutAMusicSource) {
    SaveData::Instance._music = false;
    ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
    GameSession::Reset();
    MakeSplash(0.0f);
    Frame();
    Frame();
    EXPECT_EQ(Scene(), "MainMenu");
}

TEST(ScenesTest, NamesAreTheSceneFileNames) {
    const std::pair<Scenes, const char*> cases[] = {{Scenes::SplashScreen, "SplashScreen"},
                                                    {Scenes::MainMenu, "MainMenu"},
                                                    {Scenes::LevelSelection, "LevelSelection"},
                                                    {Scenes::PlayerSelection, "PlayerSelection"},
                                                    {Scenes::GamePlay, "GamePlay"}};
    int expectedValue = 0;
    for (auto [scene, name] : cases) {
        EXPECT_EQ(ToString(scene), name);
        EXPECT_EQ(static_cast<int>(scene), expectedValue++) << name;
        // No scene has the value -1, so a lookup that reports success without writing its result
        // still fails the comparison below.
        int64_t looked = -1;
        EXPECT_TRUE(EnumOf<Scenes>().Lookup(name, looked));
        EXPECT_EQ(looked, static_cast<int>(scene));
    }
}

}  // namespace
