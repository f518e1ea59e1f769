/*
 * Spawns, moves and retires cosmetic particles on the CPU and hands them out in world space for
 * drawing. Emitters enter a shared registry when constructed and leave it when destroyed; the
 * engine's Animate call walks that registry and simulates each active one. Within a step, new
 * particles are emitted first, then all live ones are aged, moved and compacted, and last the
 * emitter may destroy its object. Play, Stop and Simulate work together through the emission clock
 * in ParticleStore.
 */
#include <algorithm>
#include <cmath>

#include "engine/EngineSystem.h"
#include "engine/particles/ParticleData.h"

namespace {

// Multiplied by the emitter's gravity field, so 0.5 pulls down at 4.905 units/s² and a negative
// value makes particles rise.
constexpr float kGravity = 9.81f;

// Particles are cosmetic: they draw from their own generator so that adding an effect never
// shifts the game's random sequence.
float Next01(uint32_t& s) {
    // Xorshift step: a state of zero would stay zero for good, so seeds must be nonzero.
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // The top 24 bits fit a float exactly, and both 0 and 1 can come out.
    return (float)(s >> 8) / 16777215.0f;
}
float Between(uint32_t& s, float a, float b) {
    if (b < a) std::swap(a, b);
    return a + (b - a) * Next01(s);
}

// Setting the low bit keeps the seed nonzero, as Next01 requires. The counter starts from a
// constant, so seeds depend only on the order in which emitters are created.
uint32_t NextSeed() {
    static uint32_t counter = 0x9E3779B9u;
    counter = counter * 1664525u + 1013904223u;
    return counter | 1u;
}

class ParticleSystem final : public EngineSystem {
public:
    const char* systemName() const override { return "particles"; }
    void Animate(float dt) override { particles::SimulateAll(dt); }
};
ParticleSystem g_particleSystem;
// The constant exists to make the registration call run during static initialisation, after the
// system object above it is constructed.
const bool kRegistered = RegisterEngineSystem(&g_particleSystem, SystemOrder::Particles);

}  // namespace

namespace particles {

std::vector<ParticleEmitter*>& MutableEmitters() {
    // Never deleted, so emitters destroyed late in program exit can still remove themselves.
    static auto* v = new std::vector<ParticleEmitter*>();
    return *v;
}

const std::vector<ParticleEmitter*>& AllEmitters() { return MutableEmitters(); }

Vector3 WorldPosition(const ParticleEmitter& e, const Particle& p) {
    if (e.simulationSpace == ParticleSpace::Local) return e.transform()->TransformPoint(p.position);
    return p.position;
}

// The callback must not create or destroy emitters or emit particles, since that could invalidate
// the iterators of these loops.
void ForEachParticle(const std::function<void(const ParticleEmitter&, const ParticleView&)>& fn) {
    for (ParticleEmitter* e : MutableEmitters()) {
        if (!e->isActiveAndEnabled()) continue;
        for (const Particle& p : e->store().live) fn(*e, ParticleView{WorldPosition(*e, p), p.size, p.color});
    }
}

void SimulateAll(float dt) {
    auto& v = MutableEmitters();
    // Indexing and rereading the size keep the loop valid if an emitter is added while another
    // simulates.
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i]->isActiveAndEnabled() && !v[i]->destroyRequested()) v[i]->Simulate(dt);
}

}  // namespace particles

ParticleEmitter::ParticleEmitter() : store_(std::make_unique<ParticleStore>()) {
    store_->rng = NextSeed();
    particles::MutableEmitters().push_back(this);
}

ParticleEmitter::~ParticleEmitter() {
    auto& v = particles::MutableEmitters();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void ParticleEmitter::Reflect(Reflector<ParticleEmitter>& r) {
    r.field("burstCount", &ParticleEmitter::burstCount).min(0)
        .field("emissionRate", &ParticleEmitter::emissionRate).min(0).unit("1/s")
        .field("duration", &ParticleEmitter::duration).min(0).unit("s")
        .field("loop", &ParticleEmitter::loop)
        .field("playOnAwake", &ParticleEmitter::playOnAwake)
        .field("lifetimeMin", &ParticleEmitter::lifetimeMin).min(0).unit("s")
        .field("lifetimeMax", &ParticleEmitter::lifetimeMax).min(0).unit("s")
        .field("speedMin", &ParticleEmitter::speedMin).unit("units/s")
        .field("speedMax", &ParticleEmitter::speedMax).unit("units/s")
        .field("direction", &ParticleEmitter::direction)
        .field("spreadAngle", &ParticleEmitter::spreadAngle).range(0, 180).unit("deg")
        .field("radius", &ParticleEmitter::radius).min(0).unit("units")
        .field("gravity", &ParticleEmitter::gravity).unit("g")
        .field("drag", &ParticleEmitter::drag).min(0).unit("1/s")
        .field("startSize", &ParticleEmitter::startSize).min(0).unit("units")
        .field("endSize", &ParticleEmitter::endSize).min(0).unit("units")
        .field("startColor", &ParticleEmitter::startColor)
        .field("endColor", &ParticleEmitter::endColor)
        .field("simulationSpace", &ParticleEmitter::simulationSpace)
        .field("blend", &ParticleEmitter::blend)
        .field("maxParticles", &ParticleEmitter::maxParticles).min(0)
        .field("destroyWhenFinished", &ParticleEmitter::destroyWhenFinished)
        .method("Play", &ParticleEmitter::Play)
        .method("Stop", &ParticleEmitter::Stop)
        .method("Clear", &ParticleEmitter::Clear)
        .method("Emit", &ParticleEmitter::Emit);
}

void ParticleEmitter::OnEnable() {
    // An emitter disabled mid-cycle is still emitting, so it resumes on enable without a second
    // burst; one whose cycle has ended plays again.
    if (playOnAwake && !store_->emitting) Play();
}

// Restarts the cycle and fires the burst at once. Particles already live are kept and count
// against maxParticles.
void ParticleEmitter::Play() {
    ParticleStore& s = *store_;
    s.emitting = true;
    s.played = true;
    s.cycleTime = 0;
    s.rateCarry = 0;
    Emit(burstCount);
}

// Live particles still play out their lifetimes.
void ParticleEmitter::Stop() { store_->emitting = false; }

void ParticleEmitter::Clear() { store_->live.clear(); }

bool ParticleEmitter::isPlaying() const { return store_->emitting; }

bool ParticleEmitter::isAlive() const { return store_->emitting || !store_->live.empty(); }

int ParticleEmitter::particleCount() const { return (int)store_->live.size(); }

void ParticleEmitter::Emit(int count) {
    ParticleStore& s = *store_;
    // Requests beyond maxParticles are dropped, not queued.
    const int room = std::max(0, maxParticles - (int)s.live.size());
    count = std::min(count, room);
    if (count <= 0) return;
    const bool world = simulationSpace == ParticleSpace::World;
    Transform* t = transform();
    const Vector3 axis = direction.sqrMagnitude() > 1e-8f ? direction.normalized() : Vector3::up();
    const Quaternion toAxis = Quaternion::FromToRotation(Vector3::forward(), axis);
    // A spread of 0 gives 1, a straight beam; 60 gives 0.5; 180 gives -1, which covers the whole
    // sphere.
    const float cosSpread = std::cos(Mathf::Clamp(spreadAngle, 0.0f, 180.0f) * Mathf::Deg2Rad);
    for (int i = 0; i < count; ++i) {
        // Uniform over the cone's cap: cos(theta) uniform between cos(spread) and 1.
        float cosT = 1.0f - Next01(s.rng) * (1.0f - cosSpread);
        float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
        float phi = 2.0f * Mathf::PI * Next01(s.rng);
        Vector3 dirLocal = toAxis * Vector3(sinT * std::cos(phi), sinT * std::sin(phi), cosT);
        Vector3 offset;
        if (radius > 0) {
            Vector3 r(Between(s.rng, -1, 1), Between(s.rng, -1, 1), Between(s.rng, -1, 1));
            // Points in the cube's corners are pulled onto the unit sphere, so no offset exceeds
            // radius.
            if (r.sqrMagnitude() > 1) r = r.normalized();
            offset = r * radius;
        }
        Particle p;
        float speed = Between(s.rng, speedMin, speedMax);
        if (world) {
            p.position = t->position() + t->rotation() * offset;
            p.velocity = t->rotation() * dirLocal * speed;
        } else {
            p.position = offset;
            p.velocity = dirLocal * speed;
        }
        // The floor keeps the divisor in Simulate's age fraction positive.
        p.lifetime = std::max(1e-3f, Between(s.rng, lifetimeMin, lifetimeMax));
        p.size = startSize;
        p.color = startColor;
        s.live.push_back(p);
    }
}

void ParticleEmitter::Simulate(float dt) {
    ParticleStore& s = *store_;
    if (dt < 0) dt = 0;
    if (s.emitting) {
        s.cycleTime += dt;
        s.rateCarry += std::max(0.0f, emissionRate) * dt;
        // Emits whole particles and carries the fraction: at 10 per second and 0.016 s steps, the
        // seventh step reaches 1.12, emits one and keeps 0.12.
        int n = (int)s.rateCarry;
        s.rateCarry -= (float)n;
        Emit(n);
        if (s.cycleTime >= duration) {
            if (loop && duration > 0) {
                // Keeps the overshoot so loops hold their rhythm: 2.1 s into a 2 s cycle becomes
                // 0.1. A step spanning several cycles still fires one burst.
                s.cycleTime = std::fmod(s.cycleTime, duration);
                Emit(burstCount);
            } else {
                s.emitting = false;
            }
        }
    }
    Vector3 down = Vector3::down() * (gravity * kGravity);
    // Local velocities live in the emitter's frame, so gravity is turned into it to keep pulling
    // towards world down.
    if (simulationSpace == ParticleSpace::Local) down = transform()->InverseTransformDirection(down);
    // Drag 2 over 0.1 s keeps 0.8 of the velocity; the clamp stops a large drag or step from
    // reversing it.
    const float keep = std::max(0.0f, 1.0f - drag * dt);
    // Survivors are packed forward in place. The write index never passes the read index, and the
    // oldest-first order is kept.
    size_t w = 0;
    for (size_t i = 0; i < s.live.size(); ++i) {
        Particle p = s.live[i];
        p.age += dt;
        if (p.age >= p.lifetime) continue;
        p.velocity = (p.velocity + down * dt) * keep;
        p.position += p.velocity * dt;
        float life = p.age / p.lifetime;
        p.size = startSize + (endSize - startSize) * life;
        p.color = Color::Lerp(startColor, endColor, life);
        s.live[w++] = p;
    }
    s.live.resize(w);
    // A burst-only effect has nothing more to give once its particles are gone, even mid-cycle.
    const bool nothingToCome = !s.emitting || (!loop && emissionRate <= 0);
    // Requiring a past Play spares an emitter that is empty only because it has not started yet.
    if (destroyWhenFinished && s.played && nothingToCome && s.live.empty() && !gameObject()->destroyRequested())
        Object::Destroy(gameObject());
}

LONGSHOT_COMPONENT(ParticleEmitter)
