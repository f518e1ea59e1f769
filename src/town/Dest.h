// Timed self-removal for short-lived effects.
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"

/// Removes its object 0.3 s after start when Sholy is set, otherwise after 1 s.
class Dest : public Behaviour {
public:
    bool Sholy = false;  ///< short lifetime

    static constexpr float kShortLifetime = 0.3f;  ///< seconds, with Sholy
    static constexpr float kLifetime = 1.0f;       ///< seconds, without

    void Start() override;
    static void Reflect(Reflector<Dest>& r);
};
