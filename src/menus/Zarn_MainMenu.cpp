/*
 * Runs the main menu: it shows the player's profile and settings and stores each change as it is
 * made. Profile choices go to Prefs, while sound, music and sensitivity go to SaveData::Instance
 * and are saved at once through Zarn_SaveLoad. Start initializes the game before it reads either
 * store, then shows the profile and applies the settings. The sound and music handlers update the
 * audio, the buttons and the stored value together, so they need no full refresh; ResetSaveData
 * replaces the whole save and therefore goes through ApplySettings again.
 */
#include "menus/Zarn_MainMenu.h"

#include "core/GameManager.h"
#include "core/PrefsKeys.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/Input.h"
#include "platform/Json.h"
#include "platform/Prefs.h"
#include "platform/SceneManager.h"
#include "platform/Services.h"
#include "platform/Time.h"
#include "services/AdSceneLabels.h"
#include "services/AnalyticsEvents.h"
#include "services/StoreAddress.h"
#include "services/Zarn_AdsManager.h"

LONGSHOT_COMPONENT(Zarn_MainMenu)

void Zarn_MainMenu::Reflect(Reflector<Zarn_MainMenu>& r) {
    r.field("NextScene", &Zarn_MainMenu::NextScene)
        .field("HelpScreen", &Zarn_MainMenu::HelpScreen)
        .field("ExitDialogue", &Zarn_MainMenu::ExitDialogue)
        .field("SequenceID", &Zarn_MainMenu::SequenceID)
        .field("AvatarPanel", &Zarn_MainMenu::AvatarPanel)
        .field("PlayerName", &Zarn_MainMenu::PlayerName)
        .field("Create", &Zarn_MainMenu::Create)
        .field("Flags", &Zarn_MainMenu::Flags)
        .field("Avatar", &Zarn_MainMenu::Avatar)
        .field("PlayerAvatarImage", &Zarn_MainMenu::PlayerAvatarImage)
        .field("PlayerNameForProfile", &Zarn_MainMenu::PlayerNameForProfile)
        .field("PlayerNameForMainMenu", &Zarn_MainMenu::PlayerNameForMainMenu)
        .field("MusicOn", &Zarn_MainMenu::MusicOn)
        .field("MusicOff", &Zarn_MainMenu::MusicOff)
        .field("SoundOn", &Zarn_MainMenu::SoundOn)
        .field("SoundOff", &Zarn_MainMenu::SoundOff)
        .field("Sensitivity_Val", &Zarn_MainMenu::Sensitivity_Val)
        .field("SfxSound", &Zarn_MainMenu::SfxSound)
        .field("CoinsText", &Zarn_MainMenu::CoinsText)
        .field("FlagImageToReplace", &Zarn_MainMenu::FlagImageToReplace)
        .field("AvatarChoices", &Zarn_MainMenu::AvatarChoices)
        .field("FlagChoices", &Zarn_MainMenu::FlagChoices)
        .method("PlayBtn", &Zarn_MainMenu::PlayBtn)
        .method("ShowRateUs", &Zarn_MainMenu::ShowRateUs)
        .method("ShowExitDialogue", &Zarn_MainMenu::ShowExitDialogue)
        .method("Exit", &Zarn_MainMenu::Exit)
        .method("ResetSaveData", &Zarn_MainMenu::ResetSaveData)
        .method("MoreFunBtn", &Zarn_MainMenu::MoreFunBtn)
        .method("OnClickFlag", &Zarn_MainMenu::OnClickFlag)
        .method("OnAvatarClick", &Zarn_MainMenu::OnAvatarClick)
        .method("ONCreate", &Zarn_MainMenu::ONCreate)
        .method("ChangeFiled", &Zarn_MainMenu::ChangeFiled)
        .method("Stats", &Zarn_MainMenu::Stats)
        .method("OnSoundOff", &Zarn_MainMenu::OnSoundOff)
        .method("OnMusicOff", &Zarn_MainMenu::OnMusicOff)
        .method("OnsoundOn", &Zarn_MainMenu::OnsoundOn)
        .method("OnMusicOn", &Zarn_MainMenu::OnMusicOn)
        .method("OnSliderChangeVal", &Zarn_MainMenu::OnSliderChangeVal)
        .method("CoinsUpdate", &Zarn_MainMenu::CoinsUpdate)
        .method("ShowAds", &Zarn_MainMenu::ShowAds);
}

namespace {
// Panels may be left unset in the scene; skipping an unset one here spares the callers their own
// checks.
void SetShown(const Ref<GameObject>& panel, bool on) {
    if (panel) panel->SetActive(on);
}
void SetInteractable(const Ref<Button>& button, bool on) {
    if (button) button->SetInteractable(on);
}
void Save() { Zarn_SaveLoad::SaveProgress(); }
}  // namespace

std::string Zarn_MainMenu::Trimmed(const std::string& text) {
    constexpr const char* kBlanks = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(kBlanks);
    // Text that is empty or all blanks has no first character to keep. Without this return, substr
    // would be given npos as its start and throw.
    if (first == std::string::npos) return {};
    // For "  Ann Lee " first is 2 and the last non-blank is 8, so 8 - 2 + 1 = 7 characters are
    // kept, including the blank inside the name.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string Zarn_MainMenu::StoreDetailsURL() { return StoreAddress::DetailsURL(Application::identifier()); }

// ---- start-up ---------------------------------------------------------------------------

void Zarn_MainMenu::Awake() { ShowAds(SequenceID); }

void Zarn_MainMenu::Start() {
    Time::SetTimeScale(1.0f);
    AudioListener::SetPause(false);
    if (!GameManager::Instance().Initialized) InitializeGame();
    SetShown(HelpScreen, false);
    SetShown(ExitDialogue, false);

    ShowProfile();
    // The profile counts as created only once the player confirms it (ONCreate): a player who
    // leaves on the profile panel meets it again on the next launch.
    if (Prefs::GetInt(PrefsKeys::firsttime) == 0) SetShown(AvatarPanel, true);

    ApplySettings(false);
    AnalyticsEvents::Send(AnalyticsEvents::MainMenuStarted());
}

void Zarn_MainMenu::InitializeGame() { GameManager::InitializeGame(); }

void Zarn_MainMenu::ShowProfile() {
    ShowFlag(Prefs::GetInt(PrefsKeys::Flag));
    ShowAvatar(Prefs::GetInt(PrefsKeys::Avatar));
    const std::string name = Prefs::GetString(PrefsKeys::PlayerName);
    // Filled without raising the field's change event, so showing the stored name does not count
    // as an edit by the player.
    if (PlayerNameForProfile) PlayerNameForProfile->SetTextWithoutNotify(name);
    if (PlayerNameForMainMenu) PlayerNameForMainMenu->text = name;
}

void Zarn_MainMenu::ShowFlag(int number) {
    if (FlagImageToReplace) FlagImageToReplace->sprite = ProfilePictures::Pick(Flags, number, "Zarn_MainMenu.Flags");
    // Pick shows picture 0 for a number the list does not hold, so the mark falls back to choice 0
    // too and both agree.
    MarkChoice(FlagChoices, ProfilePictures::Holds(Flags, number) ? number : 0);
}

void Zarn_MainMenu::ShowAvatar(int number) {
    auto picture = ProfilePictures::Pick(Avatar, number, "Zarn_MainMenu.Avatar");
    // At most the first 2 images receive the picture; further entries keep what they show.
    for (size_t i = 0; i < PlayerAvatarImage.size() && i < 2; ++i)
        if (PlayerAvatarImage[i]) PlayerAvatarImage[i]->sprite = picture;
    MarkChoice(AvatarChoices, ProfilePictures::Holds(Avatar, number) ? number : 0);
}

void Zarn_MainMenu::MarkChoice(const std::vector<Ref<GameObject>>& choices, int chosen) {
    for (size_t i = 0; i < choices.size(); ++i) {
        if (!choices[i]) continue;
        // Every choice's mark is set on or off, so marking one clears the one before. A choice
        // without a child named "Selected" is passed over.
        if (Transform* mark = choices[i]->transform()->Find("Selected")) mark->gameObject()->SetActive((int)i == chosen);
    }
}

// The widgets and the audio follow the saved settings. At start the music buttons keep their
// designed states while the music is on; after a reset they are set either way, since they
// may show the settings of before.
void Zarn_MainMenu::ApplySettings(bool musicButtonsBothWays) {
    const SaveData& s = SaveData::Instance;
    // Each button offers the change, not the current state: with music off, MusicOn can be pressed
    // and MusicOff cannot. With music on and the argument false, the source's mute is left as it
    // is too.
    if (!s._music || musicButtonsBothWays) {
        SetInteractable(MusicOn, !s._music);
        SetInteractable(MusicOff, s._music);
        if (SfxSound) SfxSound->mute = !s._music;
    }
    // This also settles the pause that Start lifted before the settings were available: with sound
    // off, the listener is paused again here.
    AudioListener::SetPause(!s._sound);
    SetInteractable(SoundOn, !s._sound);
    SetInteractable(SoundOff, s._sound);
    // Set without notifying, so a bound OnSliderChangeVal does not save again a value that was
    // just read from the save.
    if (Sensitivity_Val) Sensitivity_Val->SetValueWithoutNotify(s._sensitivity);
    CoinsUpdate();
}

void Zarn_MainMenu::Update() {
    if (Input::backPressed()) ShowExitDialogue();
    // Checked every frame, so the button follows the typing: a name of blanks only, or an unset
    // PlayerName, leaves it disabled.
    if (Create) Create->SetInteractable(PlayerName && !Trimmed(PlayerName->text).empty());
}

// ---- controls ---------------------------------------------------------------------------

void Zarn_MainMenu::PlayBtn() {
    const std::string name = ToString(NextScene);
    // A value without a scene name ends here, so the player stays on the menu and LoadScene is not
    // called with an empty name.
    if (name.empty()) {
        Debug::LogError("Zarn_MainMenu: NextScene holds no known scene (" + std::to_string((int)NextScene) + ")");
        return;
    }
    SceneManager::LoadScene(name);
}

void Zarn_MainMenu::ShowRateUs() {
    const std::string url = StoreDetailsURL();
    Debug::Log("Rate us: opening " + url);
    Application::OpenURL(url);
}

void Zarn_MainMenu::ShowExitDialogue() { SetShown(ExitDialogue, true); }

void Zarn_MainMenu::Exit() { Application::Quit(); }

void Zarn_MainMenu::ResetSaveData() {
    SaveData::Instance = SaveData();
    Zarn_SaveLoad::DeleteProgress();
    // The live save is put back to defaults again after the deletion, so LoadProgress starts from
    // defaults and not from the values the player had before.
    SaveData::Instance = SaveData();
    Zarn_SaveLoad::LoadProgress();
    // Passing true matters here: if music was off before the reset and is on now, the buttons and
    // the mute would otherwise keep the old state.
    ApplySettings(true);
}

void Zarn_MainMenu::MoreFunBtn() {
    AdMediator* ads = AdMediator::Instance();
    // The address comes from the ad mediator, so without one there is nothing to open.
    if (!ads) {
        Debug::LogWarning("Mediar Ads Instance Not Found !");
        return;
    }
    const std::string url = ads->MoreGamesURL();
    Debug::Log("More games: opening " + url);
    Application::OpenURL(url);
}

void Zarn_MainMenu::OnClickFlag(int FlagNO) {
    // Checked before the write, so a number outside the list is neither stored nor shown: with 5
    // flags, 0 to 4 pass. The fallback to picture 0 is left for numbers that are already stored.
    if (!ProfilePictures::Holds(Flags, FlagNO)) {
        Debug::LogWarning("Zarn_MainMenu: there is no flag " + std::to_string(FlagNO) + "; the choice is ignored");
        return;
    }
    Prefs::SetInt(PrefsKeys::Flag, FlagNO);
    ShowFlag(FlagNO);
}

void Zarn_MainMenu::OnAvatarClick(int AvatarNo) {
    if (!ProfilePictures::Holds(Avatar, AvatarNo)) {
        Debug::LogWarning("Zarn_MainMenu: there is no avatar " + std::to_string(AvatarNo) + "; the choice is ignored");
        return;
    }
    // Stored before it is shown, as with flags; ShowAvatar then updates both the pictures and the
    // selection mark.
    Prefs::SetInt(PrefsKeys::Avatar, AvatarNo);
    ShowAvatar(AvatarNo);
}

void Zarn_MainMenu::ONCreate() {
    SetShown(AvatarPanel, false);
    // Start opens the panel while this value is 0, so writing 1 keeps it closed on later starts.
    // Stats still opens it on request.
    Prefs::SetInt(PrefsKeys::firsttime, 1);
}

void Zarn_MainMenu::ChangeFiled() {
    // The trimmed name is what gets stored and shown on the menu, while the input field keeps the
    // text as typed. An unset field stores an empty name.
    const std::string name = PlayerNameForProfile ? Trimmed(PlayerNameForProfile->text()) : std::string();
    Prefs::SetString(PrefsKeys::PlayerName, name);
    if (PlayerNameForMainMenu) PlayerNameForMainMenu->text = name;
}

void Zarn_MainMenu::Stats() { SetShown(AvatarPanel, true); }

void Zarn_MainMenu::OnSoundOff() {
    // Sound pauses the listener as a whole, while the music handlers mute one source, so the two
    // settings are switched and stored independently.
    AudioListener::SetPause(true);
    SetInteractable(SoundOn, true);
    SetInteractable(SoundOff, false);
    // Save takes no value, so the setting has to be in SaveData::Instance before the call; the
    // other handlers keep the same order.
    SaveData::Instance._sound = false;
    Save();
}

void Zarn_MainMenu::OnsoundOn() {
    AudioListener::SetPause(false);
    SetInteractable(SoundOn, false);
    SetInteractable(SoundOff, true);
    SaveData::Instance._sound = true;
    Save();
}

void Zarn_MainMenu::OnMusicOff() {
    // Only the mute and the music setting change here; the listener's pause belongs to the sound
    // handlers.
    if (SfxSound) SfxSound->mute = true;
    SetInteractable(MusicOff, false);
    SetInteractable(MusicOn, true);
    SaveData::Instance._music = false;
    Save();
}

void Zarn_MainMenu::OnMusicOn() {
    if (SfxSound) SfxSound->mute = false;
    SetInteractable(MusicOff, true);
    SetInteractable(MusicOn, false);
    SaveData::Instance._music = true;
    Save();
}

void Zarn_MainMenu::OnSliderChangeVal() {
    // Without a slider there is no value to read, so the stored sensitivity stays and nothing is
    // saved.
    if (!Sensitivity_Val) return;
    SaveData::Instance._sensitivity = Sensitivity_Val->value();
    Save();
}

void Zarn_MainMenu::CoinsUpdate() {
    if (CoinsText) CoinsText->text = std::to_string(SaveData::Instance.Coins);
}

void Zarn_MainMenu::ShowAds(int id) {
    // The same id goes to both the interstitial and the banner; Awake passes SequenceID.
    Zarn_AdsManager::ShowInterstitial(id, AdSceneLabels::MainMenu);
    Zarn_AdsManager::ShowBanner(id, AdSceneLabels::MainMenu);
}
