// The shipped mission scene as the sniper components find it: one complete rig per rifle, the
// handler's per-level and per-rifle entries, the wander points, and touch controls that are
// thumb-sized, where the thumbs are, and bound to every rig.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "gameplay/FPSController.h"
#include "gameplay/FPSInputController.h"
#include "gameplay/GunHanddle.h"
#include "gameplay/GunMecanim.h"
#include "gameplay/Handler.h"
#include "gameplay/LaserPointer.h"
#include "gameplay/PointNo.h"
#include "gameplay/Wanderer.h"
#include "mission/Zarn_GameController.h"
#include "platform/Animation.h"
#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/UI.h"
#include "support/GameTest.h"

namespace {

constexpr int kRifles = 6;
// Layer numbers are bit positions in a camera's culling mask, so layer 8 is the bit 1 << 8, or
// 256.
constexpr int kRifleLayer = 8;
constexpr int kCharacterLayer = 11;

// Each test gets a fresh fixture and loads the scene anew, so the pointers kept here belong to the
// scene of that test alone.
class MissionScene : public GameTest {
protected:
    void SetUp() override {
        // The base fixture is set up before the scene is loaded. A failed ASSERT in SetUp makes
        // gtest skip the test body, so the tests can use handler and controller without checking
        // them again.
        GameTest::SetUp();
        ASSERT_TRUE(LoadScene("GamePlay"));
        handler = Object::FindObjectOfType<Handler>(true);
        controller = Object::FindObjectOfType<Zarn_GameController>(true);
        ASSERT_NE(handler, nullptr);
        ASSERT_NE(controller, nullptr);
    }
    // The rigs start inactive, where GameObject::Find does not look.
    static GameObject* Rig(int i) {
        // Rigs are found by name and not through the lists of the handler or the controller, so
        // comparing those lists with the result is a real check of their order.
        for (FPSController* rig : Object::FindObjectsOfType<FPSController>(true))
            if (rig->gameObject()->name() == "Player_" + std::to_string(i)) return rig->gameObject();
        return nullptr;
    }
    // An object under the (active) canvas, hidden or not.
    static GameObject* Ui(const std::string& path) {
        GameObject* canvas = GameObject::Find("Canvas");
        Transform* t = canvas ? canvas->transform()->Find(path) : nullptr;
        return t ? t->gameObject() : nullptr;
    }
    // A missing root or path gives null instead of a crash, which lets the caller's ASSERT_NE
    // report it.
    static Transform* Child(GameObject* root, const std::string& path) {
        return root ? root->transform()->Find(path) : nullptr;
    }
    // Which rigs' shooter inputs a binding list reaches with `method`.
    static std::set<GameObject*> RigsCalled(const UIEvent& e, const std::string& method) {
        // Targets of another type are passed over by the dynamic_cast, and a rig bound twice
        // counts once. Compared with AllRigs, the set shows both a rig left out and one too many.
        std::set<GameObject*> rigs;
        for (const EventCall& c : e.calls)
            if (auto* fic = dynamic_cast<FPSInputController*>(c.target.get()); fic && c.method == method)
                rigs.insert(fic->gameObject());
        return rigs;
    }
    static std::set<GameObject*> AllRigs() {
        std::set<GameObject*> s;
        // A rig that is not found enters the set as null. RigsCalled cannot return null entries,
        // so the comparison then fails instead of passing with one rig fewer.
        for (int i = 0; i < kRifles; ++i) s.insert(Rig(i));
        return s;
    }
    Handler* handler = nullptr;
    Zarn_GameController* controller = nullptr;
};

TEST_F(MissionScene, EveryRifleHasItsOwnCompleteRigListedInOrder) {
    // These sizes are asserted because the loop below indexes both lists up to kRifles.
    ASSERT_EQ(controller->allPlayers.size(), (size_t)kRifles);
    ASSERT_EQ(handler->Weapons.size(), (size_t)kRifles);
    // These sets gather one value from each rifle. Their sizes after the loop tell how many
    // different models, gunshot sounds and kinds of action there are.
    std::set<std::string> furniture, reports;
    std::set<bool> actions;
    for (int i = 0; i < kRifles; ++i) {
        SCOPED_TRACE("rifle " + std::to_string(i));
        GameObject* rig = Rig(i);
        ASSERT_NE(rig, nullptr);
        // Both lists must hold the same rig at the same index, so that one rifle number means one
        // rig to the controller and to the handler.
        EXPECT_EQ(controller->allPlayers[i].get(), rig);
        EXPECT_EQ(handler->Weapons[i].get(), rig);
        EXPECT_FALSE(rig->activeSelf()) << "the handler activates the chosen rig";
        auto* fps = rig->GetComponent<FPSController>();
        auto* input = rig->GetComponent<FPSInputController>();
        ASSERT_NE(fps, nullptr);
        ASSERT_NE(input, nullptr);
        ASSERT_NE(rig->GetComponent<CharacterController>(), nullptr);
        auto* holder = rig->GetComponent<GunHanddle>();
        ASSERT_NE(holder, nullptr);

        Transform* view = Child(rig, "Head/FPSCamera");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->gameObject()->tag(), "MainCamera");
        auto* scopeCam = view->gameObject()->GetComponent<Camera>();
        ASSERT_NE(scopeCam, nullptr);
        EXPECT_EQ(holder->FPScamera.get(), scopeCam);
        // The bit of the rifle layer must be clear in this mask, otherwise the rifle would be
        // drawn by the world view as well as by its own camera.
        EXPECT_EQ(scopeCam->cullingMask & (1 << kRifleLayer), 0)
            << "the world view leaves the rifle to its own camera";

        // The child is looked up once to test it and once to use it, so a missing laser object
        // ends in the ASSERT below and not in a null dereference.
        auto* laser = Child(rig, "Head/FPSCamera/Laser")
                          ? Child(rig, "Head/FPSCamera/Laser")->gameObject()->GetComponent<LaserPointer>()
                          : nullptr;
        ASSERT_NE(laser, nullptr);
        EXPECT_EQ(laser->Length, 1000);
        EXPECT_EQ(laser->FpsPlayer.get(), rig);
        EXPECT_EQ(input->Laserpoint.get(), laser);
        EXPECT_EQ(input->Slide.get(), handler->Slide.get());
        EXPECT_TRUE(input->Source);
        EXPECT_TRUE(input->zoomclip);

        Transform* gunView = Child(rig, "Head/FPSCamera/GunView");
        ASSERT_NE(gunView, nullptr);
        auto* rifleCam = gunView->gameObject()->GetComponent<Camera>();
        ASSERT_NE(rifleCam, nullptr);
        EXPECT_EQ(fps->GunView.get(), rifleCam) << "scoping hides the rifle through the rig";
        // Equality is stricter than the bit test above: this camera must draw layer 8 and nothing
        // else, which makes its mask exactly 256.
        EXPECT_EQ(rifleCam->cullingMask, 1 << kRifleLayer);
        // Clearing depth alone keeps the world picture, and the higher depth value makes this
        // camera draw after the scope camera. Together they put the rifle on top of the world,
        // even when a wall is close.
        EXPECT_EQ(rifleCam->clearFlags, CameraClearFlags::DepthOnly);
        EXPECT_GT(rifleCam->depth, scopeCam->depth);

        Transform* rifle = Child(rig, "Head/FPSCamera/Rifle");
        ASSERT_NE(rifle, nullptr);
        auto* gun = rifle->gameObject()->GetComponent<GunMecanim>();
        auto* anim = rifle->gameObject()->GetComponent<Animator>();
        ASSERT_NE(gun, nullptr);
        ASSERT_NE(anim, nullptr);
        ASSERT_TRUE(anim->controller);
        // The states are looked up by name, and a negative index means that the controller has no
        // such state.
        for (const char* state : {"Idle", "Shoot", "Bolt", "Reload"})
            EXPECT_GE(anim->controller->FindState(state), 0) << state;
        EXPECT_NE(rifle->gameObject()->GetComponent<AudioSource>(), nullptr);
        EXPECT_EQ(gun->fPSInputController.get(), input);
        EXPECT_EQ(gun->NormalCamera.get(), scopeCam);
        ASSERT_TRUE(gun->BulletSpwanPoint);
        // The references must lead to the children of this very rifle. A rig copied from another
        // could still point at the first one's spawn points.
        EXPECT_EQ(gun->BulletSpwanPoint->transform(), Child(rifle->gameObject(), "BulletSpawn"));
        EXPECT_EQ(gun->MuzzlePoint.get(), Child(rifle->gameObject(), "Muzzle"));
        EXPECT_EQ(gun->ShellSpawn.get(), Child(rifle->gameObject(), "ShellSpawn"));
        EXPECT_TRUE(gun->Bullets && gun->AsBulletWithoutScript && gun->Shell && gun->MuzzleFX);
        EXPECT_EQ(gun->BulletsWithNewTexture.size(), 6u);
        for (const Prefab& p : gun->BulletsWithNewTexture) EXPECT_TRUE(p);
        EXPECT_FALSE(gun->ZoomFOVLists.empty()) << "an empty list leaves the scope dead";
        EXPECT_TRUE(gun->SoundGunFire && gun->SoundBoltStart && gun->SoundBoltEnd && gun->SoundReloadStart &&
                    gun->SoundReloadEnd);
        // The muzzle points ahead of the view, the bullet starts past it.
        EXPECT_GT(gun->BulletSpwanPoint->transform()->localPosition().z, gun->MuzzlePoint->localPosition().z);
        // Hidden parts are included too. A part on another layer would be missing from the rifle
        // camera, whose mask holds layer 8 alone.
        for (MeshRenderer* r : rifle->gameObject()->GetComponentsInChildren<MeshRenderer>(true)) {
            EXPECT_EQ(r->gameObject()->layer(), kRifleLayer) << r->gameObject()->name();
            EXPECT_FALSE(r->castShadows) << r->gameObject()->name();
        }
        Transform* body = Child(rifle->gameObject(), "Model/Furniture");
        ASSERT_NE(body, nullptr);
        // The mesh is asserted before its name is read. The name stands for the model, so two
        // rifles sharing a mesh name would leave five entries instead of six.
        auto* bodyRenderer = body->gameObject()->GetComponent<MeshRenderer>();
        ASSERT_TRUE(bodyRenderer && bodyRenderer->mesh);
        furniture.insert(bodyRenderer->mesh->name);
        reports.insert(gun->SoundGunFire->name());
        actions.insert(gun->SemiAuto);
    }
    EXPECT_EQ(furniture.size(), (size_t)kRifles) << "six rifles, six models";
    EXPECT_EQ(reports.size(), (size_t)kRifles) << "each rifle has its own report";
    // A set of bool can hold two values at most, so a size of 2 means that at least one rifle is
    // semi-automatic and at least one is not.
    EXPECT_EQ(actions.size(), 2u) << "bolt-action snipers and semi-automatics";
}

TEST_F(MissionScene, TheHandlerHasAnEntryForEveryLevelAndRifle) {
    // The controller's level list sets the measure: the handler keeps parallel lists, and a
    // shorter one would leave a level without its entry.
    const size_t levels = controller->Levels.size();
    ASSERT_GE(levels, 3u);
    EXPECT_EQ(handler->levelKills.size(), levels);
    EXPECT_EQ(handler->Movement.size(), levels);
    EXPECT_EQ(handler->Points.size(), levels);
    EXPECT_EQ(handler->TextString.size(), levels);
    for (size_t l = 0; l < levels; ++l) {
        SCOPED_TRACE("level " + std::to_string(l + 1));
        // Index l belongs to level l + 1. The strict comparisons below demand a range with some
        // width on both axes.
        const MinMaxMove& m = handler->Movement[l];
        EXPECT_LT(m.minX, m.maxX);
        EXPECT_LT(m.minY, m.maxY);
        EXPECT_LE(m.minY, -50) << "the square lies 45 to 65 degrees below the vantage";
        EXPECT_GE(handler->levelKills[l], 0);
        EXPECT_FALSE(handler->TextString[l].empty());
        const LevelWanderPoints& p = handler->Points[l];
        EXPECT_GE(p.SpwanNumber, 2);
        EXPECT_LE(p.SpwanNumber, 4);
        ASSERT_GE(p.RandomPointsTomove.size(), 2u);
        // The root is taken from the controller, while the points come from the handler, so the
        // walk up the parents below ties the two lists to the same level.
        GameObject* levelRoot = controller->Levels[l].LevelObject.get();
        for (size_t k = 0; k < p.RandomPointsTomove.size(); ++k) {
            Transform* t = p.RandomPointsTomove[k].get();
            ASSERT_NE(t, nullptr) << "point " << k;
            auto* no = t->gameObject()->GetComponent<PointNo>();
            ASSERT_NE(no, nullptr);
            EXPECT_EQ(no->No, (int)k);
            EXPECT_EQ(t->gameObject()->tag(), "Point");
            EXPECT_EQ(t->gameObject()->layer(), 2) << "the aim ray passes through wander points";
            auto* trigger = t->gameObject()->GetComponent<Collider>();
            ASSERT_NE(trigger, nullptr);
            EXPECT_TRUE(trigger->isTrigger());
            bool underLevel = false;
            // The walk begins at the point itself and ends after the topmost parent. The |= keeps
            // a match that was found on the way up.
            for (Transform* up = t; up; up = up->parent()) underLevel |= up->gameObject() == levelRoot;
            EXPECT_TRUE(underLevel) << "a level's points go with its root";
        }
    }
    ASSERT_EQ(handler->Materials.size(), (size_t)kRifles);
    for (int i = 0; i < kRifles; ++i) {
        SCOPED_TRACE("rifle " + std::to_string(i));
        const GunTextures& skins = handler->Materials[i];
        ASSERT_TRUE(skins.Rend);
        // The renderer must be the one in rig i's own hierarchy, otherwise changing a skin would
        // repaint another rifle.
        EXPECT_EQ(skins.Rend->transform(), Child(Rig(i), "Head/FPSCamera/Rifle/Model/Furniture"));
        ASSERT_GE(skins.GunMaterials.size(), 2u);
        for (const auto& m : skins.GunMaterials) EXPECT_TRUE(m);
        EXPECT_EQ(skins.Rend->material(), skins.GunMaterials[0])
            << "skin 0 is the look the rifle leaves the factory with";
    }
    ASSERT_GE(handler->Presid.size(), 2u);
    for (const Prefab& p : handler->Presid) {
        SCOPED_TRACE(p.name());
        // Each prefab is instantiated so that its live components, and the references between
        // them, can be examined.
        GameObject* who = Object::Instantiate(p, Vector3(0, -50, 0), Quaternion::identity());
        ASSERT_NE(who, nullptr);
        EXPECT_EQ(who->tag(), "Pedestrian");
        auto* w = who->GetComponent<Wanderer>();
        ASSERT_NE(w, nullptr);
        // The wanderer must hold the agent on its own object. A reference to another agent would
        // make it steer someone else.
        EXPECT_EQ(w->Agent.get(), who->GetComponent<NavAgent>());
        EXPECT_FALSE(w->Runner);
        int solid = 0, sensors = 0;
        for (Collider* c : who->GetComponentsInChildren<Collider>(true)) {
            // Triggers and solid colliders are counted apart. The solid ones must lie on the
            // character layer and number at least six, and exactly one trigger is allowed, so a
            // wander point meets a single sensor.
            if (c->isTrigger())
                ++sensors;
            else {
                ++solid;
                EXPECT_EQ(c->gameObject()->layer(), kCharacterLayer) << c->gameObject()->name();
            }
        }
        EXPECT_GT(solid, 5);
        EXPECT_EQ(sensors, 1) << "the sensor that meets the wander points";
    }
    // Each reference is turned into a bool beside its field name, so a failure names the unset
    // field and the loop still goes on to the others.
    for (const auto& [field, object] :
         std::vector<std::pair<const char*, bool>>{{"Crosshair", (bool)handler->Crosshair},
                                                   {"SmallCrosshair", (bool)handler->SmallCrosshair},
                                                   {"Controls", (bool)handler->Controls},
                                                   {"Ammo", (bool)handler->Ammo},
                                                   {"GunView", (bool)handler->GunView},
                                                   {"Slide", (bool)handler->Slide},
                                                   {"HoldBreath", (bool)handler->HoldBreath},
                                                   {"ReloadButton", (bool)handler->ReloadButton},
                                                   {"Controller", (bool)handler->Controller},
                                                   {"Controller1", (bool)handler->Controller1},
                                                   {"Sfx_sound", (bool)handler->Sfx_sound},
                                                   {"MusicOn", (bool)handler->MusicOn},
                                                   {"MusicOff", (bool)handler->MusicOff},
                                                   {"SoundOn", (bool)handler->SoundOn},
                                                   {"SoundOff", (bool)handler->SoundOff},
                                                   {"Sensitivity_Val", (bool)handler->Sensitivity_Val},
                                                   {"SettingPanel", (bool)handler->SettingPanel},
                                                   {"Intsructionpanel", (bool)handler->Intsructionpanel},
                                                   {"InstructionText", (bool)handler->InstructionText}})
        EXPECT_TRUE(object) << field;
    // The settings the scene starts with are music and sound on: only their "off" buttons act.
    EXPECT_FALSE(handler->MusicOn->interactable());
    // The "on" and "off" buttons work as pairs: with music already on, turning it on is greyed out
    // and turning it off is possible. The sound pair follows the same rule.
    EXPECT_TRUE(handler->MusicOff->interactable());
    EXPECT_FALSE(handler->SoundOn->interactable());
    EXPECT_TRUE(handler->SoundOff->interactable());
    EXPECT_FALSE(handler->SettingPanel->activeSelf());
    EXPECT_FALSE(handler->Intsructionpanel->activeSelf());
}

TEST_F(MissionScene, WanderPointsLieOnTheWalkableGroundAndReachEachOther) {
    // Without a navigation mesh none of the queries below could succeed, so this stops the test
    // before it reports each point in turn.
    ASSERT_TRUE(NavMesh::isAvailable());
    for (size_t l = 0; l < handler->Points.size(); ++l) {
        const auto& pts = handler->Points[l].RandomPointsTomove;
        for (size_t k = 0; k < pts.size(); ++k) {
            SCOPED_TRACE("level " + std::to_string(l + 1) + " point " + std::to_string(k));
            const Vector3 at = pts[k]->position();
            NavMeshHit hit;
            ASSERT_TRUE(NavMesh::SamplePosition(at, 0.5f, hit));
            // The search reaches 0.5 units, but the ground found must be within 0.3, so a point
            // that hovers or stands just off the mesh does not pass.
            EXPECT_LT(Vector3::Distance(hit.position, at), 0.3f);
            NavMeshPath path;
            // The modulo closes the ring: with three points the paths run 0 to 1, 1 to 2 and 2 to
            // 0. When each leg is complete, every point of the level can be reached from every
            // other.
            ASSERT_TRUE(NavMesh::CalculatePath(at, pts[(k + 1) % pts.size()]->position(), path));
            // A path may be found that stops short of its goal, so the status is checked besides
            // the return value.
            EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
        }
    }
}

// Records which wander points a character's root hears, by their numbers.
class PointProbe : public Behaviour {
public:
    // The probe is added from code and has no fields for a scene to fill, so there is nothing to
    // reflect.
    static void Reflect(Reflector<PointProbe>&) {}
    void OnTriggerEnter(Collider* other) override {
        // Triggers without a PointNo are ignored, so other trigger volumes in the level leave no
        // entry.
        if (auto* no = other->gameObject()->GetComponent<PointNo>()) heard.push_back(no->No);
    }
    // Entries stay in the order of the meetings, and a point met twice appears twice.
    std::vector<int> heard;
};
LONGSHOT_COMPONENT(PointProbe)

TEST_F(MissionScene, AWandererSentToAPointMeetsItsTriggerOnArrival) {
    // The level is chosen after the scene was loaded but before its first frame, which is when the
    // mission sets the level up.
    GameManager::Instance().CurrentLevel = 1;
    Step(1);  // the level is set up: level 1's root is the one left
    const auto& pts = handler->Points[0].RandomPointsTomove;
    ASSERT_GE(pts.size(), 2u);
    // The point must be active in the scene, because the trigger of an inactive object could not
    // be met however long the walk lasted.
    ASSERT_TRUE(pts[1]->gameObject()->activeInHierarchy());
    GameObject* who = Object::Instantiate(handler->Presid[0], pts[0]->position(), Quaternion::identity());
    ASSERT_NE(who, nullptr);
    // The probe sits on the character's root, beside the Wanderer, so it hears the trigger there
    // and not on a child.
    auto* probe = who->AddComponent<PointProbe>();
    who->GetComponent<Wanderer>()->Dest = Ref<Transform>(pts[1].get());  // as the handler sends it
    auto* agent = who->GetComponent<NavAgent>();
    ASSERT_NE(agent, nullptr);
    Step(1);
    ASSERT_TRUE(agent->SetDestination(pts[1]->position()));
    // This is the walking time in seconds along a straight line. For instance, 10 units at 2 units
    // per second give 5.
    const float walk = Vector3::Distance(pts[0]->position(), pts[1]->position()) / agent->speed();
    // The loop runs in steps of one second and stops at the first meeting with point 1. The four
    // extra seconds allow for a path longer than the straight line; a walk of 5 s may take up to
    // 9.
    for (int s = 0;
         s < (int)(walk + 4) && std::find(probe->heard.begin(), probe->heard.end(), 1) == probe->heard.end();
         ++s)
        StepSeconds(1);
    // The loop ends on arrival as well as on timeout, so the search is repeated here to tell the
    // two apart.
    EXPECT_NE(std::find(probe->heard.begin(), probe->heard.end(), 1), probe->heard.end())
        << "the walker's sensor never met point 1's trigger";
    EXPECT_EQ(who->GetComponent<Animator>()->GetCurrentStateInfo().name, "walk")
        << "passers-by walk from the start";
}

TEST_F(MissionScene, TouchControlsAreThumbSizedWhereTheThumbsAreAndBoundToEveryRig) {
    // The limits below are plain pixel numbers for a screen of 1280 by 720, so the test stops at
    // once on any other size.
    ASSERT_EQ(Screen::width(), 1280);
    ASSERT_EQ(Screen::height(), 720);
    const std::set<GameObject*> rigs = AllRigs();
    auto button = [](const char* name) { return Ui(std::string("Controls/") + name); };
    struct Press {
        const char* name;
        const char* method;
    };
    for (const Press& p : {Press{"FireButton", "OnShoot"}, Press{"ReloadButton", "OnReload"},
                           Press{"ScopeButton", "OnZoom"}}) {
        GameObject* b = button(p.name);
        ASSERT_NE(b, nullptr) << p.name;
        ASSERT_NE(b->GetComponent<Button>(), nullptr) << p.name;
        // The button must call this method on all six rigs. A rig left out would not answer the
        // button when its rifle is chosen.
        EXPECT_EQ(RigsCalled(b->GetComponent<Button>()->onClick, p.method), rigs) << p.name;
    }
    GameObject* breath = button("HoldBreathButton");
    ASSERT_NE(breath, nullptr);
    ASSERT_NE(breath->GetComponent<PointerDownHandler>(), nullptr);
    ASSERT_NE(breath->GetComponent<PointerUpHandler>(), nullptr);
    // Holding the breath needs two bindings, press and release. With the press alone, nothing here
    // would tell the rig that the finger has left.
    EXPECT_EQ(RigsCalled(breath->GetComponent<PointerDownHandler>()->onPointerDown, "OnHoldBreath"), rigs);
    EXPECT_EQ(RigsCalled(breath->GetComponent<PointerUpHandler>()->onPointerUp, "OnHoldBreathRelease"), rigs);
    GameObject* zoom = button("ZoomSlider");
    ASSERT_NE(zoom, nullptr);
    auto* slider = zoom->GetComponent<Slider>();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(handler->Slide.get(), slider);
    EXPECT_EQ(slider->direction, SliderDirection::TopToBottom)
        << "pushing up zooms in (a smaller field of view)";
    EXPECT_GE(slider->maxValue(), 35);
    // The start value lies strictly above the minimum. Smaller values zoom in, so there must be
    // room to zoom from the start.
    EXPECT_LT(slider->minValue(), slider->value());
    EXPECT_LE(slider->value(), slider->maxValue());

    // The hidden controls are laid out too: show everything the rifle may show.
    for (const char* n : {"HoldBreathButton", "ZoomSlider", "ReloadButton"}) button(n)->SetActive(true);
    Step(1);
    struct Place {
        const char* path;
        int minSize;
    };
    // A minimum of 0 stands for the two text areas, Ammo and Instruction. They only have to lie on
    // the screen and overlap nothing.
    const Place places[] = {{"Controls/FireButton", 180},
                            {"Controls/ScopeButton", 96},
                            {"Controls/ReloadButton", 96},
                            {"Controls/HoldBreathButton", 150},
                            {"Controls/ZoomSlider", 96},
                            {"Controls/SettingsButton", 96},
                            {"Controls/InstructionButton", 96},
                            {"Controls/Ammo", 0},
                            {"HUD/PauseButton", 96},
                            {"HUD/HelpButton", 96},
                            {"Controls/Instruction", 0}};
    std::vector<Rect> rects;
    for (const Place& p : places) {
        GameObject* go = Ui(p.path);
        ASSERT_NE(go, nullptr) << p.path;
        auto* rt = go->GetComponent<RectTransform>();
        ASSERT_NE(rt, nullptr) << p.path;
        const Rect r = rt->screenRect();
        // The shorter side is measured, so a long but narrow control such as the zoom slider must
        // still be wide enough for a thumb.
        EXPECT_GE(std::min(r.width, r.height), p.minSize) << p.path << " is smaller than a thumb";
        EXPECT_GE(r.x, 0) << p.path;
        EXPECT_GE(r.y, 0) << p.path;
        EXPECT_LE(r.x + r.width, 1280) << p.path;
        EXPECT_LE(r.y + r.height, 720) << p.path;
        // Each rectangle is compared with those stored before it, so every pair is tested once: 55
        // pairs for the eleven places. rects[k] belongs to places[k], because a missing element
        // ends the test instead of being skipped.
        for (size_t k = 0; k < rects.size(); ++k) {
            const Rect& o = rects[k];
            // Two rectangles are apart as soon as one axis separates them. Touching edges count as
            // apart: one that ends at x 196 and another that starts at 196 do not overlap.
            const bool apart = r.x >= o.x + o.width || o.x >= r.x + r.width || r.y >= o.y + o.height ||
                               o.y >= r.y + r.height;
            EXPECT_TRUE(apart) << p.path << " overlaps " << places[k].path;
        }
        rects.push_back(r);
    }
    auto centre = [](const char* path) { return Ui(path)->GetComponent<RectTransform>()->screenCenter(); };
    const Vector2 fire = centre("Controls/FireButton");
    EXPECT_GT(fire.x, 1000);
    // Screen y grows upwards, so a small y means near the bottom edge, and the controls that must
    // lie above the fire button have a larger one.
    EXPECT_LT(fire.y, 200) << "fire sits under the right thumb";
    for (const char* above : {"Controls/ScopeButton", "Controls/ReloadButton"}) {
        EXPECT_GT(centre(above).y, fire.y + 100) << above;
        EXPECT_GT(centre(above).x, 880) << above;
    }
    const Vector2 breathAt = centre("Controls/HoldBreathButton");
    EXPECT_LT(breathAt.x, 300);
    EXPECT_LT(breathAt.y, 300) << "hold breath sits under the left thumb";
    const Rect zoomRect = zoom->GetComponent<RectTransform>()->screenRect();
    // The slider's right edge must be at x 1240 or beyond, which is within 40 pixels of the screen
    // edge.
    EXPECT_GE(zoomRect.x + zoomRect.width, 1280 - 40) << "the zoom slider runs up the right edge";
    EXPECT_GT(zoomRect.height, 2 * zoomRect.width);
    // The orders stay out of the round scope view (radius: half the screen height, at the centre).
    const Rect orders = Ui("Controls/Instruction")->GetComponent<RectTransform>()->screenRect();
    // The scope circle has its centre at x 640 and a radius of 360, so it begins at x 280. The
    // orders must end to the left of that.
    EXPECT_LT(orders.x + orders.width, 640 - 360) << "the orders would cover the scope view";
    // Only the controls catch presses: the pictures let a drag through to turn the view.
    for (const char* picture : {"ScopeReticle", "SmallCrosshair"}) {
        auto* img = Ui(picture)->GetComponent<Image>();
        ASSERT_NE(img, nullptr) << picture;
        EXPECT_FALSE(img->raycastTarget) << picture;
        const Vector2 c = img->rectTransform()->screenCenter();
        // Half of 1280 by 720 is 640 by 360. Both pictures mark the aim, so they must sit exactly
        // on the middle of the view.
        EXPECT_FLOAT_EQ(c.x, 640) << picture;
        EXPECT_FLOAT_EQ(c.y, 360) << picture;
    }
}

TEST_F(MissionScene, TheScopedViewFillsTheScreenHeightWithItsLensCentred) {
    auto* reticle = handler->Crosshair.get();
    ASSERT_NE(reticle, nullptr);
    EXPECT_EQ(reticle->gameObject()->name(), "ScopeReticle");
    ASSERT_TRUE(reticle->sprite && reticle->sprite->image);
    EXPECT_EQ(reticle->sprite->name, "builtin:scope_reticle");
    EXPECT_FALSE(reticle->enabled()) << "the rifle shows it while scoped";
    // One frame runs before the rectangle is read. The reticle is still disabled then, so its
    // layout must hold without it being shown.
    Step(1);
    const Rect r = reticle->rectTransform()->screenRect();
    EXPECT_FLOAT_EQ(r.height, 720);
    // The ratio of width to height on screen is compared with that of the image, so any scaling
    // must be the same on both axes.
    EXPECT_NEAR(r.width / r.height, (float)reticle->sprite->width() / reticle->sprite->height(), 1e-3f)
        << "stretched, the lens would no longer be round";
    // At a height of 720, a 20:9 screen is 720 * 20 / 9 = 1600 pixels wide. A narrower picture
    // would leave strips of the world visible beside the scope.
    EXPECT_GE(r.width, 720 * 20.0f / 9.0f) << "covers the sides of a 20:9 screen";
    EXPECT_EQ(handler->SmallCrosshair->sprite->name, "builtin:crosshair");
}

}  // namespace
