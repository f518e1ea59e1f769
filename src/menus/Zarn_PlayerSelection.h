// The gun shop: the player browses the rifles of the catalogue one at a time on a turning
// stand, sees their stats, buys locked rifles, upgrades the displayed rifle along three tracks
// (bullets, magazine, scope), buys and equips rifle and bullet skins, and takes the rifle on
// to the level selection, handing its clip size, zoom and skins to the mission.
//
// Browsing, buying and the way out live in Zarn_PlayerSelection.cpp; the upgrade view with
// its tracks and the skin panel in Zarn_PlayerSelectionUpgrades.cpp.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/RifleLoadout.h"
#include "core/Scenes.h"
#include "menus/CameraPos.h"
#include "menus/OnceLog.h"
#include "menus/PlayerAttributes.h"
#include "menus/base_Vlaue_Upgrade.h"
#include "platform/Audio.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Sequence.h"
#include "platform/Tween.h"
#include "platform/UI.h"

class AsyncOperation;

/// The widgets of the browsing screen.
struct Selection_Elements {
    Ref<GameObject> LoadingScreen;  ///< shown while the level selection loads
    Ref<Slider> FillBar;            ///< loading progress
    Ref<Image> lockedIndicator;     ///< padlock badge of a rifle not owned
    Ref<Text> availableCashText;    ///< the coin balance
    Ref<Text> nameText;             ///< the rifle's name
    Ref<Image> Speed_Bar;           ///< damage bar
    Ref<Image> Handling_Bar;        ///< range bar
    Ref<Image> Acceleration_Bar;    ///< zoom bar
    Ref<Image> Magzine;             ///< magazine bar
    Ref<Text> InfoText;             ///< what a level-gated rifle waits for
    Ref<Button> PlayLevelsBtn;      ///< on to the level selection
    Ref<Button> UpgradeButton;      ///< opens the upgrade view
    Ref<GameObject> NextBtn;        ///< next rifle
    Ref<GameObject> PrevBtn;        ///< previous rifle
    Ref<Button> buyBtn;             ///< buys the rifle; its first text child shows the price

    static void Reflect(Reflector<Selection_Elements>& r);
};

/// The gun shop screen.
class Zarn_PlayerSelection : public Behaviour {
public:
    // ---- browsing (designer fields, in the designers' order) ----
    int coinsToAdd = 0;                           ///< coins the developer shortcut adds
    Scenes PreviousScene = Scenes::MainMenu;      ///< where the back button goes
    Scenes NextScene = Scenes::LevelSelection;    ///< where the play button goes
    Selection_Elements Selection_UI;              ///< the screen's widgets
    std::vector<PlayerAttributes> Players;        ///< the catalogue
    int SequenceID = 0;                           ///< ad sequence id of the screen
    bool LoadingSequence = false;                 ///< show an interstitial and wait before loading
    int LoadingSequenceID = 0;                    ///< ad sequence id of the loading sequence
    std::shared_ptr<AsyncOperation> async;        ///< the pending scene load (runtime)
    int current = 0;                              ///< index of the rifle on display (runtime)
    Ref<Image> AvatarImage;                       ///< profile picture
    std::vector<std::shared_ptr<const Sprite>> AvatarSprite;  ///< avatar pictures by number
    Ref<Text> PlayerName;                         ///< profile name
    Vector3 CameraPosition;                       ///< camera home position (recorded at start)
    Quaternion Camerarotation;                    ///< camera home orientation (recorded at start)
    Ref<GameObject> _CamerPos;                    ///< the shop camera rig
    Ref<GameObject> NoTEnoughCoinsPanel;          ///< shown when coins are short
    Ref<AudioSource> Sfx_sound;                   ///< the scene's music
    std::vector<std::shared_ptr<const Material>> NewMaterial;  ///< bullet skins by number
    std::vector<Ref<MeshRenderer>> BulletMeshRendrer1;  ///< renderers of the bullet models (runtime)
    std::vector<Ref<GameObject>> BulletMeshRendrer;     ///< the bullet models, tagged "Bullet" (runtime)
    int GunTextureNumberfor = 0;                  ///< rifle skin handed to the mission
    int magzinenextval = -1;                      ///< clip size chosen in the upgrade view; -1 none
    int scopenextval = -1;                        ///< scope level chosen in the upgrade view; -1 none
    Ref<GameObject> unlockPreviousGunPanel;       ///< shown when the previous rifle is still locked
    int pressed = 0;                              ///< presses of the developer shortcut (runtime)

    // ---- upgrade view and skins ----
    std::vector<Ref<GameObject>> ObjectsToTurnOFF;  ///< hidden while the upgrade view is open
    std::vector<Ref<GameObject>> ObjectsToTurnOn;   ///< shown while the upgrade view is open
    Ref<Behaviour> Rotator;                       ///< the turntable that spins the rifle while browsing
    std::vector<::CameraPos> CameraPos;           ///< per rifle, the camera anchors of the tracks
    std::vector<Ref<Text>> BulletsButtonsPricetext;  ///< price labels of the bullet levels
    std::vector<Ref<Text>> ScopeButtonsPricetext;    ///< price labels of the scope levels
    std::vector<Ref<Text>> MagzineButtonsPricetext;  ///< price labels of the magazine levels
    Ref<GameObject> ScrollView;                   ///< holds the three track panels
    Ref<GameObject> Bullets;                      ///< bullet track panel
    Ref<GameObject> Scope;                        ///< scope track panel
    Ref<GameObject> Magzine;                      ///< magazine track panel
    Ref<GameObject> TextureSlider;                ///< rifle-skin panel
    std::vector<Ref<Image>> TextureImage;         ///< rifle-skin thumbnails
    std::vector<Ref<Text>> PriceText;             ///< rifle-skin price labels
    std::shared_ptr<const Material> TempMaterial;  ///< the rifle's material when the skin panel opened (runtime)
    Ref<GameObject> BuyButtonForTexture;          ///< buys the tapped rifle skin
    int No = 0;                                   ///< rifle skin last tapped (runtime)
    int NoBUlletTexture = 0;                      ///< bullet skin of the bullet level last tapped (runtime)
    std::vector<base_Vlaue_Upgrade> intial_val;   ///< per rifle: base values, scope reach, info labels
    Ref<Image> MagzineMain;                       ///< magazine tab
    Ref<Image> BulletMain;                        ///< bullet tab
    Ref<Image> ScopeMain;                         ///< scope tab
    Ref<Image> TextureMain;                       ///< skin tab
    std::shared_ptr<const Material> TemporaryBulletMaterial;  ///< bullet look restored after a preview (runtime)
    Ref<GameObject> BuyButtonIssue;               ///< the rifle buy button, restored when the view closes
    Ref<GameObject> Left;                         ///< previous-rifle button, restored when the view closes
    Ref<GameObject> right;                        ///< next-rifle button, restored when the view closes
    Ref<Image> UggradeBarForBullets;              ///< damage preview
    Ref<Image> UpgadeBarForRange;                 ///< range preview
    Ref<Image> UpgadeBarForZoom;                  ///< zoom preview
    Ref<Image> UpgadeBarForMagzine;               ///< magazine preview
    Ref<GameObject> BuyUpgradeButtonForBullets;   ///< buys the next bullet level
    Ref<GameObject> BuyUpgradeButtonForScope;     ///< buys the next scope level
    Ref<GameObject> BuyUpgradeButtonForMagzine;   ///< buys the next magazine level
    int MagzineClickNo = 0;                       ///< magazine level last tapped (runtime)

    // ---- the look of the level pips and the skin panel ----
    std::vector<Ref<Image>> BulletsLevelButtons;  ///< the bullet level buttons, tinted by state
    std::vector<Ref<Image>> ScopeLevelButtons;    ///< the scope level buttons, tinted by state
    std::vector<Ref<Image>> MagzineLevelButtons;  ///< the magazine level buttons, tinted by state
    Color OwnedLevelColor{0.22f, 0.62f, 0.36f, 1};  ///< a level already bought
    Color NextLevelColor{0.95f, 0.72f, 0.22f, 1};   ///< the level that can be bought now
    Color LaterLevelColor{0.24f, 0.27f, 0.32f, 1};  ///< a level further on
    Ref<RectTransform> EquippedSkinMarker;        ///< ring moved over the equipped rifle skin

    // ---- browsing ----
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void Previous();
    void Next();
    void BuyCurrentPlayerWithCashPrice(GameObject* Panel);
    /// The bound form of the buy button (its panel argument is not used).
    void BuyCurrentPlayer() { BuyCurrentPlayerWithCashPrice(nullptr); }
    void PlayLevels();
    void BackBtn();
    void DeveloperButton();
    void ShowAds(int id, std::string SceneName);
    void UpdateUI();
    void InitializeGame();

    // ---- catalogue and save records ----
    void LocalLoadSavedPlayersData();
    void LocalSavePlayersData();
    void SetGunTexture(int equippedTexture);
    void ApplyBuyGunTexture();
    void EquipGunTexture(int textureId);

    // ---- upgrade view and skins ----
    void OnUpgradeButton();
    void OnUpgradeButtonBack();
    void OnBullets();
    void OnMagzine();
    void OnScope();
    void OnTextureS();
    void OnBulletClick(int No);
    void OnScopeClick(int No);
    void OnMagzineClick(int No);
    void OnBuyforBullets();
    void OnBuyForMagzine();
    void OnBuyForScope();
    void TextureApply(int no);
    void OnBuy();
    void AssignPriceText();

    /// The rifle on display, or null when the catalogue is empty.
    PlayerAttributes* Displayed();
    /// True while the player cannot take rifle i into a mission (not bought, or its level not reached).
    bool IsLocked(int i) const;
    /// The clip size the mission gets for rifle i at magazine level `level` (0: no upgrade).
    int ClipSizeAt(int i, int level);
    /// The zoom limit the mission gets for rifle i at scope level `level` (0: no upgrade).
    float ZoomAt(int i, int level);

    static void Reflect(Reflector<Zarn_PlayerSelection>& r);

    /// Clip size of a rifle with no magazine upgrade when its intial_val names none: the
    /// mission's own starting value.
    static constexpr int kBaseClipSize = RifleLoadout::kBaseClipSize;
    /// Zoom limit of a rifle with no scope upgrade: the mission's own starting value.
    static constexpr float kBaseZoomValue = RifleLoadout::kBaseZoomValue;

private:
    // Upgrade-view steps shared by the operations above.
    void ClearBars();
    void HideBuyButtons();
    void HideCanvases();
    void RevertSkinPreview();
    void RestoreBullets();
    void CollectBullets();
    void ShowBulletSkin(int skin);
    void ShowPlainBullets();
    void CameraTo(const Ref<Transform>& anchor);
    void CameraHome();
    void TintTabs(const Ref<Image>& open);
    void ShowTrack(const Ref<GameObject>& panel);
    void TintLevels();
    void MarkEquippedSkin();
    void ShowCoins();
    bool Pay(int price);
    /// The levels bought on a track and its price list, for the buy steps.
    enum class Track { Bullets, Magazine, Scope };
    void BuyLevel(Track track);
    bool LevelInRange(Track track, int level);
    base_Vlaue_Upgrade* Base();
    ::CameraPos* Anchors();
    Sequence LoadingSequenceRun(std::string scene);

    OnceLog warnings_;
    std::shared_ptr<const Material> plainBullets_;  // the bullet models' own look, before any skin
    TweenHandle cameraMove_;
    bool upgradeViewOpen_ = false;
    bool leaving_ = false;  // the play button has started the way out
};
