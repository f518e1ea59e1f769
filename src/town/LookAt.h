// Keeps an object facing another one (a sign, a guard watching the player).
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"

/// Every frame, turns the object's forward axis to _Transform's position, world up as up.
class LookAt : public Behaviour {
public:
    Ref<Transform> _Transform;  ///< what to face (may be empty: then nothing turns)

    void Update() override;
    static void Reflect(Reflector<LookAt>& r);
};
