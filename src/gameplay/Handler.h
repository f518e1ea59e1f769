// The one coordinator of the sniper HUD in a mission: prepares the view for the chosen level and
// rifle, creates the level's wanderers, keeps the in-game settings, and is the blackboard of a
// shot (aimed distance, bullet-camera thresholds, the bullet camera, kill and headshot counts).
// It hides the controls for a bullet-camera shot and gives them back when the shot is over.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

class AudioSource;
class Button;
class Camera;
class FPSController;
class Image;
class MeshRenderer;
class Slider;
class Text;
struct Material;

/// One rifle's skins and the renderer that wears them (one entry per rifle index).
struct GunTextures {
    std::vector<std::shared_ptr<const Material>> GunMaterials;  ///< skins, by GameManager.GunTextureNo
    Ref<MeshRenderer> Rend;                                     ///< the rifle model's renderer
    static void Reflect(Reflector<GunTextures>& r);
};

/// One level's wander points and how many wanderers walk between them.
struct LevelWanderPoints {
    std::vector<Ref<Transform>> RandomPointsTomove;  ///< in index order; each carries a PointNo equal to its index
    int SpwanNumber = 0;                             ///< wanderers created at level start
    static void Reflect(Reflector<LevelWanderPoints>& r);
};

/// One level's turning limits of the camera rig, degrees.
struct MinMaxMove {
    float minX = -360;
    float maxX = 360;
    float minY = -60;
    float maxY = 60;
    static void Reflect(Reflector<MinMaxMove>& r);
};

/// The gameplay scene's handler, reached through Instance while the scene is loaded.
class Handler : public Behaviour {
public:
    std::vector<int> levelKills;       ///< per level: instant kills before the deciding bullet-time shot
    Ref<Image> Crosshair;              ///< scope reticle
    Ref<Image> SmallCrosshair;         ///< plain crosshair
    static Handler* Instance;          ///< the scene's handler (null when none is loaded)
    Ref<GameObject> Controls;          ///< the group of touch controls
    Ref<Text> Ammo;                    ///< ammunition counter
    Ref<Camera> GunView;               ///< the camera that draws the rifle model
    Ref<GameObject> BulletCamera;      ///< runtime: the follow camera of the current bullet-time shot
    float Distance = 0;                ///< runtime: distance to the point under the crosshair, units
    float Second = 0;                  ///< runtime: second bullet-camera threshold (85 % of Distance)
    float firstDistance = 0;           ///< runtime: first bullet-camera threshold (5 % of Distance)
    std::vector<Ref<GameObject>> Weapons;  ///< one rifle (rig) per rifle index
    Ref<Slider> Slide;                 ///< the zoom slider
    Ref<GameObject> HoldBreath;        ///< the hold-breath button
    std::vector<Prefab> Presid;        ///< characters that may be created as wanderers
    std::vector<LevelWanderPoints> Points;  ///< per level
    std::vector<GunTextures> Materials;     ///< per rifle index
    std::vector<MinMaxMove> Movement;       ///< per level
    int Headshot = 0;                  ///< runtime: headshot kills in this mission
    Ref<FPSController> Controller;     ///< the rig that receives the level's turning limits
    int killed = 0;                    ///< runtime: instant kills in this mission
    Ref<GameObject> ReloadButton;      ///< the reload button
    Ref<GameObject> TrafficSpawner;    ///< traffic spawner object
    Ref<GameObject> TrafficManager;    ///< traffic manager object
    Ref<AudioSource> Sfx_sound;        ///< the music source
    Ref<Button> MusicOn;
    Ref<Button> MusicOff;
    Ref<Slider> Sensitivity_Val;
    Ref<Button> SoundOn;
    Ref<Button> SoundOff;
    Ref<GameObject> SettingPanel;
    Ref<FPSController> Controller1;    ///< the rig that receives the look sensitivity
    Ref<GameObject> Intsructionpanel;
    Ref<Text> InstructionText;
    std::vector<std::string> TextString;  ///< per level: the instruction text

    void Awake() override;
    void OnDestroy() override;
    void Start() override;

    /// Sends the wanderer Obj to another wander point than TouchedPoint.
    void assignNextPoint(int TouchedPoint, GameObject* Obj);
    /// Writes "<ammo> / <Clipsize>" into the counter.
    void BulletAmmoShow(int Clipsize, int ammo);
    /// Hides the controls and both crosshairs (a bullet-camera shot was fired).
    void ControlsOff();
    /// The bullet hit: Waiting runs 0.3 s of game time later.
    void ReturnToNormalTime();
    /// Time scale 1; the bullet camera goes 1.8 s later; ConrolOn.
    void Waiting();
    /// The bullet met something that is not a character: time scale 1 and ConrolOn.
    void Check();
    /// Waits 1.8 s of game time, then shows the controls, crosshairs and rifle view.
    Sequence ConrolOn();
    /// The bullet covered its distance: time scale 1 and everything shown at once.
    void Controlling();
    void OnSettingButton();
    void OnColse();
    void OnSoundOff();
    void OnsoundOn();
    void OnMusicOff();
    void OnMusicOn();
    void OnSliderChangeVal();
    void OnInstructionClick();
    void OnInstructionClose();

    static void Reflect(Reflector<Handler>& r);

private:
    // The steps of the level start that have a name of their own.
    void SpawnWanderers();
    void ApplySavedSettings();
    void ApplySkin();
    // Controls, both crosshairs and the rifle view come back.
    void ShowControls();
    // The settings panel's sound and music switches.
    void SwitchSound(bool on);
    void SwitchMusic(bool on);
};
