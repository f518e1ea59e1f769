// The player's camera rig: a sniper standing on a roof who turns the view by dragging.
// Smoothed yaw and pitch inside the level's turning limits, the breathing sway while scoped
// (holding the breath calms it), the recoil lift and roll kick of a shot, a small camera bob,
// and the per-frame turn of the view that the rifle sways by.
#pragma once
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

class Camera;
class CharacterController;

/// The camera rig. Other components only feed it: the touch controls (`Aim`, `Holdbreath`), the
/// gameplay handler and mission controller (limits and sensitivity), the rifle (sensitivity
/// factors, `Noise`, `Stun`, `CameraForceRotation`, `HideGun`).
class FPSController : public Behaviour {
public:
    /// The walking capsule of the rig, taken from the rig at start; only its velocity is read.
    Ref<CharacterController> motor;

private:
    Vector2 mouseDirection;  // the look input of this frame

public:
    /// The view camera that is bobbed; the first camera under the rig when unset.
    Ref<Camera> FPSCamera;
    /// The object that is turned; the rig's own object when unset.
    Ref<GameObject> FPSmain;
    /// The camera that draws the rifle model (optional).
    Ref<Camera> GunView;
    /// Per-rifle look factors, set every frame by the rifle.
    float sensitivityXMult = 1;
    float sensitivityYMult = 1;
    /// The player's look sensitivity: degrees of turn per unit of drag.
    float sensitivityX = 15;
    float sensitivityY = 15;
    /// Yaw limits in degrees, written per level.
    float minimumX = -360;
    float maximumX = 360;
    /// Pitch limits in degrees (positive looks up), written per level.
    float minimumY = -60;
    float maximumY = 60;
    /// Look smoothing: with the physics step it gives the share of the old angle kept per frame.
    float Speed = 30;
    /// Breathing sway strength per axis.
    float noiseX = 0.1f;
    float noiseY = 0.1f;
    /// Breathing sway on; the rifle sets it while scoped.
    bool Noise = false;

private:
    float rotationX = 0;      // current yaw, degrees
    float rotationY = 0;      // current pitch, degrees
    float rotationXtemp = 0;  // target yaw, degrees (not clamped: winds up past a limit)
    float rotationYtemp = 0;  // target pitch, degrees
    Quaternion originalRotation;  // the turned object's local rotation at start
    float noisedeltaX = 0;    // current breathing sway
    float noisedeltaY = 0;
    float stunY = 0;          // recoil lift, degrees
    float breathHolderValtarget = 1;  // 1 breathing, 0 breath held
    float breathHolderVal = 1;        // smoothed, scales the sway

public:
    /// Last move input (only Move writes it); the rifle's roll sway reads its x.
    Vector3 direction;
    /// Change of the view camera's Euler angles over the last frame, each in (-180, 180].
    Vector3 rotationDif;

private:
    Vector3 lastRotation;               // the view camera's Euler angles last frame
    Vector3 localCameraPositionTemp;    // rest position of the view camera
    Quaternion localCameraRotationTemp; // rest rotation of the view camera
    Vector3 localCameraRotationOffset;  // roll kick, Euler degrees, decaying

public:
    /// The look input of this frame (per-frame drag amounts); called every frame by the touch controls.
    void Aim(Vector2 look);
    /// Breath target: 0 holds the breath, 1 breathes again.
    void Holdbreath(float val);
    /// Recoil: lifts the view by val degrees, which then decays.
    void Stun(float val);
    /// Roll kick: extra Euler angles of the view camera that decay back to rest.
    void CameraForceRotation(Vector3 axis);
    /// Enables or disables the rifle camera.
    void HideGun(bool visible);
    /// Sets the motor's boost factor (it eases back to 1).
    void Boost(float mult);
    /// Sets the motor's jump input.
    void Jump(bool jump);
    /// Walk input: kept in `direction`, handed to the motor limited to length 1 and turned by the yaw.
    void Move(Vector3 directionVector);

    void Start() override;
    void Update() override;
    void FixedUpdate() override;

    /// Designer fields and bindable methods.
    static void Reflect(Reflector<FPSController>& r);

    /// The look state, read by tests and debug views.
    float yaw() const { return rotationX; }
    float pitch() const { return rotationY; }
    float yawTarget() const { return rotationXtemp; }
    float pitchTarget() const { return rotationYtemp; }
    Vector2 sway() const { return {noisedeltaX, noisedeltaY}; }
    float recoil() const { return stunY; }
    float breath() const { return breathHolderVal; }
    /// True while the breath is held (the target the smoothed breath moves to is 0).
    bool breathHeld() const { return breathHolderValtarget < 0.5f; }
    Vector3 rollKick() const { return localCameraRotationOffset; }
    float boost() const { return boost_; }
    /// The move input handed to the motor (world space, length at most 1).
    Vector3 motorMoveInput() const { return motorMove_; }
    bool motorJumpInput() const { return motorJump_; }

    /// One degree-wise clamp of the look: wraps once past ±360, then holds within lo .. hi.
    static float ClampAngle(float angle, float lo, float hi);

private:
    Transform* Turned() const;
    void WarnOnCrossedLimits();

    // The motor's own inputs: the standing sniper never walks, but the setters keep them.
    float boost_ = 1;
    Vector3 motorMove_;
    bool motorJump_ = false;
    // Until a touch control feeds Aim, the rig reads the look axes itself.
    bool aimFed_ = false;
    bool started_ = false;      // false when the rig has no motor: the updates are skipped
    bool limitsWarned_ = false;
};
