// The sandbox's look-around camera: drag to turn within limits, wheel or +/- to zoom, and a
// slow sweep on its own for offscreen runs with nobody at the controls.
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"

class Camera;

/// Turns its object by touch drag ("Mouse X"/"Mouse Y") and zooms the camera on it.
class SandboxCamera : public Behaviour {
public:
    /// Degrees of turn per axis unit of drag at the widest field of view.
    float sensitivity = 4;
    /// How far the view may turn left or right of where it starts, degrees.
    float yawLimit = 80;
    /// Highest look (negative pitch looks up), degrees.
    float minPitch = -20;
    /// Lowest look, degrees.
    float maxPitch = 70;
    /// Narrowest field of view (strongest zoom), degrees.
    float minFieldOfView = 6;
    /// Widest field of view, degrees.
    float maxFieldOfView = 60;
    /// Field-of-view change per wheel notch or key press, as a factor.
    float zoomStep = 0.85f;
    /// Sweeps the view slowly from side to side by itself.
    bool autoOrbit = false;
    /// Speed of the sweep, degrees per second.
    float orbitSpeed = 8;
    /// Seconds without a drag before the sweep takes over again.
    float orbitResumeDelay = 4;

    /// Reflects the designer fields.
    static void Reflect(Reflector<SandboxCamera>& r);

    void Start() override;
    void Update() override;

    /// Current turn from the starting heading, degrees (positive to the right).
    float yawOffset() const { return yaw_ - startYaw_; }
    /// Current pitch, degrees (positive looks down).
    float pitch() const { return pitch_; }

private:
    void Apply();

    Ref<Camera> camera_;
    float startYaw_ = 0;
    float yaw_ = 0;
    float pitch_ = 0;
    float orbitDirection_ = 1;
    float idle_ = 1e9f;  // seconds since the last drag
};
