// The main menu: the player's profile (name, avatar, flag) and coins, the profile panel of a
// first launch, the sound, music and sensitivity settings, and play, rate, more games, reset
// and exit.
#pragma once
#include <string>
#include <vector>

#include "core/Scenes.h"
#include "menus/ProfilePictures.h"
#include "platform/Audio.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/UI.h"

/// Runs the main menu scene.
class Zarn_MainMenu : public Behaviour {
public:
    Scenes NextScene = Scenes::PlayerSelection;  ///< scene loaded by the play button
    Ref<GameObject> HelpScreen;                  ///< hidden at start
    Ref<GameObject> ExitDialogue;                ///< exit confirmation; the back key shows it
    int SequenceID = 0;                          ///< ad sequence id of the menu
    Ref<GameObject> AvatarPanel;                 ///< the profile panel
    Ref<Text> PlayerName;                        ///< the text the name field shows; drives Create
    Ref<Button> Create;                          ///< confirms the profile; needs a non-blank name
    ProfilePictures::List Flags;                 ///< flag pictures by flag number
    ProfilePictures::List Avatar;                ///< avatar pictures by avatar number
    std::vector<Ref<Image>> PlayerAvatarImage;   ///< elements 0 and 1 show the chosen avatar
    Ref<InputField> PlayerNameForProfile;        ///< the profile panel's name field
    Ref<Text> PlayerNameForMainMenu;             ///< the name shown on the menu
    Ref<Button> MusicOn, MusicOff, SoundOn, SoundOff;  ///< setting toggles
    Ref<Slider> Sensitivity_Val;                 ///< aim sensitivity
    Ref<AudioSource> SfxSound;                   ///< the menu's music
    Ref<Text> CoinsText;                         ///< coin balance
    Ref<Image> FlagImageToReplace;               ///< the chosen flag
    /// Optional: the avatar and flag buttons of the profile panel, by number; the chosen one
    /// shows its child "Selected".
    std::vector<Ref<GameObject>> AvatarChoices, FlagChoices;

    /// Requests the menu's interstitial and banner.
    void Awake() override;
    /// Start-up: save file, profile or profile panel, settings, analytics.
    void Start() override;
    /// Back key, and the create button's blank-name rule.
    void Update() override;
    /// This scene's ensure-initialized step.
    void InitializeGame();

    /// Goes on to NextScene.
    void PlayBtn();
    /// Opens the store's page of this app.
    void ShowRateUs();
    /// Asks whether to leave: shows ExitDialogue.
    void ShowExitDialogue();
    /// Quits the game (the exit dialogue's yes).
    void Exit();
    /// Starts the progress afresh (preferences kept) and shows the fresh values.
    void ResetSaveData();
    /// Opens the ad service's more-games page.
    void MoreFunBtn();
    /// Chooses flag FlagNO.
    void OnClickFlag(int FlagNO);
    /// Chooses avatar AvatarNo.
    void OnAvatarClick(int AvatarNo);
    /// Confirms the profile: from now on the game starts with it.
    void ONCreate();
    /// Stores the name field's text as the profile name and shows it.
    void ChangeFiled();
    /// Opens the profile panel.
    void Stats();
    void OnSoundOff();
    void OnMusicOff();
    void OnsoundOn();
    void OnMusicOn();
    /// Stores the slider's sensitivity.
    void OnSliderChangeVal();
    /// Shows the coin balance again.
    void CoinsUpdate();
    /// Requests an interstitial, then a banner, with this id.
    void ShowAds(int id);

    /// The store's details page of this app: the store address from content/build.json
    /// ("store"), the path /store/apps/details and the package identifier as id.
    static std::string StoreDetailsURL();
    /// text with the white space at both ends removed.
    static std::string Trimmed(const std::string& text);
    /// Designer fields and bindable methods.
    static void Reflect(Reflector<Zarn_MainMenu>& r);

private:
    void ShowProfile();
    void ShowFlag(int number);
    void ShowAvatar(int number);
    void ApplySettings(bool musicButtonsBothWays);
    static void MarkChoice(const std::vector<Ref<GameObject>>& choices, int chosen);
};
