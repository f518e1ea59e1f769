/*
 * Prepares a mission scene for the chosen level and rifle, then serves the HUD's buttons, the
 * wanderers' routes and the return of the controls after a shot. Awake publishes Instance; Start
 * then looks up the level's and the rifle's entries through Entry, which reports a missing one so
 * that the remaining steps can still run. The settings handlers apply a choice, write it to
 * SaveData and save at once. After a shot, ReturnToNormalTime and Check reach ShowControls through
 * the delay in ConrolOn, while Controlling calls it directly.
 */
#include "gameplay/Handler.h"

#include <algorithm>
#include <string>

#include "core/GameManager.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "gameplay/FPSController.h"
#include "gameplay/TimeHold.h"
#include "gameplay/Wanderer.h"
#include "platform/Audio.h"
#include "platform/Debug.h"
#include "platform/Navigation.h"
#include "platform/Random.h"
#include "platform/Render.h"
#include "platform/UI.h"

LONGSHOT_COMPONENT(Handler)

Handler* Handler::Instance = nullptr;

void GunTextures::Reflect(Reflector<GunTextures>& r) {
    r.field("GunMaterials", &GunTextures::GunMaterials).field("Rend", &GunTextures::Rend);
}

void LevelWanderPoints::Reflect(Reflector<LevelWanderPoints>& r) {
    r.field("RandomPointsTomove", &LevelWanderPoints::RandomPointsTomove)
        .field("SpwanNumber", &LevelWanderPoints::SpwanNumber)
        .min(0);
}

void MinMaxMove::Reflect(Reflector<MinMaxMove>& r) {
    r.field("minX", &MinMaxMove::minX).range(-360, 360).unit("deg")
        .field("maxX", &MinMaxMove::maxX).range(-360, 360).unit("deg")
        .field("minY", &MinMaxMove::minY).range(-90, 90).unit("deg")
        .field("maxY", &MinMaxMove::maxY).range(-90, 90).unit("deg");
}

void Handler::Reflect(Reflector<Handler>& r) {
    r.field("levelKills", &Handler::levelKills)
        .field("Crosshair", &Handler::Crosshair)
        .field("SmallCrosshair", &Handler::SmallCrosshair)
        .field("Controls", &Handler::Controls)
        .field("Ammo", &Handler::Ammo)
        .field("GunView", &Handler::GunView)
        .field("Weapons", &Handler::Weapons)
        .field("Slide", &Handler::Slide)
        .field("HoldBreath", &Handler::HoldBreath)
        .field("Presid", &Handler::Presid)
        .field("Points", &Handler::Points)
        .field("Materials", &Handler::Materials)
        .field("Movement", &Handler::Movement)
        .field("Controller", &Handler::Controller)
        .field("ReloadButton", &Handler::ReloadButton)
        .field("TrafficSpawner", &Handler::TrafficSpawner)
        .field("TrafficManager", &Handler::TrafficManager)
        .field("Sfx_sound", &Handler::Sfx_sound)
        .field("MusicOn", &Handler::MusicOn)
        .field("MusicOff", &Handler::MusicOff)
        .field("Sensitivity_Val", &Handler::Sensitivity_Val)
        .field("SoundOn", &Handler::SoundOn)
        .field("SoundOff", &Handler::SoundOff)
        .field("SettingPanel", &Handler::SettingPanel)
        .field("Controller1", &Handler::Controller1)
        .field("Intsructionpanel", &Handler::Intsructionpanel)
        .field("InstructionText", &Handler::InstructionText)
        .field("TextString", &Handler::TextString)
        .method("ControlsOff", &Handler::ControlsOff)
        .method("ReturnToNormalTime", &Handler::ReturnToNormalTime)
        .method("Waiting", &Handler::Waiting)
        .method("Check", &Handler::Check)
        .method("Controlling", &Handler::Controlling)
        .method("OnSettingButton", &Handler::OnSettingButton)
        .method("OnColse", &Handler::OnColse)
        .method("OnSoundOff", &Handler::OnSoundOff)
        .method("OnsoundOn", &Handler::OnsoundOn)
        .method("OnMusicOff", &Handler::OnMusicOff)
        .method("OnMusicOn", &Handler::OnMusicOn)
        .method("OnSliderChangeVal", &Handler::OnSliderChangeVal)
        .method("OnInstructionClick", &Handler::OnInstructionClick)
        .method("OnInstructionClose", &Handler::OnInstructionClose);
}

namespace {

// The levels whose streets carry road traffic.
constexpr int kTrafficLevels[] = {1, 3, 6, 8, 13, 14, 16, 18, 19, 21, 23, 25, 27, 30};

// The entry of a per-level or per-rifle array, or null with one error naming the array, the
// index and the length, and what is skipped for want of it.
template <class T>
T* Entry(std::vector<T>& array, int index, const char* arrayName, const char* skipped) {
    // The sign is tested before the cast, which would turn -1 into a huge index. The pointer
    // returned leads into the array itself, so it holds only until the array is resized.
    if (index >= 0 && index < (int)array.size()) return &array[(size_t)index];
    Debug::LogError(std::string("Handler: ") + arrayName + " has no entry " + std::to_string(index) + " (it holds " +
                    std::to_string(array.size()) + "); " + skipped);
    return nullptr;
}

// Switches the whole object that carries the component, not just the component. An unset reference
// is skipped, so a scene may leave a part out.
template <class T>
void Show(const Ref<T>& part, bool shown) {
    if (part) part->gameObject()->SetActive(shown);
}

// Chosen over the template for a GameObject reference, which is switched directly.
void Show(const Ref<GameObject>& part, bool shown) {
    if (part) part->SetActive(shown);
}

void SetInteractable(const Ref<Button>& button, bool on) {
    if (button) button->SetInteractable(on);
}

// Levels count from 1 and the per-level arrays from 0: level 3 reads entry 2. A CurrentLevel of 0
// gives -1, which Entry refuses with an error.
int LevelIndex() { return GameManager::Instance().CurrentLevel - 1; }

}  // namespace

void Handler::Awake() {
    Instance = this;
    // Panels start closed with the scene: no stop of game time is carried over from the last one.
    TimeHold::Reset();
}

void Handler::OnDestroy() {
    // If another handler has already taken Instance, the destruction of this one must not clear
    // it.
    if (Instance == this) Instance = nullptr;
}

// ---- level start ------------------------------------------------------------------------

void Handler::Start() {
    GameManager& gm = GameManager::Instance();
    const int level = gm.CurrentLevel;
    const int rifle = gm.CurrentPlayer;

    // The table holds level numbers, so it is compared with CurrentLevel itself and not with
    // LevelIndex. On other levels both traffic objects keep the state the scene gave them.
    if (std::find(std::begin(kTrafficLevels), std::end(kTrafficLevels), level) != std::end(kTrafficLevels)) {
        Show(TrafficSpawner, true);
        Show(TrafficManager, true);
    }

    // The rifle number is used as the index without subtracting one, unlike the level. The other
    // rifles are not switched off here.
    if (Ref<GameObject>* weapon = Entry(Weapons, rifle, "Weapons", "no rifle is activated")) {
        if (*weapon) {
            (*weapon)->SetActive(true);
            // Every rifle is a complete rig: the one in use takes the limits and the sensitivity.
            if (FPSController* rig = (*weapon)->GetComponent<FPSController>()) {
                // Has to happen before the turning limits are written below, or they would go to
                // the rig assigned in the scene instead of the one in use.
                Controller = rig;
                Controller1 = rig;
                // ... and its own rifle camera is the one hidden and shown around a bullet-camera shot.
                if (rig->GunView) GunView = rig->GunView;
            }
        } else {
            Debug::LogError("Handler: Weapons entry " + std::to_string(rifle) + " is empty; no rifle is activated");
        }
    }

    if (MinMaxMove* limits = Entry(Movement, level - 1, "Movement", "the turning limits are left as they are")) {
        if (Controller) {
            Controller->minimumX = limits->minX;
            Controller->maximumX = limits->maxX;
            Controller->minimumY = limits->minY;
            Controller->maximumY = limits->maxY;
        } else {
            Debug::LogError("Handler: no Controller; the turning limits are not set");
        }
    }

    // GunMecanim takes the slider's value as the scoped field of view, so this minimum bounds how
    // far the player can zoom in.
    if (Slide) Slide->SetMinValue(gm.ZoomValue);

    SpawnWanderers();
    ApplySavedSettings();
    ApplySkin();
}

void Handler::SpawnWanderers() {
    LevelWanderPoints* level = Entry(Points, LevelIndex(), "Points", "no wanderers are created");
    if (!level) return;
    const int n = (int)level->RandomPointsTomove.size();
    // No points or a count of 0 is a valid level without wanderers and ends silently; an empty
    // Presid is an error only once wanderers are wanted.
    if (n <= 0 || level->SpwanNumber <= 0) return;
    if (Presid.empty()) {
        Debug::LogError("Handler: Presid is empty; the " + std::to_string(level->SpwanNumber) +
                        " wanderers of this level are not created");
        return;
    }
    for (int i = 0; i < level->SpwanNumber; ++i) {
        // The upper bound is exclusive: with 4 characters t runs from 0 to 3, so it can index
        // Presid directly.
        const int t = Random::Range(0, (int)Presid.size());
        const int f = Random::Range(0, n);
        const Ref<Transform>& point = level->RandomPointsTomove[(size_t)f];
        // A failed creation is not tried again, so the level may start with fewer wanderers than
        // SpwanNumber.
        if (!point) {
            Debug::LogError("Handler: wander point " + std::to_string(f) + " of this level is empty; a wanderer is not created");
            continue;
        }
        GameObject* copy = Object::Instantiate(Presid[(size_t)t], point->position(), point->rotation());
        if (!copy) {
            Debug::LogError("Handler: Presid entry " + std::to_string(t) + " could not be created; a wanderer is missing");
            continue;
        }
        // The 0 rules out point 0 as the first destination. On a level with a single point the
        // wanderer is created but sent nowhere.
        assignNextPoint(0, copy);
    }
}

void Handler::ApplySavedSettings() {
    if (!GameManager::Instance().Initialized) return;  // no save record: the panel keeps its scene state
    const SaveData& save = SaveData::Instance;
    // Only the off state needs work: music saved as on leaves the source and its buttons as the
    // scene holds them.
    if (!save._music) {
        SetInteractable(MusicOn, true);
        SetInteractable(MusicOff, false);
        if (Sfx_sound) Sfx_sound->mute = true;
    }
    if (!save._sound) AudioListener::SetPause(true);
    if (Sensitivity_Val) Sensitivity_Val->SetValue(save._sensitivity);
}

void Handler::ApplySkin() {
    const int rifle = GameManager::Instance().CurrentPlayer;
    const int skin = GameManager::Instance().GunTextureNo;
    if (rifle != 1) {
        Debug::Log(std::to_string(rifle));
        Debug::Log(std::to_string(skin));
    }
    // A negative number keeps the rifle's look without an error, which is why it is tested before
    // Entry could report it.
    if (skin < 0) return;
    GunTextures* textures = Entry(Materials, rifle, "Materials", "the rifle keeps its look");
    if (!textures) return;
    if (!textures->Rend) {
        Debug::LogError("Handler: Materials entry " + std::to_string(rifle) + " has no Rend; the rifle keeps its look");
        return;
    }
    const std::string what = "GunMaterials of rifle " + std::to_string(rifle);
    // Second lookup, by skin within the rifle's own entry; the name built above puts the rifle
    // number into the error text.
    std::shared_ptr<const Material>* material = Entry(textures->GunMaterials, skin, what.c_str(), "the rifle keeps its look");
    if (!material) return;
    if (rifle == 1)
        textures->Rend->materials = {*material, *material};  // this model paints two slots
    else
        textures->Rend->SetMaterial(*material);
}

// ---- wanderers ----------------------------------------------------------------------------

void Handler::assignNextPoint(int TouchedPoint, GameObject* Obj) {
    LevelWanderPoints* level = Entry(Points, LevelIndex(), "Points", "the wanderer keeps its course");
    if (!level) return;
    const std::vector<Ref<Transform>>& pts = level->RandomPointsTomove;
    const int n = (int)pts.size();
    if (n == 0) {
        Debug::LogError("Handler: RandomPointsTomove of Points entry " + std::to_string(LevelIndex()) +
                        " is empty (it holds 0); the wanderer keeps its course");
        return;
    }
    int a = Random::Range(0, n);
    // A draw equal to TouchedPoint moves to a neighbour instead of being repeated. With 5 points,
    // 2 becomes 3, and the last one, 4, also becomes 3. That neighbour is therefore twice as
    // likely as any other point.
    if (a == TouchedPoint) {
        if (TouchedPoint < n - 1)
            a = TouchedPoint + 1;
        else if (TouchedPoint >= 1)
            a = TouchedPoint - 1;
        else
            return;  // the only point: nowhere else to go
    }
    Wanderer* wanderer = Obj ? Obj->GetComponent<Wanderer>() : nullptr;
    if (!wanderer) {
        Debug::LogError(std::string("Handler: assignNextPoint: ") + (Obj ? "\"" + Obj->name() + "\" has no Wanderer" : "no object") +
                        "; nobody is sent anywhere");
        return;
    }
    const Ref<Transform>& point = pts[(size_t)a];
    if (!point) {
        Debug::LogError("Handler: wander point " + std::to_string(a) + " of this level is empty; \"" + Obj->name() +
                        "\" keeps its course");
        return;
    }
    if (wanderer->Agent)
        wanderer->Agent->SetDestination(point->position());
    else
        Debug::LogWarning("Handler: the Wanderer of \"" + Obj->name() + "\" has no Agent; it does not walk");
    // Recorded even when there is no Agent to walk there, so Dest names the chosen point in both
    // cases.
    wanderer->Dest = point;
}

// ---- the HUD of a shot ----------------------------------------------------------------------

void Handler::BulletAmmoShow(int Clipsize, int ammo) {
    if (!Ammo) return;
    // The text reverses the parameter order: BulletAmmoShow(5, 3) writes "3 / 5".
    Ammo->text = std::to_string(ammo) + " / " + std::to_string(Clipsize);
}

// GunView is not touched here, yet ShowControls brings it back together with the rest, so code
// that hides the rifle view for a shot can rely on the same return.
void Handler::ControlsOff() {
    Show(Controls, false);
    Show(Crosshair, false);
    Show(SmallCrosshair, false);
}

// The delay counts game time, so slow motion stretches it: at a scale of 0.1 the 0.3 s last 3 real
// seconds.
void Handler::ReturnToNormalTime() { Invoke("Waiting", 0.3f); }

void Handler::Waiting() {
    // Restored first, so that the waits started below run at normal speed. Both are 1.8 s, which
    // makes the bullet camera go at about the moment the controls return.
    TimeHold::SetScale(1.0f);
    if (BulletCamera) Object::Destroy(BulletCamera.get(), 1.8f);
    StartSequence(ConrolOn());
}

// Takes the same delayed way back as Waiting, but starts at once and leaves BulletCamera alone.
void Handler::Check() {
    TimeHold::SetScale(1.0f);
    StartSequence(ConrolOn());
}

Sequence Handler::ConrolOn() {
    co_await Wait(1.8f);
    // Two overlapping runs do no more than one, since ShowControls only sets active flags.
    ShowControls();
}

void Handler::Controlling() {
    TimeHold::SetScale(1.0f);
    ShowControls();
}

// Activates the objects of both crosshairs, but ScopeHud in GunMecanim sets the enabled flag of
// each image, so the zoom still decides which one is drawn.
void Handler::ShowControls() {
    Show(Controls, true);
    Show(Crosshair, true);
    Show(SmallCrosshair, true);
    Show(GunView, true);
}

// ---- settings panel ---------------------------------------------------------------------------

void Handler::OnSettingButton() {
    Show(SettingPanel, true);
    // Only the timer is paused. Unlike the instruction panel, this one takes no TimeHold, so
    // OnColse has none to release.
    GameManager::Instance().PauseTimer();
}

void Handler::OnColse() {
    Show(SettingPanel, false);
    GameManager::Instance().ResumeTimer();
}

void Handler::OnSoundOff() { SwitchSound(false); }
void Handler::OnsoundOn() { SwitchSound(true); }
void Handler::OnMusicOff() { SwitchMusic(false); }
void Handler::OnMusicOn() { SwitchMusic(true); }

// The button of the state just chosen goes grey, the other one lights up.
void Handler::SwitchSound(bool on) {
    AudioListener::SetPause(!on);
    SetInteractable(SoundOn, !on);
    SetInteractable(SoundOff, on);
    // Written before SaveProgress, so that the save already holds the new choice.
    SaveData::Instance._sound = on;
    Zarn_SaveLoad::SaveProgress();
}

void Handler::SwitchMusic(bool on) {
    // Mutes the music source alone, whereas SwitchSound pauses the listener as a whole.
    if (Sfx_sound) Sfx_sound->mute = !on;
    SetInteractable(MusicOn, !on);
    SetInteractable(MusicOff, on);
    SaveData::Instance._music = on;
    Zarn_SaveLoad::SaveProgress();
}

void Handler::OnSliderChangeVal() {
    if (!Sensitivity_Val) {
        Debug::LogError("Handler: no Sensitivity_Val; the look sensitivity is not changed");
        return;
    }
    const float value = Sensitivity_Val->value();
    SaveData::Instance._sensitivity = value;
    // Both axes take the same value. Without a rig the value is still stored and saved.
    if (Controller1) {
        Controller1->sensitivityX = value;
        Controller1->sensitivityY = value;
    }
    Zarn_SaveLoad::SaveProgress();
}

// ---- instruction panel ------------------------------------------------------------------------

void Handler::OnInstructionClick() {
    GameManager::Instance().PauseTimer();
    Show(Intsructionpanel, true);
    // A level without a text still opens the panel, with whatever wording it held before.
    if (std::string* text = Entry(TextString, LevelIndex(), "TextString", "the instruction text is left as it is"))
        if (InstructionText) InstructionText->text = *text;
    // Taken whether or not a text was found, because OnInstructionClose releases this hold without
    // asking.
    TimeHold::Stop(TimeHold::Instructions);
}

void Handler::OnInstructionClose() {
    Show(Intsructionpanel, false);
    GameManager::Instance().ResumeTimer();
    // The scale that ran before the panel opened comes back: a slow-motion shot goes on slowly.
    TimeHold::Release(TimeHold::Instructions);
}
