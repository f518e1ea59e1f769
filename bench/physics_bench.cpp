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

// ---- hit boxes of a walking crowd ----

constexpr int kCharacters = 100;

// One townsperson as the game builds them: a kinematic root that walks, a sensor box on it and
// eleven limbs held asleep (hit boxes that follow the animation until a shot frees them).
struct Walker {
    Transform* root = nullptr;
    std::vector<Transform*> pivots;  // limbs the pose turns
    std::vector<Quaternion> rest;
    float phase = 0;
};

struct Walkers {
    std::vector<Walker> people;
    std::vector<Rigidbody*> bodies;  // every body whose pose the frame changes
    std::vector<Collider*> standalone;  // colliders moved by their transform (the sensors)
};

Walkers BuildWalkers() {
    Walkers w;
    GameObject* ground = GameObject::Create("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({400, 1, 400});
    // Waypoint triggers along the pavements, as the pedestrian networks lay them.
    for (int i = 0; i < 40; ++i) {
        GameObject* wp = GameObject::Create("Waypoint");
        wp->SetLayer(Physics::kIgnoreRaycastLayer);
        wp->transform()->SetPosition({-60.0f + (i % 10) * 12.0f, 0.5f, -40.0f + (i / 10) * 20.0f});
        auto* c = wp->AddComponent<BoxCollider>();
        c->SetSize({1.5f, 1, 1.5f});
        c->SetIsTrigger(true);
    }
    struct Limb {
        const char* name;
        int parent;
        Vector3 at, size;
    };
    static const Limb kLimbs[] = {
        {"Hips", -1, {0, 0.95f, 0}, {0.3f, 0.2f, 0.18f}},      {"Chest", 0, {0, 0.3f, 0}, {0.36f, 0.4f, 0.2f}},
        {"Head", 1, {0, 0.4f, 0}, {0.22f, 0.24f, 0.22f}},      {"UpperArm_L", 1, {-0.24f, 0.15f, 0}, {0.1f, 0.3f, 0.1f}},
        {"LowerArm_L", 3, {0, -0.3f, 0}, {0.09f, 0.28f, 0.09f}}, {"UpperArm_R", 1, {0.24f, 0.15f, 0}, {0.1f, 0.3f, 0.1f}},
        {"LowerArm_R", 5, {0, -0.3f, 0}, {0.09f, 0.28f, 0.09f}}, {"UpperLeg_L", 0, {-0.1f, -0.1f, 0}, {0.14f, 0.42f, 0.14f}},
        {"LowerLeg_L", 7, {0, -0.42f, 0}, {0.12f, 0.42f, 0.12f}}, {"UpperLeg_R", 0, {0.1f, -0.1f, 0}, {0.14f, 0.42f, 0.14f}},
        {"LowerLeg_R", 9, {0, -0.42f, 0}, {0.12f, 0.42f, 0.12f}},
    };
    for (int c = 0; c < kCharacters; ++c) {
        Walker p;
        GameObject* go = GameObject::Create("Walker");
        go->SetLayer(Physics::kCharacterLayer);
        go->transform()->SetPosition({-45.0f + (c % 10) * 10.0f, 0, -45.0f + (c / 10) * 10.0f});
        go->transform()->SetRotation(Quaternion::Euler(0, (float)(c * 37 % 360), 0));
        Rigidbody* rootBody = go->AddComponent<Rigidbody>();
        rootBody->SetIsKinematic(true);
        rootBody->SetUseGravity(false);
        w.bodies.push_back(rootBody);
        GameObject* sensor = GameObject::Create("Sensor", go->transform());
        sensor->SetLayer(Physics::kIgnoreRaycastLayer);
        sensor->transform()->SetLocalPosition({0, 0.9f, 0});
        auto* box = sensor->AddComponent<BoxCollider>();
        box->SetSize({0.4f, 1.8f, 0.4f});
        box->SetIsTrigger(true);
        w.standalone.push_back(box);
        std::vector<Transform*> limbs;
        for (const Limb& l : kLimbs) {
            Transform* parent = l.parent < 0 ? go->transform() : limbs[l.parent];
            GameObject* bone = GameObject::Create(l.name, parent);
            bone->SetLayer(Physics::kCharacterLayer);
            bone->transform()->SetLocalPosition(l.at);
            bone->AddComponent<BoxCollider>()->SetSize(l.size);
            Rigidbody* rb = bone->AddComponent<Rigidbody>();
            rb->Sleep();
            w.bodies.push_back(rb);
            limbs.push_back(bone->transform());
        }
        p.root = go->transform();
        p.pivots = limbs;
        for (Transform* t : limbs) p.rest.push_back(t->localRotation());
        p.phase = (float)c * 0.13f;
        w.people.push_back(p);
    }
    World::Get().RunFrame(0.02, false);  // starts the bodies
    World::Get().RunFrame(0.02, false);
    return w;
}

// One frame of walking: every root steps ahead and turns a little, every limb swings (what the
// animators and posers do to the transforms between two syncs).
void Walk(Walkers& w, float dt) {
    for (Walker& p : w.people) {
        p.phase += dt * 1.6f;
        const float s = std::sin(p.phase * 6.2832f);
        p.root->Rotate({0, 4.0f * dt, 0});
        p.root->TranslateLocal({0, 0, 1.4f * dt});
        p.pivots[0]->SetLocalPosition({0, 0.95f - 0.02f * s * s, 0});
        for (size_t i = 1; i < p.pivots.size(); ++i) {
            const float swing = (i % 2 ? 25.0f : -25.0f) * s;
            p.pivots[i]->SetLocalRotation(p.rest[i] * Quaternion::Euler(swing, 0, 0));
        }
    }
}

// The poses the frame produced, read the way an animation system hands them to Bullet.
struct Poses {
    std::vector<btCollisionObject*> objects;
    std::vector<btTransform> poses;
};

void CollectPoses(const Walkers& w, Poses& out) {
    out.objects.clear();
    out.poses.clear();
    for (Rigidbody* rb : w.bodies) {
        PhysicsBody* b = PhysicsAccess::Body(rb);
        btTransform t;
        t.setRotation(ToBt(rb->transform()->rotation()));
        t.setOrigin(ToBt(rb->transform()->position()) + t.getBasis() * b->comOffset);
        out.objects.push_back(b->body.get());
        out.poses.push_back(t);
    }
    for (Collider* c : w.standalone) {
        PhysicsProxy* p = PhysicsAccess::Proxy(c);
        const btTransform t = PhysicsWorld::Get().ShapeWorld(p);
        out.objects.push_back(p->object.get());
        out.poses.push_back(t);
        if (p->twin) {
            out.objects.push_back(p->twin.get());
            out.poses.push_back(t);
        }
    }
}

// Bullet's own way: the new poses set on the objects, then one batched AABB update of each world.
void RawPoseUpdate(const Poses& p) {
    for (size_t i = 0; i < p.objects.size(); ++i) p.objects[i]->setWorldTransform(p.poses[i]);
    PhysicsWorld& pw = PhysicsWorld::Get();
    for (btCollisionWorld* cw : {(btCollisionWorld*)pw.bullet(), pw.rest()}) {
        cw->setForceUpdateAllAabbs(true);
        cw->updateAabbs();
        cw->setForceUpdateAllAabbs(false);
    }
}

struct SyncFigures {
    double ours = 0, raw = 0, resolve = 0, step = 0;  // microseconds per frame
};

// Frames alternate between the two paths, so each moves the crowd by one frame's walk from
// where the other left it. Poses are resolved (world matrices) before either is timed.
SyncFigures MeasureHitboxSync(Walkers& w, int frames) {
    using Clock = std::chrono::steady_clock;
    auto us = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::micro>(b - a).count();
    };
    Poses poses;
    std::vector<double> ours, raw, resolve, step;
    for (int f = 0; f < frames; ++f) {
        Walk(w, 1.0f / 60.0f);
        auto t0 = Clock::now();
        CollectPoses(w, poses);  // resolves every world matrix the frame changed
        auto t1 = Clock::now();
        resolve.push_back(us(t0, t1));
        if (f % 2 == 0) {
            t0 = Clock::now();
            PhysicsWorld::Get().SyncTransforms();
            ours.push_back(us(t0, Clock::now()));
        } else {
            t0 = Clock::now();
            RawPoseUpdate(poses);
            raw.push_back(us(t0, Clock::now()));
            PhysicsWorld::Get().SyncTransforms();  // our records catch up with what Bullet holds
        }
        t0 = Clock::now();
        PhysicsWorld::Get().Step(0.02f);  // the step finds the pairs the moves made
        step.push_back(us(t0, Clock::now()));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {median(ours), median(raw), median(resolve), median(step)};
}

void BM_HitboxSync(benchmark::State& state) {
    Setup();
    Walkers w = BuildWalkers();
    for (auto _ : state) {
        state.PauseTiming();
        Walk(w, 1.0f / 60.0f);
        state.ResumeTiming();
        PhysicsWorld::Get().SyncTransforms();
    }
    state.counters["bodies"] = (double)w.bodies.size();
    World::Get().DestroyAll();
}
BENCHMARK(BM_HitboxSync)->Unit(benchmark::kMicrosecond);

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
    {
        Walkers w = BuildWalkers();
        MeasureHitboxSync(w, 60);  // settle the trees
        SyncFigures best{1e18, 1e18, 1e18, 1e18};
        for (int r = 0; r < 5; ++r) {
            SyncFigures f = MeasureHitboxSync(w, 200);
            best.ours = std::min(best.ours, f.ours);
            best.raw = std::min(best.raw, f.raw);
            best.resolve = std::min(best.resolve, f.resolve);
            best.step = std::min(best.step, f.step);
        }
        const double ratio = best.ours / best.raw;
        std::printf("hit boxes of %d walkers: poses resolved in %.1f us a frame before either path; the fixed step "
                    "after it %.1f us\n",
                    kCharacters, best.resolve, best.step);
        std::snprintf(buf, sizeof buf,
                      "%.2fx Bullet's batched AABB update (%.1f us vs %.1f us a frame, %zu bodies + %zu sensors)",
                      ratio, best.ours, best.raw, w.bodies.size(), w.standalone.size());
        ReportGoal("hitbox_sync", buf, "at most 1.2x", ratio <= 1.2);
        World::Get().DestroyAll();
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
