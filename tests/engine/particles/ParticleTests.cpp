// Emission, lifetime, gravity, colour and size over life, spaces and self-removal.
#include <gtest/gtest.h>

#include "engine/particles/ParticleData.h"
#include "platform/Time.h"
#include "support/EngineTest.h"

namespace {

// Fixture for emitter tests. A test takes an idle emitter from Make, sets its fields, calls Play,
// which emits the first burst at once, and then advances time with Step or StepSeconds. Results
// are read from the emitter's own counters or, for what would be drawn, through Views.
class ParticleTest : public EngineTest {
protected:
    // An emitter that does not start by itself, so each test sets it up first.
    ParticleEmitter* Make(const char* name = "Blood") {
        GameObject* go = GameObject::Create(name);
        ParticleEmitter* e = go->AddComponent<ParticleEmitter>();
        e->Stop();
        // Stop only ends emission and leaves live particles in place, so Clear is needed too;
        // otherwise leftovers would be added to the counts a test expects.
        e->Clear();
        e->playOnAwake = false;
        return e;
    }
    // Filters the global particle walk by emitter address, so a test can have several emitters and
    // still inspect one. Disabled emitters contribute nothing, so the result can be empty while
    // particleCount() is not.
    std::vector<ParticleView> Views(const ParticleEmitter* only) {
        std::vector<ParticleView> out;
        particles::ForEachParticle([&](const ParticleEmitter& e, const ParticleView& v) {
            if (&e == only) out.push_back(v);
        });
        return out;
    }
};

TEST_F(ParticleTest, BurstParticlesDieAfterTheirLifetime) {
    ParticleEmitter* e = Make();
    e->burstCount = 12;
    e->lifetimeMin = 0.5f;
    e->lifetimeMax = 1.0f;
    e->Play();
    EXPECT_EQ(e->particleCount(), 12);
    StepSeconds(0.45);
    EXPECT_EQ(e->particleCount(), 12) << "none is due before the shortest lifetime";
    // Now at 0.75 s, the middle of the 0.5 to 1.0 range, where some particles should have died and
    // others not. The next step reaches 1.05 s, past the longest lifetime.
    StepSeconds(0.3);
    EXPECT_LT(e->particleCount(), 12);
    EXPECT_GT(e->particleCount(), 0) << "lifetimes are spread over the range";
    StepSeconds(0.3);
    EXPECT_EQ(e->particleCount(), 0);
    EXPECT_FALSE(e->isAlive());
}

TEST_F(ParticleTest, GravityPullsParticlesDown) {
    ParticleEmitter* e = Make();
    e->transform()->SetPosition({0, 10, 0});
    e->burstCount = 5;
    e->speedMin = e->speedMax = 0;
    e->lifetimeMin = e->lifetimeMax = 5;
    e->gravity = 1;
    e->Play();
    StepSeconds(1.0);
    // With no launch speed the fall after 1 s is 0.5 * 9.81 = 4.905, so y should be near 5.1. The
    // tolerance absorbs the error of integrating in fixed steps.
    for (const ParticleView& v : Views(e)) EXPECT_NEAR(v.position.y, 10.0f - 0.5f * 9.81f, 0.2f);
    // Without gravity they stay put.
    ParticleEmitter* still = Make("Dust");
    still->speedMin = still->speedMax = 0;
    still->lifetimeMin = still->lifetimeMax = 5;
    still->burstCount = 3;
    still->Play();
    StepSeconds(0.5);
    for (const ParticleView& v : Views(still)) EXPECT_NEAR(v.position.y, 0.0f, 1e-5f);
}

TEST_F(ParticleTest, VelocityStaysInsideTheCone) {
    ParticleEmitter* e = Make();
    e->burstCount = 200;
    // The cap has to allow the whole burst, since particles above it are not emitted and the cone
    // would be sampled less densely.
    e->maxParticles = 200;
    e->speedMin = e->speedMax = 1;
    e->direction = {1, 0, 0};
    e->spreadAngle = 20;
    e->Play();
    // Read before any time step, so these are the launch velocities. The spread is measured from
    // the axis to the edge: 20 means up to 20 degrees to either side.
    for (const Particle& p : e->store().live) {
        EXPECT_NEAR(p.velocity.magnitude(), 1.0f, 1e-4f);
        EXPECT_LE(Vector3::Angle(p.velocity, {1, 0, 0}), 20.01f);
    }
}

TEST_F(ParticleTest, RateEmitsOverTheCycleAndLoopRepeatsTheBurst) {
    ParticleEmitter* e = Make();
    e->burstCount = 0;
    e->emissionRate = 30;
    e->duration = 1;
    // Lifetimes outlast the test, so the live count equals the total emitted: 30 per second gives
    // 15 after half a second and stops at 30 when the 1 s cycle ends.
    e->lifetimeMin = e->lifetimeMax = 10;
    e->maxParticles = 1000;
    e->Play();
    StepSeconds(0.5);
    EXPECT_NEAR(e->particleCount(), 15, 1);
    StepSeconds(1.0);
    EXPECT_FALSE(e->isPlaying()) << "a single cycle ends";
    EXPECT_NEAR(e->particleCount(), 30, 1);

    ParticleEmitter* smoke = Make("Smoke");
    smoke->burstCount = 4;
    smoke->duration = 0.5f;
    smoke->loop = true;
    smoke->lifetimeMin = smoke->lifetimeMax = 10;
    smoke->Play();
    // Bursts fall at 0, 0.5 and 1.0 s, so 3 * 4 = 12 particles. The extra 0.05 s keeps the third
    // one clear of rounding at the boundary.
    StepSeconds(1.05);
    EXPECT_EQ(smoke->particleCount(), 12) << "a burst now and one per half-second cycle";
    EXPECT_TRUE(smoke->isPlaying());
    smoke->Stop();
    // Long enough for two more bursts if Stop had not ended the loop, while the 12 existing
    // particles live on.
    StepSeconds(1.0);
    EXPECT_EQ(smoke->particleCount(), 12);
}

TEST_F(ParticleTest, SizeAndColourFollowTheirLife) {
    ParticleEmitter* e = Make();
    e->burstCount = 1;
    e->speedMin = e->speedMax = 0;
    e->lifetimeMin = e->lifetimeMax = 1;
    e->startSize = 0.2f;
    e->endSize = 1.0f;
    e->startColor = Color(1, 0, 0, 1);
    e->endColor = Color(0, 0, 1, 0);
    e->Play();
    StepSeconds(0.5);
    auto v = Views(e);
    ASSERT_EQ(v.size(), 1u);
    // Halfway through life the size is 0.2 + 0.5 * (1.0 - 0.2) = 0.6, and each changing colour
    // channel is likewise at its midpoint.
    EXPECT_NEAR(v[0].size, 0.6f, 0.02f);
    EXPECT_NEAR(v[0].color.r, 0.5f, 0.02f);
    EXPECT_NEAR(v[0].color.b, 0.5f, 0.02f);
    EXPECT_NEAR(v[0].color.a, 0.5f, 0.02f);
}

TEST_F(ParticleTest, LocalParticlesRideAlongWorldParticlesStayBehind) {
    ParticleEmitter* local = Make("Flash");
    ParticleEmitter* world = Make("Blood");
    for (ParticleEmitter* e : {local, world}) {
        e->burstCount = 1;
        e->speedMin = e->speedMax = 0;
        e->lifetimeMin = e->lifetimeMax = 5;
    }
    local->simulationSpace = ParticleSpace::Local;
    local->Play();
    world->Play();
    // The move must come after Play: both particles are born at the origin, and only the local one
    // should follow its emitter to x 5.
    local->transform()->SetPosition({5, 0, 0});
    world->transform()->SetPosition({5, 0, 0});
    Step();
    EXPECT_NEAR(Views(local).at(0).position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(Views(world).at(0).position.x, 0.0f, 1e-4f);
}

TEST_F(ParticleTest, FinishedEffectRemovesItsObject) {
    ParticleEmitter* e = Make();
    e->burstCount = 3;
    e->lifetimeMin = e->lifetimeMax = 0.2f;
    e->destroyWhenFinished = true;
    // The reference turns false once the object is destroyed, so it can be tested afterwards, when
    // the raw emitter pointer must no longer be used.
    Ref<GameObject> go(e->gameObject());
    e->Play();
    StepSeconds(0.1);
    EXPECT_TRUE(go);
    StepSeconds(0.2);
    EXPECT_FALSE(go) << "destroyed once every particle has died";
}

TEST_F(ParticleTest, InactiveOrDisabledEmittersNeitherMoveNorShow) {
    ParticleEmitter* e = Make();
    e->burstCount = 2;
    e->lifetimeMin = e->lifetimeMax = 0.5f;
    e->Play();
    e->SetEnabled(false);
    // Twice the lifetime passes while disabled, so any ageing would have killed both particles.
    // After re-enabling, 0.6 s is enough to use up their full 0.5 s.
    StepSeconds(1.0);
    EXPECT_EQ(e->particleCount(), 2) << "frozen while disabled";
    EXPECT_TRUE(Views(e).empty());
    e->SetEnabled(true);
    StepSeconds(0.6);
    EXPECT_EQ(e->particleCount(), 0);
}

TEST_F(ParticleTest, CapAndSlowMotion) {
    ParticleEmitter* e = Make();
    e->burstCount = 50;
    e->maxParticles = 20;
    e->lifetimeMin = e->lifetimeMax = 1;
    e->Play();
    EXPECT_EQ(e->particleCount(), 20);
    Time::SetTimeScale(0.1f);
    StepSeconds(2.0);  // 0.2 s of game time
    // Only 0.2 s of their 1 s lifetime has passed; at normal speed all 20 would have died within
    // these two seconds.
    EXPECT_EQ(e->particleCount(), 20) << "bullet time stretches their lives";
}

TEST_F(ParticleTest, PlaysOnAwakeFromSceneJson) {
    auto roots = LoadSceneText(R"({"objects": [{"name": "MuzzleFlash", "components": [{"type": "ParticleEmitter",
        "fields": {"burstCount": 6, "blend": "Additive", "simulationSpace": "Local", "startColor": "#ffcc66",
                   "lifetimeMin": 0.05, "lifetimeMax": 0.1, "destroyWhenFinished": true}}]}]})");
    ASSERT_EQ(roots.size(), 1u);
    auto* e = roots[0]->GetComponent<ParticleEmitter>();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->blend, ParticleBlend::Additive);
    EXPECT_EQ(e->simulationSpace, ParticleSpace::Local);
    // No Play call and no time step has happened yet, and the JSON does not set playOnAwake, so
    // the burst comes from the default while the scene loads.
    EXPECT_EQ(e->particleCount(), 6);
    Ref<GameObject> go(roots[0]);
    StepSeconds(0.2);
    EXPECT_FALSE(go);
}

}  // namespace
