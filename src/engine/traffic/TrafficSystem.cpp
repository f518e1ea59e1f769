/*
 * Gives simulated cars their bodies in the scene. Enabling a manager gives it a run, a record held
 * in runs_ and found through a slot number kept in the component; the simulation and one body per
 * car slot are built at the first PostUpdate after that. From then on a frame matches a spawner to
 * the run, steps the simulation with a probe that asks physics about the crossings, and copies
 * changed poses to the bodies. Bodies are reused: a car leaving the road hides and parks its body
 * until the slot is taken again. Physics is told of moves once, after all the runs.
 */
#include "engine/traffic/TrafficSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsWorld.h"
#include "platform/Debug.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Traffic.h"

/// The system's view of the components' bookkeeping fields.
struct TrafficAccess {
    // An index into the system's runs_, or -1 while the manager has no run. The system writes it
    // through the reference; the const overload serves lookups that only read.
    static int& slot(TrafficManager* m) { return m->slot_; }
    static int slot(const TrafficManager* m) { return m->slot_; }
    static int& slot(TrafficSpawner* s) { return s->slot_; }
    // The run number this spawner last filled with its initial cars. Drive compares it with the
    // run's own number, so the filling happens once per start of the manager.
    static uint32_t& filledRun(TrafficSpawner* s) { return s->filledRun_; }
};
using TA = TrafficAccess;

namespace {

// Where a car off the road waits: far under the town, each on its own spot, out of reach of
// every ray and bullet.
constexpr float kParkDepth = -500.0f;
// Slot i waits at x = 8 * i, so slot 3 parks at (24, -500, 0).
constexpr float kParkSpacing = 8.0f;
constexpr float kPoseEpsilon = 1e-5f;

// Called when the simulation is built and when the manager is enabled again, not each frame, so a
// field edited while traffic runs waits for the next enable.
TrafficParams ParamsOf(const TrafficManager* m) {
    TrafficParams p;
    p.desiredSpeed = m->desiredSpeed;
    p.speedSpread = m->speedSpread;
    p.timeHeadway = m->timeHeadway;
    p.minimumGap = m->minimumGap;
    p.acceleration = m->acceleration;
    p.deceleration = m->deceleration;
    p.maxDeceleration = m->maxDeceleration;
    p.hardGap = m->hardGap;
    return p;
}

/// Who is on a crossing, from the physics broadphase: anything on the character layer or tagged
/// "Pedestrian" whose box meets the crossing's box. Asks both the simulated world and the world
/// of sleeping bodies (a walking pedestrian's limbs sleep while they follow the animation).
class PhysicsCrossingProbe : public TrafficCrossingProbe {
public:
    explicit PhysicsCrossingProbe(const TrafficNetwork& net) : net_(net) {}
    bool Occupied(int crossing) override {
        const TrafficCrossing& c = net_.crossings[(size_t)crossing];
        // A crossing without volume never holds a car, and physics is not asked.
        if (c.size.x <= 0 || c.size.y <= 0 || c.size.z <= 0) return false;
        PhysicsWorld& world = PhysicsWorld::Get();
        const Vector3 half = c.size * 0.5f;
        Finder finder(ToBt(c.center - half), ToBt(c.center + half));
        world.SyncForBox(finder.lo, finder.hi);
        world.bullet()->getBroadphase()->aabbTest(finder.lo, finder.hi, finder);
        // The second world is asked only when the first found nobody, which saves a query on a
        // busy crossing.
        if (!finder.found) world.rest()->getBroadphase()->aabbTest(finder.lo, finder.hi, finder);
        return finder.found;
    }

private:
    struct Finder : btBroadphaseAabbCallback {
        btVector3 lo, hi;
        bool found = false;
        Finder(btVector3 a, btVector3 b) : lo(a), hi(b) {}
        bool process(const btBroadphaseProxy* proxy) override {
            // One hit settles the answer. Returning false asks for no more proxies, and this test
            // keeps further calls cheap should they come anyway.
            if (found) return false;
            // The tree hands over fattened boxes: test the proxy's own box.
            if (!TestAabbAgainstAabb2(lo, hi, proxy->m_aabbMin, proxy->m_aabbMax)) return true;
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            // Returning true here means "skip this one and go on", not "found"; the result travels
            // in the found flag alone.
            if (!o || o->getUserIndex() == kTwinObject || PhysicsWorld::IsStale(o)) return true;
            auto* e = static_cast<const PhysicsEntity*>(o->getUserPointer());
            if (!e) return true;
            if (e->layerBits & Physics::LayerBit(Physics::kCharacterLayer)) {
                found = true;
                return false;
            }
            // The user pointer is a PhysicsEntity, and isBody tells which derived type it really
            // is. Casting to the other one would read the game object from the wrong place.
            const GameObject* go = e->isBody ? static_cast<const PhysicsBody*>(e)->gameObject
                                             : static_cast<const PhysicsProxy*>(e)->gameObject;
            if (go && go->CompareTag("Pedestrian")) found = true;
            return !found;
        }
    };
    const TrafficNetwork& net_;
};

// Heading (1, 0) gives the identity and (-1, 0) a half turn. Expects a unit vector whose y is the
// world's z.
Quaternion Heading(Vector2 forward) {
    // The car bodies face +x (like the parked cars of the town): the turn about +y that takes
    // +x onto the heading, whose angle has cosine forward.x and sine -forward.y, built from its
    // half angle without any trigonometry.
    const float c = std::clamp(forward.x, -1.0f, 1.0f);
    // From cos² of the half angle = (1 + c) / 2. The clamp and the max keep a forward slightly
    // longer than 1 from rounding into the root of a negative number, which would give NaN.
    const float halfCos = std::sqrt(std::max(0.0f, 0.5f * (1.0f + c)));
    float halfSin = std::sqrt(std::max(0.0f, 0.5f * (1.0f - c)));
    // The root loses the sign of the turn. For forward (0, 1), towards +z, both halves are about
    // 0.707 and the sine turns negative: -90 degrees about +y, which takes +x to +z.
    if (forward.y > 0) halfSin = -halfSin;
    return {0, halfSin, 0, halfCos};
}

/// Puts a body at a world pose under its parent, the parent's inverse worked out once a frame.
struct ParentFrame {
    // Stays true without a parent or with one exactly at the origin, unturned and unscaled; world
    // and local poses are then the same and Place skips the matrix. The two fields below are set
    // only when this is false.
    bool identity = true;
    Matrix4x4 toLocal;
    Quaternion inverseRotation;
    explicit ParentFrame(const Transform* parent) {
        if (!parent) return;
        const Vector3 p = parent->position(), s = parent->lossyScale();
        const Quaternion q = parent->rotation();
        identity = p == Vector3{} && q == Quaternion::identity() && s == Vector3::one();
        if (identity) return;
        toLocal = parent->worldToLocalMatrix();
        inverseRotation = Quaternion::Inverse(q);
    }
    void Place(Transform* t, Vector3 position, Quaternion rotation) const {
        if (identity) {
            t->SetLocalPosition(position);
            t->SetLocalRotation(rotation);
        } else {
            t->SetLocalPosition(toLocal.MultiplyPoint3x4(position));
            // Normalised so that rounding in the product does not leave a quaternion off unit
            // length.
            t->SetLocalRotation((inverseRotation * rotation).normalized());
        }
    }
};

}  // namespace

// A function-local static is made at its first call, so registration during static initialisation
// can use it whatever the order of the source files.
TrafficSystem& TrafficSystem::Get() {
    static TrafficSystem system;
    return system;
}

static const bool kTrafficRegistered = RegisterEngineSystem(&TrafficSystem::Get(), SystemOrder::Navigation + 5);

// Components may outlive this call. With their slots at -1, their later OnDestroy and destructor
// calls find nothing to remove instead of indexing the emptied vectors.
void TrafficSystem::Shutdown() {
    for (auto& r : runs_)
        if (r && r->manager) TA::slot(r->manager) = -1;
    runs_.clear();
    for (TrafficSpawner* s : spawners_) TA::slot(s) = -1;
    spawners_.clear();
    TrafficNetwork::ClearCache();
}

// Null for a null manager, for one without a run and for a slot out of range, so callers need only
// test the result.
TrafficRun* TrafficSystem::RunOf(const TrafficManager* m) {
    const int slot = m ? TA::slot(m) : -1;
    return slot >= 0 && slot < (int)runs_.size() ? runs_[(size_t)slot].get() : nullptr;
}

const TrafficRun* TrafficSystem::RunOf(const TrafficManager* m) const {
    return const_cast<TrafficSystem*>(this)->RunOf(m);
}

void TrafficSystem::ManagerOn(TrafficManager* m) {
    TrafficRun* run = RunOf(m);
    if (!run) {
        auto made = std::make_unique<TrafficRun>();
        made->manager = m;
        run = made.get();
        // ManagerGone leaves a null hole rather than erasing, because the other managers hold
        // indices into this vector. Holes are filled here before the vector grows.
        auto free = std::find(runs_.begin(), runs_.end(), nullptr);
        if (free != runs_.end()) {
            TA::slot(m) = (int)(free - runs_.begin());
            *free = std::move(made);
        } else {
            TA::slot(m) = (int)runs_.size();
            runs_.push_back(std::move(made));
        }
    }
    // A new number makes the spawner's remembered one stale, so Drive populates the road afresh
    // after each enable.
    ++run->run;
    // Seed 0 asks for a random one. The step through uint32_t stops sign extension: -1 becomes
    // 4294967295, not a value with all 64 bits set.
    run->seed = m->seed != 0 ? (uint64_t)(uint32_t)m->seed : Random::Next();
    run->running = true;
    // On a later enable the simulation and bodies are kept and only restarted. On the first there
    // is none yet, and Build reads the parameters and seed itself.
    if (run->sim) {
        run->sim->SetParams(ParamsOf(m));
        run->sim->Reset(run->seed);
    }
}

void TrafficSystem::ManagerOff(TrafficManager* m) {
    TrafficRun* run = RunOf(m);
    if (!run) return;
    // PostUpdate passes over a run that is not running, so the bodies must be parked and physics
    // told right here. They stay instantiated for the next enable.
    run->running = false;
    if (run->sim) run->sim->Clear();
    SyncBodies(*run);
    PushMovedBodies();
}

void TrafficSystem::ManagerGone(TrafficManager* m, bool destroyBodies) {
    const int slot = TA::slot(m);
    // OnDestroy and then the destructor both lead here; the second call finds slot -1 and returns.
    if (slot < 0 || slot >= (int)runs_.size() || !runs_[(size_t)slot]) return;
    // The bodies are the manager's: they go with it (with its object they go anyway).
    if (destroyBodies)
        for (auto& b : runs_[(size_t)slot]->bodies)
            if (b.object && !b.object->destroyRequested()) Object::Destroy(b.object.get());
    runs_[(size_t)slot].reset();
    TA::slot(m) = -1;
}

void TrafficSystem::SpawnerOn(TrafficSpawner* s) {
    // Done before the early return, so that switching a registered spawner off and on makes it
    // fill the road again, even within the same run of the manager.
    TA::filledRun(s) = 0;
    if (TA::slot(s) >= 0) return;
    TA::slot(s) = (int)spawners_.size();
    spawners_.push_back(s);
}

void TrafficSystem::SpawnerGone(TrafficSpawner* s) {
    const int slot = TA::slot(s);
    if (slot < 0 || slot >= (int)spawners_.size()) return;
    // Removal by moving the last spawner into the hole, with its slot corrected. When s is itself
    // the last, the line after writes its old slot back, so the -1 has to be set at the end.
    spawners_[(size_t)slot] = spawners_.back();
    TA::slot(spawners_[(size_t)slot]) = slot;
    spawners_.pop_back();
    TA::slot(s) = -1;
}

// The first enabled spawner aimed at m wins and further ones are ignored. With managers A and B
// running in that order, a spawner that names none and has none beside it serves A, and B gets
// nothing from it.
TrafficSpawner* TrafficSystem::SpawnerFor(const TrafficManager* m) const {
    for (TrafficSpawner* s : spawners_) {
        if (!s->isActiveAndEnabled()) continue;
        const TrafficManager* target = s->manager.get();
        if (!target) target = s->GetComponent<TrafficManager>();
        if (!target) {
            // No manager named and none beside it: the first one that runs.
            for (const auto& r : runs_)
                if (r && r->running && r->manager) {
                    target = r->manager;
                    break;
                }
        }
        if (target == m) return s;
    }
    return nullptr;
}

// Makes all maxCars bodies at once, so no car is instantiated while traffic runs. Lanes, prefabs
// and maxCars are read only here; changing them later does not alter a built run.
bool TrafficSystem::Build(TrafficRun& run) {
    TrafficManager* m = run.manager;
    const std::string who = "TrafficManager on '" + m->gameObject()->name() + "': ";
    std::string error;
    auto net = TrafficNetwork::Load(m->lanes, error);
    if (!net) {
        Debug::LogError(who + error + "; no traffic");
        return false;
    }
    std::vector<const Prefab*> prefabs;
    for (const Prefab& p : m->carPrefabs)
        if (p) prefabs.push_back(&p);
    if (prefabs.empty()) {
        Debug::LogError(who + "carPrefabs holds no car; no traffic");
        return false;
    }
    if (m->maxCars <= 0) {
        Debug::LogError(who + "maxCars is " + std::to_string(m->maxCars) + "; no traffic");
        return false;
    }
    auto sim = std::make_unique<TrafficSim>(net, ParamsOf(m), m->maxCars, run.seed);
    // The look of each body is drawn from the run's own stream, so that a seed gives one town.
    uint64_t pick = run.seed ^ 0xC0FFEE123456789ull;
    for (int i = 0; i < m->maxCars; ++i) {
        // A linear congruential step per slot. The shift keeps the top 31 bits, since the low bits
        // of such a generator repeat with short periods and would show in the remainder.
        pick = pick * 6364136223846793005ull + 1442695040888963407ull;
        const Prefab& prefab = *prefabs[(size_t)((pick >> 33) % prefabs.size())];
        const Vector3 park{kParkSpacing * (float)i, kParkDepth, 0};
        GameObject* go = Object::Instantiate(prefab, park, Quaternion::identity(), m->transform());
        TrafficRun::Body body;
        body.object = go;
        if (go) {
            // Colliders stay enabled even while parked; the other behaviours are switched off and
            // remembered, and SyncBodies switches them with the car.
            for (Behaviour* b : go->GetComponentsInChildren<Behaviour>(true))
                if (!dynamic_cast<Collider*>(b)) {
                    body.shown.emplace_back(b);
                    b->SetEnabled(false);
                }
            // A body's length is its box collider's along its +x, as it is scaled.
            if (auto* box = go->GetComponent<BoxCollider>())
                sim->SetCarLength(i, box->size().x * go->transform()->lossyScale().x);
            else
                sim->SetCarLength(i, net->carLength);
        } else {
            sim->SetSlotUsable(i, false);
        }
        // Pushed even when instantiation failed, so that an index into bodies is always the
        // simulation's slot number.
        run.bodies.push_back(std::move(body));
    }
    run.sim = std::move(sim);
    return true;
}

void TrafficSystem::PostUpdate(float dt) {
    // Walked by index, because a build instantiates prefabs and could add a run. A run sits behind
    // its own pointer, so it stays in place if the vector grows.
    for (size_t i = 0; i < runs_.size(); ++i) {
        TrafficRun* run = runs_[i].get();
        if (!run || !run->running || !run->manager || !run->manager->isActiveAndEnabled()) continue;
        Drive(*run, dt);
    }
    PushMovedBodies();
}

void TrafficSystem::Drive(TrafficRun& run, float dt) {
    if (run.failed) return;
    if (!run.built) {
        // Set before the attempt: a build that fails is logged once and not tried again each
        // frame.
        run.built = true;
        if (!Build(run)) {
            run.failed = true;
            return;
        }
    }
    TrafficSim& sim = *run.sim;
    if (TrafficSpawner* spawner = SpawnerFor(run.manager)) {
        // Filling comes before the step, so the initial cars are already driving and shown in this
        // same frame.
        if (TA::filledRun(spawner) != run.run) {
            TA::filledRun(spawner) = run.run;
            sim.Populate(std::max(0, spawner->initialCars));
        }
        sim.SetSpawning(true, spawner->spawnInterval);
    } else {
        sim.SetSpawning(false, 1.0f);
    }
    // Lives for this step only and refers to the network that the simulation keeps alive.
    PhysicsCrossingProbe probe(sim.network());
    sim.Step(dt, &probe);
    SyncBodies(run);
}

void TrafficSystem::SyncBodies(TrafficRun& run) {
    // Reached when a manager is disabled before its first driven frame.
    if (!run.sim) return;
    TrafficSim& sim = *run.sim;
    const float height = sim.network().height;
    const ParentFrame parent(run.manager ? run.manager->transform() : nullptr);
    for (int i = 0; i < (int)run.bodies.size(); ++i) {
        TrafficRun::Body& b = run.bodies[(size_t)i];
        GameObject* go = b.object.get();
        if (!go) {
            // Marking the slot unusable also ends this branch for it in later frames. The warning
            // is given once per run, however many bodies are lost.
            if (sim.car(i).usable) {
                if (!run.lostBodyReported)
                    Debug::LogWarning("TrafficManager on '" + run.manager->gameObject()->name() +
                                      "': a car body was destroyed from outside; that car leaves the road for good");
                run.lostBodyReported = true;
                sim.SetSlotUsable(i, false);
            }
            continue;
        }
        const TrafficCar& car = sim.car(i);
        if (car.active) {
            // Behaviours are switched only when the car enters or leaves the road, not every
            // frame.
            if (!b.onRoad) {
                b.onRoad = true;
                for (auto& r : b.shown)
                    if (r) r->SetEnabled(true);
            }
            // A car standing where the body was last put needs nothing (queues are long).
            if (car.lane == b.lastLane && car.s == b.lastS) continue;
            b.lastLane = car.lane;
            b.lastS = car.s;
            const TrafficPose pose = sim.Pose(i);
            // The last pose is stored only when the body is really placed, so a creeping car's
            // tiny moves add up until they pass the threshold and are not lost.
            if (std::fabs(pose.center.x - b.lastCenter.x) > kPoseEpsilon ||
                std::fabs(pose.center.y - b.lastCenter.y) > kPoseEpsilon ||
                std::fabs(pose.forward.x - b.lastForward.x) > kPoseEpsilon ||
                std::fabs(pose.forward.y - b.lastForward.y) > kPoseEpsilon) {
                parent.Place(go->transform(), {pose.center.x, height, pose.center.y}, Heading(pose.forward));
                moved_ = true;
                b.lastCenter = pose.center;
                b.lastForward = pose.forward;
            }
        } else if (b.onRoad) {
            b.onRoad = false;
            for (auto& r : b.shown)
                if (r) r->SetEnabled(false);
            parent.Place(go->transform(), {kParkSpacing * (float)i, kParkDepth, 0}, Quaternion::identity());
            moved_ = true;
            // No road pose comes near these values, so the next car in this slot passes both
            // shortcuts above and its body is placed.
            b.lastCenter = {1e9f, 1e9f};
            b.lastLane = -1;
        }
    }
}

void TrafficSystem::PushMovedBodies() {
    // Rays cast later in this frame (the aim, a bullet) meet the cars where they are drawn.
    if (moved_) PhysicsWorld::Get().PollMoving();
    moved_ = false;
}

// ---------------------------------------------------------------------------------------------
// The components

TrafficManager::~TrafficManager() { TrafficSystem::Get().ManagerGone(this, false); }

void TrafficManager::OnEnable() { TrafficSystem::Get().ManagerOn(this); }
void TrafficManager::OnDisable() { TrafficSystem::Get().ManagerOff(this); }
void TrafficManager::OnDestroy() { TrafficSystem::Get().ManagerGone(this, true); }

// False between enabling and the first driven frame, as the simulation does not exist yet, and
// false for good after a failed build.
bool TrafficManager::isRunning() const {
    const TrafficRun* run = TrafficSystem::Get().RunOf(this);
    return run && run->running && run->sim && isActiveAndEnabled();
}

int TrafficManager::carCount() const {
    const TrafficRun* run = TrafficSystem::Get().RunOf(this);
    return run && run->sim ? run->sim->activeCount() : 0;
}

int TrafficManager::carsLeft() const {
    const TrafficRun* run = TrafficSystem::Get().RunOf(this);
    return run && run->sim ? run->sim->left() : 0;
}

int TrafficManager::carsEntered() const {
    const TrafficRun* run = TrafficSystem::Get().RunOf(this);
    return run && run->sim ? run->sim->entered() : 0;
}

// The index counts cars on the road in slot order, not slots, so it may name another car once one
// enters or leaves. Returns false and leaves out untouched when index is negative or too high.
bool TrafficManager::GetCar(int index, TrafficCarInfo& out) const {
    const TrafficRun* run = TrafficSystem::Get().RunOf(this);
    if (!run || !run->sim || index < 0) return false;
    const TrafficSim& sim = *run->sim;
    for (int i = 0; i < sim.capacity(); ++i) {
        const TrafficCar& c = sim.car(i);
        // With slots 0, 2 and 5 active and index 2, slots 0 and 2 count it down to 0 and slot 5 is
        // reported.
        if (!c.active || index-- > 0) continue;
        const TrafficPose pose = sim.Pose(i);
        const float h = sim.network().height;
        out.body = i < (int)run->bodies.size() ? run->bodies[(size_t)i].object : Ref<GameObject>();
        out.position = {pose.center.x, h, pose.center.y};
        out.forward = {pose.forward.x, 0, pose.forward.y};
        out.speed = c.v;
        out.length = c.length;
        out.lane = c.lane;
        out.waiting = c.hold != TrafficHold::None;
        return true;
    }
    return false;
}

void TrafficManager::Reflect(Reflector<TrafficManager>& r) {
    // The upper bound on speedSpread keeps the slowest driver moving: 0.9 at a desired speed of 11
    // still leaves 1.1.
    r.field("lanes", &TrafficManager::lanes)
        .field("carPrefabs", &TrafficManager::carPrefabs)
        .field("maxCars", &TrafficManager::maxCars).range(1, 4096)
        .field("desiredSpeed", &TrafficManager::desiredSpeed).above(0).unit("units/s")
        .field("speedSpread", &TrafficManager::speedSpread).range(0, 0.9)
        .field("timeHeadway", &TrafficManager::timeHeadway).min(0).unit("s")
        .field("minimumGap", &TrafficManager::minimumGap).min(0).unit("units")
        .field("acceleration", &TrafficManager::acceleration).above(0).unit("units/s2")
        .field("deceleration", &TrafficManager::deceleration).above(0).unit("units/s2")
        .field("maxDeceleration", &TrafficManager::maxDeceleration).above(0).unit("units/s2")
        .field("hardGap", &TrafficManager::hardGap).min(0).unit("units")
        .field("seed", &TrafficManager::seed);
}

LONGSHOT_COMPONENT(TrafficManager)

TrafficSpawner::~TrafficSpawner() { TrafficSystem::Get().SpawnerGone(this); }

// There is no OnDisable: a disabled spawner stays in the list and SpawnerFor passes over it, which
// makes Drive stop the spawning.
void TrafficSpawner::OnEnable() { TrafficSystem::Get().SpawnerOn(this); }
void TrafficSpawner::OnDestroy() { TrafficSystem::Get().SpawnerGone(this); }

void TrafficSpawner::Reflect(Reflector<TrafficSpawner>& r) {
    r.field("manager", &TrafficSpawner::manager)
        .field("initialCars", &TrafficSpawner::initialCars).min(0)
        .field("spawnInterval", &TrafficSpawner::spawnInterval).above(0).unit("s");
}

LONGSHOT_COMPONENT(TrafficSpawner)
