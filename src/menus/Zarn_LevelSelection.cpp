/*
 * Builds a grid of level buttons, opens them by saved progress and leads from a pressed button to
 * the mission scene. Start caches the buttons before LevelsInit and DisableLevelsCircleMovement,
 * since both walk LevelButtons. A press runs PlayLevel, which stores the level in GameManager and
 * opens the briefing; startlevel then runs LoadMission, which ends in StartLoad. The operation
 * kept in async is the shared state of leaving: while it is set, Update drives the progress
 * display and ignores the back key.
 */
#include "menus/Zarn_LevelSelection.h"

#include <algorithm>
#include <charconv>

#include "core/GameManager.h"
#include "core/PrefsKeys.h"
#include "core/SaveData.h"
#include "menus/ObjectRotator.h"
#include "mission/AutoType.h"
#include "platform/Debug.h"
#include "platform/Input.h"
#include "platform/Prefs.h"
#include "platform/Time.h"
#include "services/AdSceneLabels.h"
#include "services/AnalyticsEvents.h"
#include "services/Zarn_AdsManager.h"

LONGSHOT_COMPONENT(Zarn_LevelSelection)

void Zarn_LevelSelection::Reflect(Reflector<Zarn_LevelSelection>& r) {
    r.field("PreviousScene", &Zarn_LevelSelection::PreviousScene)
        .field("NextScene", &Zarn_LevelSelection::NextScene)
        .field("Locked", &Zarn_LevelSelection::Locked)
        .field("PlayableLevels", &Zarn_LevelSelection::PlayableLevels)
        .min(0)
        .field("LoadingScreen", &Zarn_LevelSelection::LoadingScreen)
        .field("LevelsPanel", &Zarn_LevelSelection::LevelsPanel)
        .field("FillBar", &Zarn_LevelSelection::FillBar)
        .field("ButtonClick", &Zarn_LevelSelection::ButtonClick)
        .field("SequenceID", &Zarn_LevelSelection::SequenceID)
        .field("LoadingSequence", &Zarn_LevelSelection::LoadingSequence)
        .field("LoadingSequenceID", &Zarn_LevelSelection::LoadingSequenceID)
        .field("CoinsText", &Zarn_LevelSelection::CoinsText)
        .field("PlayerNameText", &Zarn_LevelSelection::PlayerNameText)
        .field("AvatarImage", &Zarn_LevelSelection::AvatarImage)
        .field("AvatarImages", &Zarn_LevelSelection::AvatarImages)
        .field("Type", &Zarn_LevelSelection::Type)
        .field("Sfx_sound", &Zarn_LevelSelection::Sfx_sound)
        .field("objectivePanel", &Zarn_LevelSelection::objectivePanel)
        .field("FillPercentText", &Zarn_LevelSelection::FillPercentText)
        .method("PlayLevel", &Zarn_LevelSelection::PlayLevel)
        .method("startlevel", &Zarn_LevelSelection::startlevel)
        .method("BackBtn", &Zarn_LevelSelection::BackBtn)
        .method("CoinsUpdate", &Zarn_LevelSelection::CoinsUpdate)
        .method("LevelsInit", &Zarn_LevelSelection::LevelsInit)
        .method("DisableLevelsCircleMovement", &Zarn_LevelSelection::DisableLevelsCircleMovement);
}

namespace {
// A level button's name read as its level number; false for a name that is not one.
bool LevelNumberOf(const std::string& name, int& out) {
    const char* end = name.data() + name.size();
    // from_chars stops at the first character that does not fit, so p has to reach the end as
    // well: "12" gives 12, while "12b", an empty name and a number too large for int are refused.
    auto [p, ec] = std::from_chars(name.data(), end, out);
    return ec == std::errc() && p == end;
}

ObjectRotator* RingOf(Button* button) {
    // Rings are switched off while their level is not chosen, so the search has to find them while
    // inactive.
    return button ? button->GetComponentInChildren<ObjectRotator>(true) : nullptr;
}
}  // namespace

// ---- start-up ---------------------------------------------------------------------------

void Zarn_LevelSelection::Start() {
    Debug::Log("BulletTextureNo : " + std::to_string(GameManager::Instance().BulletTextureNo));
    ShowLoadProgress(0.0f);
    // LoadMission waits in game time, so a time scale left at 0 would hold it up.
    Time::SetTimeScale(1.0f);
    AudioListener::SetPause(false);
    if (LoadingScreen) LoadingScreen->SetActive(false);
    // The steps below read SaveData and the profile, so initialization has to come before them.
    if (!GameManager::Instance().Initialized) InitializeGame();
    GameManager::totalLevelsCount = PlayableLevels;

    CacheButtons();
    LevelsInit();

    ShowAds(SequenceID, AdSceneLabels::LevelSelection);
    Zarn_AdsManager::HideBanner();

    CoinsUpdate();
    if (PlayerNameText) PlayerNameText->text = Prefs::GetString(PrefsKeys::PlayerName);
    if (AvatarImage) {
        AvatarImage->sprite = ProfilePictures::Pick(AvatarImages, Prefs::GetInt(PrefsKeys::Avatar),
                                                    "Zarn_LevelSelection.AvatarImages");
        AvatarImage->preserveAspect = true;
    }

    // The pause was lifted above, so it is set again only when the saved setting has sound off.
    // Music is separate: it mutes one source and leaves the listener alone.
    if (!SaveData::Instance._sound) AudioListener::SetPause(true);
    if (!SaveData::Instance._music && Sfx_sound) Sfx_sound->mute = true;

    DisableLevelsCircleMovement();
    AnalyticsEvents::Send(AnalyticsEvents::LevelSelectionStarted());
}

void Zarn_LevelSelection::InitializeGame() { GameManager::InitializeGame(); }

void Zarn_LevelSelection::CacheButtons() {
    LevelButtons.clear();
    if (!LevelsPanel) {
        Debug::LogError("Zarn_LevelSelection: LevelsPanel is not set; the level grid stays empty");
        return;
    }
    struct Numbered {
        int level;
        Button* button;
    };
    std::vector<Numbered> found;
    for (Button* b : LevelsPanel->GetComponentsInChildren<Button>()) {
        int n = 0;
        if (!LevelNumberOf(b->name(), n)) {
            Debug::LogWarning("Zarn_LevelSelection: button \"" + b->name() +
                              "\" under LevelsPanel is not named after a level number; it is not a level button");
            continue;
        }
        found.push_back({n, b});
    }
    // Sorting by number puts 10 after 9, which sorting the names as text would not. Equal numbers
    // stay in the order they were found.
    std::stable_sort(found.begin(), found.end(), [](const Numbered& a, const Numbered& b) { return a.level < b.level; });

    // The listeners hold a Ref and test it before use, where a bare this could outlive the
    // component.
    Ref<Zarn_LevelSelection> self(this);
    for (size_t i = 0; i < found.size(); ++i) {
        Button* b = found[i].button;
        LevelButtons.push_back(b);
        // The level is the position in the sorted list, not the number in the name: buttons 1, 2
        // and 5 start levels 1, 2 and 3. PlayLevel relies on this when it looks up the button at
        // level - 1.
        const int level = (int)i + 1;
        b->onClick.AddListener([self, level] {
            if (self) self->PlayLevel(level);
        });
        b->onClick.AddListener([self] {
            if (self && self->ButtonClick) self->ButtonClick->Play();
        });
    }
}

// ---- the grid ---------------------------------------------------------------------------

void Zarn_LevelSelection::SetOpen(Button* button, int level, bool open) {
    button->SetInteractable(open);
    if (Text* label = button->GetComponentInChildren<Text>(true)) label->text = open ? std::to_string(level) : "";
    if (Image* image = button->GetComponent<Image>()) image->color = open ? Color::white() : kLockedTint;
    Transform* t = button->transform();
    // The overlay is found by position, so reordering a button's children changes which object is
    // toggled here.
    if (t->childCount() >= 3) {
        t->GetChild(2)->gameObject()->SetActive(!open);
    } else {
        Debug::LogWarning("Zarn_LevelSelection: level button " + button->name() +
                          " has no lock overlay (its third child); only its label and tint show the lock");
    }
}

void Zarn_LevelSelection::LevelsInit() {
    const int unlocked = SaveData::Instance.Level;
    for (size_t i = 0; i < LevelButtons.size(); ++i) {
        Button* b = LevelButtons[i].get();
        if (!b) continue;
        const int pos = (int)i;
        // pos counts from 0. With Locked set, a saved Level of 4 and 6 playable levels, positions
        // 0 to 3 open as levels 1 to 4. With Locked false the saved progress is ignored and
        // positions 0 to 5 open.
        const bool open = Locked ? (pos < unlocked && pos < PlayableLevels) : pos < PlayableLevels;
        SetOpen(b, pos + 1, open);
    }
}

void Zarn_LevelSelection::DisableLevelsCircleMovement() {
    for (const Ref<Button>& b : LevelButtons) {
        ObjectRotator* ring = RingOf(b.get());
        if (!ring) continue;
        ring->SetEnabled(false);
        // A still ring is not drawn: only the chosen level wears one.
        ring->gameObject()->SetActive(false);
    }
}

void Zarn_LevelSelection::PlayLevel(int level) {
    // startlevel takes no level of its own and reads this value back for its analytics event.
    GameManager::Instance().CurrentLevel = level;
    if (objectivePanel) objectivePanel->SetActive(true);
    if (Type) {
        Type->Breakit = true;
        Type->Objective();
    } else {
        Debug::LogWarning("Zarn_LevelSelection: Type is not set; the briefing of level " + std::to_string(level) +
                          " is not shown");
    }
    // All rings are stopped first, so the one chosen before does not go on spinning beside the new
    // one.
    DisableLevelsCircleMovement();
    // The method is also bindable by name, so the level need not come from a cached button; the
    // range check guards the index, where level 3 is entry 2.
    if (level >= 1 && level <= (int)LevelButtons.size())
        if (ObjectRotator* ring = RingOf(LevelButtons[level - 1].get())) {
            ring->gameObject()->SetActive(true);
            ring->SetEnabled(true);
        }
}

// ---- leaving ----------------------------------------------------------------------------

void Zarn_LevelSelection::startlevel() {
    if (LoadingScreen) LoadingScreen->SetActive(true);
    // LoadMission is a coroutine, so its ad wait suspends the sequence and not this method.
    StartSequence(LoadMission());
    AnalyticsEvents::Send(AnalyticsEvents::LevelStarted(GameManager::Instance().CurrentLevel));
}

Sequence Zarn_LevelSelection::LoadMission() {
    if (LoadingSequence) {
        Zarn_AdsManager::ShowBanner(0, AdSceneLabels::LoadingScreen);
        Zarn_AdsManager::ShowInterstitial(LoadingSequenceID, AdSceneLabels::LoadingScreen);
        co_await Wait(kAdWaitSeconds);
    }
    // The load finishes by replacing this scene; Update shows its progress meanwhile.
    StartLoad(NextScene);
}

void Zarn_LevelSelection::BackBtn() {
    // Written before the load starts, so the scene being loaded can find the value set.
    Prefs::SetInt(PrefsKeys::SHOW_GARAGE, 1);
    Prefs::Save();
    if (LoadingScreen) LoadingScreen->SetActive(true);
    StartLoad(PreviousScene);
}

void Zarn_LevelSelection::StartLoad(Scenes scene) {
    const std::string name = ToString(scene);
    // On this return async stays as it was, so with no load pending Update goes on accepting the
    // back key.
    if (name.empty()) {
        Debug::LogError("Zarn_LevelSelection: scene " + std::to_string((int)scene) + " has no name; nothing is loaded");
        return;
    }
    async = SceneManager::LoadSceneAsync(name);
}

void Zarn_LevelSelection::Update() {
    // The back key loads the scene directly, without the loading screen, and is ignored once a
    // load is pending so that two loads do not compete.
    if (Input::backPressed() && !async) {
        const std::string name = ToString(PreviousScene);
        if (!name.empty()) SceneManager::LoadScene(name);
    }
    // Progress from 0.9 on is shown as complete: 0.45 reads 45%, while 0.9 already reads 100%.
    if (async) ShowLoadProgress(async->progress() >= 0.9f ? 1.0f : async->progress());
}

void Zarn_LevelSelection::ShowLoadProgress(float progress) {
    if (FillBar) FillBar->fillAmount = progress;
    // Adding 0.5 before the cast rounds to the nearest whole percent: 0.456 becomes 46.1 and shows
    // 46%.
    if (FillPercentText) FillPercentText->text = std::to_string((int)(progress * 100.0f + 0.5f)) + "%";
}

void Zarn_LevelSelection::CoinsUpdate() {
    if (CoinsText) CoinsText->text = std::to_string(SaveData::Instance.Coins);
}

void Zarn_LevelSelection::ShowAds(int id, const std::string& SceneName) { Zarn_AdsManager::ShowInterstitial(id, SceneName); }
