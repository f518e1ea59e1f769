// The mission controller of the gameplay scene: activates the chosen level and destroys the
// others, places the rifle's player object, shows the objectives one by one, runs the
// countdown, decides the outcome and runs the end sequence (panel, coins, analytics, ad).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/IMissionController.h"
#include "core/Scenes.h"
#include "mission/LevelRecords.h"
#include "platform/Audio.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"
#include "platform/UI.h"

class AsyncOperation;

/// Runs one mission; its object carries the tag "GameController".
class Zarn_GameController : public Behaviour, public IMissionController {
public:
    // Designer fields, in the designers' order.
    Scenes PreviousScene = Scenes::SplashScreen;  ///< where the main-menu button goes
    Scenes NextScene = Scenes::SplashScreen;      ///< where the next-level button goes
    Game_Dialogues Game_Elements;                 ///< the mission's panels and texts
    SFX_Objects SFX_Elements;                     ///< music loops and outcome sounds
    std::vector<Ref<GameObject>> allPlayers;      ///< one player object per rifle
    int PlayableLevels = 6;                       ///< number of the last playable level
    std::vector<Level_Data> Levels;               ///< level N at entry N-1
    bool ReasonBased = false;                     ///< a lost mission shows its reason
    std::vector<GameOver> States;                 ///< failure reasons by reasonIndex
    float GameWinDelay = 0.0f;                    ///< game seconds before the success panel
    float GameLooseDelay = 0.0f;                  ///< game seconds before the failure panel
    int SequenceID = 0;                           ///< ad placement id of this scene's interstitials
    Ref<Text> ReasonText;                         ///< second text showing the failure reason
    Ref<AudioSource> Sfx_sound;                   ///< the music source, muted when music is off
    Ref<GameObject> ftuePanel;                    ///< first-mission tutorial panel

    // Runtime state.
    Ref<GameObject> AudioSource_Parent;  ///< the object "SFXController"
    Ref<GameObject> FX_AudioSource;      ///< plays the outcome sounds
    int currentLevel = 0;                ///< the level played in this scene, 1-based
    int FinishCount = 0;                 ///< objectives shown so far
    bool isTimerEnabled = false;         ///< the level is time-based
    bool TimerPaused = false;            ///< the countdown neither counts nor redraws
    float LevelTime = 0.0f;              ///< seconds left
    int minutes = 0, seconds = 0;        ///< the parts of the time last drawn
    std::string time;                    ///< the countdown text last drawn
    float TimePerct = 0.0f;              ///< share of time left at the win, percent
    int reward = 0;                      ///< amount of the reward last logged

    /// The start-up sequence.
    void Start() override;

    // Buttons.
    void PauseGame();
    void ResumeGame();
    void RetryLevel();
    void NextLevel();
    void MainMenu();

    /// One countdown tick (repeating timer, every game second).
    void GameTimer();

    // IMissionController
    void OnLevelCheck(int reasonIndex) override;
    void SetTimerPaused(bool paused) override { TimerPaused = paused; }

    // Steps, in calling order.
    void Init();
    void InitializeGame();
    void InitializeAudio(GameObject* unused, const std::string& name);
    void SpecifyCurrentLevel();
    void InitializeLevel();
    void SetItemPosition(GameObject* Item, Transform* Position);
    void ActivateLevel();
    void SpawnPlayer();
    void LevelSpecificDecisions();
    void ActivateFinishPoint();
    void ShowInstruction();
    void ShowAds(int id);
    Sequence OnLevelStatus();
    void GiveRewards();
    void CalculateRewardAmount(int index);
    void SetGameOverReason(int reasonIndex);
    void UpdateLevel();
    void DisableAudio();

    /// The record of the level being played; null when there is none.
    Level_Data* level();
    /// True once a report has decided the mission (won or lost).
    bool outcomeDecided() const { return outcomeDecided_; }
    /// The scene load started by the next-level or main-menu button, for the loading bar.
    static std::shared_ptr<AsyncOperation> CurrentLoad();

    static void Reflect(Reflector<Zarn_GameController>& r);

private:
    void LoadByName(Scenes scene);
    bool outcomeDecided_ = false;
    bool endedLost_ = false;
};
