/*
 * Turns an object by keeping one running angle and writing it over the chosen component of the
 * angles recorded in Start, so Start has to run before the first Update.
 */
#include "menus/ObjectRotator.h"

#include <cmath>

#include "platform/Time.h"

LONGSHOT_COMPONENT(ObjectRotator)

void ObjectRotator::Reflect(Reflector<ObjectRotator>& r) {
    r.field("Ubnscaledealtatime", &ObjectRotator::Ubnscaledealtatime)
        .field("RotateAxis", &ObjectRotator::RotateAxis)
        .field("RotarSpeed", &ObjectRotator::RotarSpeed)
        .unit("deg/s")
        .field("rotateDegree", &ObjectRotator::rotateDegree)
        .unit("deg")
        .field("OriginalRotate", &ObjectRotator::OriginalRotate);
}

void ObjectRotator::Start() { OriginalRotate = transform()->localEulerAngles(); }

void ObjectRotator::Update() {
    rotateDegree += Ubnscaledealtatime ? RotarSpeed : RotarSpeed * Time::deltaTime();
    // Wraps the angle so float precision is not lost as it grows: 350 plus 20 becomes 10. With a
    // negative speed the remainder keeps its minus sign.
    rotateDegree = std::fmod(rotateDegree, 360.0f);
    Vector3 angles = OriginalRotate;
    switch (RotateAxis) {
        case Axis::X: angles.x = rotateDegree; break;
        case Axis::Y: angles.y = rotateDegree; break;
        case Axis::Z: angles.z = rotateDegree; break;
    }
    transform()->SetLocalEulerAngles(angles);
}
