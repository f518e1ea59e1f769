// The level grid, the selection ring and the main menu's logic that the scenarios cannot
// reach: button order and locks, ring exclusivity, the profile's checks and fallbacks, the
// store and more-games addresses, and what a reset refreshes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/PrefsKeys.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "menus/ObjectRotator.h"
#include "menus/Zarn_LevelSelection.h"
#include "menus/Zarn_MainMenu.h"
#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/Object.h"
#include "platform/Prefs.h"
#include "platform/Services.h"
#include "platform/UI.h"
#include "support/GameTest.h"

namespace {

// Searches inactive objects too, since the tests look up panels and loading screens that start
// hidden, and returns the first match. A missing name records a non-fatal failure and yields null;
// callers dereference the result directly, so the message names the missing object before the test
// goes down.
GameObject* Named(const std::string& name) {
    for (Transform* t : Object::FindObjectsOfType<Transform>(true))
        if (t->name() == name) return t->gameObject();
    ADD_FAILURE() << "no object " << name;
    return nullptr;
}

// ---- level selection --------------------------------------------------------------------

// A level button as the grid holds it: label, ring, lock overlay.
std::string LevelButton(const std::string& name, bool withImage = true) {
    // The order of the children matters: Open reaches the lock overlay by position, so Lock has to
    // stay the third child. Without the image the button itself remains, which is how the test for
    // image-less buttons gets its case.
    return R"({"name": ")" + name + R"(", "components": [)" + (withImage ? R"({"type": "Image"}, )" : "") +
           R"({"type": "Button"}], "children": [
             {"name": "Label", "components": [{"type": "Text"}]},
             {"name": "Ring", "components": [{"type": "ObjectRotator", "fields": {"RotarSpeed": 90}}]},
             {"name": "Lock"}]})";
}

// Each test describes its buttons as JSON, lets Grid build a scene around them and run one frame,
// then reads the state the selection component gave them.
class LevelSelectionTest : public GameTest {
protected:
    // `playable` goes into the scene as PlayableLevels and `locked` as Locked. Saved progress is
    // not a parameter: it has to be in SaveData before the call, because the buttons are opened
    // during the frame that runs in here.
    Zarn_LevelSelection* Grid(const std::vector<std::string>& buttons, bool locked, int playable) {
        std::string list;
        // The comma goes before every entry but the first, so that the children array stays valid
        // JSON for one button or for many.
        for (const std::string& b : buttons) list += (list.empty() ? "" : ", ") + b;
        LoadSceneText(R"({"objects": [
          {"id": "panel", "name": "Levels", "children": [)" + list + R"(]},
          {"id": "brief", "name": "Brief", "active": false},
          {"id": "loading", "name": "Loading", "active": false},
          {"id": "ls", "name": "LS", "components": [{"type": "AutoType"}, {"type": "Zarn_LevelSelection", "fields": {
             "PreviousScene": "SplashScreen", "Locked": )" + std::string(locked ? "true" : "false") +
                      R"(, "PlayableLevels": )" + std::to_string(playable) + R"(,
             "LevelsPanel": "#panel", "objectivePanel": "#brief", "LoadingScreen": "#loading",
             "Type": "#ls/AutoType", "AvatarImages": []}}]}]})");
        // The component fills LevelButtons in this frame; callers index the list as soon as they
        // have the pointer.
        Step(1);
        return Object::FindObjectOfType<Zarn_LevelSelection>();
    }
    // Names count from 1, because the component takes the level number from the button's name:
    // Buttons(8) gives "1" to "8".
    std::vector<std::string> Buttons(int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) out.push_back(LevelButton(std::to_string(i)));
        return out;
    }
    // Returns whether the level can be chosen, and on the way checks that the other signs agree:
    // an open level has its lock hidden, a label with text and a white image, while a locked one
    // shows the lock, an empty label and the locked tint. Callers therefore need to compare only
    // one flag.
    static bool Open(Button* b) {
        const bool interactable = b->interactable();
        // Child 2 is Lock, after Label and Ring.
        const bool lockHidden = !b->transform()->GetChild(2)->gameObject()->activeSelf();
        const bool labelled = !b->GetComponentInChildren<Text>(true)->text.empty();
        EXPECT_EQ(interactable, lockHidden) << b->name();
        EXPECT_EQ(interactable, labelled) << b->name();
        // A button may lack an image; then there is no tint to compare.
        if (Image* img = b->GetComponent<Image>())
            EXPECT_EQ(img->color, interactable ? Color::white() : Zarn_LevelSelection::kLockedTint) << b->name();
        return interactable;
    }
};

// With Locked set, the count of open levels is the smallest of saved level, playable count and
// buttons present: level 9 with 6 playable opens 6, and level 0 opens none. Without it the saved
// level plays no part, so 10 playable levels over 8 buttons open 8.
TEST_F(LevelSelectionTest, OpensLevelsByProgressAndPlayableCount) {
    struct Case {
        bool locked;
        int saved, playable, open;
    } cases[] = {{true, 3, 6, 3}, {true, 9, 6, 6}, {true, 1, 6, 1}, {false, 1, 6, 6}, {false, 3, 10, 8}, {true, 0, 6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "locked " << c.locked << " Level " << c.saved << " playable " << c.playable);
        // Progress is set after the reset and before Grid, so that each case starts from its own
        // values and the component finds them when it starts.
        GameSession::Reset();
        SaveData::Instance.Level = c.saved;
        GameManager::Instance().Initialized = true;
        Zarn_LevelSelection* ls = Grid(Buttons(8), c.locked, c.playable);
        // Stops here on a wrong count, since the loop and the label check below index the list.
        ASSERT_EQ(ls->LevelButtons.size(), 8u);
        int open = 0;
        for (size_t i = 0; i < ls->LevelButtons.size(); ++i) {
            const bool isOpen = Open(ls->LevelButtons[i].get());
            // Comparing by index proves that the open levels are the first ones without gaps,
            // which the total alone would not.
            EXPECT_EQ(isOpen, (int)i < c.open) << "level " << i + 1;
            open += isOpen;
        }
        EXPECT_EQ(open, c.open);
        // With nothing open the first label is empty, so its text can be checked only when at
        // least one level is open.
        if (c.open > 0) EXPECT_EQ(ls->LevelButtons[0]->GetComponentInChildren<Text>(true)->text, "1");
        // The total is the configured count and is not cut to the buttons: the case with 10
        // playable levels expects 10 although the grid has 8.
        EXPECT_EQ(GameManager::totalLevelsCount, c.playable);
        // Clears this case's objects, so that the lookup by type in the next round finds the new
        // component.
        DestroyAll();
    }
}

// Sorting the names as text would give 1, 10, 2; the expected order 1, 2, 10 needs them compared
// as numbers. "Help" has no number, so it is dropped from the list with a warning, leaving three
// of the four.
TEST_F(LevelSelectionTest, ButtonsAreOrderedByTheirNumbersAndOddOnesLeftOut) {
    Zarn_LevelSelection* ls = Grid({LevelButton("10"), LevelButton("2"), LevelButton("Help"), LevelButton("1", false)},
                                   false, 6);
    ASSERT_EQ(ls->LevelButtons.size(), 3u);
    EXPECT_EQ(ls->LevelButtons[0]->name(), "1");
    EXPECT_EQ(ls->LevelButtons[1]->name(), "2");
    EXPECT_EQ(ls->LevelButtons[2]->name(), "10");
    EXPECT_TRUE(Logged("button \"Help\" under LevelsPanel is not named after a level number", LogLevel::Warning));
    EXPECT_TRUE(ls->LevelButtons[0]->interactable()) << "a button without an image still opens";
}

// Chooses two levels in a row, first through the button's click event and then by a direct call,
// so that the second choice has to switch off the ring of the first.
TEST_F(LevelSelectionTest, ChoosingALevelOpensItsBriefingAndSpinsOnlyItsRing) {
    Zarn_LevelSelection* ls = Grid(Buttons(5), false, 5);
    // Takes the level number, which starts at 1, while the list starts at 0. The search includes
    // inactive children because the rings of unchosen levels are switched off.
    auto ring = [&](int level) { return ls->LevelButtons[level - 1]->GetComponentInChildren<ObjectRotator>(true); };
    for (int level = 1; level <= 5; ++level) EXPECT_FALSE(ring(level)->enabled()) << level;
    // Index 1 is level 2; going through onClick also proves that the component connected the
    // button to its own level number.
    ls->LevelButtons[1]->onClick.Invoke();
    EXPECT_EQ(GameManager::Instance().CurrentLevel, 2);
    EXPECT_TRUE(Named("Brief")->activeSelf());
    ls->PlayLevel(4);
    for (int level = 1; level <= 5; ++level) {
        // Both the component and its object must follow the choice: a ring that was merely
        // disabled would stand still but remain visible.
        EXPECT_EQ(ring(level)->enabled(), level == 4) << level;
        EXPECT_EQ(ring(level)->gameObject()->activeSelf(), level == 4) << level;
    }
    StepSeconds(1.0);
    // RotarSpeed 90 for one second gives 90 degrees. The tolerance of 2 covers one frame more or
    // less, which at 1/60 s is 1.5 degrees.
    EXPECT_NEAR(ring(4)->rotateDegree, 90.0f, 2.0f);
    // Ring 2 was switched off again before any frame ran, so it has not turned at all.
    EXPECT_FLOAT_EQ(ring(2)->rotateDegree, 0.0f);
}

// Covers the two ways out: the key changes the scene within one frame, while the button shows the
// loading screen and loads in the background over several frames.
TEST_F(LevelSelectionTest, BackKeyLeavesAtOnceAndTheBackButtonBehindTheLoadingScreen) {
    Grid(Buttons(2), false, 2);
    KeyDown(KeyCode::Escape);
    Step(1);
    EXPECT_EQ(ActiveScene(), "SplashScreen") << "in the frame of the key: no loading screen, no background load";
    // Released before the second half, so that a key still held cannot leave the new scene in
    // place of the button.
    KeyUp(KeyCode::Escape);
    Step(1);

    GameSession::Reset();
    GameManager::Instance().Initialized = true;
    // Held as a Ref, not a plain pointer, because the component is destroyed when the new scene
    // takes over; the Ref then tests false, which is what the end of this test checks.
    Ref<Zarn_LevelSelection> ls = Grid(Buttons(2), false, 2);
    ls->BackBtn();
    EXPECT_TRUE(Named("Loading")->activeSelf());
    EXPECT_EQ(Prefs::GetInt(PrefsKeys::SHOW_GARAGE), 1);
    ASSERT_TRUE(ls->async);
    // A shared copy keeps the operation alive after the component that started it has gone with
    // its scene.
    std::shared_ptr<AsyncOperation> op = ls->async;
    Step(1);
    EXPECT_TRUE(ls) << "a background load takes a few frames";
    EXPECT_GT(op->progress(), 0.0f);
    // The limit of 10 frames turns a load that never finishes into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 10 && !op->isDone(); ++i) Step(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_FALSE(ls);
    EXPECT_EQ(ActiveScene(), "SplashScreen");
}

TEST_F(LevelSelectionTest, AnAvatarNumberTheListLacksShowsTheFirstAndWarnsOnce) {
    // Stored before the scene loads, because the component picks the picture while it starts. The
    // list below holds pictures 0 and 1 only.
    Prefs::SetInt(PrefsKeys::Avatar, 7);
    LoadSceneText(R"({"objects": [
      {"id": "av", "name": "Avatar", "components": [{"type": "Image"}]},
      {"name": "LS", "components": [{"type": "Zarn_LevelSelection", "fields": {
         "AvatarImage": "#av/Image", "AvatarImages": ["builtin:circle", "builtin:ring"]}}]}]})");
    Step(1);
    Image* avatar = Named("Avatar")->GetComponent<Image>();
    ASSERT_TRUE(avatar->sprite);
    EXPECT_EQ(avatar->sprite->name, "builtin:circle");
    EXPECT_TRUE(avatar->preserveAspect);
    EXPECT_EQ(logs.Count(LogLevel::Warning, "Zarn_LevelSelection.AvatarImages has no picture 7 (it holds 2)"), 1);
}

// The turning axis takes its angle from rotateDegree and not from the angle it started with: Z at
// 90 degrees per second reaches 45 after half a second, not 30 + 45. With Ubnscaledealtatime set,
// the speed counts per frame: 3 x 30 gives 90, and 30 x 30 = 900 comes round to 180.
TEST_F(LevelSelectionTest, RingTurnsAboutItsAxisKeepingTheOtherAngles) {
    struct Case {
        const char* axis;
        bool perFrame;
        float speed;
        Vector3 expected;  // after 30 frames of 1/60 s from (10, 20, 30)
    } cases[] = {{"Z", false, 90, {10, 20, 45}},
                 {"X", false, 90, {45, 20, 30}},
                 {"Y", true, 3, {10, 90, 30}},
                 {"Z", true, 30, {10, 20, 180}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        LoadSceneText(std::string(R"({"objects": [{"name": "Ring", "rotation": [10, 20, 30], "components": [
          {"type": "ObjectRotator", "fields": {"RotateAxis": ")") + c.axis + R"(", "Ubnscaledealtatime": )" +
                      (c.perFrame ? "true" : "false") + R"(, "RotarSpeed": )" + std::to_string(c.speed) + "}}]}]}");
        Step(1);
        auto* r = Object::FindObjectOfType<ObjectRotator>();
        // Drops what the first frame added, so that exactly 30 frames count.
        r->rotateDegree = 0;
        Step(30);
        const Vector3 e = r->transform()->localEulerAngles();
        // Different Euler angles can describe one rotation, so the expected angles also go through
        // a quaternion and come back in the same form as the measured ones.
        const Vector3 want = Quaternion::Euler(c.expected).eulerAngles();
        EXPECT_NEAR(e.x, want.x, 0.5f);
        EXPECT_NEAR(e.y, want.y, 0.5f);
        EXPECT_NEAR(e.z, want.z, 0.5f);
        DestroyAll();
    }
    // At 100 degrees per frame the sum passes 360 within these five frames, so the angle must have
    // been wrapped to stay in the range from 0 up to but not including 360.
    LoadSceneText(R"({"objects": [{"name": "Ring", "components": [
      {"type": "ObjectRotator", "fields": {"Ubnscaledealtatime": true, "RotarSpeed": 100}}]}]})");
    Step(5);
    EXPECT_GE(Object::FindObjectOfType<ObjectRotator>()->rotateDegree, 0.0f);
    EXPECT_LT(Object::FindObjectOfType<ObjectRotator>()->rotateDegree, 360.0f);
}

// ---- main menu --------------------------------------------------------------------------

class MoreGamesMediator : public AdMediator {
public:
    void Initialize(AdConsent) override {}
    void ShowInterstitial(int) override {}
    void ShowRewardedVideo(int) override {}
    void LoadRewardedVideo(int) override {}
    bool IsRewardedVideoAvailable(int) override { return false; }
    void ShowBanner(int) override {}
    void HideBanner() override {}
    void ShowNativeAd(GameObject*, int) override {}
    void HideNativeAd(int) override {}
    void ShowIconAd(GameObject*, int) override {}
    void DestroyIconAd(GameObject*, int) override {}
    // The one answer the more-games test needs; the other calls do nothing or report that no video
    // is available.
    std::string MoreGamesURL() override { return "https://games.example.org/zarn"; }
};

// The ad mediator is shared by the whole program, so the fixture notes the current one when it is
// built and puts it back after each test.
class MainMenuTest : public GameTest {
protected:
    void TearDown() override {
        // The more-games test installs a mediator that is a local variable and has ended by now,
        // so the pointer is replaced before the base class tears down the rest.
        AdMediator::SetInstance(previous_);
        GameTest::TearDown();
    }
    // Builds a menu with three flags, two avatar pictures, two profile images and two avatar
    // chips, then runs one frame so that the component has applied preferences and save data.
    // Whatever a test wants the menu to find at start must be stored before this call.
    Zarn_MainMenu* Menu() {
        LoadSceneText(R"({"objects": [
          {"id": "panel", "name": "AvatarPanel", "active": false},
          {"id": "exit", "name": "ExitDialogue"},
          {"id": "field", "name": "Field", "components": [{"type": "InputField", "fields": {"textComponent": "#fieldText/Text"}}],
           "children": [{"id": "fieldText", "name": "FieldText", "components": [{"type": "Text"}]}]},
          {"id": "create", "name": "Create", "components": [{"type": "Image"}, {"type": "Button"}]},
          {"id": "name", "name": "MenuName", "components": [{"type": "Text"}]},
          {"id": "coins", "name": "Coins", "components": [{"type": "Text"}]},
          {"id": "flag", "name": "Flag", "components": [{"type": "Image"}]},
          {"id": "a0", "name": "Avatar0", "components": [{"type": "Image"}]},
          {"id": "a1", "name": "Avatar1", "components": [{"type": "Image"}]},
          {"id": "chip0", "name": "Chip0", "children": [{"name": "Selected", "active": false}]},
          {"id": "chip1", "name": "Chip1", "children": [{"name": "Selected", "active": false}]},
          {"id": "mOn", "name": "MusicOn", "components": [{"type": "Image"}, {"type": "Button", "fields": {"interactable": false}}]},
          {"id": "mOff", "name": "MusicOff", "components": [{"type": "Image"}, {"type": "Button"}]},
          {"id": "sOn", "name": "SoundOn", "components": [{"type": "Image"}, {"type": "Button"}]},
          {"id": "sOff", "name": "SoundOff", "components": [{"type": "Image"}, {"type": "Button"}]},
          {"id": "slider", "name": "Sensitivity", "components": [{"type": "Image"}, {"type": "Slider", "fields": {"minValue": 0.5, "maxValue": 5, "value": 1,
             "onValueChanged": [{"target": "#menu/Zarn_MainMenu", "method": "OnSliderChangeVal"}]}}]},
          {"id": "menu", "name": "Menu", "components": [{"type": "AudioSource"}, {"type": "Zarn_MainMenu", "fields": {
             "NextScene": "LevelSelection", "ExitDialogue": "#exit", "AvatarPanel": "#panel",
             "PlayerName": "#fieldText/Text", "Create": "#create/Button",
             "Flags": ["builtin:white", "builtin:ring", "builtin:circle"], "Avatar": ["builtin:circle", "builtin:ring"],
             "PlayerAvatarImage": ["#a0/Image", "#a1/Image"], "PlayerNameForProfile": "#field/InputField",
             "PlayerNameForMainMenu": "#name/Text", "MusicOn": "#mOn/Button", "MusicOff": "#mOff/Button",
             "SoundOn": "#sOn/Button", "SoundOff": "#sOff/Button", "Sensitivity_Val": "#slider/Slider",
             "SfxSound": "#menu/AudioSource", "CoinsText": "#coins/Text", "FlagImageToReplace": "#flag/Image",
             "AvatarChoices": ["#chip0", "#chip1"]}}]}]})");
        Step(1);
        return Object::FindObjectOfType<Zarn_MainMenu>();
    }
    static Button* ButtonNamed(const char* name) { return Named(name)->GetComponent<Button>(); }
    AdMediator* previous_ = AdMediator::Instance();
};

// Only the ends are trimmed: the space inside "Ada Lovelace" stays. The function is static, so no
// scene is needed.
TEST_F(MainMenuTest, TrimsWhiteSpaceAtBothEnds) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"   ", ""}, {"\t\n ", ""}, {"Ada", "Ada"}, {"  Ada  ", "Ada"},
                 {"\tAda Lovelace \r\n", "Ada Lovelace"}, {" a ", "a"}};
    for (const Case& c : cases) EXPECT_EQ(Zarn_MainMenu::Trimmed(c.in), c.out) << "[" << c.in << "]";
}

// The names alternate between blank and filled, so the button has to be switched back off as well
// as on.
TEST_F(MainMenuTest, CreateIsEnabledOnlyForANonBlankName) {
    Menu();
    auto* field = Named("Field")->GetComponent<InputField>();
    struct Case {
        const char* name;
        bool enabled;
    } cases[] = {{"", false}, {"    ", false}, {"  Ghost ", true}, {"\t", false}, {"G", true}};
    for (const Case& c : cases) {
        field->SetText(c.name);
        // The button is checked a frame after the text changes, which gives the menu time to
        // react.
        Step(1);
        EXPECT_EQ(ButtonNamed("Create")->interactable(), c.enabled) << "[" << c.name << "]";
    }
}

// Creating a profile takes two steps: ChangeFiled stores and shows the trimmed name, but only
// ONCreate closes the panel and writes firsttime. A player who quits in between is asked again at
// the next launch.
TEST_F(MainMenuTest, TheProfileCountsAsCreatedOnlyWhenConfirmed) {
    Zarn_MainMenu* menu = Menu();
    EXPECT_TRUE(Named("AvatarPanel")->activeSelf()) << "first launch";
    EXPECT_FALSE(Prefs::HasKey(PrefsKeys::firsttime)) << "not before the player confirms";
    Named("Field")->GetComponent<InputField>()->SetText("  Ghost  ");
    menu->ChangeFiled();
    EXPECT_EQ(Prefs::GetString(PrefsKeys::PlayerName), "Ghost");
    EXPECT_EQ(Named("MenuName")->GetComponent<Text>()->text, "Ghost");
    EXPECT_FALSE(Prefs::HasKey(PrefsKeys::firsttime));
    menu->ONCreate();
    EXPECT_FALSE(Named("AvatarPanel")->activeSelf());
    EXPECT_EQ(Prefs::GetInt(PrefsKeys::firsttime), 1);

    // The preferences outlive the objects, so building the menu again stands for a second launch.
    DestroyAll();
    Menu();
    EXPECT_FALSE(Named("AvatarPanel")->activeSelf()) << "a returning player";
    EXPECT_EQ(Named("MenuName")->GetComponent<Text>()->text, "Ghost");
    EXPECT_EQ(Named("Field")->GetComponent<InputField>()->text(), "Ghost");
}

TEST_F(MainMenuTest, StoredPictureNumbersOutsideTheListsShowTheFirstPictureWithOneWarning) {
    Prefs::SetInt(PrefsKeys::firsttime, 1);
    Prefs::SetInt(PrefsKeys::Flag, 9);
    Prefs::SetInt(PrefsKeys::Avatar, -4);
    // The menu is built twice, yet each warning may appear only once; the memory of what was
    // reported must therefore outlive the menu object.
    Menu();
    DestroyAll();
    Menu();
    EXPECT_EQ(Named("Flag")->GetComponent<Image>()->sprite->name, "builtin:white");
    EXPECT_EQ(Named("Avatar0")->GetComponent<Image>()->sprite->name, "builtin:circle");
    EXPECT_EQ(Named("Avatar1")->GetComponent<Image>()->sprite->name, "builtin:circle");
    // The mark follows the picture shown, number 0, and not the stored -4.
    EXPECT_TRUE(Named("Chip0")->transform()->Find("Selected")->gameObject()->activeSelf());
    EXPECT_EQ(logs.Count(LogLevel::Warning, "Zarn_MainMenu.Flags has no picture 9 (it holds 3)"), 1);
    EXPECT_EQ(logs.Count(LogLevel::Warning, "Zarn_MainMenu.Avatar has no picture -4 (it holds 2)"), 1);
}

TEST_F(MainMenuTest, ChoosingAPictureStoresItsNumberAndMarksIt) {
    Zarn_MainMenu* menu = Menu();
    menu->OnAvatarClick(1);
    menu->OnClickFlag(2);
    EXPECT_EQ(Prefs::GetInt(PrefsKeys::Avatar), 1);
    EXPECT_EQ(Prefs::GetInt(PrefsKeys::Flag), 2);
    EXPECT_EQ(Named("Avatar1")->GetComponent<Image>()->sprite->name, "builtin:ring");
    EXPECT_EQ(Named("Flag")->GetComponent<Image>()->sprite->name, "builtin:circle");
    EXPECT_FALSE(Named("Chip0")->transform()->Find("Selected")->gameObject()->activeSelf());
    EXPECT_TRUE(Named("Chip1")->transform()->Find("Selected")->gameObject()->activeSelf());
    // 3 is just past the last flag (2) and beyond the last avatar (1), and -1 is just below the
    // first. Each must leave the earlier valid choice stored.
    for (int bad : {3, -1, 100}) {
        menu->OnClickFlag(bad);
        menu->OnAvatarClick(bad);
        EXPECT_EQ(Prefs::GetInt(PrefsKeys::Flag), 2) << bad;
        EXPECT_EQ(Prefs::GetInt(PrefsKeys::Avatar), 1) << bad;
    }
    EXPECT_TRUE(Logged("Zarn_MainMenu: there is no flag 100; the choice is ignored", LogLevel::Warning));
}

// Music and sound are silenced in different ways: music off mutes the menu's own audio source,
// sound off pauses the listener. The mixed cases show that neither setting touches the other. In
// each pair the button that can be pressed is the one that would change the current state.
TEST_F(MainMenuTest, StartingWithMusicOffEnablesMusicOnAndMutesTheMusic) {
    struct Case {
        bool music, sound;
    } cases[] = {{false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "music " << c.music << " sound " << c.sound);
        GameSession::Reset();
        GameManager::Instance().Initialized = true;
        SaveData::Instance._music = c.music;
        SaveData::Instance._sound = c.sound;
        Menu();
        // With the music on the buttons keep their designed states (MusicOn locked, MusicOff open).
        EXPECT_EQ(ButtonNamed("MusicOn")->interactable(), !c.music);
        EXPECT_TRUE(ButtonNamed("MusicOff")->interactable() == c.music);
        EXPECT_EQ(Named("Menu")->GetComponent<AudioSource>()->mute, !c.music);
        EXPECT_EQ(ButtonNamed("SoundOn")->interactable(), !c.sound);
        EXPECT_EQ(ButtonNamed("SoundOff")->interactable(), c.sound);
        EXPECT_EQ(AudioListener::pause(), !c.sound);
        DestroyAll();
    }
}

TEST_F(MainMenuTest, ResetShowsTheFreshProgressAndSettingsAndKeepsTheProfile) {
    Prefs::SetInt(PrefsKeys::firsttime, 1);
    Prefs::SetString(PrefsKeys::PlayerName, "Ghost");
    GameManager::Instance().Initialized = true;
    SaveData::Instance.Coins = 750;
    SaveData::Instance.Level = 4;
    Zarn_MainMenu* menu = Menu();
    EXPECT_EQ(Named("Coins")->GetComponent<Text>()->text, "750");
    // Moves the settings away from their fresh values first, so that the checks after the reset
    // prove a change.
    menu->OnMusicOff();
    menu->OnSoundOff();
    // Setting the slider fires its onValueChanged event, which the scene connects to
    // OnSliderChangeVal; that is how the value reaches the save data.
    Named("Sensitivity")->GetComponent<Slider>()->SetValue(4.0f);
    EXPECT_FLOAT_EQ(SaveData::Instance._sensitivity, 4.0f);

    menu->ResetSaveData();
    EXPECT_EQ(SaveData::Instance.Coins, 0);
    EXPECT_EQ(SaveData::Instance.Level, 1);
    EXPECT_EQ(Named("Coins")->GetComponent<Text>()->text, "0");
    EXPECT_FALSE(ButtonNamed("MusicOn")->interactable());
    EXPECT_TRUE(ButtonNamed("MusicOff")->interactable());
    EXPECT_FALSE(ButtonNamed("SoundOn")->interactable());
    EXPECT_TRUE(ButtonNamed("SoundOff")->interactable());
    EXPECT_FALSE(Named("Menu")->GetComponent<AudioSource>()->mute);
    EXPECT_FALSE(AudioListener::pause());
    // The slider must show the fresh setting, 2.5, and not the 1 written in the scene or the 4 set
    // above.
    EXPECT_FLOAT_EQ(Named("Sensitivity")->GetComponent<Slider>()->value(), 2.5f);
    // Name and firsttime are kept in the preferences, apart from the save data that the reset
    // clears, so the player is not asked for a profile again.
    EXPECT_EQ(Prefs::GetString(PrefsKeys::PlayerName), "Ghost");
    EXPECT_EQ(Prefs::GetInt(PrefsKeys::firsttime), 1);
}

TEST_F(MainMenuTest, RateOpensTheStoresDetailsPageAndMoreGamesTheMediatorsAddress) {
    Zarn_MainMenu* menu = Menu();
    const std::string store = Zarn_MainMenu::StoreDetailsURL();
    EXPECT_EQ(store, "https://play.google.com/store/apps/details?id=" + Application::identifier());
    menu->ShowRateUs();
    // back() on an empty list is undefined, so the test stops here if nothing was opened.
    ASSERT_FALSE(Application::openedURLs().empty());
    EXPECT_EQ(Application::openedURLs().back(), store);

    AdMediator::SetInstance(nullptr);
    // Without a mediator there is no address to open: the count must stay the same and a warning
    // is logged.
    const size_t opened = Application::openedURLs().size();
    menu->MoreFunBtn();
    EXPECT_EQ(Application::openedURLs().size(), opened);
    EXPECT_TRUE(Logged("Mediar Ads Instance Not Found !", LogLevel::Warning));
    MoreGamesMediator ads;
    AdMediator::SetInstance(&ads);
    menu->MoreFunBtn();
    EXPECT_EQ(Application::openedURLs().back(), "https://games.example.org/zarn");
}

TEST_F(MainMenuTest, BackKeyAsksBeforeLeavingAndExitQuits) {
    Zarn_MainMenu* menu = Menu();
    // The scene has the dialogue active, so it is hidden first; the frame without a key then shows
    // that it stays hidden until Escape is pressed.
    Named("ExitDialogue")->SetActive(false);
    Step(1);
    EXPECT_FALSE(Named("ExitDialogue")->activeSelf());
    KeyDown(KeyCode::Escape);
    Step(1);
    KeyUp(KeyCode::Escape);
    EXPECT_TRUE(Named("ExitDialogue")->activeSelf());
    EXPECT_FALSE(Application::isQuitting());
    // Exit only marks the application as quitting, so the test can go on and read the flag.
    menu->Exit();
    EXPECT_TRUE(Application::isQuitting());
}

}  // namespace
