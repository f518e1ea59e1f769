// The first scene's component: prepares the run (frame cap, time scale, screen awake),
// loads the save file once per process, and moves on after a short wait.
#pragma once
#include "core/Scenes.h"
#include "platform/Audio.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

/// The splash screen: start-up settings, the save file, then NextScene after WaitTime.
class Zarn_SplashScreen : public Behaviour {
public:
    Scenes NextScene = Scenes::SplashScreen;  ///< where the splash leads (the designer sets the main menu)
    float WaitTime = 0.0f;                    ///< seconds of game time the splash stays
    Ref<AudioSource> Source;                  ///< the splash's music (optional)

    /// Runs the start-up steps and starts StartGame.
    void Start() override;
    /// This scene's ensure-initialized step: the save file, then the audio settings.
    void InitializeGame();
    /// Waits WaitTime seconds of game time, then loads NextScene by name.
    Sequence StartGame();
    /// Designer fields.
    static void Reflect(Reflector<Zarn_SplashScreen>& r);
};
