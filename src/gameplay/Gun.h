// The sniper rifle: decides what a shot does (instant kill, bullet-time shot or plain bullet),
// keeps the chamber, magazine and reserve, runs the fire cycle (shot, cool-down, bolt, empty,
// reload), steers the scope, drives the scope's HUD pieces and sways the model.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

class AudioClip;
class AudioSource;
class Camera;
class ClipPlayer;
class Rigidbody;
class FPSController;
class FPSInputController;

/// Fire-cycle states of a rifle.
namespace GunState {
constexpr int Ready = 0;     ///< a shot is accepted
constexpr int Cooling = 1;   ///< after a bolt-action shot
constexpr int Bolt = 2;      ///< working the bolt
constexpr int Empty = 3;     ///< waiting to reload
constexpr int Reloading = 4; ///< reloading
}  // namespace GunState

/// A rifle model under the rig. GunMecanim plays it through an animator; the base class plays
/// named clips on a clip player.
class Gun : public Behaviour {
public:
    bool Active = true;
    Prefab Bullets;                         ///< bullet-time bullet (carries Move_SlowMo)
    Prefab AsBulletWithoutScript;           ///< plain bullet for instant and plain shots
    std::vector<Prefab> BulletsWithNewTexture;  ///< bullet-time bullets per bullet skin
    float LifeTimeBullet = 5;               ///< s of game time before a bullet object is removed
    Prefab Shell;                           ///< ejected case
    Ref<Transform> ShellSpawn;              ///< where cases are ejected (right axis: direction)
    Ref<Transform> MuzzlePoint;             ///< where the muzzle flash shows
    Prefab MuzzleFX;                        ///< the muzzle flash
    Ref<Camera> NormalCamera;               ///< the scope camera; its field of view is the zoom
    float FireRate = 0.2f;                  ///< s between two shots
    float KickPower = 10;                   ///< recoil handed to the rig's Stun, degrees
    std::vector<float> ZoomFOVLists;        ///< zoom steps (clip variant); non-empty enables the scope
    int IndexZoom = 0;
    float CooldownTime = 0.8f;              ///< s after a bolt-action shot before the bolt is worked
    float BoltTime = 0.35f;                 ///< normalised time of the bolt at which the case flies
    bool HideGunWhileZooming = true;
    std::shared_ptr<const AudioClip> SoundGunFire;
    std::shared_ptr<const AudioClip> SoundBoltEnd;
    std::shared_ptr<const AudioClip> SoundBoltStart;
    std::shared_ptr<const AudioClip> SoundReloadStart;
    std::shared_ptr<const AudioClip> SoundReloadEnd;
    float MouseSensitive = 1;
    bool Zooming = false;
    bool SemiAuto = false;
    bool InfinityAmmo = true;
    int BulletNum = 1;
    int Clip = 30;
    int ClipSize = 30;
    int AmmoIn = 1;
    int AmmoPack = 90;
    float fovTemp = 60;
    std::string IdlePose = "Idle";
    std::string ShootPose = "Shoot";
    std::string ReloadPose = "Reload";
    std::string BoltPose = "Bolt";
    Ref<FPSController> FPSmotor;            ///< the rig: the first FPSController under the rifle's root
    Ref<ClipPlayer> AnimationObject;        ///< clip variant only
    Ref<FPSInputController> fPSInputController;  ///< the aim state's owner
    Ref<GameObject> BulletSpwanPoint;       ///< where bullet-time bullets start

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;

    virtual void UpdateFixedGun();
    virtual void UpdateGun();
    void ZoomDelta(int plus);
    void Reload();
    void Zoom();
    void ZoomToggle();
    virtual void ShootAnimation();
    void Shoot();
    void SetActive(bool active);

    static void Reflect(Reflector<Gun>& r);

    /// The fire-cycle state (GunState), read by tests and the bot.
    int state() const { return gunState; }
    /// The magazine count last handed to the ammunition counter (-1 before the first).
    int counterShown() const { return counterShown_; }
    /// The scoped look-sensitivity factor.
    float zoomSensitivity() const { return MouseSensitiveZoom; }
    /// Game time of the last shot fired (0 before the first), read by the bot.
    float lastShotTime() const { return timefire; }

protected:
    /// The three ways a bullet of a shot is resolved.
    enum class Resolution { BulletTime, Deciding, Instant, Plain };
    void FireOneBullet();
    Resolution Resolve(const std::string& tag) const;
    GameObject* FireBulletTime(bool deciding, Vector3 origin);
    GameObject* FireInstant(const std::string& tag, Vector3 origin);
    /// Wakes the target's ragdoll (when it has one) and then pushes the aimed body part.
    void WakeAndPush(Vector3 origin) const;
    /// The template of a bullet-time shot: the equipped bullet skin, or the plain one.
    const Prefab& BulletTimeTemplate() const;
    void EjectCase();
    Sequence PushCase(Ref<Rigidbody> body, Vector3 force, Vector3 torque);
    void Refill();
    /// The kick of the bolt starting to work: the scoped view rolls and the aim is stunned.
    void BoltKick();
    void PlaySound(const std::shared_ptr<const AudioClip>& clip) const;
    void ShowCounter(int n);
    /// Look factors and breathing sway of the rig for this frame.
    void TuneRig();
    /// Hides the rifle view while scoped.
    void HideGunStep();
    /// The field of view closes a tenth of the gap toward target.
    void ZoomToward(float target);
    void FollowTimeScale();
    /// The unscoped field of view: the scope camera's when the rifle first has one.
    void TakeRestingView();


    float MouseSensitiveZoom = 0.5f;
    bool boltout = false;
    float timefire = 0;
    int gunState = 0;
    Ref<AudioSource> audiosource;
    float cooldowntime = 0;
    Quaternion rotationTemp;
    Vector3 positionTemp;

private:
    int counterShown_ = -1;
    bool fovTaken_ = false;
    // One report per rifle of each reference the designer left empty.
    bool handlerReported_ = false;
    bool cameraReported_ = false;
    bool spawnReported_ = false;
    bool zoomIndexReported_ = false;
};
