// The watch button's beat: while enabled it swells and settles around its own scale, so an
// offer that is ready catches the eye. Disabling it puts the scale back.
#pragma once
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

/// Pulses its object's scale while enabled.
class RewardButtonPulse : public Behaviour {
public:
    float amount = 0.07f;  ///< how far the scale swells, as a share of the resting scale
    float period = 0.9f;   ///< seconds of one beat (real time, so a paused game still beats)

    /// Takes the resting scale.
    void OnEnable() override;
    /// Scales the object for this moment of the beat.
    void Update() override;
    /// Puts the resting scale back.
    void OnDisable() override;
    /// Designer fields.
    static void Reflect(Reflector<RewardButtonPulse>& r);

private:
    Vector3 rest_ = Vector3::one();
    float startedAt_ = 0;
};
