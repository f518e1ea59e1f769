// A camera that trails a target at a set distance and height, turning and rising after it
// with damping (the bullet camera follows the struck body with it).
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"

/// Trails `target` every LateUpdate: stays `distance` behind it horizontally (behind its facing),
/// `height` above it, and looks at it. Yaw and height approach their goals with exponential damping.
///
/// Clock: game time by default, so the follow slows with the game; with useRealTime the camera keeps
/// its real-time pace while the time scale is low (bullet time), closing on the goal faster.
class SmoothFollow : public Behaviour {
public:
    /// Reflects the designer fields.
    static void Reflect(Reflector<SmoothFollow>& r);

    Ref<Transform> target;        ///< what to follow; nothing happens while empty
    float distance = 10.0f;       ///< horizontal distance behind the target, units
    float height = 5.0f;          ///< height above the target, units
    float rotationDamping = 3.0f; ///< how fast the yaw follows (1/s; 0 freezes it)
    float heightDamping = 2.0f;   ///< how fast the height follows (1/s; 0 freezes it)
    float positionDamping = 0.0f; ///< how fast the position follows the computed spot (1/s; 0 jumps there)
    bool useRealTime = false;     ///< damp on real time instead of game time

    /// Follows the target.
    void LateUpdate() override;
    /// One follow step of dt seconds (LateUpdate passes the frame's time on the chosen clock).
    void Follow(float dt);
};
