// The index of a wander point, on the point's object (beside its trigger tagged "Point").
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"

/// A wander point's number: its index in the level's RandomPointsTomove.
class PointNo : public Behaviour {
public:
    int No = 0;
    static void Reflect(Reflector<PointNo>& r);
};
