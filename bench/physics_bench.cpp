// Physics costs that the game pays every frame: the aim ray and AI probes against a town, and
// the fixed step with a crowd of sleeping ragdolls next to a few awake bodies.
#include <benchmark/benchmark.h>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_goal.h"
#include "engine/core/EngineContext.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "platform/Mesh.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Random.h"

namespace {

constexpr int kBuildings = 400;
constexpr int kRays = 1024;
constexpr int kAwake = 20;
constexpr int kRagdolls = 200;
constexpr int kBonesPerRagdoll = 10;  // 2,000 sleeping bodies

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    SetupHeadlessEngine();
    Random::InitState(7);
}

// A rolling 400 m square of ground as one triangle mesh (20,000 triangles).
std::shared_ptr<const Mesh> GroundMesh() {
    auto m = std::make_shared<Mesh>();
    m->name = "bench_ground";
    const int n = 100;
    const float size = 400, step = size / n;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            float px = -size / 2 + x * step, pz = -size / 2 + z * step;
            m->vertices.push_back({px, 0.5f * std::sin(px * 0.05f) * std::cos(pz * 0.07f), pz});
        }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            uint32_t i = z * (n + 1) + x;
            m->indices.insert(m->indices.end(), {i, i + n + 1, i + n + 2, i, i + n + 2, i + 1});
        }
    return m;
}

struct Town {
    std::vector<Vector3> origins, dirs;
};

// Buildings, lamp posts and the ground; rays from a sniper's perch toward random points.
Town BuildTown() {
    Town t;
    GameObject* ground = GameObject::Create("Ground");
    ground->AddComponent<MeshCollider>()->SetMesh(GroundMesh());
    for (int i = 0; i < kBuildings; ++i) {
        GameObject* b = GameObject::Create("Building");
        Vector3 size(Random::Range(4.0f, 16.0f), Random::Range(3.0f, 25.0f), Random::Range(4.0f, 16.0f));
        b->transform()->SetPosition({Random::Range(-180.0f, 180.0f), size.y / 2, Random::Range(-180.0f, 180.0f)});
        b->transform()->SetRotation(Quaternion::Euler(0, Random::Range(0.0f, 90.0f), 0));
        b->AddComponent<BoxCollider>()->SetSize(size);
        if (i % 8 == 0) b->SetLayer(Physics::kIgnoreRaycastLayer);  // decorations the aim ray skips
    }
    for (int i = 0; i < kRays; ++i) {
        Vector3 from(Random::Range(-20.0f, 20.0f), 40, -210);
        Vector3 to(Random::Range(-190.0f, 190.0f), Random::Range(0.0f, 10.0f), Random::Range(-190.0f, 190.0f));
        t.origins.push_back(from);
        t.dirs.push_back((to - from).normalized());
    }
    World::Get().RunFrame(0.02, false);
    return t;
}

double RaysOurs(const Town& t, uint32_t mask = Physics::kAllLayers) {
    double sum = 0;
    RaycastHit hit;
    for (int i = 0; i < kRays; ++i)
        if (Physics::Raycast(t.origins[i], t.dirs[i], hit, 1000.0f, mask)) sum += hit.distance;
    return sum;
}

double RaysRaw(const Town& t) {
    btCollisionWorld* w = PhysicsWorld::Get().bullet();
    double sum = 0;
    for (int i = 0; i < kRays; ++i) {
        btVector3 from = ToBt(t.origins[i]), to = ToBt(t.origins[i] + t.dirs[i] * 1000.0f);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        // Same narrow-phase test as ours.
        cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
        w->rayTest(from, to, cb);
        if (cb.hasHit()) sum += cb.m_closestHitFraction * 1000.0;
    }
    return sum;
}

void BM_RaycastOurs(benchmark::State& state) {
    Setup();
    Town t = BuildTown();
    for (auto _ : state) benchmark::DoNotOptimize(RaysOurs(t));
    state.SetItemsProcessed(state.iterations() * kRays);
    World::Get().DestroyAll();
}
BENCHMARK(BM_RaycastOurs)->Unit(benchmark::kMicrosecond);

void BM_RaycastRawBullet(benchmark::State& state) {
    Setup();
    Town t = BuildTown();
    for (auto _ : state) benchmark::DoNotOptimize(RaysRaw(t));
    state.SetItemsProcessed(state.iterations() * kRays);
    World::Get().DestroyAll();
}
BENCHMARK(BM_RaycastRawBullet)->Unit(benchmark::kMicrosecond);

struct Crowd {
    std::vector<Rigidbody*> awake;
};

// Twenty crates bouncing on a floor; optionally 200 idle characters with ten-bone ragdolls
// held asleep (their joints included), standing on the same floor.
Crowd BuildCrowd(bool withSleepers) {
    Crowd c;
    GameObject* floor = GameObject::Create("Floor");
    floor->transform()->SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({600, 1, 600});
    for (int i = 0; i < kAwake; ++i) {
        GameObject* crate = GameObject::Create("Crate");
        crate->transform()->SetPosition({(i % 5) * 2.0f, 1.0f + (i / 5) * 1.5f, 0});
        crate->AddComponent<BoxCollider>();
        c.awake.push_back(crate->AddComponent<Rigidbody>());
    }
    if (withSleepers) {
        for (int r = 0; r < kRagdolls; ++r) {
            GameObject* character = GameObject::Create("Character");
            character->transform()->SetPosition({-250.0f + (r % 20) * 25.0f, 0, 20.0f + (r / 20) * 25.0f});
            Rigidbody* prev = nullptr;
            for (int b = 0; b < kBonesPerRagdoll; ++b) {
                GameObject* bone = GameObject::Create("Bone", character->transform());
                bone->SetLayer(Physics::kCharacterLayer);
                bone->transform()->SetLocalPosition({0, 0.1f + b * 0.18f, 0});
                auto* cap = bone->AddComponent<CapsuleCollider>();
                cap->SetRadius(0.08f);
                cap->SetHeight(0.3f);
                Rigidbody* rb = bone->AddComponent<Rigidbody>();
                rb->Sleep();
                if (prev) {
                    auto* j = bone->AddComponent<CharacterJoint>();
                    j->connectedBody = prev;
                    j->anchor = {0, -0.09f, 0};
                }
                prev = rb;
            }
        }
    }
    World::Get().RunFrame(0.02, false);  // starts the bodies
    World::Get().RunFrame(0.02, false);  // builds the joints
    return c;
}

// Keeps the crates in the air so that every step simulates all twenty.
void Juggle(Crowd& c) {
    for (Rigidbody* rb : c.awake)
        if (rb->transform()->position().y < 0.7f && rb->velocity().y <= 0.1f)
            rb->AddForce({0, 6, 0}, ForceMode::VelocityChange);
}

void StepCrowd(Crowd& c) {
    Juggle(c);
    PhysicsWorld::Get().Step(0.02f);
}

void BM_StepAwakeOnly(benchmark::State& state) {
    Setup();
    Crowd c = BuildCrowd(false);
    for (auto _ : state) StepCrowd(c);
    World::Get().DestroyAll();
}
BENCHMARK(BM_StepAwakeOnly)->Unit(benchmark::kMicrosecond);

void BM_StepAwakeWithSleepers(benchmark::State& state) {
    Setup();
    Crowd c = BuildCrowd(true);
    for (auto _ : state) StepCrowd(c);
    World::Get().DestroyAll();
}
BENCHMARK(BM_StepAwakeWithSleepers)->Unit(benchmark::kMicrosecond);

void ReportGoals() {
    Setup();
    char buf[200];
    {
        Town t = BuildTown();
        double ours = 1e18, raw = 1e18, masked = 1e18;
        // With every layer in the mask both paths do the same work and must agree.
        if (std::fabs(RaysOurs(t) - RaysRaw(t)) > 0.05 * kRays)
            std::printf("warning: our rays and raw rays disagree\n");
        for (int r = 0; r < 9; ++r) {
            ours = std::min(ours, NsPerRun([&] { benchmark::DoNotOptimize(RaysOurs(t)); }, 20) / kRays);
            raw = std::min(raw, NsPerRun([&] { benchmark::DoNotOptimize(RaysRaw(t)); }, 20) / kRays);
            masked = std::min(masked, NsPerRun([&] {
                benchmark::DoNotOptimize(RaysOurs(t, Physics::kDefaultRaycastLayers));
            }, 20) / kRays);
        }
        std::printf("default ray mask (skips the Ignore Raycast decorations): %.2f us per ray\n", masked / 1000);
        double ratio = ours / raw;
        std::snprintf(buf, sizeof buf, "%.2fx raw Bullet rayTest (%.2f us vs %.2f us per ray, %d boxes + 20k-triangle ground)",
                      ratio, ours / 1000, raw / 1000, kBuildings);
        ReportGoal("raycast", buf, "at most 1.2x", ratio <= 1.2);
        World::Get().DestroyAll();
    }
    {
        double alone = 1e18, crowd = 1e18, follow = 1e18;
        for (int r = 0; r < 5; ++r) {
            Crowd a = BuildCrowd(false);
            for (int i = 0; i < 100; ++i) StepCrowd(a);  // settle into the juggling rhythm
            alone = std::min(alone, NsPerRun([&] { StepCrowd(a); }, 500));
            World::Get().DestroyAll();
            Crowd b = BuildCrowd(true);
            for (int i = 0; i < 100; ++i) StepCrowd(b);
            crowd = std::min(crowd, NsPerRun([&] { StepCrowd(b); }, 500));
            // Held bodies are checked against their transforms once per frame, not per step.
            follow = std::min(follow, NsPerRun([&] { PhysicsWorld::Get().SyncTransforms(); }, 500));
            World::Get().DestroyAll();
        }
        std::printf("per-frame follow check of %d held bodies (none moved): %.1f us\n", kRagdolls * kBonesPerRagdoll,
                    follow / 1000);
        double ratio = crowd / alone;
        std::snprintf(buf, sizeof buf, "%.2fx the awake bodies alone (%.1f us vs %.1f us per step, %d awake + %d sleeping)",
                      ratio, crowd / 1000, alone / 1000, kAwake, kRagdolls * kBonesPerRagdoll);
        ReportGoal("sleeping", buf, "at most 1.3x", ratio <= 1.3);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportGoals();
    return 0;
}
