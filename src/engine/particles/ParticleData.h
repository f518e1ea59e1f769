// Live particles as the renderer reads them: iterate every visible emitter's particles with
// world positions, sizes and colours already worked out for this frame.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Particles.h"

/// One live particle (position in the emitter's simulation space).
struct Particle {
    Vector3 position;   ///< world position, or local to the emitter in Local space
    Vector3 velocity;   ///< units per second in the same space
    float age = 0;      ///< seconds lived
    float lifetime = 1; ///< seconds it lives
    float size = 0.1f;  ///< current size, units
    Color color;        ///< current colour
};

/// The particles and emission clock of one emitter.
struct ParticleStore {
    std::vector<Particle> live;  ///< live particles, oldest first
    bool emitting = false;       ///< inside an emission cycle
    bool played = false;         ///< Play has run at least once
    float cycleTime = 0;         ///< time into the current cycle
    float rateCarry = 0;         ///< fraction of a particle owed by the emission rate
    uint32_t rng = 1;            ///< cosmetic random state (not the game's random engine)
};

/// A particle as drawn: world position, size and colour.
struct ParticleView {
    Vector3 position;  ///< world position
    float size;        ///< units (a square billboard of this edge)
    Color color;       ///< colour with alpha
};

namespace particles {
/// Every emitter that exists, in creation order.
const std::vector<ParticleEmitter*>& AllEmitters();
/// Calls fn for every live particle of every active and enabled emitter.
void ForEachParticle(const std::function<void(const ParticleEmitter&, const ParticleView&)>& fn);
/// World position of one of an emitter's particles.
Vector3 WorldPosition(const ParticleEmitter& emitter, const Particle& p);
/// Advances every active and enabled emitter by dt seconds of game time.
void SimulateAll(float dt);
/// The registry itself (emitters add and remove themselves).
std::vector<ParticleEmitter*>& MutableEmitters();
}  // namespace particles
