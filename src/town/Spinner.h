// Turns its object at a steady rate: the sample scene's moving object.
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"

/// Rotates about its own axes every frame (game time) and optionally bobs up and down.
class Spinner : public Behaviour {
public:
    Vector3 degreesPerSecond{0, 45, 0};  ///< turning rate
    float bobHeight = 0;                 ///< up-and-down amplitude in units
    float bobPeriod = 2;                 ///< seconds per bob
    void Start() override;
    void Update() override;
    static void Reflect(Reflector<Spinner>& r);

private:
    Vector3 origin_;
};
