/*
 * Start puts process-wide settings into a known state, initializes the game unless that has
 * already happened, and starts StartGame. That sequence waits, then loads the next scene by name,
 * or stays here when the enum value has no name.
 */
#include "core/Zarn_SplashScreen.h"

#include "core/GameManager.h"
#include "core/SaveData.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/SceneManager.h"
#include "platform/Time.h"

LONGSHOT_COMPONENT(Zarn_SplashScreen)

void Zarn_SplashScreen::Reflect(Reflector<Zarn_SplashScreen>& r) {
    r.field("NextScene", &Zarn_SplashScreen::NextScene)
        .field("WaitTime", &Zarn_SplashScreen::WaitTime)
        .field("Source", &Zarn_SplashScreen::Source);
}

void Zarn_SplashScreen::Start() {
    Application::SetTargetFrameRate(60);
    // StartGame waits in game time, so a scale of 0 left by an earlier scene would keep the wait
    // from ending.
    Time::SetTimeScale(1.0f);
    // Comes before InitializeGame, which may pause the listener again.
    AudioListener::SetPause(false);
    Screen::SetSleepTimeout(Screen::NeverSleep);
    if (!GameManager::Instance().Initialized) InitializeGame();
    StartSequence(StartGame());
}

void Zarn_SplashScreen::InitializeGame() {
    GameManager::InitializeGame();
    if (!SaveData::Instance._sound) AudioListener::SetPause(true);
    if (!SaveData::Instance._music && Source) Source->mute = true;
}

Sequence Zarn_SplashScreen::StartGame() {
    co_await Wait(WaitTime);
    const std::string scene = ToString(NextScene);
    if (scene.empty()) {
        Debug::LogError("Zarn_SplashScreen: NextScene holds no known scene (" + std::to_string((int)NextScene) +
                        "); staying on the splash");
        co_return;
    }
    SceneManager::LoadScene(scene);
}
