// The rifle: what a shot does (instant kill, bullet-time shot, plain bullet) and what it counts,
// the fire cycle with its chamber, magazine and reserve, the scope's HUD and zoom, the look
// factors, the sway, and the older rifle that plays named clips.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "gameplay/FPSController.h"
#include "gameplay/FPSInputController.h"
#include "gameplay/Gun.h"
#include "gameplay/Handler.h"
#include "gameplay/Move_SlowMo.h"
#include "platform/Animation.h"
#include "platform/Audio.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "support/GameTest.h"
#include "town/RagDollHandler.h"

namespace {

namespace fs = std::filesystem;

// How every fault line of the test rifle begins.
const char* kRifleFault = "Gun on 'Rifle'";

// The rifle's state machine, with short clips so a test runs a whole magazine in seconds.
const char* kRifleAnimator = R"({
  "parameters": [{"name": "Shoot", "type": "Trigger"}, {"name": "Bolt", "type": "Trigger"},
                 {"name": "Reload", "type": "Trigger"}],
  "states": [{"name": "Idle", "length": 1.0, "loop": true}, {"name": "Shoot", "length": 0.2},
             {"name": "Bolt", "length": 0.5}, {"name": "Reload", "length": 1.0}],
  "defaultState": "Idle",
  "transitions": [
    {"from": "Idle", "to": "Shoot", "conditions": [{"parameter": "Shoot", "mode": "If"}]},
    {"from": "Idle", "to": "Bolt", "duration": 0.05, "conditions": [{"parameter": "Bolt", "mode": "If"}]},
    {"from": "Idle", "to": "Reload", "duration": 0.1, "conditions": [{"parameter": "Reload", "mode": "If"}]},
    {"from": "Shoot", "to": "Bolt", "duration": 0.05, "conditions": [{"parameter": "Bolt", "mode": "If"}]},
    {"from": "Shoot", "to": "Reload", "duration": 0.1, "conditions": [{"parameter": "Reload", "mode": "If"}]},
    {"from": "Shoot", "to": "Idle", "exitTime": 1.0, "duration": 0.05},
    {"from": "Bolt", "to": "Idle", "exitTime": 1.0, "duration": 0.05},
    {"from": "Reload", "to": "Idle", "exitTime": 1.0, "duration": 0.1}]})";

// A character as the rifle sees it: a state machine and a ragdoll switch on the root, a body and
// a head that the aim ray reports.
std::string Character(const std::string& id, const std::string& tag, float x, bool ragdoll = true) {
    // A pedestrian's parts both carry "Pedestrian"; any other character gets an "Enemy" body and a
    // "Head" head, which is how a shot tells a headshot from a body hit. x sets the characters
    // apart, and ragdoll = false leaves out the RagDollHandler, for a target that dies without
    // one.
    const std::string bodyTag = tag == "Pedestrian" ? "Pedestrian" : "Enemy";
    return R"({"id": ")" + id + R"(", "name": ")" + id + R"(", "tag": ")" + tag + R"(", "layer": 11,
        "position": [)" +
           std::to_string(x) + R"(, 0, 30], "components": [{"type": "Animator"})" +
           (ragdoll ? R"(, {"type": "RagDollHandler"})" : "") + R"(],
        "children": [
          {"name": "Body", "tag": ")" +
           bodyTag + R"(", "layer": 11, "position": [0, 1, 0], "components": [
             {"type": "Rigidbody"}, {"type": "BoxCollider", "fields": {"size": [0.4, 0.8, 0.3]}}]},
          {"name": "Head", "tag": ")" +
           (tag == "Pedestrian" ? "Pedestrian" : "Head") + R"(", "layer": 11,
           "position": [0, 1.7, 0], "components": [
             {"type": "Rigidbody"}, {"type": "SphereCollider", "fields": {"radius": 0.12}}]}]})";
}

// The HUD pieces the rifle drives, under a canvas.
std::string Element(const std::string& id, const std::string& name, const std::string& components,
                    bool active = true) {
    // The id is for references inside the scene text, such as "#zoom" in the handler's fields; the
    // name is what Hud() looks up. Components, when given, are a JSON list without a leading
    // comma, as the RectTransform is put in front of them.
    return R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "active": )" + (active ? "true" : "false") +
           R"(, "components": [{"type": "RectTransform"})" + (components.empty() ? "" : ", " + components) +
           "]}";
}

// Designer fields of the rifle by name, each value written as JSON.
using Fields = std::map<std::string, std::string>;

// The fixture writes its own content folder; a test then calls Build with changed fields, waits
// for Chambered, sets the target by hand with AimAt and fires. gun, aim, view and the other
// pointers belong to the latest Build: after DestroyAll they are stale until Build runs again.
class RifleTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        const std::string content = dataDir + "/content";
        // The files must be on disk before a scene is loaded, since Build's fields refer to them
        // as "prefab:test_bullet" or "animators/test_rifle.json".
        fs::create_directories(content + "/animators");
        fs::create_directories(content + "/prefabs");
        std::ofstream(content + "/animators/test_rifle.json") << kRifleAnimator;
        const auto prefab = [&](const std::string& file, const std::string& json) {
            std::ofstream(content + "/prefabs/" + file + ".json") << json;
        };
        // The bullets differ in name so that Count and the skin test can tell which template flew.
        // Those with Move_SlowMo are the bullet-time kind; test_bullet_noscript leaves it out on
        // purpose, and test_bullet_plain is the ordinary bullet.
        prefab("test_bullet", R"({"name": "BulletTime", "components": [{"type": "Move_SlowMo"}]})");
        prefab("test_bullet_brass", R"({"name": "BulletBrass", "components": [{"type": "Move_SlowMo"}]})");
        prefab("test_bullet_silver", R"({"name": "BulletSilver", "components": [{"type": "Move_SlowMo"}]})");
        prefab("test_bullet_noscript", R"({"name": "BulletNoScript"})");
        prefab("test_bullet_plain", R"({"name": "BulletPlain"})");
        prefab("test_muzzle", R"({"name": "MuzzleFlash"})");
        prefab("test_shell", R"({"name": "Case", "components": [{"type": "Rigidbody", "fields": {"mass": 1}},
            {"type": "BoxCollider", "fields": {"size": [0.01, 0.01, 0.03]}}]})");
        UseContentDir(content);
        // The manager is a shared instance, so each test begins from the same baseline; a test
        // that wants other values sets them before it calls Build.
        GameManager& gm = GameManager::Instance();
        gm.CurrentLevel = 1;
        gm.ClipSize = 5;
        gm.BulletTextureNo = -1;
    }

    // The mission pieces of a rifle: the handler, the HUD, a rig whose view camera carries the
    // rifle, three targets, a pedestrian, a target without a ragdoll and a wall. fields replace
    // or add to the rifle's own.
    void Build(const Fields& changes = {}, const std::string& levelKills = "[2]",
               const std::string& gunType = "GunMecanim") {
        // The slider's value of 20 is the scoped field of view that the zoom test expects, within
        // its range of 10 to 40. The breath button and the slider are loaded visible, so a test
        // that finds them hidden has seen them switched off at run time.
        const std::string canvas =
            R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
            Element("controls", "Controls", "") + ", " +
            Element("breath", "HoldBreathButton", R"({"type": "Image"})") + ", " +
            Element("reload", "ReloadButton", R"({"type": "Image"})") + ", " +
            Element("zoom", "ZoomSlider",
                    R"({"type": "Slider", "fields": {"minValue": 10, "maxValue": 40, "value": 20}})") +
            ", " + Element("ammo", "Ammo", R"({"type": "Text"})") + ", " +
            Element("reticle", "ScopeReticle", R"({"type": "Image"})") + ", " +
            Element("small", "SmallCrosshair", R"({"type": "Image"})") + "]}";
        // The handler is loaded disabled, yet Handler::Instance must be set, as Build asserts
        // below. levelKills holds one entry per level, the first being that of level 1.
        const std::string handler =
            R"({"name": "Handler", "components": [{"type": "Handler", "enabled": false,
            "fields": {"levelKills": )" +
            levelKills + R"(, "Crosshair": "#reticle", "SmallCrosshair": "#small",
            "Controls": "#controls", "Ammo": "#ammo", "GunView": "#gunview", "Slide": "#zoom",
            "HoldBreath": "#breath", "ReloadButton": "#reload"}}]})";
        // Both kinds of player have the same clip names and lengths, so the waits in the tests
        // hold for either rifle.
        const std::string player =
            gunType == "GunMecanim"
                ? R"({"type": "Animator", "fields": {"controller": "animators/test_rifle.json"}})"
                : R"({"type": "ClipPlayer", "fields": {"clip": "Idle", "clips": [
                  {"name": "Idle", "length": 1, "loop": true}, {"name": "Shoot", "length": 0.2},
                  {"name": "Bolt", "length": 0.5}, {"name": "Reload", "length": 1}]}})";
        Fields all = {
            {"NormalCamera", R"("#view")"},
            {"fPSInputController", R"("#rig")"},
            {"Bullets", R"("prefab:test_bullet")"},
            {"AsBulletWithoutScript", R"("prefab:test_bullet_plain")"},
            {"BulletsWithNewTexture", R"(["prefab:test_bullet_brass", "prefab:test_bullet_silver"])"},
            {"MuzzleFX", R"("prefab:test_muzzle")"},
            {"MuzzlePoint", R"("#rifle>Muzzle")"},
            {"Shell", R"("prefab:test_shell")"},
            {"ShellSpawn", R"("#rifle>ShellSpawn")"},
            {"BulletSpwanPoint", R"("#rifle>BulletSpawn")"},
            {"ZoomFOVLists", "[1]"},
            {"AmmoPack", "90"},
        };
        // Writing into the map replaces a default of the same name, so each field appears once in
        // the JSON. Values go in as they are: a string must bring its own quotes, while null
        // clears a reference.
        for (const auto& [key, value] : changes) all[key] = value;
        std::string fields;
        for (const auto& [key, value] : all)
            fields += (fields.empty() ? "\"" : ", \"") + key + "\": " + value;
        // The input controller is disabled here, and its Tag, Anim and poionttomove are written by
        // AimAt instead of being taken from an aim ray. The rifle hangs below the view camera, so
        // turning or moving the camera also moves the muzzle and the spawn points.
        const std::string rig = R"({"id": "rig", "name": "Player_0", "components": [
            {"type": "CharacterController"},
            {"type": "FPSController",
             "fields": {"FPSmain": "#head", "FPSCamera": "#view", "GunView": "#gunview"}},
            {"type": "FPSInputController", "enabled": false, "fields": {"Slide": "#zoom"}}],
          "children": [{"id": "head", "name": "Head", "position": [0, 1.3, 0], "children": [
            {"id": "view", "name": "FPSCamera", "tag": "MainCamera", "components": [
               {"type": "Camera", "fields": {"fieldOfView": 60}}], "children": [
              {"id": "gunview", "name": "GunView", "components": [{"type": "Camera"}]},
              {"id": "rifle", "name": "Rifle", "position": [0.2, -0.2, 0.5], "components": [)" +
                                player + R"(, {"type": ")" + gunType + R"(", "fields": {)" + fields + R"(}},
                 {"type": "AudioSource", "fields": {"playOnAwake": false}}],
               "children": [{"name": "BulletSpawn", "position": [0, 0, 1]},
                            {"name": "ShellSpawn", "position": [0.05, 0, 0], "rotation": [0, 90, 0]},
                            {"name": "Muzzle", "position": [0, 0, 0.95]}]}]}]}]})";
        const std::string wall = R"({"id": "wall", "name": "Wall", "position": [-6, 1, 30], "components": [
            {"type": "BoxCollider", "fields": {"size": [2, 2, 0.2]}}]})";
        LoadSceneText(R"({"objects": [)" + handler + ", " + canvas + ", " + rig + ", " +
                      Character("t1", "Enemy", 0) + ", " + Character("t2", "Enemy", 2) + ", " +
                      Character("t3", "Enemy", 4) + ", " + Character("ped", "Pedestrian", 6) + ", " +
                      Character("bare", "Enemy", 8, false) + ", " + wall + "]}");
        // The search by base class also finds a GunMecanim, so the tests reach either type of
        // rifle through the same pointer.
        gun = Object::FindObjectOfType<Gun>();
        ASSERT_NE(gun, nullptr) << logs.Dump();
        handler_ = Handler::Instance;
        ASSERT_NE(handler_, nullptr);
        aim = Object::FindObjectOfType<FPSInputController>();
        rigController = Object::FindObjectOfType<FPSController>();
        view = GameObject::Find("FPSCamera")->GetComponent<Camera>();
        gunView = GameObject::Find("GunView")->GetComponent<Camera>();
        ASSERT_NE(aim, nullptr);
        // One frame lets the components start. A test that must act between the load and the first
        // update clears the flag before Build.
        if (firstFrameAfterBuild) Step(1);
    }

    // Steps frames until the condition holds; false after seconds of real time without it.
    bool StepUntil(const std::function<bool()>& condition, double seconds = 5) {
        // The condition is tested before each frame, so a state already reached costs no time, and
        // once more after the last frame. Five seconds are about 300 frames of 1/60 s. The limit
        // counts frames, so slow motion does not extend it.
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            if (condition()) return true;
            Step(1);
        }
        return condition();
    }
    // Waits for the bolt that loads the chamber. Tests call it before a shot that must fire,
    // because Shoot does nothing while the rifle is working the bolt or reloading.
    bool Chambered() {
        return StepUntil([&] { return gun->state() == GunState::Ready && gun->AmmoIn == 1; });
    }

    // What the aim snapshot would hold: the tag, the collider and the character.
    void AimAt(const std::string& tag, const std::string& character, const std::string& part) {
        aim->Tag = tag;
        // With a character, the part is looked up below that character, as each one has its own
        // Body and Head. Without one, the part is a scene object such as Wall and Anim stays null,
        // which is how a shot at scenery is set up.
        GameObject* who = character.empty() ? nullptr : GameObject::Find(character);
        aim->Anim = who ? who->GetComponent<Animator>() : nullptr;
        Transform* t = who ? who->transform()->Find(part) : nullptr;
        if (!who)
            if (GameObject* go = GameObject::Find(part)) t = go->transform();
        aim->poionttomove = t;
    }
    static Animator* AnimatorOf(const std::string& character) {
        return GameObject::Find(character)->GetComponent<Animator>();
    }
    static int Count(const std::string& name) {
        // Transforms are counted because even an object without components of its own, like
        // BulletPlain, has one.
        int n = 0;
        for (Transform* t : Object::FindObjectsOfType<Transform>())
            if (t->name() == name) ++n;
        return n;
    }
    static std::vector<Move_SlowMo*> BulletTimeBullets() { return Object::FindObjectsOfType<Move_SlowMo>(); }
    static bool RagdollAwake(const std::string& character) {
        // False without a handler or with an empty list; otherwise a loop over no bodies would end
        // in true. One sleeping body, or one without gravity, is enough for false.
        RagDollHandler* r = GameObject::Find(character)->GetComponent<RagDollHandler>();
        if (!r || r->bodies().empty()) return false;
        for (const Ref<Rigidbody>& rb : r->bodies())
            if (rb->IsSleeping() || !rb->useGravity()) return false;
        return true;
    }
    // The ground-level part of a velocity (a woken body also falls).
    static Vector3 Level(Vector3 v) { return {v.x, 0, v.z}; }
    // A unit vector along the ground from the view camera to the part; its dot product with a
    // velocity gives the speed of the push alone, with the fall left out.
    Vector3 AwayFromShooter(const Transform* part) const {
        return Level(part->position() - view->transform()->position()).normalized();
    }
    // A piece of the HUD, found while it is hidden too.
    static GameObject* Hud(const std::string& name) {
        Transform* t = GameObject::Find("Canvas")->transform()->Find(name);
        return t ? t->gameObject() : nullptr;
    }
    // Removes the bullet-time bullets now, before a frame would fly them.
    void RemoveBulletTimeBullets() {
        for (Move_SlowMo* b : BulletTimeBullets()) Object::Destroy(b->gameObject());
        // Destroy takes effect at the end of a frame, so the flush is needed for the bullets to be
        // gone before the next Step.
        FlushEndOfFrame();
    }

    bool firstFrameAfterBuild = true;
    Gun* gun = nullptr;
    Handler* handler_ = nullptr;
    FPSInputController* aim = nullptr;
    FPSController* rigController = nullptr;
    Camera* view = nullptr;
    Camera* gunView = nullptr;
};

// ---- what a shot does ----

enum class Outcome { Instant, BulletTime, Deciding, Plain };

// The level's entry in levelKills says how many instant kills it wants. While killed is below that
// number, a target dies at once and a pedestrian gets a bullet-time shot; once it is reached, a
// shot at either is the deciding one. A wall gets a plain bullet in both cases. With "[2]", killed
// goes 0, 1, 2, and the third shot flies in bullet time and leaves the count at 2.
TEST_F(RifleTest, AShotIsResolvedByTheKillsTheLevelStillWantsAndTheAimedTag) {
    struct Shot {
        const char* tag;
        const char* character;  // "" for none
        const char* part;
        Outcome outcome;
        int killed, headshots;  // the handler's counts after the shot
    };
    struct Case {
        const char* what;
        const char* levelKills;
        int level;
        std::vector<Shot> shots;  // a bullet-time shot, when there is one, comes last
    };
    const Case cases[] = {
        {"two instant kills, then the deciding shot",
         "[2]",
         1,
         {{"Enemy", "t1", "Body", Outcome::Instant, 1, 0},
          {"Head", "t2", "Head", Outcome::Instant, 2, 1},
          {"Enemy", "t3", "Body", Outcome::Deciding, 2, 1}}},
        {"a pedestrian while instant kills are wanted",
         "[2]",
         1,
         {{"Pedestrian", "ped", "Body", Outcome::BulletTime, 0, 0}}},
        {"a pedestrian once they are done",
         "[0]",
         1,
         {{"Pedestrian", "ped", "Head", Outcome::Deciding, 0, 0}}},
        {"a head with no instant kills wanted", "[0]", 1, {{"Head", "t1", "Head", Outcome::Deciding, 0, 0}}},
        {"a wall once the kills are done",
         "[1]",
         1,
         {{"Enemy", "t1", "Body", Outcome::Instant, 1, 0}, {"Untagged", "", "Wall", Outcome::Plain, 1, 0}}},
        {"a wall while kills are wanted counts nothing",
         "[2]",
         1,
         {{"Untagged", "", "Wall", Outcome::Plain, 0, 0}}},
        {"the entry of the current level is used",
         "[0, 1]",
         2,
         {{"Enemy", "t1", "Body", Outcome::Instant, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAll();
        GameManager::Instance().CurrentLevel = c.level;
        Build({}, c.levelKills);
        for (const Shot& s : c.shots) {
            SCOPED_TRACE(std::string("shot at ") + s.tag);
            ASSERT_TRUE(Chambered());
            AimAt(s.tag, s.character, s.part);
            // Bullets from earlier shots may still exist, so only the increase is compared: one
            // for instant and plain shots, none for bullet time.
            const int plainBefore = Count("BulletPlain");
            gun->Shoot();
            EXPECT_EQ(handler_->killed, s.killed);
            EXPECT_EQ(handler_->Headshot, s.headshots);
            const bool bulletTime = s.outcome == Outcome::BulletTime || s.outcome == Outcome::Deciding;
            EXPECT_EQ(Count("BulletPlain") - plainBefore, bulletTime ? 0 : 1);
            EXPECT_EQ(BulletTimeBullets().size(), bulletTime ? 1u : 0u);
            EXPECT_EQ(gunView->gameObject()->activeSelf(), !bulletTime)
                << "the rifle view hides for the bullet camera";
            EXPECT_EQ(Count("MuzzleFlash"), bulletTime ? 1 : 0);
            if (bulletTime) {
                Transform* muzzle = GameObject::Find("Rifle")->transform()->Find("Muzzle");
                ASSERT_EQ(muzzle->childCount(), 1);
                EXPECT_EQ(muzzle->GetChild(0)->name(), "MuzzleFlash");
            }
            if (*s.character) {
                EXPECT_EQ(AnimatorOf(s.character)->enabled(), s.outcome != Outcome::Instant)
                    << "only the instant shot gives the kill signal at once";
                // The deciding shot wakes the ragdoll while the state machine is still enabled;
                // the instant shot wakes the one and switches off the other. A bullet-time shot at
                // a pedestrian does neither.
                EXPECT_EQ(RagdollAwake(s.character),
                          s.outcome == Outcome::Instant || s.outcome == Outcome::Deciding);
            }
            if (bulletTime) {
                Move_SlowMo* b = BulletTimeBullets()[0];
                EXPECT_EQ(b->pointtomove.get(), aim->poionttomove.get());
                const Vector3 spawn = GameObject::Find("Rifle")->transform()->Find("BulletSpawn")->position();
                // The bullet-time bullet starts at the rifle's BulletSpawn but looks along the
                // view camera, whereas the plain bullet starts at the camera itself.
                EXPECT_LT(Vector3::Distance(b->transform()->position(), spawn), 1e-4f);
                EXPECT_GT(Quaternion::Dot(b->transform()->rotation(), view->transform()->rotation()),
                          0.9999f);
                RemoveBulletTimeBullets();
                // The deciding shot pushes the aimed part at once; the bullet's hit does the rest.
                Step(3);
                Transform* part = aim->poionttomove.get();
                const float push =
                    Vector3::Dot(Level(part->GetComponent<Rigidbody>()->velocity()), AwayFromShooter(part));
                if (s.outcome == Outcome::Deciding) {
                    EXPECT_GT(push, 1.0f);
                } else {
                    EXPECT_NEAR(push, 0, 1e-4f);
                }
            }
        }
    }
    EXPECT_EQ(logs.Count(LogLevel::Error, kRifleFault), 0) << logs.Dump();
}

TEST_F(RifleTest, AnInstantShotKillsTheTargetCountsByTheTagAndFiresAPlainBulletFromTheCamera) {
    struct Case {
        const char* what;
        const char* tag;
        const char* character;
        const char* part;
        int headshots, killed;
        bool dies;
    };
    const Case cases[] = {
        {"head", "Head", "t1", "Head", 1, 1, true},
        {"body", "Enemy", "t1", "Body", 0, 1, true},
        {"wall", "Untagged", "", "Wall", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAll();
        Build({{"LifeTimeBullet", "1"}});
        ASSERT_TRUE(Chambered());
        AimAt(c.tag, c.character, c.part);
        gun->Shoot();
        EXPECT_EQ(handler_->Headshot, c.headshots);
        EXPECT_EQ(handler_->killed, c.killed);
        EXPECT_EQ(Count("MuzzleFlash"), 0);
        ASSERT_EQ(Count("BulletPlain"), 1);
        Transform* bullet = GameObject::Find("BulletPlain")->transform();
        EXPECT_LT(Vector3::Distance(bullet->position(), view->transform()->position()), 1e-4f);
        EXPECT_GT(Quaternion::Dot(bullet->rotation(), view->transform()->rotation()), 0.9999f);
        if (c.dies) {
            EXPECT_FALSE(AnimatorOf(c.character)->enabled());
            EXPECT_TRUE(RagdollAwake(c.character));
            // The instant kill strips the tags from the colliders, so that a later aim ray no
            // longer reads the body as a target.
            for (Collider* col : GameObject::Find(c.character)->GetComponentsInChildren<Collider>())
                EXPECT_EQ(col->gameObject()->tag(), "Untagged") << col->name();
            Step(3);
            Transform* part = GameObject::Find(c.character)->transform()->Find(c.part);
            EXPECT_GT(Vector3::Dot(Level(part->GetComponent<Rigidbody>()->velocity()), AwayFromShooter(part)),
                      1.0f)
                << "the aimed part is pushed away from the shooter";
        }
        for (const char* other : {"t2", "ped"}) EXPECT_TRUE(AnimatorOf(other)->enabled());
        // With the three frames stepped for a dying target this is at most 0.85 s after the shot,
        // short of the 1 s lifetime; the 0.3 s that follow go past it in either case.
        StepSeconds(0.8);
        EXPECT_EQ(Count("BulletPlain"), 1);
        StepSeconds(0.3);
        EXPECT_EQ(Count("BulletPlain"), 0) << "removed LifeTimeBullet seconds after the shot";
    }
}

TEST_F(RifleTest, ATargetWithoutARagdollDiesWithoutAPush) {
    Build();
    ASSERT_TRUE(Chambered());
    // "bare" is the character built with ragdoll = false. The kill signal and the count do not
    // depend on the ragdoll handler; the push does, so the body gains no speed along the ground.
    AimAt("Enemy", "bare", "Body");
    gun->Shoot();
    EXPECT_FALSE(AnimatorOf("bare")->enabled());
    EXPECT_EQ(handler_->killed, 1);
    Step(3);
    Rigidbody* body = GameObject::Find("bare")->transform()->Find("Body")->GetComponent<Rigidbody>();
    EXPECT_LT(Level(body->velocity()).magnitude(), 1e-3f) << "it only falls";
}

TEST_F(RifleTest, BulletsAreRemovedAfterTheirLifeTimeInGameTime) {
    Build({{"LifeTimeBullet", "1"}});
    ASSERT_TRUE(Chambered());
    AimAt("Untagged", "", "Wall");
    // Time is slowed only after the rifle is chambered. At half speed the 1 s lifetime takes 2 s
    // of stepping: after 1.9 s the bullet is still there, after 2.1 s it is gone.
    Time::SetTimeScale(0.5f);
    gun->Shoot();
    StepSeconds(1.9);  // 0.95 s of game time
    EXPECT_EQ(Count("BulletPlain"), 1);
    StepSeconds(0.2);
    EXPECT_EQ(Count("BulletPlain"), 0);
}

TEST_F(RifleTest, ADeadTargetCountsNothingWhicheverWayItDied) {
    struct Case {
        const char* what;
        const char* tag;
        const char* part;
        bool alreadyDead;     // its state machine is off before the shot
        bool rememberTarget;  // the aim state still holds its state machine
        int killed, headshots;
    };
    const Case cases[] = {
        {"alive: the body shot counts", "Enemy", "Body", false, true, 1, 0},
        {"alive, not remembered: the head shot still counts", "Head", "Head", false, false, 1, 1},
        {"dead and remembered", "Head", "Head", true, true, 0, 0},
        {"killed by a bullet: tags kept, no character remembered", "Head", "Head", true, false, 0, 0},
        {"killed by a bullet, body part", "Enemy", "Body", true, false, 0, 0},
    };
    // Whether a target is dead is read from its state machine even when aim->Anim is null: the
    // rows that clear it still tell a live t1 from a dead one, which leaves the aimed part as the
    // way to the character. The "[5]" keeps each shot in the instant range.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAll();
        Build({}, "[5]");
        ASSERT_TRUE(Chambered());
        if (c.alreadyDead) AnimatorOf("t1")->SetEnabled(false);
        AimAt(c.tag, "t1", c.part);
        if (!c.rememberTarget) aim->Anim = nullptr;
        gun->Shoot();
        EXPECT_EQ(handler_->killed, c.killed);
        EXPECT_EQ(handler_->Headshot, c.headshots);
        EXPECT_EQ(Count("BulletPlain"), 1);
    }
}

TEST_F(RifleTest, ShootingTheSameTargetAgainAfterAnInstantKillCountsOnce) {
    // With five kills wanted, none of the three shots can turn into a deciding one. The first
    // kills t1; the others find its state machine off and add nothing, whether the snapshot says
    // Head or Enemy.
    Build({}, "[5]");
    for (const char* tag : {"Head", "Head", "Enemy"}) {
        SCOPED_TRACE(tag);
        ASSERT_TRUE(Chambered());
        // A snapshot taken before the body was untagged, so the aim still reads a target.
        AimAt(tag, "t1", "Head");
        gun->Shoot();
        EXPECT_EQ(handler_->killed, 1);
        EXPECT_EQ(handler_->Headshot, 1);
    }
}

// The index into levelKills is the level minus one, so level 3 asks a one-entry list for index 2.
// A missing entry counts as no instant kills wanted, so the first shot at a target is already the
// deciding one. A missing skin falls back to the bullet from Bullets, and -1 stands for no skin,
// without an error.
TEST_F(RifleTest, BadSkinAndLevelIndexesAreReportedAndFallBack) {
    struct Case {
        const char* what;
        int level;
        int skin;
        const char* bullet;  // the bullet-time bullet that flies
        const char* error;   // "" for none
    };
    const Case cases[] = {
        {"no skin", 1, -1, "BulletTime", ""},
        {"first skin", 1, 0, "BulletBrass", ""},
        {"second skin", 1, 1, "BulletSilver", ""},
        {"a skin past the list: the plain bullet", 1, 2, "BulletTime",
         "Gun on 'Rifle': BulletsWithNewTexture has no entry at index 2 (length 2); the plain bullet flies"},
        {"a negative skin other than none", 1, -3, "BulletTime",
         "Gun on 'Rifle': BulletsWithNewTexture has no entry at index -3 (length 2)"},
        {"a level past levelKills: no instant kills, the shot is the deciding one", 3, -1, "BulletTime",
         "Gun on 'Rifle': levelKills has no entry at index 2 (length 1); no instant kills"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAll();
        // Cleared for each case, since the counts below expect at most one fault line per case.
        // The level and the skin are set before Build, so the rifle starts with them.
        logs.Clear();
        GameManager::Instance().CurrentLevel = c.level;
        GameManager::Instance().BulletTextureNo = c.skin;
        Build({}, "[1]");
        ASSERT_TRUE(Chambered());
        // Before the level's instant kills a pedestrian gets the bullet camera; past levelKills, a target
        // does.
        if (c.level == 1)
            AimAt("Pedestrian", "ped", "Body");
        else
            AimAt("Enemy", "t1", "Body");
        gun->Shoot();
        ASSERT_EQ(BulletTimeBullets().size(), 1u);
        EXPECT_EQ(BulletTimeBullets()[0]->name(), c.bullet);
        // Counting by the common prefix also catches any other complaint of the rifle, which a
        // search for the expected text alone would miss.
        EXPECT_EQ(logs.Count(LogLevel::Error, kRifleFault), *c.error ? 1 : 0) << logs.Dump();
        if (*c.error) {
            EXPECT_EQ(logs.Count(LogLevel::Error, c.error), 1) << logs.Dump();
        }
        EXPECT_EQ(RagdollAwake("t1"), c.level == 3) << "only the deciding shot wakes a target's ragdoll";
        RemoveBulletTimeBullets();
    }
}

TEST_F(RifleTest, ABulletTimeTemplateWithoutItsScriptGivesTheControlsBackAtOnce) {
    // With "[0]" a target gets the deciding shot, the kind that uses the Bullets template. A
    // template without the script is an error in the log, not a reason to withhold the bullet.
    Build({{"Bullets", R"("prefab:test_bullet_noscript")"}}, "[0]");
    ASSERT_TRUE(Chambered());
    AimAt("Enemy", "t1", "Body");
    gun->Shoot();
    EXPECT_TRUE(Logged("Gun on 'Rifle': the bullet-time bullet 'BulletNoScript' has no Move_SlowMo",
                       LogLevel::Error));
    EXPECT_EQ(Count("BulletNoScript"), 1) << "the bullet still flies and is removed by its timer";
}

TEST_F(RifleTest, WithoutATemplateAShotFiresNothingButStillCyclesTheRifle) {
    // Only Bullets is cleared; the plain template is still set, and this would have been an
    // instant shot. Without Bullets nothing is fired and nobody is killed, yet the round is spent
    // and the cool-down begins.
    Build({{"Bullets", "null"}});
    ASSERT_TRUE(Chambered());
    AimAt("Enemy", "t1", "Body");
    gun->Shoot();
    EXPECT_EQ(Count("BulletPlain"), 0);
    EXPECT_EQ(handler_->killed, 0);
    EXPECT_TRUE(AnimatorOf("t1")->enabled());
    EXPECT_EQ(gun->state(), GunState::Cooling);
    EXPECT_EQ(gun->AmmoIn, 0);
}

// ---- the fire cycle ----

TEST_F(RifleTest, ABoltActionMagazineRunsDownReloadsAfterHalfASecondAndTheNextBoltShowsItFull) {
    Build({{"KickPower", "7"}});  // GameManager.ClipSize 5, AmmoPack 90
    EXPECT_EQ(gun->ClipSize, 5);
    EXPECT_EQ(gun->counterShown(), 5) << "at start: four in the magazine and one being chambered";
    EXPECT_EQ(gun->state(), GunState::Bolt);
    ASSERT_TRUE(Chambered());
    // The bolt has moved one of the five rounds to the chamber: Clip 4 plus AmmoIn 1 make the 5
    // that the counter shows.
    EXPECT_EQ(gun->Clip, 4);

    // Each pass fires the chambered round, so the counter reads what is left in the magazine. The
    // bolt then takes the next round without changing the counter: after the first shot it shows
    // 4, and Clip goes from 4 to 3. After the fifth shot nothing is left and the state is Empty at
    // once.
    for (int shown : {4, 3, 2, 1, 0}) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(StepUntil([&] { return gun->state() == GunState::Ready && gun->AmmoIn == 1; }));
        AimAt("Untagged", "", "Wall");
        gun->Shoot();
        EXPECT_EQ(gun->counterShown(), shown);
        EXPECT_EQ(gun->AmmoIn, 0);
        // Read before any frame runs, since the recoil loses a twentieth per frame.
        EXPECT_NEAR(rigController->recoil(), 7, 1e-5f) << "the recoil kick";
        EXPECT_EQ(gun->state(), shown > 0 ? GunState::Cooling : GunState::Empty);
        if (shown > 0) {
            StepSeconds(0.75);
            EXPECT_EQ(gun->state(), GunState::Cooling);
            StepSeconds(0.1);
            EXPECT_EQ(gun->state(), GunState::Bolt) << "the cool-down over, the bolt is worked";
            EXPECT_EQ(gun->counterShown(), shown);
            EXPECT_EQ(gun->Clip, shown - 1);
        }
    }
    // The wait in Empty ends between 0.4 and 0.6 s after the last shot. The reload then plays its
    // 1.0 s clip, which is why the wait for the next bolt is given 3 s.
    StepSeconds(0.4);
    EXPECT_EQ(gun->state(), GunState::Empty);
    StepSeconds(0.2);
    EXPECT_EQ(gun->state(), GunState::Reloading);
    EXPECT_EQ(gun->counterShown(), 0) << "the refill does not touch the counter";
    ASSERT_TRUE(StepUntil([&] { return gun->state() == GunState::Bolt; }, 3));
    EXPECT_EQ(gun->counterShown(), 5);
    EXPECT_EQ(gun->Clip, 4);
    EXPECT_EQ(gun->AmmoPack, 90) << "InfinityAmmo: the reserve is not drawn on";
    EXPECT_TRUE(Chambered());
}

TEST_F(RifleTest, FireIsIgnoredUntilTheRifleIsReadyAgain) {
    struct Case {
        const char* what;
        std::function<void()> reach;  // from a chambered rifle to the state
        int state;
    };
    // Fires, lets the given time pass and waits for the state. With 0.5 s the rifle is well inside
    // its cool-down of about 0.8 s; with 0 the wait itself runs on to the bolt.
    const auto shootThen = [this](double seconds, int state) {
        gun->Shoot();
        StepSeconds(seconds);
        ASSERT_TRUE(StepUntil([&] { return gun->state() == state; }));
    };
    // The lambdas reach gun through this when they are called, so they act on the rifle of the
    // current Build, although the table is filled before the first one.
    const Case cases[] = {
        {"cooling down", [&] { shootThen(0.5, GunState::Cooling); }, GunState::Cooling},
        {"working the bolt", [&] { shootThen(0, GunState::Bolt); }, GunState::Bolt},
        {"empty, before the reload", [&] { gun->Reload(); }, GunState::Empty},
        {"reloading",
         [&] {
             gun->Reload();
             ASSERT_TRUE(StepUntil([&] { return gun->state() == GunState::Reloading; }));
         },
         GunState::Reloading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAll();
        Build();
        ASSERT_TRUE(Chambered());
        AimAt("Untagged", "", "Wall");
        c.reach();
        ASSERT_EQ(gun->state(), c.state);
        // The rifle came to this state by firing or by Reload, so the counts and the recoil have
        // already changed; the ignored touch must leave just these values as they are.
        const int clip = gun->Clip, ammoIn = gun->AmmoIn, bullets = Count("BulletPlain");
        const float recoil = rigController->recoil();
        gun->Shoot();
        EXPECT_EQ(gun->state(), c.state);
        EXPECT_EQ(gun->Clip, clip);
        EXPECT_EQ(gun->AmmoIn, ammoIn);
        EXPECT_EQ(Count("BulletPlain"), bullets);
        EXPECT_EQ(rigController->recoil(), recoil);
    }
    // Once the bolt is home the next touch fires.
    ASSERT_TRUE(Chambered());
    const int bullets = Count("BulletPlain");
    gun->Shoot();
    EXPECT_EQ(Count("BulletPlain"), bullets + 1);
}

TEST_F(RifleTest, ASemiAutomaticRifleFeedsFromTheMagazineAtEachShotAndEjectsTheCase) {
    // A magazine of two leaves Clip 1 and AmmoIn 1 after the first bolt. The shot then feeds the
    // last round straight into the chamber: AmmoIn 1, Clip 0, counter 1. The state is Empty
    // because the magazine is, although a round is chambered.
    GameManager::Instance().ClipSize = 2;
    Build({{"SemiAuto", "true"}});
    ASSERT_TRUE(Chambered());
    ASSERT_EQ(gun->Clip, 1);
    StepSeconds(5.1);  // the case of the first bolt is gone
    ASSERT_EQ(Count("Case"), 0);
    AimAt("Untagged", "", "Wall");
    gun->Shoot();
    EXPECT_TRUE(Logged("1 cliping", LogLevel::Info));
    EXPECT_EQ(gun->counterShown(), 1);
    EXPECT_EQ(gun->AmmoIn, 1);
    EXPECT_EQ(gun->Clip, 0);
    EXPECT_EQ(gun->state(), GunState::Empty);

    ASSERT_EQ(Count("Case"), 1);
    Transform* shell = GameObject::Find("Case")->transform();
    Transform* spawn = GameObject::Find("Rifle")->transform()->Find("ShellSpawn");
    EXPECT_LT(Vector3::Distance(shell->position(), spawn->position()), 1e-4f);
    Step(4);
    Rigidbody* body = shell->GetComponent<Rigidbody>();
    EXPECT_GT(Vector3::Dot(Level(body->velocity()), Level(spawn->right()).normalized()), 0.03f)
        << "pushed along the spawn's right axis";
    EXPECT_GT(body->angularVelocity().magnitude(), 0.0f) << "and spun";
    // Four frames have passed since the ejection, so this reaches about 4.77 s and the next step
    // about 5.17 s, on either side of the 5 s.
    StepSeconds(4.7);
    EXPECT_EQ(Count("Case"), 1);
    StepSeconds(0.4);
    EXPECT_EQ(Count("Case"), 0) << "removed 5 s after ejection";
}

TEST_F(RifleTest, ASemiAutomaticRifleIsGatedOnlyByFireRate) {
    // Four rounds give Clip 3 with one chambered. The first shot leaves Clip 2, the touch at 0.1 s
    // is refused, and the one at 0.25 s leaves 1. The rifle is Ready right after it, with no bolt
    // to wait for.
    GameManager::Instance().ClipSize = 4;
    Build({{"SemiAuto", "true"}, {"FireRate", "0.2"}});
    ASSERT_TRUE(Chambered());
    AimAt("Untagged", "", "Wall");
    gun->Shoot();
    EXPECT_EQ(Count("BulletPlain"), 1);
    StepSeconds(0.1);
    gun->Shoot();
    EXPECT_EQ(Count("BulletPlain"), 1) << "within FireRate";
    StepSeconds(0.15);
    gun->Shoot();
    EXPECT_EQ(Count("BulletPlain"), 2);
    EXPECT_EQ(gun->state(), GunState::Ready);
    EXPECT_EQ(gun->Clip, 1);
}

TEST_F(RifleTest, AShotWithAnEmptyChamberAndMagazineOnlyEntersTheEmptyState) {
    Build();
    ASSERT_TRUE(Chambered());
    // Sets up a Ready rifle with nothing loaded, a combination that the last shot of a magazine
    // does not leave behind, as that one goes to Empty itself.
    gun->AmmoIn = 0;
    gun->Clip = 0;
    gun->Shoot();
    EXPECT_EQ(gun->state(), GunState::Empty);
    EXPECT_EQ(Count("BulletPlain"), 0);
    EXPECT_EQ(rigController->recoil(), 0);
}

TEST_F(RifleTest, ReloadOnlyActsWhenTheRifleIsReady) {
    struct Case {
        const char* what;
        int state;
    };
    const Case cases[] = {
        {"ready", GunState::Ready}, {"cooling down", GunState::Cooling}, {"bolt", GunState::Bolt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAll();
        Build();
        ASSERT_TRUE(Chambered());
        if (c.state != GunState::Ready) {
            AimAt("Untagged", "", "Wall");
            gun->Shoot();
            ASSERT_TRUE(StepUntil([&] { return gun->state() == c.state; }));
        }
        const int clip = gun->Clip, ammoIn = gun->AmmoIn;
        // In Ready, Reload empties the chamber and the magazine at once and enters Empty; the
        // refill comes after the wait there. In the other states it must change nothing, so a
        // press during the bolt does not throw the rounds away.
        gun->Reload();
        if (c.state == GunState::Ready) {
            EXPECT_EQ(gun->Clip, 0);
            EXPECT_EQ(gun->AmmoIn, 0);
            EXPECT_EQ(gun->state(), GunState::Empty);
        } else {
            EXPECT_EQ(gun->Clip, clip);
            EXPECT_EQ(gun->AmmoIn, ammoIn);
            EXPECT_EQ(gun->state(), c.state);
        }
    }
}

// The five rounds still in the rifle are discarded, not returned: with 90 in reserve a full
// magazine leaves 85. With only 3 in reserve the magazine gets 3, the bolt chambers one of them
// and the counter shows 3. With none, and without infinite ammunition, the rifle does not reach
// Reloading at all.
TEST_F(RifleTest, TheRefillDrawsOnTheReserveOnlyWithoutInfinityAmmo) {
    struct Case {
        const char* what;
        bool infinity;
        int pack;
        int shownAfter;  // the next bolt's counter; -1 when no reload comes
        int packAfter;
    };
    const Case cases[] = {
        {"infinite ammunition", true, 90, 5, 90},
        {"a full magazine from the reserve", false, 90, 5, 85},
        {"what is left of the reserve", false, 3, 3, 0},
        {"infinite ammunition without a reserve", true, 0, 5, 0},
        {"no reserve: the rifle stays empty and silent", false, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAll();
        Build({{"InfinityAmmo", c.infinity ? "true" : "false"}, {"AmmoPack", std::to_string(c.pack)}});
        ASSERT_TRUE(Chambered());
        gun->Reload();
        bool reloaded = false;
        // The result is not used, as the last row is expected to run out the 3 s. The condition
        // also notes whether Reloading was passed on the way, which the final state alone would
        // not tell.
        StepUntil(
            [&] {
                reloaded = reloaded || gun->state() == GunState::Reloading;
                return gun->state() == GunState::Bolt;
            },
            3);
        if (c.shownAfter < 0) {
            EXPECT_FALSE(reloaded);
            EXPECT_NE(gun->state(), GunState::Bolt);
            EXPECT_EQ(gun->Clip, 0);
        } else {
            EXPECT_TRUE(reloaded);
            EXPECT_EQ(gun->state(), GunState::Bolt);
            EXPECT_EQ(gun->counterShown(), c.shownAfter);
        }
        EXPECT_EQ(gun->AmmoPack, c.packAfter);
    }
}

TEST_F(RifleTest, TheReloadStartClearsTheScope) {
    Build();
    ASSERT_TRUE(Chambered());
    gun->Zooming = true;
    gun->Reload();
    // The scope outlasts the half-second wait in Empty and is cleared with the step into
    // Reloading, not by the Reload call.
    StepSeconds(0.4);
    EXPECT_TRUE(gun->Zooming);
    StepSeconds(0.2);
    EXPECT_EQ(gun->state(), GunState::Reloading);
    EXPECT_FALSE(gun->Zooming);
}

TEST_F(RifleTest, TheEmptyWaitStartsAgainAfterTheRifleWasPutAway) {
    Build();
    ASSERT_TRUE(Chambered());
    gun->Reload();
    // Three frames of the wait pass before the rifle is put away, and a second goes by while it
    // is. Neither counts: after the return the full half second runs, so at 0.4 s the rifle is
    // still Empty and at 0.6 s it is not.
    Step(3);
    gun->SetActive(false);  // the wait ends with the object
    StepSeconds(1);
    gun->SetActive(true);
    StepSeconds(0.4);
    EXPECT_EQ(gun->state(), GunState::Empty);
    StepSeconds(0.2);
    EXPECT_EQ(gun->state(), GunState::Reloading);
}

// ---- the scope ----

TEST_F(RifleTest, ScopedTheHudShowsTheReticleAndTheViewClosesATenthOfTheGapPerFrame) {
    Build({{"MouseSensitive", "1.5"}});
    ASSERT_TRUE(Chambered());
    Image* reticle = Hud("ScopeReticle")->GetComponent<Image>();
    Image* small = Hud("SmallCrosshair")->GetComponent<Image>();
    GameObject* breath = Hud("HoldBreathButton");
    GameObject* reload = Hud("ReloadButton");
    Slider* slider = Hud("ZoomSlider")->GetComponent<Slider>();
    ASSERT_NE(slider, nullptr);
    EXPECT_NEAR(view->fieldOfView, 60, 1e-4f);
    EXPECT_FALSE(reticle->enabled());
    EXPECT_TRUE(small->enabled());
    EXPECT_FALSE(breath->activeSelf());
    EXPECT_FALSE(slider->gameObject()->activeSelf());
    EXPECT_TRUE(reload->activeSelf());

    gun->Zoom();
    Step(1);
    EXPECT_NEAR(view->fieldOfView, 56, 1e-4f);  // 60 + (20 - 60) / 10
    Step(1);
    EXPECT_NEAR(view->fieldOfView, 52.4f, 1e-4f);
    EXPECT_TRUE(reticle->enabled());
    EXPECT_FALSE(small->enabled());
    EXPECT_TRUE(breath->activeSelf());
    EXPECT_TRUE(slider->gameObject()->activeSelf());
    EXPECT_FALSE(reload->activeSelf());
    EXPECT_FALSE(gunView->enabled()) << "the rifle view is off while scoped";
    EXPECT_TRUE(rigController->Noise);
    // 1.5 x 0.016 x 20 = 0.48. The 20 is the slider's value and not the current field of view,
    // which is still at 52.4, so the aim slows down right away while the picture closes gradually.
    EXPECT_NEAR(gun->zoomSensitivity(), 1.5f * 0.016f * 20, 1e-6f);
    EXPECT_NEAR(rigController->sensitivityXMult, 1.5f * 0.016f * 20, 1e-6f);
    EXPECT_NEAR(rigController->sensitivityYMult, 1.5f * 0.016f * 20, 1e-6f);

    // A slider move reaches the rig one frame late: the factor is handed over before it is recomputed.
    slider->SetValue(30);
    Step(1);
    EXPECT_NEAR(rigController->sensitivityXMult, 1.5f * 0.016f * 20, 1e-6f);
    Step(1);
    EXPECT_NEAR(rigController->sensitivityXMult, 1.5f * 0.016f * 30, 1e-6f);

    // Leaving the scope eases the view back toward 60 by the same tenth per frame, but the HUD,
    // the sway and the look factor change over in one frame; the factor is then plain
    // MouseSensitive, 1.5.
    gun->Zoom();
    const float before = view->fieldOfView;
    Step(1);
    EXPECT_NEAR(view->fieldOfView, before + (60 - before) / 10, 1e-4f);
    EXPECT_FALSE(reticle->enabled());
    EXPECT_TRUE(small->enabled());
    EXPECT_FALSE(breath->activeSelf());
    EXPECT_FALSE(slider->gameObject()->activeSelf());
    EXPECT_TRUE(reload->activeSelf());
    EXPECT_TRUE(gunView->enabled());
    EXPECT_FALSE(rigController->Noise);
    EXPECT_NEAR(rigController->sensitivityXMult, 1.5f, 1e-6f);
}

TEST_F(RifleTest, ScopedWithoutZoomStepsTheHudAndViewStayAsTheyAre) {
    // The slider gives the scoped angle, but an empty step list still switches off the zoom and
    // the HUD changes as a whole. The sway follows Zooming alone.
    Build({{"ZoomFOVLists", "[]"}});
    ASSERT_TRUE(Chambered());
    Image* reticle = Hud("ScopeReticle")->GetComponent<Image>();
    gun->Zooming = true;
    Step(5);
    EXPECT_NEAR(view->fieldOfView, 60, 1e-4f);
    EXPECT_FALSE(reticle->enabled());
    EXPECT_TRUE(Hud("ReloadButton")->activeSelf());
    EXPECT_TRUE(rigController->Noise) << "the rig still sways: the rifle is scoped";
}

TEST_F(RifleTest, BoltKicksRollTheViewOnlyWhileScoped) {
    struct Case {
        bool scoped;
        float roll;  // the kick handed to the rig as the bolt starts
    };
    for (const Case& c : {Case{true, 20}, Case{false, 0}}) {
        SCOPED_TRACE(c.scoped ? "scoped" : "not scoped");
        DestroyAll();
        Build();
        ASSERT_TRUE(Chambered());
        gun->Zooming = c.scoped;
        AimAt("Untagged", "", "Wall");
        gun->Shoot();
        const int cases = Count("Case");  // the first bolt's is still falling
        ASSERT_TRUE(StepUntil([&] { return gun->state() == GunState::Bolt; }));
        EXPECT_NEAR(rigController->rollKick().z, c.roll, 1.0f);  // one physics step may have eased it
        // The case leaves some time after the bolt starts. In the scope that moment brings a
        // second kick the other way, so the roll, near 20 before, has turned negative.
        ASSERT_TRUE(StepUntil([&] { return Count("Case") == cases + 1; }, 1));
        if (c.scoped) {
            EXPECT_LT(rigController->rollKick().z, 0.0f) << "the case flies with a kick back";
        }
        EXPECT_TRUE(Chambered());
        EXPECT_EQ(Count("Case"), cases + 1) << "one case per bolt";
    }
}

TEST_F(RifleTest, ZoomCommands) {
    struct Case {
        const char* what;
        int steps;     // ZoomFOVLists length
        int index;     // IndexZoom before
        bool zooming;  // Zooming before
        std::function<void(Gun*)> command;
        int indexAfter;
        bool zoomingAfter;
    };
    const Case cases[] = {
        {"ZoomDelta up", 3, 0, false, [](Gun* g) { g->ZoomDelta(1); }, 1, false},
        {"ZoomDelta up at the last step", 3, 2, false, [](Gun* g) { g->ZoomDelta(2); }, 2, false},
        {"ZoomDelta down", 3, 2, false, [](Gun* g) { g->ZoomDelta(0); }, 1, false},
        {"ZoomDelta down at 0", 3, 0, false, [](Gun* g) { g->ZoomDelta(-1); }, 0, false},
        {"ZoomDelta with no steps", 0, 0, false, [](Gun* g) { g->ZoomDelta(1); }, 0, false},
        {"ZoomToggle steps in", 3, 0, false, [](Gun* g) { g->ZoomToggle(); }, 1, true},
        {"ZoomToggle from the last step leaves the scope", 3, 2, true, [](Gun* g) { g->ZoomToggle(); }, 0,
         false},
        {"Zoom toggles the scope", 3, 1, false, [](Gun* g) { g->Zoom(); }, 1, true},
        {"Zoom toggles it back", 3, 1, true, [](Gun* g) { g->Zoom(); }, 1, false},
    };
    // One rifle serves all rows, as each row sets the list, the index and Zooming itself and no
    // frame runs in between. In ZoomDelta 0 counts as down, just like -1, and the index stays
    // between 0 and the last step. ZoomToggle goes up a step and opens the scope; from the last
    // step it returns to 0 and closes it.
    Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gun->ZoomFOVLists.assign(c.steps, 20.0f);
        gun->IndexZoom = c.index;
        gun->Zooming = c.zooming;
        c.command(gun);
        EXPECT_EQ(gun->IndexZoom, c.indexAfter);
        EXPECT_EQ(gun->Zooming, c.zoomingAfter);
    }
    gun->Active = false;
    gun->ZoomFOVLists.assign(3, 20.0f);
    gun->IndexZoom = 0;
    gun->ZoomDelta(1);
    EXPECT_EQ(gun->IndexZoom, 0) << "an inactive rifle ignores ZoomDelta";
}

TEST_F(RifleTest, PuttingTheRifleAwayClearsTheScopeAndResetsTheView) {
    Build();
    ASSERT_TRUE(Chambered());
    Transform* model = gun->transform();
    const Vector3 rest{0.2f, -0.2f, 0.5f};
    gun->Zooming = true;
    gun->IndexZoom = 0;
    // Thirty frames bring the view from 60 to about 20 + 40 x 0.9^30 = 21.7, so the return to 60
    // is easy to see. It happens inside SetActive, with no easing.
    StepSeconds(0.5);
    ASSERT_LT(view->fieldOfView, 30.0f);
    gun->IndexZoom = 1;
    gun->SetActive(false);
    EXPECT_FALSE(gun->gameObject()->activeSelf());
    EXPECT_FALSE(gun->Active);
    EXPECT_FALSE(gun->Zooming);
    EXPECT_EQ(gun->IndexZoom, 0);
    EXPECT_NEAR(view->fieldOfView, 60, 1e-4f);
    // Putting the rifle away lowers the model one unit below its rest, to y -1.2, the place from
    // which the sway raises it when it is taken out again.
    EXPECT_LT(Vector3::Distance(model->localPosition(), rest - Vector3::up()), 1e-4f);
    gun->SetActive(true);
    EXPECT_TRUE(gun->gameObject()->activeSelf());
    StepSeconds(3);
    EXPECT_LT(Vector3::Distance(model->localPosition(), rest + Vector3{0, 0.015f, 0}), 1e-3f)
        << "the sway raises the model back";
}

TEST_F(RifleTest, AScopeCameraHandedOverBeforeTheFirstUpdateGivesTheUnscopedView) {
    // The rifle loads without a camera and gets one before its first frame. The unscoped view is
    // read from the camera at that point, so it is 40 and not the 60 of the scene text.
    firstFrameAfterBuild = false;
    Build({{"NormalCamera", "null"}});
    view->fieldOfView = 40;
    gun->NormalCamera = view;  // as the rifle holder does at its start
    StepSeconds(0.5);
    EXPECT_FLOAT_EQ(gun->fovTemp, 40);
    EXPECT_NEAR(view->fieldOfView, 40, 1e-4f);
}

// ---- sway and sound ----

TEST_F(RifleTest, TheModelRisesFromBelowAndSwaysOnlyWhileActive) {
    Build();
    const Vector3 rest{0.2f, -0.2f, 0.5f};
    Transform* model = gun->transform();
    // The model starts at y -1.2 and one frame has run, so it must still be below -1.0.
    EXPECT_LT(model->localPosition().y, rest.y - 0.8f) << "created 1 unit below its rest";
    StepSeconds(3);
    // Standing still the target sits 0.05 x 0.3 above the rest, and the rifle turns back to rest.
    EXPECT_LT(Vector3::Distance(model->localPosition(), rest + Vector3{0, 0.015f, 0}), 1e-3f);
    EXPECT_GT(Quaternion::Dot(model->localRotation(), Quaternion::identity()), 0.99999f);

    // A turn of the view makes the rifle lag and settle back.
    for (int i = 0; i < 10; ++i) {
        rigController->Aim({0.5f, 0});
        Step(1);
    }
    EXPECT_GT(Quaternion::Angle(model->localRotation(), Quaternion::identity()), 0.5f);
    rigController->Aim({0, 0});
    StepSeconds(3);
    EXPECT_LT(Quaternion::Angle(model->localRotation(), Quaternion::identity()), 0.05f);

    // An inactive rifle must leave the model where it is put; otherwise a second of sway would
    // raise it toward the rest.
    gun->Active = false;
    model->SetLocalPosition(rest - Vector3::up());
    StepSeconds(1);
    EXPECT_LT(Vector3::Distance(model->localPosition(), rest - Vector3::up()), 1e-6f);
}

TEST_F(RifleTest, TheRiflesSoundsFollowTheTimeScaleButNotBelowHalf) {
    Build();
    AudioSource* source = gun->GetComponent<AudioSource>();
    const float cases[][2] = {{0.2f, 0.5f}, {0.5f, 0.5f}, {0.7f, 0.7f}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        Time::SetTimeScale(c[0]);
        Step(1);
        EXPECT_NEAR(source->pitch, c[1], 1e-6f);
    }
}

// ---- the older rifle, played by named clips ----

TEST_F(RifleTest, TheClipRifleBoltsReloadsAndZoomsThroughItsClips) {
    // This rifle starts with one round in the chamber and one in the magazine, so two shots empty
    // it. The finite reserve of 10 lets the refill be counted.
    Build({{"ZoomFOVLists", "[30, 15]"},
           {"AmmoIn", "1"},
           {"Clip", "1"},
           {"ClipSize", "3"},
           {"InfinityAmmo", "false"},
           {"AmmoPack", "10"}},
          "[2]", "Gun");
    ClipPlayer* player = gun->GetComponent<ClipPlayer>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(gun->ClipSize, 3) << "the magazine upgrade is the animator rifle's";
    EXPECT_EQ(gun->AmmoIn, 1);
    EXPECT_EQ(gun->counterShown(), -1) << "the clip rifle shows nothing at start";

    AimAt("Untagged", "", "Wall");
    StepSeconds(0.3);
    gun->Shoot();
    EXPECT_TRUE(player->IsPlaying("Shoot"));
    EXPECT_EQ(gun->state(), GunState::Cooling);
    ASSERT_TRUE(StepUntil([&] { return gun->state() == GunState::Bolt; }));
    EXPECT_EQ(player->clip, "Bolt");
    // The bolt takes the last round out of the magazine as it starts; the chamber reads 1 once the
    // rifle is Ready.
    EXPECT_EQ(gun->Clip, 0);
    ASSERT_TRUE(StepUntil([&] { return gun->state() == GunState::Ready; }));
    EXPECT_EQ(gun->AmmoIn, 1);
    EXPECT_EQ(Count("Case"), 1);

    // Empty: no wait, the reload starts in the next frame.
    gun->Shoot();
    ASSERT_TRUE(StepUntil([&] { return gun->state() == GunState::Empty; }, 1.5));
    Step(1);
    EXPECT_EQ(gun->state(), GunState::Reloading);
    EXPECT_EQ(player->clip, "Reload");
    ASSERT_TRUE(StepUntil([&] { return gun->state() != GunState::Reloading; }, 2));
    EXPECT_EQ(gun->Clip, 3);
    EXPECT_EQ(gun->AmmoPack, 7);

    // The zoom follows the steps, not the slider; the HUD is left alone.
    GameObject* reload = Hud("ReloadButton");
    // Made visible by hand, so that the last check would catch the rifle hiding it.
    reload->SetActive(true);
    // ZoomToggle goes from step 0 to step 1, the 15 in the list, so the first frame gives 60 - 4.5
    // = 55.5 and the factor is 0.016 x 15 = 0.24. The slider's 20 plays no part.
    gun->ZoomToggle();
    Step(1);
    EXPECT_NEAR(view->fieldOfView, 60 + (15 - 60) / 10.0f, 1e-4f);
    EXPECT_NEAR(gun->zoomSensitivity(), 0.016f * 15, 1e-6f);
    EXPECT_TRUE(reload->activeSelf());
}

TEST_F(RifleTest, TheClipRifleWithoutAReloadClipNeverReloads) {
    Build({{"AmmoIn", "0"}, {"Clip", "0"}}, "[2]", "Gun");
    ClipPlayer* player = gun->GetComponent<ClipPlayer>();
    // This relies on "Reload" being the last clip in Build's list. Chamber and magazine are both
    // empty, so a rifle that had the clip would start its reload within the second.
    player->clips.pop_back();  // no "Reload"
    StepSeconds(1);
    EXPECT_NE(gun->state(), GunState::Reloading);
    EXPECT_EQ(gun->Clip, 0);
}

TEST_F(RifleTest, AZoomStepPastTheListIsReportedOnce) {
    Build({{"ZoomFOVLists", "[30]"}}, "[2]", "Gun");
    gun->Zooming = true;
    gun->IndexZoom = 4;
    // Five frames ask for the missing step, but the fault is logged once and the view stays at 60.
    Step(5);
    EXPECT_EQ(logs.Count(LogLevel::Error, "Gun on 'Rifle': ZoomFOVLists has no entry at index 4 (length 1)"),
              1);
    EXPECT_NEAR(view->fieldOfView, 60, 1e-4f);
}

}  // namespace
