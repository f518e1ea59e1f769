// The gun shop's upgrade view: three tracks of levels bought in order (bullets, magazine,
// scope) and the rifle-skin panel. Part of Zarn_PlayerSelection.
#include <string>

#include "core/GameManager.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "menus/RifleRecords.h"
#include "menus/Zarn_PlayerSelection.h"
#include "platform/Debug.h"

namespace {
// CameraTo and CameraHome share this, so flying to an anchor and flying back take the same time.
constexpr float kCameraMoveSeconds = 0.5f;
// What one bought level adds to the rifle's stats.
constexpr int kDamagePerBulletLevel = 5;
// Moves the magazine bar and the saved stat. The clip size written on the label comes from
// ClipSizeAt instead.
constexpr int kMagazinePerLevel = 5;
constexpr int kRangePerScopeLevel = 5;
constexpr int kZoomPerScopeLevel = 6;

// A reference left unset is skipped, so the callers below pass optional scene objects without
// checking them first.
void SetShown(const Ref<GameObject>& object, bool on) {
    if (object) object->SetActive(on);
}

// Changes the amount but not whether the bar is enabled. ShowBar is the one that also switches it
// on, so clearing with 0 never makes a hidden bar appear.
void SetFill(const Ref<Image>& bar, float value) {
    if (bar) bar->fillAmount = value;
}

// Enables a preview bar and sets it.
void ShowBar(const Ref<Image>& bar, float value) {
    if (!bar) return;
    bar->SetEnabled(true);
    bar->fillAmount = value;
}

void SetInteractable(const Ref<GameObject>& object, bool on) {
    if (!object) return;
    if (Button* b = object->GetComponent<Button>()) b->SetInteractable(on);
}

const char* TrackName(int track) {
    // The numbers are Track values cast to int, so the enum's order and these cases have to change
    // together. Anything other than 0 or 1 reads as the scope.
    switch (track) {
        case 0: return "bullet";
        case 1: return "magazine";
        default: return "scope";
    }
}
}  // namespace

// ---- steps the operations share ---------------------------------------------------------

base_Vlaue_Upgrade* Zarn_PlayerSelection::Base() {
    // The pointer leads into intial_val itself, so it must not be kept across a change to that
    // list's size. Callers treat null as a base of 0 and go on, which is why a missing entry warns
    // but does not block a preview.
    if (current >= 0 && current < (int)intial_val.size()) return &intial_val[current];
    warnings_.Warn("Gun shop: rifle " + std::to_string(current) + " has no intial_val entry (intial_val holds " +
                   std::to_string(intial_val.size()) + "); its base values read 0");
    return nullptr;
}

::CameraPos* Zarn_PlayerSelection::Anchors() {
    // The member list CameraPos hides the type of the same name inside this class, hence the
    // leading :: wherever the type is meant. Null makes the tab methods skip the camera move and
    // carry on with the rest.
    if (current >= 0 && current < (int)CameraPos.size()) return &CameraPos[current];
    warnings_.Warn("Gun shop: rifle " + std::to_string(current) + " has no CameraPos entry (CameraPos holds " +
                   std::to_string(CameraPos.size()) + "); the camera stays where it is");
    return nullptr;
}

void Zarn_PlayerSelection::ClearBars() {
    SetFill(UggradeBarForBullets, 0);
    SetFill(UpgadeBarForRange, 0);
    SetFill(UpgadeBarForZoom, 0);
    SetFill(UpgadeBarForMagzine, 0);
}

void Zarn_PlayerSelection::HideBuyButtons() {
    SetShown(BuyUpgradeButtonForBullets, false);
    SetShown(BuyUpgradeButtonForScope, false);
    SetShown(BuyUpgradeButtonForMagzine, false);
}

void Zarn_PlayerSelection::HideCanvases() {
    // Checks the index itself rather than calling Base(), so switching tabs on a rifle without an
    // entry does not raise a warning about a value nobody asked for.
    if (current < 0 || current >= (int)intial_val.size()) return;
    SetShown(intial_val[current].CanvasScope, false);
    SetShown(intial_val[current].CanvasMag, false);
}

void Zarn_PlayerSelection::RevertSkinPreview() {
    // Acts only when the last tapped skin, No, is still locked, because only then is the rifle
    // wearing something it does not own. An owned skin was equipped by the tap and stays on.
    // TempMaterial is the look recorded when the skin panel was opened.
    PlayerAttributes* rifle = Displayed();
    if (!rifle || !TempMaterial || !rifle->_renderer) return;
    if (No >= 0 && No < (int)rifle->TextureLocked.size() && rifle->TextureLocked[No])
        rifle->_renderer->SetMaterial(TempMaterial);
}

void Zarn_PlayerSelection::CollectBullets() {
    // Both lists are rebuilt from the scene on each call. Objects without a MeshRenderer go into
    // the first list but not the second, so the same index may mean different bullets in the two.
    BulletMeshRendrer.clear();
    BulletMeshRendrer1.clear();
    for (GameObject* bullet : GameObject::FindGameObjectsWithTag("Bullet")) {
        BulletMeshRendrer.emplace_back(bullet);
        if (MeshRenderer* r = bullet->GetComponent<MeshRenderer>()) BulletMeshRendrer1.emplace_back(r);
    }
    // Taken once, from the first bullet that has a renderer, and then kept. Reading it again later
    // would record whatever skin had been put on since.
    if (!plainBullets_ && !BulletMeshRendrer1.empty() && BulletMeshRendrer1[0]) plainBullets_ = BulletMeshRendrer1[0]->material();
}

void Zarn_PlayerSelection::ShowPlainBullets() {
    // Works on the renderers gathered by the last CollectBullets, and does nothing until that call
    // has found a material to remember.
    if (!plainBullets_) return;
    for (const Ref<MeshRenderer>& r : BulletMeshRendrer1)
        if (r) r->SetMaterial(plainBullets_);
}

void Zarn_PlayerSelection::RestoreBullets() {
    // TemporaryBulletMaterial is the look to return to after a preview. While it is unset the
    // bullets keep what they wear.
    if (!TemporaryBulletMaterial) return;
    for (const Ref<MeshRenderer>& r : BulletMeshRendrer1)
        if (r) r->SetMaterial(TemporaryBulletMaterial);
}

void Zarn_PlayerSelection::ShowBulletSkin(int skin) {
    // Changes only what is on screen. Whether the skin is also equipped is decided by
    // OnBulletClick or BuyLevel.
    if (skin < 0 || skin >= (int)NewMaterial.size()) {
        warnings_.Warn("Gun shop: there is no bullet skin " + std::to_string(skin) + " (NewMaterial holds " +
                       std::to_string(NewMaterial.size()) + "); the bullets keep their look");
        return;
    }
    for (const Ref<MeshRenderer>& r : BulletMeshRendrer1)
        if (r) r->SetMaterial(NewMaterial[skin]);
}

void Zarn_PlayerSelection::CameraTo(const Ref<Transform>& anchor) {
    if (!_CamerPos || !anchor) return;
    Transform* rig = _CamerPos->transform();
    // The running move is stopped before a new one starts, otherwise two tweens would pull the
    // same rig towards different places when tabs are tapped quickly. Only the position glides;
    // the rotation jumps to the anchor's at once.
    cameraMove_.Kill();
    cameraMove_ = Tween::Move(rig, anchor->position(), kCameraMoveSeconds).SetEase(Ease::OutCubic);
    rig->SetRotation(anchor->rotation());
}

void Zarn_PlayerSelection::CameraHome() {
    if (!_CamerPos) return;
    Transform* rig = _CamerPos->transform();
    // Same kill-then-move order as CameraTo, but towards the stored CameraPosition and
    // Camerarotation, so it needs no entry for the current rifle.
    cameraMove_.Kill();
    cameraMove_ = Tween::Move(rig, CameraPosition, kCameraMoveSeconds).SetEase(Ease::OutCubic);
    rig->SetRotation(Camerarotation);
}

void Zarn_PlayerSelection::TintTabs(const Ref<Image>& open) {
    // Tabs are compared by the object they point to. Passing nullptr matches none of them, which
    // is how OnUpgradeButtonBack returns them all to white with black captions.
    for (const Ref<Image>* tab : {&MagzineMain, &BulletMain, &ScopeMain, &TextureMain}) {
        if (!*tab) continue;
        const bool isOpen = open && (*tab).get() == open.get();
        (*tab)->color = isOpen ? Color::black() : Color::white();
        // The caption takes the other colour, so it reads on either.
        if (Text* caption = (*tab)->GetComponentInChildren<Text>(true)) caption->color = isOpen ? Color::white() : Color::black();
    }
}

void Zarn_PlayerSelection::ShowTrack(const Ref<GameObject>& panel) {
    SetShown(ScrollView, true);
    // Exactly the panel passed in stays visible, since the comparison is by object. The skin
    // slider and its buy button are closed below because they share the view with the tracks.
    for (const Ref<GameObject>* p : {&Bullets, &Magzine, &Scope}) SetShown(*p, (*p).get() == panel.get());
    SetShown(TextureSlider, false);
    SetShown(BuyButtonForTexture, false);
}

void Zarn_PlayerSelection::TintLevels() {
    const PlayerAttributes* rifle = Displayed();
    if (!rifle) return;
    // Buttons count from 0 and levels from 1. With 2 levels owned, buttons 0 and 1 get the owned
    // colour, button 2 (level 3) the next colour, and button 3 onwards the later colour.
    auto tint = [this](const std::vector<Ref<Image>>& buttons, int owned) {
        for (int i = 0; i < (int)buttons.size(); ++i) {
            if (!buttons[i]) continue;
            const int level = i + 1;
            buttons[i]->color = level <= owned ? OwnedLevelColor : level == owned + 1 ? NextLevelColor : LaterLevelColor;
        }
    };
    tint(BulletsLevelButtons, rifle->BulletUpdation);
    tint(MagzineLevelButtons, rifle->MagizeUpdation);
    tint(ScopeLevelButtons, rifle->ScopeUpdation);
}

void Zarn_PlayerSelection::MarkEquippedSkin() {
    if (!EquippedSkinMarker) return;
    const PlayerAttributes* rifle = Displayed();
    // With no rifle, or an equipped index outside TextureImage, the marker is hidden rather than
    // left on the previous rifle's slot.
    const int skin = rifle ? rifle->gunTextureEquipped : -1;
    const bool shown = skin >= 0 && skin < (int)TextureImage.size() && TextureImage[skin];
    EquippedSkinMarker->gameObject()->SetActive(shown);
    if (!shown) return;
    if (RectTransform* slot = TextureImage[skin]->rectTransform()) EquippedSkinMarker->anchoredPosition = slot->anchoredPosition;
}

bool Zarn_PlayerSelection::Pay(int price) {
    // Having exactly the price is enough: 50 coins pay for a 50-coin level and leave 0. On false
    // nothing has been taken and the notice is already open, so callers just return. Saving the
    // new balance is left to the caller.
    if (SaveData::Instance.Coins < price) {
        SetShown(NoTEnoughCoinsPanel, true);
        return false;
    }
    SaveData::Instance.Coins -= price;
    return true;
}

bool Zarn_PlayerSelection::LevelInRange(Track track, int level) {
    const PlayerAttributes* rifle = Displayed();
    if (!rifle) return false;
    // The price list sets the length of a track. With 4 prices, levels 1 to 4 pass, while 0 and 5
    // are refused with a warning. The click handlers rely on this before using the level for stats
    // and indexes.
    const std::vector<int>& prices =
        track == Track::Bullets ? rifle->BulletCoins : track == Track::Magazine ? rifle->MagzineCoins : rifle->ScopeCoins;
    if (level >= 1 && level <= (int)prices.size()) return true;
    warnings_.Warn("Gun shop: " + rifle->Name + " has no " + TrackName((int)track) + " level " + std::to_string(level) +
                   " (its track has " + std::to_string(prices.size()) + " levels); the tap is ignored");
    return false;
}

// ---- opening and closing the view -------------------------------------------------------

void Zarn_PlayerSelection::OnUpgradeButton() {
    for (const Ref<GameObject>& o : ObjectsToTurnOFF) SetShown(o, false);
    for (const Ref<GameObject>& o : ObjectsToTurnOn) SetShown(o, true);
    // The component is switched off before its transform is squared up, so it does not turn the
    // transform away again while the tabs move the camera to their anchors.
    if (Rotator) {
        Rotator->SetEnabled(false);
        Rotator->transform()->SetRotation(Quaternion::identity());
    }
    upgradeViewOpen_ = true;
}

void Zarn_PlayerSelection::OnUpgradeButtonBack() {
    // Undoes OnUpgradeButton first. The arrows and buy button are hidden further down, after this,
    // because switching these objects on could otherwise bring them back at the ends of the list.
    for (const Ref<GameObject>& o : ObjectsToTurnOFF) SetShown(o, true);
    for (const Ref<GameObject>& o : ObjectsToTurnOn) SetShown(o, false);
    if (Rotator) Rotator->SetEnabled(true);
    for (const Ref<GameObject>* p : {&ScrollView, &Magzine, &Scope, &Bullets}) SetShown(*p, false);
    CameraHome();
    SetShown(TextureSlider, false);
    SetShown(BuyButtonForTexture, false);
    RevertSkinPreview();
    TintTabs(nullptr);
    // The first rifle has nothing to its left and the last has nothing to its right. An unlocked
    // rifle, like the first one, offers no purchase.
    if (current == 0) {
        SetShown(Left, false);
        SetShown(BuyButtonIssue, false);
    }
    if (current == (int)Players.size() - 1) SetShown(right, false);
    if (const PlayerAttributes* rifle = Displayed(); rifle && !rifle->Locked) SetShown(BuyButtonIssue, false);
    ClearBars();
    // Drops a bullet preview that was not bought, as RevertSkinPreview does above for the rifle's
    // skin.
    RestoreBullets();
    HideBuyButtons();
    HideCanvases();
    upgradeViewOpen_ = false;
}

// ---- the three tracks -------------------------------------------------------------------

void Zarn_PlayerSelection::OnBullets() {
    // The bullet steps at the end depend on their order: collect the renderers, take off any
    // preview, then read the material. Reading before restoring would record the preview as the
    // look to return to.
    if (::CameraPos* a = Anchors()) CameraTo(a->Bullets);
    AssignPriceText();
    ShowTrack(Bullets);
    RevertSkinPreview();
    HideBuyButtons();
    TintTabs(BulletMain);
    HideCanvases();
    ClearBars();
    CollectBullets();
    // A preview left on the bullets by an earlier tap is not the look to come back to.
    RestoreBullets();
    // On the first visit RestoreBullets had nothing to put back, so this records the bullets'
    // present look. On later visits it reads back the material just restored.
    if (!BulletMeshRendrer1.empty() && BulletMeshRendrer1[0]) TemporaryBulletMaterial = BulletMeshRendrer1[0]->material();
}

void Zarn_PlayerSelection::OnMagzine() {
    if (::CameraPos* a = Anchors()) CameraTo(a->Magzine);
    AssignPriceText();
    ShowTrack(Magzine);
    RevertSkinPreview();
    HideBuyButtons();
    TintTabs(MagzineMain);
    HideCanvases();
    ClearBars();
    // Takes off a skin previewed on the bullets tab, which would otherwise stay on when the player
    // switches here.
    RestoreBullets();
}

void Zarn_PlayerSelection::OnScope() {
    if (::CameraPos* a = Anchors()) CameraTo(a->Scope);
    // Refills the labels on each opening, since they are shared by all rifles and the displayed
    // one may have changed. It also retints the level buttons.
    AssignPriceText();
    ShowTrack(Scope);
    RevertSkinPreview();
    HideBuyButtons();
    TintTabs(ScopeMain);
    HideCanvases();
    ClearBars();
    RestoreBullets();
}

void Zarn_PlayerSelection::AssignPriceText() {
    const PlayerAttributes* rifle = Displayed();
    if (!rifle) return;
    // Labels are fixed in the scene while prices differ by rifle. With 5 labels and 4 prices the
    // fifth reads "-", and LevelInRange refuses a tap on that level.
    auto fill = [this, rifle](const std::vector<Ref<Text>>& labels, const std::vector<int>& prices, const char* track) {
        for (int i = 0; i < (int)labels.size(); ++i) {
            if (!labels[i]) continue;
            if (i < (int)prices.size()) {
                labels[i]->text = std::to_string(prices[i]);
                continue;
            }
            labels[i]->text = "-";
            warnings_.Warn("Gun shop: " + rifle->Name + " has no price for " + track + " level " + std::to_string(i + 1) +
                           " (" + std::to_string(prices.size()) + " prices); the level cannot be bought");
        }
    };
    fill(BulletsButtonsPricetext, rifle->BulletCoins, "bullet");
    fill(ScopeButtonsPricetext, rifle->ScopeCoins, "scope");
    fill(MagzineButtonsPricetext, rifle->MagzineCoins, "magazine");
    TintLevels();
}

void Zarn_PlayerSelection::OnBulletClick(int No) {
    Debug::Log(std::to_string(No));
    PlayerAttributes* rifle = Displayed();
    if (!rifle || !LevelInRange(Track::Bullets, No)) return;
    // The preview is worked out from the base value, not from the rifle's present stat. A base
    // damage of 40 at level 3 gives (40 + 5 * 3) / 100 = 0.55 of the bar.
    const base_Vlaue_Upgrade* base = Base();
    SetFill(UggradeBarForBullets, 0);
    ShowBar(UggradeBarForBullets, ((base ? base->damage : 0) + kDamagePerBulletLevel * No) / 100.0f);
    const int next = rifle->BulletUpdation + 1;
    // With 2 levels owned, level 3 shows a live button, level 4 shows a greyed one, and levels 1
    // and 2 show none.
    SetShown(BuyUpgradeButtonForBullets, No >= next);
    SetInteractable(BuyUpgradeButtonForBullets, No == next);
    // Skins count from 0, so level 3 is skin 2. BuyLevel reads this index later to choose what to
    // equip.
    NoBUlletTexture = No - 1;
    ShowBulletSkin(NoBUlletTexture);
    const int skin = No - 1;
    // A true flag means locked. A locked skin stays a preview, because TemporaryBulletMaterial is
    // not touched and RestoreBullets can still take it off.
    if (skin < (int)rifle->BulletTextureBool.size() && !rifle->BulletTextureBool[skin]) {
        // An owned level: its skin goes to the next mission (kept in memory; the file keeps
        // the skin that was last bought).
        if (skin < (int)NewMaterial.size()) TemporaryBulletMaterial = NewMaterial[skin];
        GameManager::Instance().BulletTextureNo = skin;
        rifle->_bulletTextureEquiped = skin;
        SetShown(BuyUpgradeButtonForBullets, false);
    }
}

void Zarn_PlayerSelection::OnScopeClick(int No) {
    PlayerAttributes* rifle = Displayed();
    if (!rifle || !LevelInRange(Track::Scope, No)) return;
    base_Vlaue_Upgrade* base = Base();
    ShowBar(UpgadeBarForRange, ((base ? base->range : 0) + kRangePerScopeLevel * No) / 100.0f);
    ShowBar(UpgadeBarForZoom, ((base ? base->zoom : 0) + kZoomPerScopeLevel * No) / 100.0f);
    SetShown(BuyUpgradeButtonForScope, true);
    if (base) {
        const std::vector<int>& reach = base->Range;
        // Levels start at 1, so this holds whenever the list has an entry. A level past the end
        // shows the last one: with Range {100, 200}, level 4 reads index 1 and shows 200.
        if (No <= (int)reach.size() || !reach.empty()) {
            if (No > (int)reach.size())
                warnings_.Warn("Gun shop: " + rifle->Name + " has no Range for scope level " + std::to_string(No) + " (Range holds " +
                               std::to_string(reach.size()) + "); showing the last");
            const int meters = reach[No <= (int)reach.size() ? No - 1 : reach.size() - 1];
            SetShown(base->CanvasScope, true);
            if (base->CanvasScopeText) base->CanvasScopeText->text = std::to_string(meters) + " Meter";
        } else {
            warnings_.Warn("Gun shop: " + rifle->Name + " has no Range list; the scope's reach is not shown");
        }
    }
    SetInteractable(BuyUpgradeButtonForScope, No == rifle->ScopeUpdation + 1);
    // An owned level cannot be bought again, so its button goes away. A later level keeps the
    // button, which is live only for the very next one.
    if (No <= rifle->ScopeUpdation) {
        SetShown(BuyUpgradeButtonForScope, false);
        scopenextval = No;
    } else {
        SetShown(BuyUpgradeButtonForScope, true);
    }
}

void Zarn_PlayerSelection::OnMagzineClick(int No) {
    PlayerAttributes* rifle = Displayed();
    if (!rifle || !LevelInRange(Track::Magazine, No)) return;
    base_Vlaue_Upgrade* base = Base();
    ShowBar(UpgadeBarForMagzine, ((base ? base->magzine : 0) + kMagazinePerLevel * No) / 100.0f);
    // Kept for BuyLevel, which works out magzinenextval from the last tapped level after a
    // purchase.
    MagzineClickNo = No;
    SetShown(BuyUpgradeButtonForMagzine, true);
    // One value serves both the label and magzinenextval, so the number shown and the number
    // stored for an owned level agree.
    const int clip = ClipSizeAt(current, No);
    if (base) {
        SetShown(base->CanvasMag, true);
        if (base->CanvasMagText) base->CanvasMagText->text = std::to_string(clip) + " Clip Size";
    }
    SetInteractable(BuyUpgradeButtonForMagzine, No == rifle->MagizeUpdation + 1);
    if (No <= rifle->MagizeUpdation) {
        SetShown(BuyUpgradeButtonForMagzine, false);
        magzinenextval = clip;
    } else {
        SetShown(BuyUpgradeButtonForMagzine, true);
    }
}

void Zarn_PlayerSelection::OnBuyforBullets() { BuyLevel(Track::Bullets); }
void Zarn_PlayerSelection::OnBuyForMagzine() { BuyLevel(Track::Magazine); }
void Zarn_PlayerSelection::OnBuyForScope() { BuyLevel(Track::Scope); }

// Every track buys the level after the ones owned, whatever level was tapped last: the buy
// button is only live for that one.
void Zarn_PlayerSelection::BuyLevel(Track track) {
    // The order matters: check that a next level exists, take the coins, change the live rifle,
    // bring its record up to date, then save and reload. Refusals happen before anything is
    // changed.
    PlayerAttributes* rifle = Displayed();
    if (!rifle) return;
    // A reference, so the increment below changes the rifle's own counter for the chosen track.
    int& level = track == Track::Bullets ? rifle->BulletUpdation
                 : track == Track::Magazine ? rifle->MagizeUpdation
                                            : rifle->ScopeUpdation;
    const std::vector<int>& prices =
        track == Track::Bullets ? rifle->BulletCoins : track == Track::Magazine ? rifle->MagzineCoins : rifle->ScopeCoins;
    // The count owned before buying is also the index of the level being bought. With 2 owned,
    // prices[2] is the price of level 3. It keeps the old count after ++level, and the skin flags
    // use it too.
    const int b = level;
    if (b < 0 || b >= (int)prices.size()) {
        Debug::Log("Gun shop: " + rifle->Name + "'s " + TrackName((int)track) + " track is complete (" + std::to_string(b) +
                   " of " + std::to_string(prices.size()) + " levels); nothing is bought");
        return;
    }
    if (!Pay(prices[b])) return;

    // The skin previewed on the bullets becomes the look RestoreBullets returns to, so leaving the
    // tab does not strip it.
    if (track == Track::Bullets && !BulletMeshRendrer1.empty() && BulletMeshRendrer1[0])
        TemporaryBulletMaterial = BulletMeshRendrer1[0]->material();
    ++level;
    int equippedBullet = rifle->_bulletTextureEquiped;
    Selection_Elements& ui = Selection_UI;
    switch (track) {
        case Track::Bullets: {
            rifle->Damage += kDamagePerBulletLevel;
            // The flag is cleared before tappedOwned is worked out, so the level just paid for
            // already counts as owned there.
            if (b < (int)rifle->BulletTextureBool.size()) rifle->BulletTextureBool[b] = false;
            else warnings_.Warn("Gun shop: " + rifle->Name + " has no bullet skin for bullet level " + std::to_string(b + 1));
            // The skin of the level just bought; a stale tap on another level cannot equip a locked one.
            const bool tappedOwned = NoBUlletTexture >= 0 && NoBUlletTexture < (int)rifle->BulletTextureBool.size() &&
                                     !rifle->BulletTextureBool[NoBUlletTexture];
            // Buying level 3 (b = 2) after tapping it equips skin 2. If level 5 was tapped last,
            // skin 4 is still locked and skin 2 is used. If level 1 was tapped last, its owned
            // skin 0 is equipped.
            equippedBullet = tappedOwned ? NoBUlletTexture : (b < (int)rifle->BulletTextureBool.size() ? b : equippedBullet);
            rifle->_bulletTextureEquiped = equippedBullet;
            GameManager::Instance().BulletTextureNo = equippedBullet;
            SetFill(ui.Speed_Bar, rifle->Damage / 100.0f);
            break;
        }
        case Track::Magazine:
            rifle->Magzine += kMagazinePerLevel;
            SetFill(ui.Magzine, rifle->Magzine / 100.0f);
            break;
        case Track::Scope:
            rifle->_Range += kRangePerScopeLevel;
            rifle->Zoom += kZoomPerScopeLevel;
            SetFill(ui.Handling_Bar, rifle->_Range / 100.0f);
            SetFill(ui.Acceleration_Bar, rifle->Zoom / 100.0f);
            break;
    }

    std::vector<PlayerSaveableAttributes>& records = SaveData::Instance.players;
    // The record gets the same amounts as the live rifle. The two must stay in step, and this has
    // to come before SaveProgress, or the coins would be spent without the level being saved.
    if (current < (int)records.size()) {
        PlayerSaveableAttributes& rec = records[current];
        switch (track) {
            case Track::Bullets:
                rec.BulletUpdation += 1;
                rec.damage += kDamagePerBulletLevel;
                if (b < (int)rifle->BulletTextureBool.size()) {
                    // A shorter saved list is padded with true, meaning locked, so that growing it
                    // does not give away the skins in between.
                    if ((int)rec.BulletTexturelocked.size() <= b) rec.BulletTexturelocked.resize(b + 1, true);
                    rec.BulletTexturelocked[b] = false;
                }
                rec.BulletTextureEquiped = equippedBullet;
                break;
            case Track::Magazine:
                rec.MagizeUpdation += 1;
                rec.mazine += kMagazinePerLevel;
                break;
            case Track::Scope:
                rec.ScopeUpdation += 1;
                rec.range += kRangePerScopeLevel;
                rec.zoom += kZoomPerScopeLevel;
                break;
        }
    } else {
        // No amounts are added on this path, because the rifle's own fields already include the
        // purchase.
        RifleRecords::WriteAll(Players, records);
    }
    Zarn_SaveLoad::SaveProgress();
    LocalLoadSavedPlayersData();

    switch (track) {
        case Track::Bullets:
            SetShown(BuyUpgradeButtonForBullets, false);
            SetFill(UggradeBarForBullets, 0);
            break;
        case Track::Magazine: SetShown(BuyUpgradeButtonForMagzine, false); break;
        case Track::Scope: SetShown(BuyUpgradeButtonForScope, false); break;
    }
    ShowCoins();
    if (track == Track::Magazine) magzinenextval = ClipSizeAt(current, MagzineClickNo);
    TintLevels();
}

// ---- rifle skins ------------------------------------------------------------------------

void Zarn_PlayerSelection::OnTextureS() {
    CameraHome();
    SetShown(TextureSlider, true);
    for (const Ref<GameObject>* p : {&ScrollView, &Bullets, &Magzine, &Scope}) SetShown(*p, false);
    PlayerAttributes* rifle = Displayed();
    if (rifle) {
        for (int i = 0; i < (int)TextureImage.size(); ++i) {
            // The slots are shared by all rifles, so those beyond this rifle's skins are hidden.
            const bool has = i < (int)rifle->Texture.size();
            if (TextureImage[i]) {
                TextureImage[i]->gameObject()->SetActive(has);
                if (has && i < (int)rifle->TextureImage.size()) TextureImage[i]->sprite = rifle->TextureImage[i];
            }
            if (i >= (int)PriceText.size() || !PriceText[i] || !has) continue;
            // A skin without a lock flag counts as unlocked and is priced "0", the same rule
            // TextureApply uses.
            const bool locked = i < (int)rifle->TextureLocked.size() && rifle->TextureLocked[i];
            if (!locked) PriceText[i]->text = "0";
            else if (i < (int)rifle->TexturePrice.size()) PriceText[i]->text = std::to_string(rifle->TexturePrice[i]);
            else {
                PriceText[i]->text = "-";
                warnings_.Warn("Gun shop: " + rifle->Name + " has no TexturePrice for rifle skin " + std::to_string(i) +
                               " (TexturePrice holds " + std::to_string(rifle->TexturePrice.size()) + "); it cannot be bought");
            }
        }
        // Recorded before any skin is tapped in this opening, as the look RevertSkinPreview puts
        // back.
        if (rifle->_renderer) TempMaterial = rifle->_renderer->material();
    }
    TintTabs(TextureMain);
    HideCanvases();
    ClearBars();
    RestoreBullets();
    HideBuyButtons();
    MarkEquippedSkin();
}

void Zarn_PlayerSelection::TextureApply(int no) {
    Debug::Log("this is it");
    PlayerAttributes* rifle = Displayed();
    if (!rifle) return;
    if (no < 0 || no >= (int)rifle->Texture.size()) {
        warnings_.Warn("Gun shop: " + rifle->Name + " has no rifle skin " + std::to_string(no) + " (Texture holds " +
                       std::to_string(rifle->Texture.size()) + "); the tap is ignored");
        return;
    }
    // Remembered for OnBuy, which buys this skin, and for RevertSkinPreview, which checks whether
    // it is still locked.
    No = no;
    const bool locked = no < (int)rifle->TextureLocked.size() && rifle->TextureLocked[no];
    if (locked) {
        SetShown(BuyButtonForTexture, true);
    } else {
        SetShown(BuyButtonForTexture, false);
        GunTextureNumberfor = no;
        EquipGunTexture(no);
        Debug::Log(std::to_string(no) + "NOOOO");
    }
    // A locked skin is only a preview: the skin panel's revert takes it off again.
    SetGunTexture(no);
    MarkEquippedSkin();
}

void Zarn_PlayerSelection::OnBuy() {
    Debug::Log("here");
    PlayerAttributes* rifle = Displayed();
    if (!rifle) return;
    // The flag is checked again here, so a second call after a purchase finds the skin unlocked
    // and takes no more coins.
    if (No < 0 || No >= (int)rifle->TextureLocked.size() || !rifle->TextureLocked[No]) {
        Debug::Log("Gun shop: rifle skin " + std::to_string(No) + " of " + rifle->Name + " is not for sale");
        return;
    }
    if (No >= (int)rifle->TexturePrice.size()) {
        warnings_.Warn("Gun shop: " + rifle->Name + " has no TexturePrice for rifle skin " + std::to_string(No) +
                       " (TexturePrice holds " + std::to_string(rifle->TexturePrice.size()) + "); it cannot be bought");
        return;
    }
    // Payment is the last check, so a skin without a price never costs anything.
    if (!Pay(rifle->TexturePrice[No])) return;
    SetShown(BuyButtonForTexture, false);
    rifle->TextureLocked[No] = false;
    std::vector<PlayerSaveableAttributes>& records = SaveData::Instance.players;
    if (current < (int)records.size()) {
        std::vector<bool>& saved = records[current].TextureLocked;
        // Padding with true keeps skins that the saved list did not yet cover locked.
        if ((int)saved.size() <= No) saved.resize(No + 1, true);
        saved[No] = false;
    }
    if (No < (int)PriceText.size() && PriceText[No]) PriceText[No]->text = "0";
    // Equipping saves the file (coins and the unlocked skin with it) and reloads the catalogue.
    EquipGunTexture(No);
    ShowCoins();
    MarkEquippedSkin();
}
