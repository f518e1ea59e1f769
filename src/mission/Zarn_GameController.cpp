/*
 * Runs one mission from set-up to outcome. Start clears what an earlier mission may have left, and
 * Init chooses the level, prepares its objects, places the player and starts the first objective
 * and the countdown. The number of open objectives and the lost status live in GameManager;
 * OnLevelCheck reads both, moves to the next objective or settles the outcome once, and
 * OnLevelStatus then shows the matching panel. Level numbers are 1-based while Levels is indexed
 * from 0.
 */
#include "mission/Zarn_GameController.h"

#include <cstdio>
#include <string>

#include "core/GameManager.h"
#include "core/PrefsKeys.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "gameplay/FPSController.h"
#include "gameplay/TimeHold.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/Prefs.h"
#include "platform/SceneManager.h"
#include "platform/Time.h"
#include "services/AnalyticsReporter.h"
#include "services/Zarn_AdsManager.h"

LONGSHOT_COMPONENT(Zarn_GameController)

namespace {
// The GameStatus text of a lost mission. The comparisons are exact, so the spelling has to stay
// equal to what GameManager stores.
constexpr const char* kLost = "Loose";
using LevelMessages::kNoObjectives;

// Static rather than a member, so LoadingBar can read the load without holding a reference to the
// controller.
std::shared_ptr<AsyncOperation>& LoadInProgress() {
    static std::shared_ptr<AsyncOperation> op;
    return op;
}

// Panels are optional scene references; an unset one is skipped silently.
void SetShown(const Ref<GameObject>& panel, bool on) {
    if (panel) panel->SetActive(on);
}
}  // namespace

void Zarn_GameController::Reflect(Reflector<Zarn_GameController>& r) {
    // GameTimer is also started and cancelled through its name as a string, so a rename must cover
    // this list, InvokeRepeating and CancelInvoke.
    r.field("PreviousScene", &Zarn_GameController::PreviousScene)
        .field("NextScene", &Zarn_GameController::NextScene)
        .field("Game_Elements", &Zarn_GameController::Game_Elements)
        .field("SFX_Elements", &Zarn_GameController::SFX_Elements)
        .field("allPlayers", &Zarn_GameController::allPlayers)
        .field("PlayableLevels", &Zarn_GameController::PlayableLevels)
        .min(0)
        .field("Levels", &Zarn_GameController::Levels)
        .field("ReasonBased", &Zarn_GameController::ReasonBased)
        .field("States", &Zarn_GameController::States)
        .field("GameWinDelay", &Zarn_GameController::GameWinDelay)
        .min(0)
        .unit("s")
        .field("GameLooseDelay", &Zarn_GameController::GameLooseDelay)
        .min(0)
        .unit("s")
        .field("SequenceID", &Zarn_GameController::SequenceID)
        .field("ReasonText", &Zarn_GameController::ReasonText)
        .field("Sfx_sound", &Zarn_GameController::Sfx_sound)
        .field("ftuePanel", &Zarn_GameController::ftuePanel)
        .method("PauseGame", &Zarn_GameController::PauseGame)
        .method("ResumeGame", &Zarn_GameController::ResumeGame)
        .method("RetryLevel", &Zarn_GameController::RetryLevel)
        .method("NextLevel", &Zarn_GameController::NextLevel)
        .method("MainMenu", &Zarn_GameController::MainMenu)
        .method("GameTimer", &Zarn_GameController::GameTimer);
}

std::shared_ptr<AsyncOperation> Zarn_GameController::CurrentLoad() { return LoadInProgress(); }

// Turns the 1-based number into a record, level 1 being Levels[0]. The result is null when the
// number is out of range, which still happens after the fallback to level 1 if Levels is empty, so
// callers test it.
Level_Data* Zarn_GameController::level() {
    if (currentLevel < 1 || currentLevel > (int)Levels.size()) return nullptr;
    return &Levels[currentLevel - 1];
}

// ---- start-up ---------------------------------------------------------------------------

void Zarn_GameController::Start() {
    // The static handle outlives the scene, so a finished load would otherwise still be reported
    // to the loading bar.
    LoadInProgress().reset();
    Application::SetTargetFrameRate(300);
    // A lost status left standing would make the first OnLevelCheck of this mission count as a
    // loss.
    GameManager::Instance().GameStatus.clear();
    TimeHold::Reset();
    Time::SetTimeScale(1.0f);
    // Has to come before Init, which pauses the listener again when the player has sound switched
    // off.
    AudioListener::SetPause(false);
    Init();
    Zarn_AdsManager::ShowBanner(0, "Gameplay");
    // Only the presence of the key counts, not its value. It is written as soon as the panel is
    // opened, so the panel appears on the first mission only, even if the player quits while it is
    // open.
    if (!Prefs::HasKey(PrefsKeys::ShownTutorial)) {
        SetShown(ftuePanel, true);
        Prefs::SetInt(PrefsKeys::ShownTutorial, 1);
    }
}

// The order of the steps matters. SpecifyCurrentLevel must fix the level number before the others
// look up its record, and ActivateLevel must set the objective count and LevelTime before
// LevelSpecificDecisions starts the countdown, whose first tick uses both.
void Zarn_GameController::Init() {
    if (!GameManager::Instance().Initialized) InitializeGame();
    InitializeAudio(gameObject(), "FX_AudioSource");
    // InitializeAudio returns nothing, so the new object is fetched by name; both strings have to
    // match.
    FX_AudioSource = GameObject::Find("FX_AudioSource");
    SpecifyCurrentLevel();
    InitializeLevel();
    ActivateLevel();
    SpawnPlayer();
    LevelSpecificDecisions();

    // The camera rig in use turns at the player's saved sensitivity: the chosen rifle's own rig
    // when each rifle is a complete rig, else the one rig of the scene.
    FPSController* rig = nullptr;
    const int rifle = GameManager::Instance().CurrentPlayer;
    // SpawnPlayer has already replaced a bad index with 0, but 0 is still out of range when
    // allPlayers is empty.
    if (rifle >= 0 && rifle < (int)allPlayers.size() && allPlayers[(size_t)rifle])
        rig = allPlayers[(size_t)rifle]->GetComponent<FPSController>();
    if (!rig) rig = Object::FindObjectOfType<FPSController>(true);
    if (rig) {
        rig->sensitivityX = SaveData::Instance._sensitivity;
        rig->sensitivityY = SaveData::Instance._sensitivity;
    } else {
        Debug::LogWarning("Zarn_GameController: no camera rig (FPSController) in the scene; the look sensitivity is not applied");
    }

    // Sound off silences everything through the listener, while music off mutes just the one
    // source Sfx_sound.
    if (!SaveData::Instance._sound) AudioListener::SetPause(true);
    if (!SaveData::Instance._music && Sfx_sound) Sfx_sound->mute = true;
}

void Zarn_GameController::InitializeGame() { GameManager::InitializeGame(); }

void Zarn_GameController::InitializeAudio(GameObject*, const std::string& name) {
    GameObject* parent = GameObject::Find("SFXController");
    AudioSource_Parent = parent;
    if (!parent)
        Debug::LogError("Zarn_GameController: no object \"SFXController\" in the scene; \"" + name +
                        "\" is made at the scene root");
    GameObject* fx = GameObject::Create(name, parent ? parent->transform() : nullptr);
    if (parent) fx->transform()->SetPositionAndRotation(parent->transform()->position(), parent->transform()->rotation());
    if (auto* source = fx->AddComponent<AudioSource>()) source->priority = 128;
}

void Zarn_GameController::SpecifyCurrentLevel() {
    GameManager& gm = GameManager::Instance();
    currentLevel = gm.CurrentLevel;
    if (currentLevel < 1 || currentLevel > (int)Levels.size()) {
        Debug::LogError("Zarn_GameController: level " + std::to_string(currentLevel) + " does not exist (Levels holds " +
                        std::to_string(Levels.size()) + "); playing level 1 instead");
        // Both copies are corrected, because NextLevel raises the one in GameManager. With 10
        // records and a requested level 12, both become 1 and the next level is 2.
        currentLevel = 1;
        gm.CurrentLevel = 1;
    }
}

void Zarn_GameController::InitializeLevel() {
    Time::SetTimeScale(1.0f);
    for (Ref<GameObject>* panel : {&Game_Elements.LevelComplete, &Game_Elements.FinalComplete,
                                   &Game_Elements.LevelFailed, &Game_Elements.GameExit,
                                   &Game_Elements.LoadingScreen, &Game_Elements.PauseMenu,
                                   &Game_Elements.HelpScreen})
        SetShown(*panel, false);
    Level_Data* lv = level();
    if (!lv) return;
    if (lv->Objectives.empty()) {
        Debug::LogError(kNoObjectives);
    } else {
        for (size_t i = 0; i < lv->Objectives.size(); ++i) {
            // All markers start hidden; ActivateFinishPoint later reveals them one at a time.
            SetShown(lv->Objectives[i].FinishPoint, false);
            if (lv->Objectives[i].Instruction.empty())
                Debug::LogWarning(LevelMessages::MissingInstruction(GameManager::Instance().CurrentLevel, (int)i + 1));
        }
    }
    for (size_t i = 0; i < lv->Items.size(); ++i) {
        const ItemSpawner& item = lv->Items[i];
        if (!item.Item || !item.SpawnPoint) {
            Debug::LogError("Zarn_GameController: level " + std::to_string(currentLevel) + " item " + std::to_string(i) +
                            " has no Item or no SpawnPoint; it is not placed");
            // One incomplete item does not stop the rest from being placed.
            continue;
        }
        SetItemPosition(item.Item.get(), item.SpawnPoint.get());
    }
    if (lv->GiveReward && lv->RewardLevels.empty()) Debug::LogError(LevelMessages::kNoRewards);
}

void Zarn_GameController::SetItemPosition(GameObject* Item, Transform* Position) {
    Item->transform()->SetPosition(Position->position());
    Item->transform()->SetRotation(Position->rotation());
}

void Zarn_GameController::ActivateLevel() {
    // The other missions' roots are destroyed, not just hidden, so another level can be played
    // only after the scene is loaded afresh. Their records stay in Levels, which keeps the indices
    // valid.
    for (size_t i = 0; i < Levels.size(); ++i) {
        GameObject* root = Levels[i].LevelObject.get();
        if (!root) continue;
        if ((int)i == currentLevel - 1) root->SetActive(true);
        else Object::Destroy(root);
    }
    Level_Data* lv = level();
    // OnLevelCheck takes a count of 0 as a win, so this has to hold the full number before any
    // objective is reported.
    GameManager::Instance().Objectives = lv ? (int)lv->Objectives.size() : 0;
    // Length in whole seconds: 2 minutes and 30 seconds give 150.
    LevelTime = lv ? (float)(lv->Minutes * 60 + lv->Seconds) : 0.0f;
}

void Zarn_GameController::SpawnPlayer() {
    GameManager& gm = GameManager::Instance();
    if (gm.CurrentPlayer < 0 || gm.CurrentPlayer >= (int)allPlayers.size()) {
        Debug::LogError("Zarn_GameController: rifle " + std::to_string(gm.CurrentPlayer) + " does not exist (allPlayers holds " +
                        std::to_string(allPlayers.size()) + "); using rifle 0 instead");
        // Written back to GameManager so that Init's search for the camera rig uses the same
        // rifle.
        gm.CurrentPlayer = 0;
    }
    // Index 0 is not valid either when the list is empty, so this test guards the access below.
    if (allPlayers.empty()) return;
    GameObject* player = allPlayers[gm.CurrentPlayer].get();
    Level_Data* lv = level();
    if (!player || !lv || !lv->playerSpawnPoint) {
        Debug::LogError("Zarn_GameController: no player object or no playerSpawnPoint for level " +
                        std::to_string(currentLevel) + "; the player is left where it stands");
        return;
    }
    player->transform()->SetPosition(lv->playerSpawnPoint->position());
    player->transform()->SetRotation(lv->playerSpawnPoint->rotation());
}

void Zarn_GameController::LevelSpecificDecisions() {
    Level_Data* lv = level();
    // Shows the first objective here; later ones follow from OnLevelCheck.
    if (lv && !lv->Objectives.empty()) ActivateFinishPoint();
    isTimerEnabled = lv && lv->isTimeBased;
    SetShown(Game_Elements.Timer, isTimerEnabled);
    if (isTimerEnabled) InvokeRepeating("GameTimer", 0.0f, 1.0f);
}

// FinishCount is the number of objectives shown so far, and ShowInstruction raises it. With 2
// objectives, the call at 0 shows marker 0, the call at 1 hides it and shows marker 1, and the
// call at 2 hides marker 1 and returns.
void Zarn_GameController::ActivateFinishPoint() {
    Level_Data* lv = level();
    if (!lv) return;
    const int n = (int)lv->Objectives.size();
    const int k = FinishCount;
    if (k < 0 || k > n) return;  // every objective has been shown and its marker hidden
    if (k > 0) SetShown(lv->Objectives[k - 1].FinishPoint, false);
    if (k == n) return;
    SetShown(lv->Objectives[k].FinishPoint, true);
    ShowInstruction();
}

void Zarn_GameController::ShowInstruction() {
    Level_Data* lv = level();
    if (!lv || FinishCount < 0 || FinishCount >= (int)lv->Objectives.size()) return;
    if (Game_Elements.InstructionText) Game_Elements.InstructionText->text = lv->Objectives[FinishCount].Instruction;
    // Advances even without a text element, since the order of the markers depends on this count
    // too.
    ++FinishCount;
}

// ---- countdown ----------------------------------------------------------------------------

void Zarn_GameController::GameTimer() {
    // While paused, neither the time nor the display changes, though the repeating call goes on.
    if (TimerPaused) return;
    GameManager& gm = GameManager::Instance();
    // The clock stands still once the mission is lost or no objective is left, which preserves the
    // remaining time for the reward brackets.
    const bool running = gm.GameStatus != kLost && gm.Objectives >= 1;
    if (LevelTime >= 0 && running) LevelTime -= 1.0f;
    const int t = (int)LevelTime;
    minutes = t / 60;
    // From 125, one tick leaves 124, which gives minutes 2 and seconds 4, shown as "02:04".
    seconds = t - 60 * minutes;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, seconds);
    time = buf;
    if (Game_Elements.Timer_txt) Game_Elements.Timer_txt->text = time;
    // The last 15 seconds turn the text red and show the warning object; it is hidden again if the
    // objectives are already done.
    if (LevelTime > 0 && LevelTime <= 15) {
        if (Game_Elements.Timer_txt) Game_Elements.Timer_txt->color = Color::red();
        SetShown(SFX_Elements.CountDown, true);
        if (gm.Objectives <= 0) SetShown(SFX_Elements.CountDown, false);
        return;
    }
    // Comparing a float with 0 is exact here, because LevelTime starts as whole seconds and falls
    // in steps of 1.
    if (LevelTime == 0 && gm.GameStatus != kLost && gm.Objectives >= 1) {
        SetShown(SFX_Elements.CountDown, false);
        // Reason 0 is passed for running out of time, so the first entry of States supplies that
        // text when ReasonBased is set.
        gm.GameLoose(0);
    }
}

// ---- buttons ------------------------------------------------------------------------------

void Zarn_GameController::PauseGame() {
    ShowAds(SequenceID);
    // The pause remembers the scale that ran (a slow-motion shot's too) unless time already
    // stands still behind another panel; a second pause keeps what the first remembered.
    TimeHold::Stop(TimeHold::PauseMenu);
    // With sound off the listener is already paused by Init, so pausing and resuming both leave it
    // alone.
    if (SaveData::Instance._sound) AudioListener::SetPause(true);
}

void Zarn_GameController::ResumeGame() {
    // Time stays stopped while the instruction panel is still open.
    TimeHold::Release(TimeHold::PauseMenu);
    // Unpausing regardless of the setting would bring sound back for a player who switched it off.
    if (SaveData::Instance._sound) AudioListener::SetPause(false);
}

void Zarn_GameController::RetryLevel() {
    SetShown(Game_Elements.LoadingScreen, true);
    // CurrentLevel in GameManager is untouched, so the reloaded scene sets up the same level.
    SceneManager::LoadScene(SceneManager::GetActiveScene().buildIndex);
}

void Zarn_GameController::NextLevel() {
    // PlayableLevels can be lower than the number of records: with 12 records and 10 playable
    // levels, level 10 ends here.
    if (currentLevel == PlayableLevels) return;
    if (currentLevel >= (int)Levels.size()) {
        Debug::Log("Zarn_GameController: level " + std::to_string(currentLevel) +
                   " is the last level record; there is no next level");
        return;
    }
    // Raised before the load, because the next scene's SpecifyCurrentLevel reads it from
    // GameManager.
    GameManager::Instance().CurrentLevel += 1;
    SetShown(Game_Elements.LoadingScreen, true);
    LoadByName(NextScene);
}

void Zarn_GameController::MainMenu() {
    SetShown(Game_Elements.LoadingScreen, true);
    LoadByName(PreviousScene);
}

void Zarn_GameController::LoadByName(Scenes scene) {
    const std::string name = ToString(scene);
    if (name.empty()) {
        Debug::LogError("Zarn_GameController: scene " + std::to_string((int)scene) + " has no name; nothing is loaded");
        return;
    }
    // Kept so that LoadingBar can follow the progress through CurrentLoad.
    LoadInProgress() = SceneManager::LoadSceneAsync(name);
}

void Zarn_GameController::ShowAds(int id) {
    Zarn_AdsManager::ShowInterstitial(id, "Game Play - Level : " + std::to_string(currentLevel));
}

// ---- outcome ------------------------------------------------------------------------------

void Zarn_GameController::OnLevelCheck(int reasonIndex) {
    GameManager& gm = GameManager::Instance();
    const int O = gm.Objectives;
    const bool lost = gm.GameStatus == kLost;
    Level_Data* lv = level();
    const bool hasObjectives = lv && !lv->Objectives.empty();
    if (O >= 1 && !lost) {
        if (outcomeDecided_) return;
        if (hasObjectives) ActivateFinishPoint();
        else Debug::LogWarning(kNoObjectives);
        return;
    }
    // A count below zero without a loss is no outcome, so nothing happens.
    if (O != 0 && !lost) return;
    // The first decided outcome stands: a report after the end changes nothing.
    if (outcomeDecided_) {
        Debug::Log("Zarn_GameController: the mission has already ended; the report (reason " + std::to_string(reasonIndex) +
                   ") changes nothing");
        return;
    }
    // Set before the outcome is carried out, so a further report cannot start a second
    // OnLevelStatus and show the panel, with its coin payment, again.
    outcomeDecided_ = true;
    if (O == 0) {
        // All objectives have been shown by now, so this call just hides the last marker.
        if (hasObjectives) ActivateFinishPoint();
        else Debug::LogWarning(kNoObjectives);
        if (lv && lv->GiveReward) GiveRewards();
        DisableAudio();
        if (FX_AudioSource)
            if (auto* src = FX_AudioSource->GetComponent<AudioSource>(); src && SFX_Elements.LevelCompleteSFX)
                src->PlayOneShot(SFX_Elements.LevelCompleteSFX);
    } else {
        DisableAudio();
        if (ReasonBased) SetGameOverReason(reasonIndex);
        if (FX_AudioSource)
            if (auto* src = FX_AudioSource->GetComponent<AudioSource>(); src && SFX_Elements.LevelFailedSFX)
                src->PlayOneShot(SFX_Elements.LevelFailedSFX);
    }
    // OnLevelStatus chooses its panel by this stored value instead of reading GameStatus again.
    endedLost_ = gm.GameStatus == kLost;
    StartSequence(OnLevelStatus());
}

void Zarn_GameController::DisableAudio() {
    for (const Ref<GameObject>& loop : SFX_Elements.BGMusicLoops) SetShown(loop, false);
}

void Zarn_GameController::SetGameOverReason(int reasonIndex) {
    // An index without an entry is only logged; the failure panel still appears later, with its
    // reason fields unchanged.
    if (!States.empty() && reasonIndex >= 0 && reasonIndex < (int)States.size()) {
        const GameOver& state = States[reasonIndex];
        SetShown(Game_Elements.ReasonObject, true);
        if (Game_Elements.GameOverLogo) Game_Elements.GameOverLogo->sprite = state.Icon;
        if (Game_Elements.GameOverText) Game_Elements.GameOverText->text = state.Reason;
        if (ReasonText) ReasonText->text = state.Reason;
        return;
    }
    Debug::LogError("Game over reason for index " + std::to_string(reasonIndex) + " does not exist !");
}

void Zarn_GameController::GiveRewards() {
    Level_Data* lv = level();
    if (!lv) return;
    if (lv->RewardLevels.empty()) {
        Debug::LogError("No rewards have been defined in the inspector !");
        return;
    }
    // Brackets are tested independently, so overlapping ones can match at the same time.
    for (size_t i = 0; i < lv->RewardLevels.size(); ++i) CalculateRewardAmount((int)i);
}

void Zarn_GameController::CalculateRewardAmount(int index) {
    Level_Data* lv = level();
    if (!lv || index < 0 || index >= (int)lv->RewardLevels.size()) return;
    const int total = lv->Minutes * 60 + lv->Seconds;
    // A level without a countdown length has all of its (no) time left.
    TimePerct = total == 0 ? 100.0f : LevelTime / (float)total * 100.0f;
    // The fraction is dropped, so whole-number brackets such as 0 to 50 and 51 to 100 leave no
    // gap: 50.9 counts as 50. With 45 of 120 seconds left, 37.5 becomes 37.
    const int p = (int)TimePerct;
    const Reward_Data& bracket = lv->RewardLevels[index];
    if (p < bracket.MinTime || p > bracket.MaxTime) return;
    for (size_t j = 0; j < bracket.RewardInfo.size(); ++j) {
        const Reward_Info& info = bracket.RewardInfo[j];
        reward = info.RewardAmount;
        Debug::Log("Reward # " + std::to_string(j) + "-> " + std::to_string(info.RewardAmount) + " " +
                   ToString(info.RewardType));
    }
}

void Zarn_GameController::UpdateLevel() {
    // Progress moves only when the newest unlocked level is won. With a saved level of 5, winning
    // level 5 saves 6, while replaying level 3 changes nothing.
    if (currentLevel == SaveData::Instance.Level) {
        SaveData::Instance.Level += 1;
        Zarn_SaveLoad::SaveProgress();
    }
}

Sequence Zarn_GameController::OnLevelStatus() {
    // Stopped before the delays, so the countdown can neither tick on nor report a loss behind the
    // outcome.
    CancelInvoke("GameTimer");
    GameManager::Instance().PauseTimer();
    SetShown(SFX_Elements.CountDown, false);
    // Read before the waits, so the event names the level that ended even if CurrentLevel changes
    // meanwhile.
    const int levelNumber = GameManager::Instance().CurrentLevel;
    if (endedLost_) {
        co_await Wait(GameLooseDelay);
        SetShown(Game_Elements.LevelFailed, true);
        const std::string t = "level_failed_ " + std::to_string(levelNumber) + " failed";
        AnalyticsReporter::Event("level_failed", t, t);
    } else {
        // Saved before the delay, so quitting while the win is still playing out does not lose the
        // unlocked level.
        UpdateLevel();
        co_await Wait(GameWinDelay);
        if (currentLevel == PlayableLevels) {
            SetShown(Game_Elements.FinalComplete, true);
        } else {
            SetShown(Game_Elements.LevelComplete, true);
            const std::string t = "level_complete_ " + std::to_string(levelNumber) + " complete";
            AnalyticsReporter::Event("level_complete", t, t);
        }
    }
    Time::SetTimeScale(0.1f);
    // Counted in real time; at a scale of 0.1, two seconds of game time would take twenty.
    co_await WaitRealtime(2.0f);
    ShowAds(SequenceID);
}
