// A straight mover with a lifetime: an enemy's shot, a thrown prop.
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"

/// Flies along its own forward axis at SpeedMove and removes its object 3.5 s after start.
class Move : public Behaviour {
public:
    float SpeedMove = 0;  ///< units per second along the object's own forward axis

    static constexpr float kLifetime = 3.5f;  ///< seconds from start to removal

    void Start() override;
    void Update() override;
    static void Reflect(Reflector<Move>& r);
};
