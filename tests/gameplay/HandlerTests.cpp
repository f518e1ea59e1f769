// The gameplay handler: what the level start prepares (traffic, rig, limits, zoom floor,
// wanderers, saved settings, rifle skin), the choice of a wanderer's next point, the ammunition
// counter, the three timings of the controls' return after a bullet-camera shot, the settings
// handlers and the instruction panel, and what an incomplete designer array costs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "gameplay/FPSController.h"
#include "gameplay/Handler.h"
#include "gameplay/Wanderer.h"
#include "platform/Audio.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "support/GameTest.h"

namespace {

// n records of one JSON text, as a JSON array.
std::string Repeat(const std::string& record, int n) {
    // Builds a designer array with the same entry n times, and n = 0 gives "[]". The record goes
    // in verbatim, so a string entry has to bring its own JSON quotes, as the one for TextString
    // does.
    std::string out = "[";
    // The separator goes before each record except the first, so Repeat("0", 3) gives [0, 0, 0]
    // with no trailing comma.
    for (int i = 0; i < n; ++i) out += (i ? ", " : "") + record;
    return out + "]";
}

// Three complete rigs, the HUD pieces and the settings panel the handler is wired to.
const char* kHud = R"(
  {"id": "rig0", "name": "Player_0", "active": false, "components": [{"type": "CharacterController"}, {"type": "FPSController"}]},
  {"id": "rig1", "name": "Player_1", "active": false, "components": [{"type": "CharacterController"}, {"type": "FPSController"}]},
  {"id": "rig2", "name": "Player_2", "active": false, "components": [{"type": "CharacterController"}, {"type": "FPSController", "fields": {"GunView": "#rig2view/Camera"}}]},
  {"id": "rig2view", "name": "Rig2GunView", "components": [{"type": "Camera"}]},
  {"id": "spawner", "name": "TrafficSpawner", "active": false},
  {"id": "manager", "name": "TrafficManager", "active": true},
  {"id": "controls", "name": "Controls"},
  {"id": "reticle", "name": "ScopeReticle", "components": [{"type": "Image"}]},
  {"id": "small", "name": "SmallCrosshair", "components": [{"type": "Image"}]},
  {"id": "gunview", "name": "GunView", "components": [{"type": "Camera"}]},
  {"id": "ammo", "name": "Ammo", "components": [{"type": "Text"}]},
  {"id": "zoom", "name": "ZoomSlider", "components": [{"type": "Slider", "fields": {"minValue": 1, "maxValue": 40, "value": 40}}]},
  {"id": "music", "name": "Music", "components": [{"type": "AudioSource"}]},
  {"id": "musicOn", "name": "MusicOn", "components": [{"type": "Button", "fields": {"interactable": false}}]},
  {"id": "musicOff", "name": "MusicOff", "components": [{"type": "Button"}]},
  {"id": "soundOn", "name": "SoundOn", "components": [{"type": "Button", "fields": {"interactable": false}}]},
  {"id": "soundOff", "name": "SoundOff", "components": [{"type": "Button"}]},
  {"id": "sens", "name": "Sensitivity", "components": [{"type": "Slider", "fields": {"minValue": 0, "maxValue": 10, "value": 5,
      "onValueChanged": [{"target": "#handler/Handler", "method": "OnSliderChangeVal"}]}}]},
  {"id": "settings", "name": "SettingPanel", "active": false},
  {"id": "instructions", "name": "Instructions", "active": false},
  {"id": "instructionText", "name": "InstructionText", "components": [{"type": "Text"}]},
  {"id": "rifle0", "name": "Rifle_0", "components": [{"type": "MeshRenderer", "fields": {"materials": [{"name": "factory0"}]}}]},
  {"id": "rifle1", "name": "Rifle_1", "components": [{"type": "MeshRenderer", "fields": {"materials": [{"name": "factory1"}]}}]})";

using Fields = std::map<std::string, std::string>;

// The handler's wiring to the pieces above, and per-level arrays for 30 levels.
Fields Wiring() {
    // Keys are field names and values are raw JSON, which is why a reference carries inner quotes:
    // "#rig0/FPSController" has to reach the scene text still quoted. Level n reads entry n - 1,
    // so 30 entries serve levels 1 to 30. The third Materials entry has a single skin and points
    // at the renderer of Rifle_0, so a skin for rifle 2 shows up on that model.
    return {
        {"Crosshair", R"("#reticle/Image")"},
        {"SmallCrosshair", R"("#small/Image")"},
        {"Controls", R"("#controls")"},
        {"Controller", R"("#rig0/FPSController")"},
        {"Ammo", R"("#ammo/Text")"},
        {"GunView", R"("#gunview/Camera")"},
        {"Weapons", R"(["#rig0", "#rig1", "#rig2"])"},
        {"Slide", R"("#zoom/Slider")"},
        {"TrafficSpawner", R"("#spawner")"},
        {"TrafficManager", R"("#manager")"},
        {"Sfx_sound", R"("#music/AudioSource")"},
        {"MusicOn", R"("#musicOn/Button")"},
        {"MusicOff", R"("#musicOff/Button")"},
        {"SoundOn", R"("#soundOn/Button")"},
        {"SoundOff", R"("#soundOff/Button")"},
        {"Sensitivity_Val", R"("#sens/Slider")"},
        {"SettingPanel", R"("#settings")"},
        {"Intsructionpanel", R"("#instructions")"},
        {"InstructionText", R"("#instructionText/Text")"},
        {"Materials", R"([{"GunMaterials": [{"name": "a0"}, {"name": "a1"}, {"name": "a2"}], "Rend": "#rifle0/MeshRenderer"},
                         {"GunMaterials": [{"name": "b0"}, {"name": "b1"}, {"name": "b2"}], "Rend": "#rifle1/MeshRenderer"},
                         {"GunMaterials": [{"name": "c0"}], "Rend": "#rifle0/MeshRenderer"}])"},
        {"Movement", Repeat(R"({"minX": -40, "maxX": 50, "minY": -20, "maxY": 15})", 30)},
        {"Points", Repeat(R"({"RandomPointsTomove": [], "SpwanNumber": 0})", 30)},
        {"TextString", Repeat(R"("Take the shot")", 30)},
        {"levelKills", Repeat("0", 30)},
    };
}

// Base fixture for the handler tests. A test sets the GameManager and SaveData singletons first,
// because the level start reads them inside Load(), and then inspects the scene through Obj() and
// Part(). Tests that loop over cases call DestroyAll() at the end of each round so that the next
// Load() starts with a single handler.
class HandlerTest : public GameTest {
protected:
    // The base set-up runs first and the handler's defaults go on top of it. Level 1 selects entry
    // 0, which exists in every array that Wiring() fills.
    void SetUp() override {
        GameTest::SetUp();
        // The pause flag is static and not part of the scene, so a test that ended with the sound
        // off would otherwise hand a paused output to the next one. TearDown() clears it again for
        // tests outside this fixture.
        AudioListener::SetPause(false);
        GameManager::Instance().CurrentLevel = 1;
    }
    void TearDown() override {
        AudioListener::SetPause(false);
        GameTest::TearDown();
    }
    // The HUD scene with a handler wired to it; `changes` replace or add handler fields (JSON
    // texts), `objects` adds scene objects. Runs the level start.
    Handler* Load(const Fields& changes = {}, const std::string& objects = "") {
        // Starts from the full wiring and lays the changes over it by key: a known field is
        // replaced, and a new one such as Controller1 or Presid is added. A test therefore states
        // only what differs from a complete level.
        Fields fields = Wiring();
        for (const auto& [name, value] : changes) fields[name] = value;
        std::string list;
        // Joins the fields as "name": value pairs. The map is sorted, so the text begins with
        // "Ammo": "#ammo/Text", and each later pair brings its own leading comma.
        for (const auto& [name, value] : fields) list += (list.empty() ? "\"" : ", \"") + name + "\": " + value;
        // The extra objects follow the handler in the same array. `objects` must be one or more
        // JSON objects separated by commas, with no comma in front, because that one is added
        // here.
        roots_ = LoadSceneText(std::string(R"({"objects": [)") + kHud +
                               R"(, {"id": "handler", "name": "Handler", "components": [{"type": "Handler", "fields": {)" +
                               list + "}}]}" + (objects.empty() ? "" : ", " + objects) + "]}");
        // One frame lets the start code run before the test looks at anything. The result is the
        // handler's own static instance, which is null if no handler came up, so callers assert on
        // it before use.
        Step(1);
        return Handler::Instance;
    }
    // A root object of the scene by name, active or not.
    GameObject* Obj(const std::string& name) const {
        // Searches only the roots returned by the last load, so child objects such as a walker's
        // limbs are not found here, and with equal names the first one wins. The list is not
        // cleared by DestroyAll(), so Obj() may be used again only after the next Load().
        for (GameObject* go : roots_)
            if (go->name() == name) return go;
        // This marks the test as failed but does not stop it. Part() passes the null on, while a
        // test that dereferences Obj() directly relies on the name being in the scene.
        ADD_FAILURE() << "no root object " << name;
        return nullptr;
    }
    template <class T>
    T* Part(const std::string& name) const {
        GameObject* go = Obj(name);
        return go ? go->GetComponent<T>() : nullptr;
    }
    int Errors() const { return logs.Count(LogLevel::Error); }
    // The info lines that are bare numbers, in order (the skin step's rifle and skin).
    std::vector<std::string> NumberLines() const {
        // A line counts as a number when it holds nothing but digits and minus signs, so "-1" is
        // kept and "Handler: ..." is not. Empty lines need their own check, because the character
        // search finds nothing to reject in them either.
        std::vector<std::string> out;
        for (const auto& [level, text] : logs.lines())
            if (level == LogLevel::Info && !text.empty() && text.find_first_not_of("-0123456789") == std::string::npos)
                out.push_back(text);
        return out;
    }
    std::vector<GameObject*> roots_;
};

// ---- level start ----

TEST_F(HandlerTest, TrafficComesOnOnlyOnTheLevelsWithRoadTraffic) {
    // The levels include both ends of the range, 1 and 30, and direct neighbours with opposite
    // results: 1 and 2, 2 and 3, 7 and 8, 29 and 30. A shift by one level in the handler's choice
    // would fail here.
    struct Case {
        int level;
        bool traffic;
    } cases[] = {{1, true}, {2, false}, {3, true}, {7, false}, {8, true}, {29, false}, {30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        GameManager::Instance().CurrentLevel = c.level;
        ASSERT_NE(Load(), nullptr);
        // Without traffic the objects stay as the scene left them: the spawner off, the manager on.
        EXPECT_EQ(Obj("TrafficSpawner")->activeSelf(), c.traffic);
        // The manager is active in the scene text already, so it is expected on in both kinds of
        // level. Only the spawner, which the scene leaves off, tells them apart.
        EXPECT_TRUE(Obj("TrafficManager")->activeSelf());
        DestroyAll();
    }
}

// Level 2 and rifle 2 are used together so that the two indexes cannot be mixed up unnoticed: the
// level is counted from 1 and reads entry 1, while the rifle is counted from 0 and picks the third
// rig.
TEST_F(HandlerTest, TheChosenRigIsActivatedAndTakesTheLevelsLimitsAndSensitivity) {
    GameManager& gm = GameManager::Instance();
    gm.CurrentLevel = 2;
    gm.CurrentPlayer = 2;
    gm.ZoomValue = 12.5f;
    std::string movement = Repeat(R"({"minX": -10, "maxX": 10, "minY": -5, "maxY": 5})", 30);
    // Only the first "-10" in the text is replaced, which is minX of entry 0. If the start used
    // the level number without the right offset and read entry 0, the rig would get -33 and the
    // check for -10 below would fail.
    movement.replace(movement.find("-10"), 3, "-33");  // level 1 differs
    Handler* h = Load({{"Movement", movement}, {"Controller", R"("#rig0/FPSController")"}});
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(Obj("Player_0")->activeSelf());
    EXPECT_FALSE(Obj("Player_1")->activeSelf());
    EXPECT_TRUE(Obj("Player_2")->activeSelf());
    FPSController* rig = Part<FPSController>("Player_2");
    // The wiring names rig 0 as Controller and leaves Controller1 unset, so both can equal rig 2
    // only if the level start assigned them.
    EXPECT_EQ(h->Controller.get(), rig) << "the rig in use replaces the designer's";
    EXPECT_EQ(h->Controller1.get(), rig);
    // Rig 2 is the one rig whose FPSController names a GunView. The handler was wired to the
    // shared GunView camera, so this shows the rig's own camera taking its place.
    EXPECT_EQ(h->GunView.get(), Part<Camera>("Rig2GunView")) << "and its own rifle camera";
    EXPECT_FLOAT_EQ(rig->minimumX, -10);
    EXPECT_FLOAT_EQ(rig->maximumX, 10);
    EXPECT_FLOAT_EQ(rig->minimumY, -5);
    EXPECT_FLOAT_EQ(rig->maximumY, 5);
    EXPECT_FLOAT_EQ(Part<FPSController>("Player_0")->minimumX, -360) << "the other rigs keep their limits";
    // The scene gives the slider a minimum of 1, so 12.5 can only come from ZoomValue.
    EXPECT_FLOAT_EQ(Part<Slider>("ZoomSlider")->minValue(), 12.5f);
    EXPECT_EQ(Errors(), 0) << logs.Dump();
}

// Each case leaves exactly one array too short for the chosen level, rifle or skin. A skin of -1
// means that no skin is applied. That is why rifle 5 reports only Weapons and not Materials as
// well, although both arrays hold three entries.
TEST_F(HandlerTest, AMissingArrayEntryIsOneErrorAndTheRestOfTheStartGoesOn) {
    struct Case {
        const char* what;
        int level, rifle, skin;
        Fields changes;
        const char* error;
    } cases[] = {
        {"rifle beyond Weapons", 1, 5, -1, {}, "Handler: Weapons has no entry 5 (it holds 3)"},
        {"level beyond Movement", 4, 0, -1, {{"Movement", Repeat(R"({"minX": 0})", 3)}},
         "Handler: Movement has no entry 3 (it holds 3)"},
        {"level beyond Points", 4, 0, -1, {{"Points", "[]"}}, "Handler: Points has no entry 3 (it holds 0)"},
        {"rifle beyond Materials", 1, 2, 0, {{"Materials", "[]"}}, "Handler: Materials has no entry 2 (it holds 0)"},
        {"skin beyond GunMaterials", 1, 0, 3, {}, "Handler: GunMaterials of rifle 0 has no entry 3 (it holds 3)"},
        {"wanderers without Presid", 1, 0, -1,
         {{"Points", R"([{"RandomPointsTomove": ["#rifle0/Transform"], "SpwanNumber": 2}])"}},
         "Handler: Presid is empty; the 2 wanderers of this level are not created"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameManager& gm = GameManager::Instance();
        gm.CurrentLevel = c.level;
        gm.CurrentPlayer = c.rifle;
        gm.GunTextureNo = c.skin;
        gm.ZoomValue = 7;
        // The log is emptied for each case, so the count of one below covers this load alone and
        // not the errors that the earlier cases provoked.
        logs.Clear();
        ASSERT_NE(Load(c.changes), nullptr);
        EXPECT_EQ(Errors(), 1) << logs.Dump();
        EXPECT_TRUE(Logged(c.error, LogLevel::Error)) << logs.Dump();
        // The slider's minimum is 1 in the scene and ZoomValue is 7, so finding 7 here proves that
        // the start went on past the step that failed.
        EXPECT_FLOAT_EQ(Part<Slider>("ZoomSlider")->minValue(), 7) << "the later steps still run";
        DestroyAll();
    }
}

// Rifle 1 differs from the others in two ways: its skin fills two material slots, although the
// model came with one, and it logs nothing. Rifles 0 and 2 get one slot and log the rifle and the
// skin as bare numbers, even when the skin is -1 and the factory material stays.
TEST_F(HandlerTest, TheSkinDependsOnTheRifleAndTheSkinIndex) {
    struct Case {
        int rifle, skin;
        std::vector<std::string> slots0, slots1;  // material names on the two rifle models
        std::vector<std::string> logged;          // bare numbers logged
    } cases[] = {
        {1, 2, {"factory0"}, {"b2", "b2"}, {}},
        {1, -1, {"factory0"}, {"factory1"}, {}},
        {0, 1, {"a1"}, {"factory1"}, {"0", "1"}},
        {0, -1, {"factory0"}, {"factory1"}, {"0", "-1"}},
        {2, 0, {"c0"}, {"factory1"}, {"2", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rifle " + std::to_string(c.rifle) + " skin " + std::to_string(c.skin));
        GameManager::Instance().CurrentPlayer = c.rifle;
        GameManager::Instance().GunTextureNo = c.skin;
        logs.Clear();
        ASSERT_NE(Load(), nullptr);
        auto names = [&](const char* obj) {
            std::vector<std::string> out;
            // An empty slot is listed as "null" and not skipped, so the comparison also checks how
            // many slots there are.
            for (const auto& m : Part<MeshRenderer>(obj)->materials) out.push_back(m ? m->name : "null");
            return out;
        };
        EXPECT_EQ(names("Rifle_0"), c.slots0);
        EXPECT_EQ(names("Rifle_1"), c.slots1);
        EXPECT_EQ(NumberLines(), c.logged);
        DestroyAll();
    }
}

// A button that is not interactable marks the current state: with music on, MusicOn is disabled
// and MusicOff can be pressed. The scene text starts in that state with the slider at 5, so the
// saved 3.5 shows whether the record was applied at all.
TEST_F(HandlerTest, SavedSettingsThatAreOffAreAppliedOnlyWhenTheSaveIsLoaded) {
    struct Case {
        const char* what;
        bool loaded, music, sound;
        bool musicOn, musicOff, muted, paused;  // what the level start leaves
        float sensitivity;
    } cases[] = {
        {"music off", true, false, true, true, false, true, false, 3.5f},
        {"sound off: only the output pauses", true, true, false, false, true, false, true, 3.5f},
        {"both on: nothing changes but the slider", true, true, true, false, true, false, false, 3.5f},
        {"no save loaded: the scene's state stays", false, false, false, false, true, false, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameManager::Instance().Initialized = c.loaded;
        SaveData::Instance._music = c.music;
        SaveData::Instance._sound = c.sound;
        SaveData::Instance._sensitivity = 3.5f;
        // The case with the sound off leaves the output paused, and the next one expects it to run
        // although a saved "on" changes nothing. Without this reset the pause would carry over
        // between cases.
        AudioListener::SetPause(false);
        Handler* h = Load({{"Controller1", R"("#rig0/FPSController")"}});
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Part<Button>("MusicOn")->interactable(), c.musicOn);
        EXPECT_EQ(Part<Button>("MusicOff")->interactable(), c.musicOff);
        EXPECT_EQ(Part<AudioSource>("Music")->mute, c.muted);
        EXPECT_EQ(AudioListener::pause(), c.paused);
        EXPECT_FALSE(Part<Button>("SoundOn")->interactable()) << "the sound buttons keep their scene state";
        EXPECT_TRUE(Part<Button>("SoundOff")->interactable());
        EXPECT_FLOAT_EQ(Part<Slider>("Sensitivity")->value(), c.sensitivity);
        DestroyAll();
    }
}

// The four changes run one after another on the same handler, so each row is the sum of all steps
// so far and the rows cannot be reordered. In the third, for example, the music is unmuted again
// while the output is still paused from the second.
TEST_F(HandlerTest, EverySettingsChangeIsSaved) {
    GameManager::Instance().Initialized = true;
    Handler* h = Load({{"Controller1", R"("#rig0/FPSController")"}});
    ASSERT_NE(h, nullptr);
    struct Case {
        const char* what;
        // A pointer to a member function lets one loop body call each button handler through the
        // same handler object.
        void (Handler::*handler)();
        bool music, sound;
        bool musicOn, musicOff, soundOn, soundOff, muted, paused;
    } cases[] = {
        {"music off", &Handler::OnMusicOff, false, true, true, false, false, true, true, false},
        {"sound off", &Handler::OnSoundOff, false, false, true, false, true, false, true, true},
        {"music on", &Handler::OnMusicOn, true, false, false, true, true, false, false, true},
        {"sound on", &Handler::OnsoundOn, true, true, false, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (h->*c.handler)();
        EXPECT_EQ(Part<Button>("MusicOn")->interactable(), c.musicOn);
        EXPECT_EQ(Part<Button>("MusicOff")->interactable(), c.musicOff);
        EXPECT_EQ(Part<Button>("SoundOn")->interactable(), c.soundOn);
        EXPECT_EQ(Part<Button>("SoundOff")->interactable(), c.soundOff);
        EXPECT_EQ(Part<AudioSource>("Music")->mute, c.muted);
        EXPECT_EQ(AudioListener::pause(), c.paused);
        // What the file holds, read back into a fresh record.
        SaveData::Instance = SaveData();
        Zarn_SaveLoad::LoadProgress();
        EXPECT_EQ(SaveData::Instance._music, c.music);
        EXPECT_EQ(SaveData::Instance._sound, c.sound);
    }

    // The sensitivity slider's change event: the rig in use turns at the new value, and it is saved.
    Part<Slider>("Sensitivity")->SetValue(7.25f);
    // The HUD text lists OnSliderChangeVal as a listener of this slider, so setting the value
    // tests the event wiring as well as the handler. One slider value drives both axes.
    EXPECT_FLOAT_EQ(Part<FPSController>("Player_0")->sensitivityX, 7.25f);
    EXPECT_FLOAT_EQ(Part<FPSController>("Player_0")->sensitivityY, 7.25f);
    // The record in memory is replaced by a new one first. Otherwise the 7.25 still held there
    // would pass the check even if nothing had reached the file.
    SaveData::Instance = SaveData();
    Zarn_SaveLoad::LoadProgress();
    EXPECT_FLOAT_EQ(SaveData::Instance._sensitivity, 7.25f);
}

// ---- wanderers ----

// Wander points on a navigation mesh, and a walker template in a content folder of its own.
class WanderTest : public HandlerTest {
protected:
    // The template has to be on disk before the content folder is switched and before a scene
    // names "prefab:test_walker". Each walker has a single Rigidbody, on its Limb child, which is
    // the one body that the level start test counts.
    void SetUp() override {
        HandlerTest::SetUp();
        const std::string content = dataDir + "/content";
        std::filesystem::create_directories(content + "/prefabs");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and is complete when UseContentDir() runs.
        std::ofstream(content + "/prefabs/test_walker.json") << R"({"id": "self", "name": "Walker", "components": [
            {"type": "NavAgent", "fields": {"speed": 3, "radius": 0.3, "height": 1.8}},
            {"type": "Wanderer", "fields": {"Agent": "#self/NavAgent"}}],
          "children": [{"name": "Limb", "position": [0, 1, 0], "components": [
            {"type": "Rigidbody"}, {"type": "SphereCollider", "fields": {"radius": 0.2}}]}]})";
        UseContentDir(content);
    }
    // Points(2, 5) gives 30 equal entries with the points "#p0/Transform" and "#p1/Transform" and
    // a SpwanNumber of 5, so the level does not matter in these tests. A count of 0 gives an empty
    // point list.
    static std::string Points(int count, int spawn) {
        std::string list;
        for (int i = 0; i < count; ++i) list += std::string(i ? ", " : "") + "\"#p" + std::to_string(i) + "/Transform\"";
        return Repeat(R"({"RandomPointsTomove": [)" + list + R"(], "SpwanNumber": )" + std::to_string(spawn) + "}", 30);
    }
    // Lays out the ground and, on it, a row of points at z = 12, ten units apart: four points
    // stand at x = -15, -5, 5 and 15. Their trigger boxes are 1.5 wide and reach from y = 0 to y =
    // 2, and each PointNo holds the index that the point has in the handler's array.
    static std::string PointObjects(int count) {
        std::string out = R"({"name": "Ground", "position": [0, -0.1, 0], "scale": [60, 0.2, 60],
            "components": [{"type": "BoxCollider"}, {"type": "NavMeshSource"}]})";
        for (int i = 0; i < count; ++i)
            out += R"(, {"id": "p)" + std::to_string(i) + R"(", "name": "P)" + std::to_string(i) + R"(", "tag": "Point",
                "position": [)" + std::to_string(-15 + 10 * i) + R"(, 0, 12], "rotation": [0, )" + std::to_string(30 * i) + R"(, 0],
                "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [1.5, 2, 1.5], "center": [0, 1, 0]}},
                               {"type": "PointNo", "fields": {"No": )" + std::to_string(i) + "}}]}";
        return out;
    }
    Handler* LoadPoints(int count, int spawn, const std::string& presid = R"(["prefab:test_walker"])",
                        const std::string& objects = "") {
        // The same count goes to both helpers because the ids p0, p1 and so on in the wiring must
        // exist as objects in the scene.
        return Load({{"Points", Points(count, spawn)}, {"Presid", presid}},
                    PointObjects(count) + (objects.empty() ? "" : ", " + objects));
    }
    // A seed under which the next draw from 0 .. n - 1 gives `draw`.
    static uint64_t SeedDrawing(int n, int draw) {
        // Tries seeds in turn until the first draw matches, so a test can ask for a draw without
        // knowing the generator's sequence. The search leaves the generator one draw past the
        // seed, so the caller must call InitState() with the result before the code under test.
        for (uint64_t seed = 1; seed < 10000; ++seed) {
            Random::InitState(seed);
            if (Random::Range(0, n) == draw) return seed;
        }
        ADD_FAILURE() << "no seed draws " << draw << " of " << n;
        return 1;
    }
    Transform* Point(int i) const { return Obj("P" + std::to_string(i))->transform(); }
};

TEST_F(WanderTest, TheNextPointIsTheDrawnOneUnlessItIsTheTouchedOne) {
    struct Case {
        int points, touched, draw;
        int expected;  // -1: the destination is not changed
    } cases[] = {
        {4, 3, 3, 2},  // the last point touched and drawn again: the one before it
        {4, 1, 1, 2},  // drawn again: the one after it
        {4, 0, 0, 1},
        {4, 2, 0, 0},  // another point is taken as drawn
        {4, 3, 1, 1},
        {2, 1, 1, 0},
        {1, 0, 0, -1},  // the only point: nowhere else to go
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("points " + std::to_string(c.points) + " touched " + std::to_string(c.touched) + " draw " +
                     std::to_string(c.draw));
        // With a spawn number of 0 the level start adds no walkers of its own, so W is the only
        // wanderer and the empty Presid causes no error.
        Handler* h = LoadPoints(c.points, 0, "[]",
                                R"({"id": "w", "name": "W", "position": [0, 0, 0], "components": [
                                   {"type": "NavAgent"}, {"type": "Wanderer", "fields": {"Agent": "#w/NavAgent", "Dest": "#p0/Transform"}}]})");
        ASSERT_NE(h, nullptr);
        Wanderer* w = Part<Wanderer>("W");
        // The seed is set after loading and directly before the call, so that nothing drawn during
        // the level start can use up the chosen number.
        Random::InitState(SeedDrawing(c.points, c.draw));
        h->assignNextPoint(c.touched, w->gameObject());
        // W starts with point 0 as its Dest. For the case that expects no change, comparing with
        // point 0 therefore checks that the old destination was kept.
        Transform* expected = Point(c.expected < 0 ? 0 : c.expected);
        EXPECT_EQ(w->Dest.get(), expected);
        if (c.expected >= 0) {
            EXPECT_NEAR(w->Agent->destination().x, expected->position().x, 0.3f);
            EXPECT_NEAR(w->Agent->destination().z, expected->position().z, 0.3f);
        }
        EXPECT_EQ(Errors(), 0) << logs.Dump();
        DestroyAll();
    }
}

// Dest is preset to the handler's own transform, which is not a wander point, as a marker: if the
// failed choice wrote anything to Dest, the last check would notice.
TEST_F(WanderTest, NoPointsToChooseFromIsOneErrorAndNothingMoves) {
    Handler* h = LoadPoints(0, 0, "[]",
                            R"({"id": "w", "name": "W", "components": [{"type": "Wanderer", "fields": {"Dest": "#handler/Transform"}}]})");
    ASSERT_NE(h, nullptr);
    logs.Clear();
    Wanderer* w = Part<Wanderer>("W");
    h->assignNextPoint(0, w->gameObject());
    EXPECT_EQ(Errors(), 1) << logs.Dump();
    EXPECT_TRUE(Logged("Handler: RandomPointsTomove of Points entry 0 is empty (it holds 0)", LogLevel::Error));
    EXPECT_EQ(w->Dest.get(), Obj("Handler")->transform());
}

TEST_F(WanderTest, TheLevelStartCreatesItsWanderersOnWanderPointsHeadingElsewhere) {
    Handler* h = LoadPoints(4, 5);
    ASSERT_NE(h, nullptr);
    Step(2);
    std::vector<Wanderer*> walkers = Object::FindObjectsOfType<Wanderer>();
    // Five walkers on four points means that at least two share a point, so the start must not
    // need a free point for each one.
    ASSERT_EQ(walkers.size(), 5u) << logs.Dump();
    for (Wanderer* w : walkers) {
        ASSERT_TRUE(w->Dest);
        EXPECT_NE(w->Dest.get(), Point(0)) << "the first point avoids index 0";
        bool onAPoint = false;
        // The distance is checked against all four points because the choice is random. The limit
        // of 0.5 is far below the spacing of 10, so a walker cannot match by standing between two
        // points.
        for (int i = 0; i < 4; ++i) onAPoint |= Vector3::Distance(w->transform()->position(), Point(i)->position()) < 0.5f;
        EXPECT_TRUE(onAPoint) << "created on a wander point";
        // Its limbs hang asleep until a bullet wakes them.
        ASSERT_EQ(w->bodies().size(), 1u);
        EXPECT_TRUE(w->bodies()[0]->IsSleeping());
    }
    EXPECT_EQ(Errors(), 0) << logs.Dump();
}

// An empty point list at the level start simply means no wanderers, even though five are asked for
// and a template is present. This differs from assignNextPoint(), which reports an error when it
// has nothing to choose from.
TEST_F(WanderTest, ALevelWithoutWanderPointsCreatesNoWanderers) {
    ASSERT_NE(LoadPoints(0, 5), nullptr);
    Step(2);
    EXPECT_TRUE(Object::FindObjectsOfType<Wanderer>().empty());
    EXPECT_EQ(Errors(), 0) << logs.Dump();
}

// The start chooses as if point 2 had just been touched. With four points a draw of 2 moves on to
// 3; with three points 2 is the last index, so the choice falls back to 1; a draw of 1 is taken as
// it is.
TEST_F(WanderTest, AWandererWithoutDestinationNeverStartsTowardPointTwo) {
    struct Case {
        int points, draw, expected;
    } cases[] = {{4, 2, 3}, {3, 2, 1}, {4, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("points " + std::to_string(c.points) + " draw " + std::to_string(c.draw));
        const uint64_t seed = SeedDrawing(c.points, c.draw);
        // The wanderer is inactive until the handler is up, so its start is the next draw.
        Handler* h = LoadPoints(c.points, 0, "[]",
                                R"({"id": "w", "name": "W", "active": false, "components": [
                                   {"type": "NavAgent"}, {"type": "Wanderer", "fields": {"Agent": "#w/NavAgent"}}]})");
        ASSERT_NE(h, nullptr);
        // The order matters: seed, then activation, then one frame in which the wanderer starts
        // and makes its draw. The seed search above has already moved the generator, so it must be
        // set again here.
        Random::InitState(seed);
        Obj("W")->SetActive(true);
        Step(1);
        EXPECT_EQ(Part<Wanderer>("W")->Dest.get(), Point(c.expected));
        DestroyAll();
    }
}

TEST_F(WanderTest, ARunnerRunsToItsDestinationAndStillTurnsAtAPoint) {
    // The runner starts west of point 1 and is sent to point 3, so it crosses point 1 and 2 on its way.
    Handler* h = LoadPoints(4, 0, "[]",
                            R"({"id": "r", "name": "Runner", "position": [-12, 0, 12], "components": [
                               {"type": "NavAgent", "fields": {"speed": 6, "radius": 0.3, "height": 1.8}},
                               {"type": "CapsuleCollider", "fields": {"radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]}},
                               {"type": "Rigidbody", "fields": {"isKinematic": true}},
                               {"type": "Wanderer", "fields": {"Agent": "#r/NavAgent", "Dest": "#p3/Transform", "Runner": true}}]})");
    ASSERT_NE(h, nullptr);
    Step(1);
    Wanderer* w = Part<Wanderer>("Runner");
    // The scene gives this agent a speed of 6, so the 2 comes from the wanderer's start for a
    // Runner.
    EXPECT_FLOAT_EQ(w->Agent->speed(), 2.0f);
    EXPECT_NEAR(w->Agent->destination().x, Point(3)->position().x, 0.3f);
    EXPECT_EQ(w->Dest.get(), Point(3));
    // The runner starts at x = -12 and the trigger of point 1 begins at x = -5.75. With its radius
    // of 0.3 it touches after about 6 units, roughly 3 s at speed 2. Four seconds cover at most 8
    // units, so point 2 at x = 5 is still out of reach.
    StepSeconds(4.0);
    EXPECT_NE(w->Dest.get(), Point(3)) << "touching point 1 on the way sends it elsewhere";
    EXPECT_EQ(Errors(), 0) << logs.Dump();
}

// W has one active and one inactive limb and Bare has none, which covers gathering across inactive
// children as well as the empty list.
TEST_F(WanderTest, EnableRigidBodyWakesAndSleepsTheGatheredBodiesOnly) {
    Handler* h = LoadPoints(2, 0, "[]",
                            R"({"id": "w", "name": "W", "components": [
                                  {"type": "Wanderer", "fields": {"Dest": "#p0/Transform"}}],
                                "children": [{"name": "Arm", "components": [{"type": "Rigidbody", "fields": {"useGravity": false}},
                                                                           {"type": "SphereCollider"}]},
                                             {"name": "Leg", "active": false, "components": [{"type": "Rigidbody"},
                                                                                            {"type": "SphereCollider"}]}]},
                               {"id": "bare", "name": "Bare", "components": [{"type": "Wanderer", "fields": {"Dest": "#p0/Transform"}}]})");
    ASSERT_NE(h, nullptr);
    Step(1);
    Wanderer* w = Part<Wanderer>("W");
    ASSERT_EQ(w->bodies().size(), 2u) << "inactive limbs are gathered too";
    for (const Ref<Rigidbody>& rb : w->bodies()) EXPECT_TRUE(rb->IsSleeping());
    w->EnableRigidBody(true);
    EXPECT_FALSE(w->bodies()[0]->IsSleeping());
    // The first body is Arm, which the scene sets to no gravity. Waking it must not turn gravity
    // on.
    EXPECT_FALSE(w->bodies()[0]->useGravity()) << "nothing but the sleep state changes";
    EXPECT_FALSE(w->bodies()[0]->isKinematic());
    w->EnableRigidBody(false);
    EXPECT_TRUE(w->bodies()[0]->IsSleeping());

    Wanderer* bare = Part<Wanderer>("Bare");
    EXPECT_TRUE(bare->bodies().empty());
    // With no bodies the call has nothing to do and must not log an error.
    bare->EnableRigidBody(true);
    EXPECT_EQ(Errors(), 0) << logs.Dump();
}

// ---- the HUD of a shot ----

TEST_F(HandlerTest, TheAmmoCounterShowsTheMagazineThenTheReserve) {
    Handler* h = Load();
    ASSERT_NE(h, nullptr);
    // The columns follow the order of the arguments, reserve first, which is the reverse of what
    // is shown: BulletAmmoShow(90, 4) reads "4 / 90".
    struct Case {
        int reserve, magazine;
        const char* text;
    } cases[] = {{90, 4, "4 / 90"}, {0, 0, "0 / 0"}, {120, 30, "30 / 120"}};
    for (const Case& c : cases) {
        h->BulletAmmoShow(c.reserve, c.magazine);
        EXPECT_EQ(Part<Text>("Ammo")->text, c.text);
    }
}

// Fixture for the end of a bullet-camera shot: Fired() builds the state in mid-flight, and the
// tests then call one of the handler's three endings. AllShown() and AnyShown() are not opposites.
// With only some parts visible both can fail to describe the end state, so tests check AnyShown()
// before the return and AllShown() after it.
class ShotEndTest : public HandlerTest {
protected:
    // Everything the controls' return shows.
    bool AllShown() const {
        return Obj("Controls")->activeSelf() && Obj("ScopeReticle")->activeSelf() && Obj("SmallCrosshair")->activeSelf() &&
               Obj("GunView")->activeSelf();
    }
    bool AnyShown() const {
        return Obj("Controls")->activeSelf() || Obj("ScopeReticle")->activeSelf() || Obj("SmallCrosshair")->activeSelf();
    }
    // A bullet-camera shot was fired: controls off, the rifle view hidden, a bullet camera registered.
    Handler* Fired() {
        Handler* h = Load({}, R"({"id": "bulletCam", "name": "BulletCamera", "components": [{"type": "Camera"}]})");
        if (!h) return nullptr;
        // ControlsOff() hides the controls and both crosshairs. The rifle view is switched off
        // separately, and the camera is registered so that the handler can remove it when the
        // controls return.
        h->ControlsOff();
        Obj("GunView")->SetActive(false);
        h->BulletCamera = Obj("BulletCamera");
        return h;
    }
};

TEST_F(ShotEndTest, AHitGivesTheControlsBackAfterPointThreeSecondsAtTheHitScaleThenOnePointEight) {
    Handler* h = Fired();
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(AnyShown());
    EXPECT_FALSE(Obj("GunView")->activeSelf());
    // The bullet hits: scale 0.2, then the handler takes over.
    Time::SetTimeScale(0.2f);
    // The first wait runs in game time: 0.3 s at scale 0.2 is 1.5 s of real time. The steps below
    // sit just either side of it, at 1.4 s (0.28 s of game time) and 1.55 s (0.31 s).
    h->ReturnToNormalTime();
    StepSeconds(1.4);  // 0.28 s of game time
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.2f);
    StepSeconds(0.15);  // past 1.5 s of real time, 0.3 s of game time
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(AnyShown());
    // The second wait of 1.8 s began at about 1.5 s, when the scale went back to 1. This step ends
    // at 3.25 s, about 1.75 s into it, and the next at 3.4 s, about 1.9 s in, so the return must
    // fall between them.
    StepSeconds(1.7);
    EXPECT_FALSE(AnyShown());
    EXPECT_NE(GameObject::Find("BulletCamera"), nullptr) << "the bullet camera stays on screen until the controls return";
    StepSeconds(0.15);
    EXPECT_TRUE(AllShown());
    EXPECT_EQ(GameObject::Find("BulletCamera"), nullptr) << "and goes with their return";
}

TEST_F(ShotEndTest, AWallGivesThemBackOnePointEightLaterAtScaleOneAndAMissAtOnce) {
    Handler* h = Fired();
    ASSERT_NE(h, nullptr);
    Time::SetTimeScale(0.06f);
    // Check() sets the scale to 1 at once and only then waits. Had the scale stayed at 0.06, a
    // wait of 1.8 s of game time would last 30 s of real time. The steps to 1.75 s and 1.85 s
    // enclose the expected end.
    h->Check();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    StepSeconds(1.75);
    EXPECT_FALSE(AnyShown());
    StepSeconds(0.1);
    EXPECT_TRUE(AllShown());

    // The parts are hidden again first, since the wall case has just shown them and the check
    // after Controlling() would otherwise prove nothing. No frame is stepped after that call, so
    // the return cannot depend on a timer.
    h->ControlsOff();
    Obj("GunView")->SetActive(false);
    Time::SetTimeScale(0.035f);
    h->Controlling();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_TRUE(AllShown()) << "in the same frame";
}

// ---- panels ----

TEST_F(HandlerTest, TheInstructionPanelStopsTimeAndGivesBackTheScaleThatRan) {
    GameManager::Instance().CurrentLevel = 3;
    std::string texts = R"(["one", "two", "three: the red car"])";
    Handler* h = Load({{"TextString", texts}});
    ASSERT_NE(h, nullptr);
    // The second value is a slow-motion scale. It shows that closing the panel restores the
    // remembered scale and does not simply set 1.
    for (float before : {1.0f, 0.03f}) {
        SCOPED_TRACE(before);
        Time::SetTimeScale(before);
        h->OnInstructionClick();
        EXPECT_TRUE(Obj("Instructions")->activeSelf());
        EXPECT_EQ(Part<Text>("InstructionText")->text, "three: the red car");
        EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
        h->OnInstructionClick();  // a second touch must not remember the 0
        // StepSeconds() counts real time, so half a second of frames passes here while the game
        // clock must not move at all.
        const float t = Time::time();
        StepSeconds(0.5);
        EXPECT_FLOAT_EQ(Time::time(), t) << "game time stands still";
        h->OnInstructionClose();
        EXPECT_FALSE(Obj("Instructions")->activeSelf());
        EXPECT_FLOAT_EQ(Time::timeScale(), before);
    }
}

TEST_F(HandlerTest, ShotEndingsBehindTheInstructionPanelWaitForItToClose) {
    Handler* h = Load();
    ASSERT_NE(h, nullptr);
    Time::SetTimeScale(0.06f);
    h->OnInstructionClick();
    // Controlling() normally sets the scale to 1 at once. With the panel open that value has to
    // replace the remembered 0.06, so closing leads to 1 and not back into slow motion.
    h->Controlling();  // the bullet covered its distance while the panel was up
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f) << "the panel keeps time stopped";
    h->OnInstructionClose();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f) << "and then the shot's own end holds";
}

TEST_F(HandlerTest, TheSettingsPanelLeavesTimeRunning) {
    Handler* h = Load();
    ASSERT_NE(h, nullptr);
    // A scale that is neither 0 nor 1 exposes both a stop on opening and a reset to 1 on closing.
    Time::SetTimeScale(0.4f);
    h->OnSettingButton();
    EXPECT_TRUE(Obj("SettingPanel")->activeSelf());
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.4f);
    h->OnColse();
    EXPECT_FALSE(Obj("SettingPanel")->activeSelf());
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.4f);
}

TEST_F(HandlerTest, AnInstructionTextBeyondTheArrayIsOneErrorAndThePanelStillOpens) {
    GameManager::Instance().CurrentLevel = 5;
    Handler* h = Load({{"TextString", R"(["one"])"}});
    ASSERT_NE(h, nullptr);
    // The marker shows that a missing entry leaves the label as it was instead of blanking it.
    // Level 5 reads entry 4, and the array holds only entry 0.
    Part<Text>("InstructionText")->text = "before";
    logs.Clear();
    h->OnInstructionClick();
    EXPECT_TRUE(Logged("Handler: TextString has no entry 4 (it holds 1)", LogLevel::Error));
    EXPECT_EQ(logs.Count(LogLevel::Error, "Handler:"), 1) << "(no mission controller here: the timer's errors aside)";
    EXPECT_EQ(Part<Text>("InstructionText")->text, "before");
    EXPECT_TRUE(Obj("Instructions")->activeSelf());
    h->OnInstructionClose();
    // The scale is remembered and given back even when the text could not be set, so a short array
    // cannot leave the game stopped.
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(HandlerTest, CountersAndShotValuesStartAtZeroWithEachSceneLoad) {
    Handler* h = Load();
    ASSERT_NE(h, nullptr);
    // Each value is made nonzero, so one that survived the reload would show up in the checks
    // below.
    h->killed = 3;
    h->Headshot = 2;
    h->Distance = 120;
    h->Second = 102;
    h->firstDistance = 6;
    DestroyAll();
    // The static instance must be cleared together with its scene. Otherwise the pointer would
    // outlive the handler, and a Load() that created none would return the old one.
    EXPECT_EQ(Handler::Instance, nullptr);
    h = Load();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->killed, 0);
    EXPECT_EQ(h->Headshot, 0);
    EXPECT_EQ(h->Distance, 0);
    EXPECT_EQ(h->Second, 0);
    EXPECT_EQ(h->firstDistance, 0);
    EXPECT_FALSE(h->BulletCamera);
}

}  // namespace
