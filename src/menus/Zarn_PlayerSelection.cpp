/*
 * Keeps one index, `current`, into the rifle catalogue and derives the shop's screen, purchases
 * and mission hand-over from it. Start initializes the game if needed, reconciles the saved
 * records with the catalogue, then draws through UpdateUI, which browsing and buying call again
 * after each change. Changes are made in the catalogue and the save data in memory first, then
 * written out through Zarn_SaveLoad. PlayLevels copies the displayed rifle's clip, zoom and skins
 * into GameManager before a coroutine loads the next scene, and Update feeds that load's progress
 * to the bar. A choice made in the upgrade view reaches this code through magzinenextval and
 * scopenextval, where -1 means none.
 */
#include "menus/Zarn_PlayerSelection.h"

#include <string>

#include "core/GameManager.h"
#include "core/PrefsKeys.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "menus/ProfilePictures.h"
#include "menus/RifleRecords.h"
#include "platform/Debug.h"
#include "platform/Input.h"
#include "platform/Prefs.h"
#include "platform/SceneManager.h"
#include "platform/Time.h"
#include "services/AnalyticsEvents.h"
#include "services/Zarn_AdsManager.h"

LONGSHOT_RECORD(Selection_Elements)
LONGSHOT_COMPONENT(Zarn_PlayerSelection)

namespace {
constexpr int kDeveloperPresses = 20;
constexpr float kLoadingAdWait = 3.0f;
// The loader reports 0.9 while the new scene waits to be switched in: the bar shows it full.
constexpr float kLoadReadyProgress = 0.9f;

// Widget references are optional: one left unset is skipped, so a screen without that widget still
// works.
void SetShown(const Ref<GameObject>& object, bool on) {
    if (object) object->SetActive(on);
}

// Overload for widgets held by component. It switches the whole game object that owns the
// component, so the widget's children appear and disappear with it.
template <class C>
void SetShown(const Ref<C>& component, bool on) {
    if (component) component->gameObject()->SetActive(on);
}

void SetFill(const Ref<Image>& bar, float value) {
    if (bar) bar->fillAmount = value;
}
}  // namespace

void Selection_Elements::Reflect(Reflector<Selection_Elements>& r) {
    r.field("LoadingScreen", &Selection_Elements::LoadingScreen)
        .field("FillBar", &Selection_Elements::FillBar)
        .field("lockedIndicator", &Selection_Elements::lockedIndicator)
        .field("availableCashText", &Selection_Elements::availableCashText)
        .field("nameText", &Selection_Elements::nameText)
        .field("Speed_Bar", &Selection_Elements::Speed_Bar)
        .field("Handling_Bar", &Selection_Elements::Handling_Bar)
        .field("Acceleration_Bar", &Selection_Elements::Acceleration_Bar)
        .field("Magzine", &Selection_Elements::Magzine)
        .field("InfoText", &Selection_Elements::InfoText)
        .field("PlayLevelsBtn", &Selection_Elements::PlayLevelsBtn)
        .field("UpgradeButton", &Selection_Elements::UpgradeButton)
        .field("NextBtn", &Selection_Elements::NextBtn)
        .field("PrevBtn", &Selection_Elements::PrevBtn)
        .field("buyBtn", &Selection_Elements::buyBtn);
}

// The runtime members async, current and pressed are not registered here. The buy button's bound
// name, BuyCurrentPlayerWithCashPrice, leads to BuyCurrentPlayer, the form without an argument,
// which passes a null panel on.
void Zarn_PlayerSelection::Reflect(Reflector<Zarn_PlayerSelection>& r) {
    using S = Zarn_PlayerSelection;
    r.field("coinsToAdd", &S::coinsToAdd)
        .min(0)
        .field("PreviousScene", &S::PreviousScene)
        .field("NextScene", &S::NextScene)
        .field("Selection_UI", &S::Selection_UI)
        .field("Players", &S::Players)
        .field("SequenceID", &S::SequenceID)
        .field("LoadingSequence", &S::LoadingSequence)
        .field("LoadingSequenceID", &S::LoadingSequenceID)
        .field("AvatarImage", &S::AvatarImage)
        .field("AvatarSprite", &S::AvatarSprite)
        .field("PlayerName", &S::PlayerName)
        .field("_CamerPos", &S::_CamerPos)
        .field("NoTEnoughCoinsPanel", &S::NoTEnoughCoinsPanel)
        .field("Sfx_sound", &S::Sfx_sound)
        .field("NewMaterial", &S::NewMaterial)
        .field("GunTextureNumberfor", &S::GunTextureNumberfor)
        .field("magzinenextval", &S::magzinenextval)
        .field("scopenextval", &S::scopenextval)
        .field("unlockPreviousGunPanel", &S::unlockPreviousGunPanel)
        .field("ObjectsToTurnOFF", &S::ObjectsToTurnOFF)
        .field("ObjectsToTurnOn", &S::ObjectsToTurnOn)
        .field("Rotator", &S::Rotator)
        .field("CameraPos", &S::CameraPos)
        .field("BulletsButtonsPricetext", &S::BulletsButtonsPricetext)
        .field("ScopeButtonsPricetext", &S::ScopeButtonsPricetext)
        .field("MagzineButtonsPricetext", &S::MagzineButtonsPricetext)
        .field("ScrollView", &S::ScrollView)
        .field("Bullets", &S::Bullets)
        .field("Scope", &S::Scope)
        .field("Magzine", &S::Magzine)
        .field("TextureSlider", &S::TextureSlider)
        .field("TextureImage", &S::TextureImage)
        .field("PriceText", &S::PriceText)
        .field("BuyButtonForTexture", &S::BuyButtonForTexture)
        .field("intial_val", &S::intial_val)
        .field("MagzineMain", &S::MagzineMain)
        .field("BulletMain", &S::BulletMain)
        .field("ScopeMain", &S::ScopeMain)
        .field("TextureMain", &S::TextureMain)
        .field("BuyButtonIssue", &S::BuyButtonIssue)
        .field("Left", &S::Left)
        .field("right", &S::right)
        .field("UggradeBarForBullets", &S::UggradeBarForBullets)
        .field("UpgadeBarForRange", &S::UpgadeBarForRange)
        .field("UpgadeBarForZoom", &S::UpgadeBarForZoom)
        .field("UpgadeBarForMagzine", &S::UpgadeBarForMagzine)
        .field("BuyUpgradeButtonForBullets", &S::BuyUpgradeButtonForBullets)
        .field("BuyUpgradeButtonForScope", &S::BuyUpgradeButtonForScope)
        .field("BuyUpgradeButtonForMagzine", &S::BuyUpgradeButtonForMagzine)
        .field("BulletsLevelButtons", &S::BulletsLevelButtons)
        .field("ScopeLevelButtons", &S::ScopeLevelButtons)
        .field("MagzineLevelButtons", &S::MagzineLevelButtons)
        .field("OwnedLevelColor", &S::OwnedLevelColor)
        .field("NextLevelColor", &S::NextLevelColor)
        .field("LaterLevelColor", &S::LaterLevelColor)
        .field("EquippedSkinMarker", &S::EquippedSkinMarker)
        .method("Previous", &S::Previous)
        .method("Next", &S::Next)
        .method("BuyCurrentPlayerWithCashPrice", &S::BuyCurrentPlayer)
        .method("PlayLevels", &S::PlayLevels)
        .method("BackBtn", &S::BackBtn)
        .method("DeveloperButton", &S::DeveloperButton)
        .method("UpdateUI", &S::UpdateUI)
        .method("OnUpgradeButton", &S::OnUpgradeButton)
        .method("OnUpgradeButtonBack", &S::OnUpgradeButtonBack)
        .method("OnBullets", &S::OnBullets)
        .method("OnMagzine", &S::OnMagzine)
        .method("OnScope", &S::OnScope)
        .method("OnTextureS", &S::OnTextureS)
        .method("OnBulletClick", &S::OnBulletClick)
        .method("OnScopeClick", &S::OnScopeClick)
        .method("OnMagzineClick", &S::OnMagzineClick)
        .method("OnBuyforBullets", &S::OnBuyforBullets)
        .method("OnBuyForMagzine", &S::OnBuyForMagzine)
        .method("OnBuyForScope", &S::OnBuyForScope)
        .method("TextureApply", &S::TextureApply)
        .method("OnBuy", &S::OnBuy);
}

// ---- start-up ---------------------------------------------------------------------------

void Zarn_PlayerSelection::OnEnable() { Zarn_AdsManager::HideBanner(); }

// The order matters: initialization comes before the first use of SaveData, and the records are
// reconciled with the catalogue before UpdateUI draws from it.
void Zarn_PlayerSelection::Start() {
    Time::SetTimeScale(1.0f);
    if (AvatarImage) AvatarImage->sprite = ProfilePictures::Pick(AvatarSprite, Prefs::GetInt(PrefsKeys::Avatar), "AvatarSprite");
    if (PlayerName) PlayerName->text = Prefs::GetString(PrefsKeys::PlayerName);
    // Clears any pause still set on the listener; it is set again further down only if the player
    // has sound switched off.
    AudioListener::SetPause(false);

    if (Selection_UI.FillBar) Selection_UI.FillBar->SetValueWithoutNotify(0.0f);
    SetShown(Selection_UI.LoadingScreen, false);

    if (!GameManager::Instance().Initialized) InitializeGame();

    // The file is written only when Reconcile returns true, so an ordinary visit to the shop
    // causes no save here.
    if (RifleRecords::Reconcile(SaveData::Instance.players, Players, warnings_)) Zarn_SaveLoad::SaveProgress();

    UpdateUI();
    ShowAds(SequenceID, "Player Selection");
    // The home pose is taken from the rig as it stands now, so the rig must be in its browsing
    // position when the scene starts.
    if (_CamerPos) {
        CameraPosition = _CamerPos->transform()->position();
        Camerarotation = _CamerPos->transform()->rotation();
    }
    // The two settings act at different levels: sound off pauses the listener, while music off
    // mutes just the Sfx_sound source and leaves other sounds alone.
    if (!SaveData::Instance._sound) AudioListener::SetPause(true);
    if (!SaveData::Instance._music && Sfx_sound) Sfx_sound->mute = true;
    if (PlayerAttributes* rifle = Displayed(); rifle && rifle->_bulletTextureEquiped >= 0)
        ShowBulletSkin(rifle->_bulletTextureEquiped);
    // UpdateUI handles bullet skins but not the rifle's own skin, so the first rifle needs this
    // separate call, as Previous and Next do after a change of rifle.
    ApplyBuyGunTexture();
    AnalyticsEvents::Send(AnalyticsEvents::PlayerSelectionStarted());
}

void Zarn_PlayerSelection::InitializeGame() { GameManager::InitializeGame(); }

void Zarn_PlayerSelection::Update() {
    if (Input::backPressed()) {
        // The back key first closes the upgrade view, then leaves the shop.
        if (upgradeViewOpen_) OnUpgradeButtonBack();
        else BackBtn();
    }
    // async stays null until LoadingSequenceRun starts the load, so the bar rests at the 0 set in
    // Start during the wait for an ad. Afterwards a progress of 0.6 shows as 0.6, and 0.9 shows as
    // 1.
    if (async && Selection_UI.FillBar) {
        const float p = async->progress();
        Selection_UI.FillBar->SetValueWithoutNotify(p >= kLoadReadyProgress ? 1.0f : p);
    }
}

// ---- the displayed rifle ----------------------------------------------------------------

PlayerAttributes* Zarn_PlayerSelection::Displayed() {
    // This check also covers an empty catalogue, where current is 0 and the size is 0. The pointer
    // returned points into Players, so it must not be kept across a change to that vector's size.
    if (current < 0 || current >= (int)Players.size()) return nullptr;
    return &Players[current];
}

// An index outside the catalogue counts as locked, so callers refuse it. For a level-gated rifle
// the answer comes from the player's level and the stored Locked flag is ignored: with
// LevelRequired 5, level 4 is locked and level 5 is open.
bool Zarn_PlayerSelection::IsLocked(int i) const {
    if (i < 0 || i >= (int)Players.size()) return true;
    const PlayerAttributes& rifle = Players[i];
    if (rifle.LevelRequired >= 1) return SaveData::Instance.Level < rifle.LevelRequired;
    return rifle.Locked;
}

int Zarn_PlayerSelection::ClipSizeAt(int i, int level) {
    if (i < 0 || i >= (int)Players.size()) return kBaseClipSize;
    // A rifle without an intial_val entry passes 0 as its base.
    const int base = i < (int)intial_val.size() ? intial_val[i].BaseClipSize : 0;
    const std::vector<int>& sizes = Players[i].ClipSize;
    const RifleLoadout::Looked<int> clip = RifleLoadout::ClipSize(base, sizes, level);
    // A level beyond the table is reported, yet the looked-up value is still returned, so the
    // mission gets a clip size even when the catalogue's data is too short.
    if (clip.pastTable)
        warnings_.Warn("Gun shop: rifle " + std::to_string(i) + " has no ClipSize for magazine level " + std::to_string(level) +
                       " (ClipSize holds " + std::to_string(sizes.size()) + "); using " + std::to_string(clip.value));
    return clip.value;
}

float Zarn_PlayerSelection::ZoomAt(int i, int level) {
    if (i < 0 || i >= (int)Players.size()) return kBaseZoomValue;
    const std::vector<float>& zooms = Players[i].SliderZoomValue;
    const RifleLoadout::Looked<float> zoom = RifleLoadout::Zoom(zooms, level);
    // As with clip sizes, a level past the table gives a warning and a usable value, not a
    // failure.
    if (zoom.pastTable)
        warnings_.Warn("Gun shop: rifle " + std::to_string(i) + " has no SliderZoomValue for scope level " +
                       std::to_string(level) + " (SliderZoomValue holds " + std::to_string(zooms.size()) + "); using " +
                       std::to_string(zoom.value));
    return zoom.value;
}

void Zarn_PlayerSelection::ShowCoins() {
    if (Selection_UI.availableCashText) Selection_UI.availableCashText->text = std::to_string(SaveData::Instance.Coins);
}

void Zarn_PlayerSelection::UpdateUI() {
    ShowCoins();
    // Visits every model, so at most the one at current stays active. This runs before the check
    // below, which means that an index without a rifle leaves all models hidden.
    for (int i = 0; i < (int)Players.size(); ++i) SetShown(Players[i].PlayerObject, i == current);
    PlayerAttributes* rifle = Displayed();
    if (!rifle) {
        if (Players.empty()) warnings_.Warn("Gun shop: the catalogue (Players) holds no rifle; there is nothing to show");
        else Debug::LogError("Gun shop: rifle " + std::to_string(current) + " does not exist; nothing is shown");
        return;
    }
    Selection_Elements& ui = Selection_UI;
    if (ui.nameText) ui.nameText->text = rifle->Name;
    // Stats are on a scale of 100 while a bar's fill runs from 0 to 1: a Damage of 75 fills the
    // bar to 0.75.
    SetFill(ui.Speed_Bar, rifle->Damage / 100.0f);
    SetFill(ui.Handling_Bar, rifle->_Range / 100.0f);
    SetFill(ui.Acceleration_Bar, rifle->Zoom / 100.0f);
    SetFill(ui.Magzine, rifle->Magzine / 100.0f);
    if (ui.InfoText) ui.InfoText->text.clear();

    // Three cases follow. A rifle without a level gate is either owned and playable, or locked and
    // for sale. A gated rifle below its level shows the padlock and its Info text but no price. A
    // gated rifle whose level is reached is playable without being bought.
    bool playable = false, buyable = false, lockShown = false;
    if (rifle->LevelRequired <= 0) {
        playable = !rifle->Locked;
        buyable = rifle->Locked;
        lockShown = rifle->Locked;
    } else if (SaveData::Instance.Level < rifle->LevelRequired) {
        // Drawing also changes the catalogue here: the flag is brought in line with the player's
        // level, and LocalSavePlayersData later hands that same catalogue to the save records.
        rifle->Locked = true;
        if (ui.InfoText) ui.InfoText->text = rifle->Info;
        lockShown = true;
    } else {
        rifle->Locked = false;
        playable = true;
    }
    SetShown(ui.PlayLevelsBtn, playable);
    SetShown(ui.UpgradeButton, playable);
    SetShown(ui.lockedIndicator, lockShown);
    SetShown(ui.buyBtn, buyable);
    if (buyable && ui.buyBtn)
        if (Text* price = ui.buyBtn->GetComponentInChildren<Text>(true)) price->text = std::to_string(rifle->cashPrice);

    // The arrows vanish at the ends of the catalogue: with three rifles, the previous button is
    // hidden at index 0 and the next button at index 2.
    SetShown(ui.PrevBtn, current > 0);
    SetShown(ui.NextBtn, current < (int)Players.size() - 1);

    // Has to follow the loop above that switches models and precede the skin calls below, since
    // the bullet models belong to whichever rifle is now on display.
    CollectBullets();
    if (rifle->_bulletTextureEquiped >= 0) ShowBulletSkin(rifle->_bulletTextureEquiped);
    else ShowPlainBullets();  // a rifle without a bullet skin does not wear the last one's
    // Each redraw drops the chosen clip size, so PlayLevels falls back to the owned magazine level
    // until a new choice is made. The chosen scope level is not dropped here; Previous and Next
    // clear it.
    magzinenextval = -1;
}

void Zarn_PlayerSelection::Previous() {
    if (current <= 0) return;  // the first rifle has none before it
    --current;
    scopenextval = -1;  // a scope level chosen for another rifle is not this one's
    // Reads current, so it must come after the index has moved.
    ApplyBuyGunTexture();
    UpdateUI();
}

void Zarn_PlayerSelection::Next() {
    // The cast to int matters for an empty catalogue: the unsigned size minus 1 would wrap to a
    // huge number, whereas here 0 >= -1 holds and the method returns.
    if (current >= (int)Players.size() - 1) return;  // the catalogue's last rifle has none after it
    ++current;
    scopenextval = -1;
    ApplyBuyGunTexture();
    UpdateUI();
}

// ---- buying a rifle ---------------------------------------------------------------------

void Zarn_PlayerSelection::BuyCurrentPlayerWithCashPrice(GameObject* Panel) {
    PlayerAttributes* rifle = Displayed();
    if (!rifle) return;
    // Level-gated rifles are refused even while locked, because they open through the player's
    // level and not through coins.
    if (rifle->LevelRequired >= 1 || !rifle->Locked) {
        Debug::Log("Gun shop: " + rifle->Name + " is not for sale (" +
                   (rifle->LevelRequired >= 1 ? "it opens at level " + std::to_string(rifle->LevelRequired) : "already owned") +
                   ")");
        return;
    }
    // Rifles are bought in catalogue order; the first one has no rifle before it.
    if (current > 0 && IsLocked(current - 1)) {
        // The check uses IsLocked, so a level-gated rifle just before this one blocks the purchase
        // only until its level is reached.
        SetShown(unlockPreviousGunPanel, true);
        return;
    }
    // A balance equal to the price is enough: 500 coins buy a rifle costing 500 and leave 0.
    if (SaveData::Instance.Coins < rifle->cashPrice) {
        SetShown(NoTEnoughCoinsPanel, true);
        return;
    }
    Debug::Log("Current player index: " + std::to_string(current));
    // Coins and ownership go into the file in one save, so neither can be lost without the other.
    SaveData::Instance.Coins -= rifle->cashPrice;
    // Must precede the save, which copies ownership from the catalogue into the records.
    rifle->Locked = false;
    LocalSavePlayersData();
    UpdateUI();
    AnalyticsEvents::Send(AnalyticsEvents::PlayerBought(rifle->Name));
}

void Zarn_PlayerSelection::DeveloperButton() {
    // Presses 1 to 19 only count; the 20th adds the coins, saves, and resets the counter so that
    // another 20 are needed.
    if (++pressed < kDeveloperPresses) return;
    SaveData::Instance.Coins += coinsToAdd;
    ShowCoins();
    pressed = 0;
    Zarn_SaveLoad::SaveProgress();
}

// ---- the way out ------------------------------------------------------------------------

void Zarn_PlayerSelection::PlayLevels() {
    PlayerAttributes* rifle = Displayed();
    if (!rifle) return;
    // Asked through IsLocked, so the level rule holds here whatever the buttons on screen show.
    if (IsLocked(current)) {
        Debug::Log("Gun shop: " + rifle->Name + " is locked; it cannot go to the mission");
        return;
    }
    // A second press while the loading sequence runs would otherwise start a second sequence and a
    // second scene load.
    if (leaving_) return;  // already on the way
    GameManager& gm = GameManager::Instance();
    gm.CurrentPlayer = current;
    // Every value below is the displayed rifle's: the level chosen in the upgrade view, else
    // the highest level owned. Nothing is carried over from another rifle or an earlier visit.
    gm.ClipSize = magzinenextval >= 0 ? magzinenextval : ClipSizeAt(current, rifle->MagizeUpdation);
    if (scopenextval >= 0)
        Debug::Log("Scope level " + std::to_string(rifle->ScopeUpdation) + " owned, level " + std::to_string(scopenextval) +
                   " chosen");
    // The two choices differ in kind: magzinenextval is already a clip size and is passed on as it
    // is, while scopenextval is a level that ZoomAt has to look up. A scope choice of 0 or -1
    // falls back to the owned level.
    gm.ZoomValue = ZoomAt(current, scopenextval >= 1 ? scopenextval : rifle->ScopeUpdation);
    gm.BulletTextureNo = RifleLoadout::MissionBulletSkin(rifle->_bulletTextureEquiped);
    GunTextureNumberfor = rifle->gunTextureEquipped;
    gm.GunTextureNo = GunTextureNumberfor;
    Debug::Log("Gun shop: " + rifle->Name + " (rifle " + std::to_string(current) + ") goes to the mission with clip " +
               std::to_string(gm.ClipSize) + ", zoom " + std::to_string((int)gm.ZoomValue) + ", rifle skin " +
               std::to_string(gm.GunTextureNo) + ", bullet skin " + std::to_string(gm.BulletTextureNo));
    const std::string scene = ToString(NextScene);
    // An empty name means that the enum value matches no scene. Returning before leaving_ is set
    // keeps the play button usable.
    if (scene.empty()) {
        Debug::LogError("Gun shop: NextScene holds no known scene (" + std::to_string((int)NextScene) + "); staying here");
        return;
    }
    leaving_ = true;
    StartSequence(LoadingSequenceRun(scene));
}

// The scene name is taken by value because the coroutine outlives the call in PlayLevels; a
// reference to that method's local string would dangle after the wait.
Sequence Zarn_PlayerSelection::LoadingSequenceRun(std::string scene) {
    SetShown(Selection_UI.LoadingScreen, true);
    if (LoadingSequence) {
        ShowAds(LoadingSequenceID, "Loading Screen");
        co_await Wait(kLoadingAdWait);
    }
    // Storing the operation is what lets Update start moving the loading bar.
    async = SceneManager::LoadSceneAsync(scene);
}

void Zarn_PlayerSelection::BackBtn() {
    const std::string scene = ToString(PreviousScene);
    if (scene.empty()) {
        Debug::LogError("Gun shop: PreviousScene holds no known scene (" + std::to_string((int)PreviousScene) +
                        "); staying here");
        return;
    }
    SceneManager::LoadScene(scene);
}

void Zarn_PlayerSelection::ShowAds(int id, std::string SceneName) { Zarn_AdsManager::ShowInterstitial(id, SceneName); }

// ---- catalogue and save records ---------------------------------------------------------

void Zarn_PlayerSelection::LocalLoadSavedPlayersData() { RifleRecords::LoadAll(SaveData::Instance.players, Players, warnings_); }

// Copies from the catalogue to the records, the reverse of LocalLoadSavedPlayersData, so changes
// must already be in Players when this is called.
void Zarn_PlayerSelection::LocalSavePlayersData() {
    RifleRecords::WriteAll(Players, SaveData::Instance.players);
    Zarn_SaveLoad::SaveProgress();
}

void Zarn_PlayerSelection::SetGunTexture(int equippedTexture) {
    PlayerAttributes* rifle = Displayed();
    if (!rifle) return;
    // A number outside the rifle's Texture list leaves the current material in place, so a saved
    // skin that the catalogue lacks costs only a warning.
    if (equippedTexture < 0 || equippedTexture >= (int)rifle->Texture.size()) {
        warnings_.Warn("Gun shop: " + rifle->Name + " has no rifle skin " + std::to_string(equippedTexture) + " (Texture holds " +
                       std::to_string(rifle->Texture.size()) + "); the model keeps its look");
        return;
    }
    if (!rifle->_renderer) {
        warnings_.Warn("Gun shop: " + rifle->Name + " has no _renderer to wear its skins");
        return;
    }
    rifle->_renderer->SetMaterial(rifle->Texture[equippedTexture]);
}

void Zarn_PlayerSelection::ApplyBuyGunTexture() {
    // A negative number means that no skin is equipped and is passed over silently; a number past
    // the end goes on to SetGunTexture, which warns.
    if (PlayerAttributes* rifle = Displayed(); rifle && rifle->gunTextureEquipped >= 0) SetGunTexture(rifle->gunTextureEquipped);
}

// Records the choice without touching the model, whose material is set by SetGunTexture. The
// number goes into both the catalogue and the save record, so the reload at the end reads back the
// new choice and not the old one.
void Zarn_PlayerSelection::EquipGunTexture(int textureId) {
    PlayerAttributes* rifle = Displayed();
    if (!rifle) return;
    rifle->gunTextureEquipped = textureId;
    std::vector<PlayerSaveableAttributes>& records = SaveData::Instance.players;
    // With three rifles but only two records, index 2 has no record to update, so all records are
    // written from the catalogue, which already holds the new skin.
    if (current < (int)records.size()) records[current].gunTextureEquipped = textureId;
    else RifleRecords::WriteAll(Players, records);
    Zarn_SaveLoad::SaveProgress();
    LocalLoadSavedPlayersData();
}
