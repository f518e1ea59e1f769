/*
 * Turns a camera by drag, sweeps it when idle and zooms it. Start takes the heading and pitch from
 * the object's rotation; from then on yaw_ and pitch_ are the master copy, and Apply overwrites
 * the local rotation from them every frame. Rotation set from elsewhere is therefore lost.
 */
#include "town/SandboxCamera.h"

#include <algorithm>
#include <cmath>

#include "platform/Input.h"
#include "platform/Render.h"
#include "platform/Time.h"

void SandboxCamera::Reflect(Reflector<SandboxCamera>& r) {
    r.field("sensitivity", &SandboxCamera::sensitivity)
        .field("yawLimit", &SandboxCamera::yawLimit)
        .field("minPitch", &SandboxCamera::minPitch)
        .field("maxPitch", &SandboxCamera::maxPitch)
        .field("minFieldOfView", &SandboxCamera::minFieldOfView)
        .field("maxFieldOfView", &SandboxCamera::maxFieldOfView)
        .field("zoomStep", &SandboxCamera::zoomStep)
        .field("autoOrbit", &SandboxCamera::autoOrbit)
        .field("orbitSpeed", &SandboxCamera::orbitSpeed)
        .field("orbitResumeDelay", &SandboxCamera::orbitResumeDelay);
}
LONGSHOT_COMPONENT(SandboxCamera)

namespace {
// Euler angles come back in 0..360; limits are easier round zero.
float Signed(float deg) {
    // A pitch of 350 becomes -10. Left at 350, it would be clamped to maxPitch and the view would
    // start looking down.
    deg = std::fmod(deg, 360.0f);
    if (deg > 180) deg -= 360;
    if (deg < -180) deg += 360;
    return deg;
}

int ZoomNotches() {
    int n = 0;
    // Only the wheel's direction counts, so a fast spin within one frame is still one notch.
    const float wheel = Input::mouseScrollDelta();
    if (wheel > 0) n += 1;
    if (wheel < 0) n -= 1;
    if (Input::GetKeyDown(KeyCode::PageUp)) n += 1;
    if (Input::GetKeyDown(KeyCode::PageDown)) n -= 1;
    for (char c : Input::inputString()) {
        if (c == '+' || c == '=') n += 1;
        if (c == '-') n -= 1;
    }
    return n;
}
}  // namespace

void SandboxCamera::Start() {
    camera_ = GetComponent<Camera>();
    const Vector3 e = transform()->localEulerAngles();
    startYaw_ = yaw_ = Signed(e.y);
    pitch_ = Mathf::Clamp(Signed(e.x), minPitch, maxPitch);
}

void SandboxCamera::Update() {
    Camera* cam = camera_.get();
    // With the default limits, a field of view of 6 gives 4 * 6 / 60 = 0.4 degrees per axis unit
    // instead of 4.
    const float fov = cam ? cam->fieldOfView : maxFieldOfView;
    // Zoomed in, the same drag should move the picture by the same amount on screen.
    const float scale = sensitivity * fov / std::max(maxFieldOfView, 1.0f);
    const float dx = Input::GetAxis("Mouse X"), dy = Input::GetAxis("Mouse Y");
    if (dx != 0 || dy != 0) {
        yaw_ += dx * scale;
        pitch_ -= dy * scale;
        idle_ = 0;
    } else if ((idle_ += Time::unscaledDeltaTime()) >= orbitResumeDelay && autoOrbit) {
        yaw_ += orbitDirection_ * orbitSpeed * Time::deltaTime();
        // Turning back is decided before the clamp below, which would otherwise hide that the
        // limit was passed.
        if (yaw_ - startYaw_ > yawLimit) orbitDirection_ = -1;
        if (yaw_ - startYaw_ < -yawLimit) orbitDirection_ = 1;
    }
    yaw_ = Mathf::Clamp(yaw_, startYaw_ - yawLimit, startYaw_ + yawLimit);
    pitch_ = Mathf::Clamp(pitch_, minPitch, maxPitch);
    if (cam) {
        // Positive notches narrow the view: two from 60 give 60 * 0.85 * 0.85, about 43.4 degrees.
        // Negative ones divide by the same factor.
        const int notches = ZoomNotches();
        if (notches != 0)
            cam->fieldOfView = Mathf::Clamp(fov * std::pow(zoomStep, (float)notches), minFieldOfView, maxFieldOfView);
    }
    Apply();
}

void SandboxCamera::Apply() { transform()->SetLocalRotation(Quaternion::Euler(pitch_, yaw_, 0)); }
