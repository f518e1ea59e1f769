// The one seeded random engine every draw in the game comes from.
#pragma once
#include <cstdint>

#include "platform/Math.h"

/// Random draws from a single seeded engine (same seed and input, same run).
class Random {
public:
    /// Reseeds the engine.
    static void InitState(uint64_t seed);
    /// Integer from a up to b - 1, uniform; a when b <= a.
    static int Range(int a, int b);
    /// Float uniform over the closed range [a, b] (either order).
    static float Range(float a, float b);
    /// Float uniform over [0, 1].
    static float value();
    /// Point uniform inside the unit sphere.
    static Vector3 insideUnitSphere();
    /// Point uniform inside the unit circle.
    static Vector2 insideUnitCircle();
    /// Raw 64-bit draw.
    static uint64_t Next();
};
