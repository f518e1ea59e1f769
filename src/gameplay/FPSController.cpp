/*
 * Turns look input into a smoothed, limited view and lays recoil, breathing sway and a camera bob
 * over it. Start records the rest pose and looks for the CharacterController, without which both
 * updates return at once. Aim, Stun and Holdbreath store values that Update consumes: it moves the
 * target angles, lets the current ones follow and turns the rig. FixedUpdate walks the motor and
 * eases the view camera's local pose towards rest, bob and kick.
 */
#include "gameplay/FPSController.h"

#include <cmath>
#include <string>

#include "core/PlayerOptions.h"
#include "platform/Debug.h"
#include "platform/Input.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Render.h"
#include "platform/Time.h"

LONGSHOT_COMPONENT(FPSController)

void FPSController::Reflect(Reflector<FPSController>& r) {
    r.field("FPSCamera", &FPSController::FPSCamera)
        .field("FPSmain", &FPSController::FPSmain)
        .field("GunView", &FPSController::GunView)
        .field("sensitivityXMult", &FPSController::sensitivityXMult).min(0)
        .field("sensitivityYMult", &FPSController::sensitivityYMult).min(0)
        .field("sensitivityX", &FPSController::sensitivityX).min(0).unit("deg")
        .field("sensitivityY", &FPSController::sensitivityY).min(0).unit("deg")
        .field("minimumX", &FPSController::minimumX).range(-360, 360).unit("deg")
        .field("maximumX", &FPSController::maximumX).range(-360, 360).unit("deg")
        .field("minimumY", &FPSController::minimumY).range(-90, 90).unit("deg")
        .field("maximumY", &FPSController::maximumY).range(-90, 90).unit("deg")
        .field("Speed", &FPSController::Speed).min(0).unit("1/s")
        .field("noiseX", &FPSController::noiseX).min(0)
        .field("noiseY", &FPSController::noiseY).min(0)
        .field("Noise", &FPSController::Noise)
        .method("Holdbreath", &FPSController::Holdbreath)
        .method("Stun", &FPSController::Stun)
        .method("HideGun", &FPSController::HideGun)
        .method("Boost", &FPSController::Boost)
        .method("Jump", &FPSController::Jump);
}

namespace {
// Walking pace of the motor at boost 1, for the rare rig that is walked at all.
constexpr float kWalkSpeed = 6.0f;

// Euler angles come back in 0 .. 360; a frame's change is the short way round.
Vector3 EulerChange(Vector3 from, Vector3 to) {
    // From 359 to 1 degree this gives 2, where plain subtraction would give -358.
    return {Mathf::DeltaAngle(from.x, to.x), Mathf::DeltaAngle(from.y, to.y), Mathf::DeltaAngle(from.z, to.z)};
}

// Yaw of a world rotation, degrees: the heading of its forward axis on the ground.
float HeadingOf(Quaternion q) {
    const Vector3 f = q * Vector3::forward();
    // Looking straight up or down leaves no ground direction, so the heading falls back to 0.
    if (std::fabs(f.x) < Mathf::Epsilon && std::fabs(f.z) < Mathf::Epsilon) return 0;
    return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
}
}  // namespace

float FPSController::ClampAngle(float angle, float lo, float hi) {
    // Only one turn is taken off: with limits of -360 and 360, 370 becomes 10, but 800 becomes 440
    // and ends at 360.
    if (angle < -360) angle += 360;
    if (angle > 360) angle -= 360;
    return Mathf::Clamp(angle, lo, hi);
}

void FPSController::Aim(Vector2 look) {
    // Update does not clear this value, so a feeder has to send zero when the drag ends or the
    // view keeps turning.
    mouseDirection = look;
    aimFed_ = true;
}

void FPSController::Holdbreath(float val) { breathHolderValtarget = val; }

// Reduced camera motion keeps the kick of a shot but gentler.
void FPSController::Stun(float val) { stunY = val * PlayerOptions::Load().RecoilShare(); }

void FPSController::CameraForceRotation(Vector3 axis) {
    // A new kick replaces what is left of the previous one instead of adding to it.
    localCameraRotationOffset = axis * PlayerOptions::Load().RecoilShare();
}

void FPSController::HideGun(bool visible) {
    if (GunView) GunView->SetEnabled(visible);
}

void FPSController::Boost(float mult) { boost_ = mult; }

void FPSController::Jump(bool jump) { motorJump_ = jump; }

void FPSController::Move(Vector3 directionVector) {
    direction = directionVector;
    Vector3 input = directionVector;
    const float length = input.magnitude();
    // Only long input is shortened: (3, 0, 4) becomes (0.6, 0, 0.8), while a half push keeps its
    // half speed.
    if (length > 1) input = input * (1.0f / length);
    motorMove_ = Quaternion::AngleAxis(HeadingOf(Turned()->rotation()), Vector3::up()) * input;
}

Transform* FPSController::Turned() const { return FPSmain ? FPSmain->transform() : transform(); }

void FPSController::Start() {
    if (!FPSCamera) FPSCamera = GetComponentInChildren<Camera>();
    if (FPSCamera) {
        localCameraPositionTemp = FPSCamera->transform()->localPosition();
        localCameraRotationTemp = FPSCamera->transform()->localRotation();
        // Starting from the real angles keeps the first rotationDif from reporting the camera's
        // whole orientation as one frame's turn.
        lastRotation = FPSCamera->transform()->eulerAngles();
    } else {
        Debug::LogWarning("FPSController on '" + name() + "': no camera under the rig; the view is not bobbed");
    }
    motor = GetComponent<CharacterController>();
    if (Rigidbody* body = GetComponent<Rigidbody>()) body->SetFreezeRotation(true);
    // Yaw and pitch are applied on top of this rotation, so the turning limits count from the
    // facing at start.
    originalRotation = Turned()->localRotation();
    started_ = (bool)motor;
    if (!started_)
        Debug::LogError("FPSController on '" + name() +
                        "': the rig has no CharacterController; the view will not turn");
}

void FPSController::Update() {
    if (!started_ || !motor) return;
    const float dt = Time::deltaTime();
    const float step = Time::fixedDeltaTime();

    if (!aimFed_) mouseDirection = {Input::GetAxis("Mouse X"), Input::GetAxis("Mouse Y")};

    boost_ += (1 - boost_) * dt;
    // Loses a twentieth per Update, before it is used below: a lift of 2 degrees first shows as
    // 1.9.
    stunY += (0 - stunY) / 20;

    if (Noise) {
        const float t = Time::time();
        const float scale = Time::timeScale();
        const int r = Random::Range(-10, 10);
        const int r2 = Random::Range(-10, 10);
        // Moves a hundredth of the way to a random target at normal time scale, which turns jumpy
        // values into slow drift; at time scale 0 the sway stops changing.
        noisedeltaX += scale * ((noiseX * std::cos(t) * (float)r / 5) - noisedeltaX) / 100;
        noisedeltaY += scale * ((noiseY * std::sin(t) * (float)r2 / 5) - noisedeltaY) / 100;
    } else {
        noisedeltaX = 0;
        noisedeltaY = 0;
    }

    // The sway is added to the target, so it really moves the aim; a breath value of 0 cancels it.
    rotationXtemp += mouseDirection.x * sensitivityX * sensitivityXMult + noisedeltaX * breathHolderVal;
    rotationYtemp += mouseDirection.y * sensitivityY * sensitivityYMult + noisedeltaY * breathHolderVal;

    // The factor weights the previous angle: the view covers 1 - c of the remaining turn per frame.
    const float c = Mathf::Clamp01(Speed * step);
    // With Speed 30 and a physics step of 0.02 s, c is 0.6: a target of 10 degrees takes the view
    // from 0 to 4, then to 6.4. Speed 0 follows at once, and once c reaches 1 the view no longer
    // follows its target.
    rotationX = rotationXtemp + (rotationX - rotationXtemp) * c;
    rotationY = rotationYtemp + (rotationY - rotationYtemp) * c;

    // A full turn faces the same way as 0. The target is reset too, otherwise the smoothing would
    // swing the view all the way round after it.
    if (rotationX >= 360 || rotationX <= -360) rotationX = rotationXtemp = 0;

    WarnOnCrossedLimits();
    rotationX = ClampAngle(rotationX, minimumX, maximumX);
    rotationY = ClampAngle(rotationY, minimumY, maximumY);
    // Without this, a drag beyond the pitch limit would have to be undone before the view moved
    // back.
    rotationYtemp = ClampAngle(rotationYtemp, minimumY, maximumY);

    const Quaternion yawTurn = Quaternion::AngleAxis(rotationX, Vector3::up());
    // Recoil is added after the clamp, so it can lift the view above maximumY and leaves the aimed
    // pitch itself unchanged.
    const Quaternion pitchTurn = Quaternion::AngleAxis(rotationY + stunY, Vector3::left());
    Turned()->SetLocalRotation(originalRotation * yawTurn * pitchTurn);

    // Eases by a tenth per Update after the sway was applied: holding the breath gives 0.9, then
    // 0.81, starting with the next frame's sway.
    breathHolderVal += (breathHolderValtarget - breathHolderVal) / 10;

    if (FPSCamera) {
        // Read after the turn above, so that a camera under the turned object reports this frame's
        // movement.
        const Vector3 now = FPSCamera->transform()->eulerAngles();
        rotationDif = EulerChange(lastRotation, now);
        lastRotation = now;
    }
}

void FPSController::FixedUpdate() {
    if (!started_ || !motor) return;
    const float step = Time::fixedDeltaTime();

    // The last Move input stays in force on every physics step until Move is called with zero.
    if (motorMove_.x != 0 || motorMove_.z != 0)
        motor->Move(motorMove_ * (kWalkSpeed * boost_ * step));

    // Half the speed picks the bob: 8 units per second gives 4 and the strong bob, 4 gives 2 and
    // the light one, and 2 or less gives none.
    const float v = motor->velocity().magnitude() / 2;
    float amp = 1, rate = 0;
    if (v > 3) {
        amp = 2;
        rate = 1.8f;
    } else if (v > 1) {
        rate = 1;
    }

    // A step of 0.02 s gives 0.06, so a kick of 5 degrees shrinks to 4.7 in one step.
    const float share = step * 3;
    localCameraRotationOffset = Vector3::Lerp(localCameraRotationOffset, Vector3::zero(), share);
    if (!FPSCamera) return;

    // Reduced camera motion holds the bob still where it starts, so the view keeps its height.
    const float T = Time::fixedTime();
    const float sway = PlayerOptions::Load().BobShare();
    Transform* cam = FPSCamera->transform();
    // At rate 0 this is a constant (0, 0.3, 0), so a standing camera settles 0.3 above its
    // recorded position.
    const Vector3 bob{amp * std::sin(rate * T * 5) * 0.2f * sway,
                      amp * 0.3f * (1 + sway * (std::cos(rate * T * 10) - 1)), 0};
    // Easing from the current position hides the jump in amp and rate when the speed crosses a
    // threshold.
    cam->SetLocalPosition(Vector3::Lerp(cam->localPosition(), localCameraPositionTemp + bob, share));
    const Quaternion rest = Quaternion::Euler(localCameraRotationTemp.eulerAngles() + localCameraRotationOffset);
    cam->SetLocalRotation(Quaternion::Slerp(cam->localRotation(), rest, share));
}

void FPSController::WarnOnCrossedLimits() {
    const bool crossed = minimumX > maximumX || minimumY > maximumY;
    // Update calls this every frame; the flag limits it to one warning per crossing and rearms
    // once the limits are in order again.
    if (crossed && !limitsWarned_)
        Debug::LogWarning("FPSController on '" + name() + "': a lower turning limit lies above its upper one (yaw " +
                          std::to_string(minimumX) + " .. " + std::to_string(maximumX) + ", pitch " +
                          std::to_string(minimumY) + " .. " + std::to_string(maximumY) + ")");
    limitsWarned_ = crossed;
}
