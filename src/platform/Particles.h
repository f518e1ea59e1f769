// Particle emitters for blood, muzzle flashes, dust and explosions: bursts and streams of
// camera-facing sprites that move, fall, grow or shrink and change colour over their life.
// Simulated on game time in the animation phase, so bullet time slows them too.
#pragma once
#include <memory>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

/// Where particles live once emitted.
enum class ParticleSpace { World, Local };
LONGSHOT_ENUM(ParticleSpace, World, Local)

/// How the renderer blends particles.
enum class ParticleBlend { Alpha, Additive };
LONGSHOT_ENUM(ParticleBlend, Alpha, Additive)

struct ParticleStore;

/// Emits particles: a burst at the start of every cycle plus a steady rate while emitting.
class ParticleEmitter : public Behaviour {
public:
    ParticleEmitter();
    ~ParticleEmitter() override;
    /// Reflects the designer fields.
    static void Reflect(Reflector<ParticleEmitter>& r);

    int burstCount = 10;             ///< particles emitted at once when a cycle starts
    float emissionRate = 0;          ///< particles per second while emitting
    float duration = 1;              ///< length of one emission cycle, seconds
    bool loop = false;               ///< cycles repeat until Stop
    bool playOnAwake = true;         ///< starts when the emitter becomes enabled
    float lifetimeMin = 1;           ///< shortest particle life, seconds
    float lifetimeMax = 1;           ///< longest particle life, seconds
    float speedMin = 1;              ///< slowest start speed, units per second
    float speedMax = 2;              ///< fastest start speed, units per second
    Vector3 direction{0, 1, 0};      ///< axis of the emission cone, in the emitter's own axes
    float spreadAngle = 30;          ///< half-angle of the cone, degrees (180: every direction)
    float radius = 0;                ///< particles start anywhere within this distance of the emitter
    float gravity = 0;               ///< multiple of 9.81 units/s^2 pulling down (world down)
    float drag = 0;                  ///< share of the velocity lost per second
    float startSize = 0.1f;          ///< size (units) at birth
    float endSize = 0.1f;            ///< size (units) at death
    Color startColor = Color::white();            ///< colour at birth
    Color endColor{1, 1, 1, 0};                   ///< colour at death
    ParticleSpace simulationSpace = ParticleSpace::World;  ///< world: left behind; local: carried along
    ParticleBlend blend = ParticleBlend::Alpha;   ///< how the renderer blends them
    int maxParticles = 200;          ///< live particles at most
    bool destroyWhenFinished = false;  ///< destroys the game object once played and empty

    /// Starts emitting (a new cycle with its burst).
    void Play();
    /// Stops emitting; live particles finish their lives.
    void Stop();
    /// Removes every live particle.
    void Clear();
    /// Emits count particles now.
    void Emit(int count);
    /// True while emitting.
    bool isPlaying() const;
    /// True while emitting or while particles live.
    bool isAlive() const;
    /// Number of live particles.
    int particleCount() const;

    /// Starts emitting when playOnAwake.
    void OnEnable() override;
    /// Advances emission and particles by dt seconds (called by the particle system).
    void Simulate(float dt);
    /// The engine-side particle store.
    ParticleStore& store() const { return *store_; }

private:
    std::unique_ptr<ParticleStore> store_;
};
