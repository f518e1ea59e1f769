// The level selection screen: the grid of level buttons, locked or open by the saved
// progress, the briefing of the chosen level and the loading screen before the mission.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/Scenes.h"
#include "menus/ProfilePictures.h"
#include "platform/Audio.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/SceneManager.h"
#include "platform/Sequence.h"
#include "platform/UI.h"

class AutoType;

/// Runs the level selection scene.
class Zarn_LevelSelection : public Behaviour {
public:
    Scenes PreviousScene = Scenes::PlayerSelection;  ///< scene of the back button and back key
    Scenes NextScene = Scenes::GamePlay;             ///< the mission scene started from here
    bool Locked = false;                 ///< true: levels open one by one with progress
    int PlayableLevels = 6;              ///< levels that exist; published as totalLevelsCount
    Ref<GameObject> LoadingScreen;       ///< shown while a scene loads
    Ref<GameObject> LevelsPanel;         ///< parent of the level buttons
    Ref<Image> FillBar;                  ///< loading progress bar (fill amount)
    Ref<AudioSource> ButtonClick;        ///< played on every level button press
    int SequenceID = 0;                  ///< ad sequence id of the screen
    bool LoadingSequence = false;        ///< show ads and wait before loading the mission
    int LoadingSequenceID = 0;           ///< ad sequence id of the loading sequence
    std::vector<Ref<Button>> LevelButtons;  ///< the level buttons in level order (filled at start)
    std::shared_ptr<AsyncOperation> async;  ///< the pending scene load, drives FillBar
    Ref<Text> CoinsText;                 ///< coin balance
    Ref<Text> PlayerNameText;            ///< profile name
    Ref<Image> AvatarImage;              ///< profile avatar
    ProfilePictures::List AvatarImages;  ///< avatar pictures by avatar number
    Ref<AutoType> Type;                  ///< the briefing's typewriter
    Ref<AudioSource> Sfx_sound;          ///< the scene's music
    Ref<GameObject> objectivePanel;      ///< the briefing panel of the chosen level
    Ref<Text> FillPercentText;           ///< optional: the loading progress in percent

    /// Seconds of game time the loading sequence waits after its ads.
    static constexpr float kAdWaitSeconds = 2.0f;
    /// Tint of a locked level button.
    static constexpr Color kLockedTint{0.5f, 0.5f, 0.5f, 1.0f};

    /// Start-up: save file, grid, ads, profile, audio settings, analytics.
    void Start() override;
    /// Back key, and the progress bar of a pending load.
    void Update() override;
    /// This scene's ensure-initialized step.
    void InitializeGame();
    /// A level button was pressed: its briefing opens and its ring spins.
    void PlayLevel(int level);
    /// The briefing's play control: the loading screen, then the mission.
    void startlevel();
    /// Back to PreviousScene behind the loading screen.
    void BackBtn();
    /// Shows the coin balance again.
    void CoinsUpdate();
    /// Requests an interstitial.
    void ShowAds(int id, const std::string& SceneName);
    /// Opens and closes the level buttons by the saved progress.
    void LevelsInit();
    /// Stops every level's selection ring.
    void DisableLevelsCircleMovement();
    /// Optional ads and wait, then the mission loads in the background.
    Sequence LoadMission();
    /// Designer fields and bindable methods.
    static void Reflect(Reflector<Zarn_LevelSelection>& r);

private:
    void CacheButtons();
    void SetOpen(Button* button, int level, bool open);
    void ShowLoadProgress(float progress);
    void StartLoad(Scenes scene);
};
