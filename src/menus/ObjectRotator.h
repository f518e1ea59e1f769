// Spins an object about one of its local axes: the selection ring of the chosen level.
#pragma once
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

/// The local axis an ObjectRotator turns about.
enum class Axis : int { X = 0, Y = 1, Z = 2 };
LONGSHOT_ENUM(Axis, X, Y, Z)

/// Turns its object about RotateAxis at RotarSpeed, keeping the other two angles it started with.
class ObjectRotator : public Behaviour {
public:
    bool Ubnscaledealtatime = false;  ///< true: the full RotarSpeed is added every frame
    Axis RotateAxis = Axis::Z;        ///< the axis turned about
    float RotarSpeed = 0.0f;          ///< degrees per second (per frame with Ubnscaledealtatime)
    float rotateDegree = 0.0f;        ///< the running angle, 0 to 360
    Vector3 OriginalRotate;           ///< the local rotation angles at start

    /// Records the starting angles.
    void Start() override;
    /// Advances the angle and applies it.
    void Update() override;
    /// Designer fields.
    static void Reflect(Reflector<ObjectRotator>& r);
};
