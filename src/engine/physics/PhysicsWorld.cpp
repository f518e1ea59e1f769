#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "engine/mesh/MeshBuild.h"
#include "platform/Debug.h"
#include "platform/Reflect.h"
#include "platform/Time.h"

namespace {

// Contacts closer than this count as touching for collision callbacks (triggers need overlap).
constexpr float kContactOffset = 0.01f;
constexpr float kMinExtent = 1e-3f;
constexpr float kBoxMargin = 0.01f;
constexpr float kPromotePadding = 0.5f;  // metres around a moving body that wake obstacles
constexpr uint64_t kPromoteSteps = 25;   // steps an obstacle stays after the mover left
constexpr float kScaleEpsilon = 1e-5f;
constexpr float kMovedScenerySlack = 0.5f;  // metres a transform-moved solid's tree box reaches around it
constexpr float kMovedTriggerSlack = 0.15f; // the same for a moved trigger (a walker's sensor): a few steps' walk

bool TestAabbInside(const btVector3& lo, const btVector3& hi, const btVector3& outerLo, const btVector3& outerHi) {
    return lo.x() >= outerLo.x() && lo.y() >= outerLo.y() && lo.z() >= outerLo.z() && hi.x() <= outerHi.x() &&
           hi.y() <= outerHi.y() && hi.z() <= outerHi.z();
}
constexpr float kSleepLinear = 0.8f;          // m/s: Bullet's own
constexpr float kSleepAngular = 1.0f;         // rad/s: Bullet's own
constexpr float kJointedSleepAngular = 2.5f;  // rad/s: a limb on a joint

// The behaviour a component is, when its type overrides one of the callbacks in bits and it runs
// (enabled, on an active object); null otherwise. A registered type says what it overrides, so
// most components are passed over without a type test.
Behaviour* RunningReceiver(Component* c, uint32_t bits) {
    const TypeInfo* ti = c->typeInfo();
    if (ti && !(ti->callbacks & bits)) return nullptr;
    auto* b = ti ? static_cast<Behaviour*>(c) : dynamic_cast<Behaviour*>(c);
    return b && b->isActiveAndEnabled() ? b : nullptr;
}

constexpr uint32_t kCbContactEvents = kCbTrigger | kCbTriggerStay | kCbCollision;

// Calls fn for every running behaviour that hears a collider's events and overrides one of the
// callbacks in bits: those on the collider's object and, when the collider belongs to a rigid
// body on another object, those on the body's object.
template <class Fn>
void ForReceivers(const PhysicsProxy* self, uint32_t bits, Fn&& fn) {
    auto visit = [&](GameObject* go) {
        const auto& comps = go->components();
        for (size_t i = 0; i < comps.size(); ++i)
            if (Behaviour* b = RunningReceiver(comps[i].get(), bits)) fn(b);
    };
    visit(self->gameObject);
    Rigidbody* rb = self->body ? self->body->rb : self->attachedRef.get();
    if (rb && rb->gameObject() != self->gameObject) visit(rb->gameObject());
}

// The object besides a collider's own whose behaviours hear it: its rigid body's, when that is
// on another object.
const GameObject* BodyObjectOf(const PhysicsProxy* self) {
    Rigidbody* rb = self->body ? self->body->rb : self->attachedRef.get();
    const GameObject* go = rb ? rb->gameObject() : nullptr;
    return go != self->gameObject ? go : nullptr;
}

bool SameComponents(const GameObject* go, uint32_t count, const ObjectHandle& last) {
    const auto& comps = go->components();
    return comps.size() == count && (count == 0 || comps.back()->handle() == last);
}

// Looks a collider's objects over for the behaviours that may hear it; false when there are
// too many to keep (they are then looked over every time).
bool FindListeners(ListenerCache& c, const GameObject* const objects[2]) {
    c.size = 0;
    c.valid = true;
    for (int k = 0; k < 2; ++k) {
        c.objects[k] = objects[k];
        c.counts[k] = 0;
        c.lasts[k] = {};
        if (!objects[k]) continue;
        const auto& comps = objects[k]->components();
        c.counts[k] = (uint32_t)comps.size();
        if (!comps.empty()) c.lasts[k] = comps.back()->handle();
        for (const auto& comp : comps) {
            const TypeInfo* ti = comp->typeInfo();
            if (ti && !(ti->callbacks & kCbContactEvents)) continue;
            auto* b = ti ? static_cast<Behaviour*>(comp.get()) : dynamic_cast<Behaviour*>(comp.get());
            if (!b) continue;
            if (c.size == ListenerCache::kMax) {
                c.valid = false;
                return false;
            }
            c.listeners[c.size] = b;
            c.bits[c.size] = ti ? ti->callbacks : kCbContactEvents;
            ++c.size;
        }
    }
    return true;
}

// What the running behaviours hearing a collider's events listen to. The behaviours that might
// are looked for only when the components of its objects changed; whether they run (enabled, on
// an active object, not being destroyed) is asked every time.
uint32_t HeardBits(PhysicsProxy* p) {
    ListenerCache& c = p->listeners;
    const GameObject* objects[2] = {p->gameObject, BodyObjectOf(p)};
    const bool same = c.valid && objects[1] == c.objects[1] &&
                      SameComponents(objects[0], c.counts[0], c.lasts[0]) &&
                      (!objects[1] || SameComponents(objects[1], c.counts[1], c.lasts[1]));
    if (!same && !FindListeners(c, objects)) {
        uint32_t bits = 0;
        ForReceivers(p, kCbContactEvents, [&bits](Behaviour* b) {
            const TypeInfo* ti = b->typeInfo();
            bits |= ti ? ti->callbacks : kCbContactEvents;
        });
        return bits;
    }
    uint32_t bits = 0;
    for (int i = 0; i < c.size; ++i)
        if (c.listeners[i]->isActiveAndEnabled()) bits |= c.bits[i];
    return bits;
}

// What the behaviours hearing an entity's events listen to, taken once per step: the near
// callback asks for every pair it would test.
uint32_t HeardBits(PhysicsEntity& e, uint64_t step) {
    if (e.heardStep == step) return e.heardBits;
    uint32_t bits = 0;
    if (e.isBody) {
        for (PhysicsProxy* c : static_cast<PhysicsBody&>(e).children) bits |= HeardBits(c);
    } else {
        bits = HeardBits(static_cast<PhysicsProxy*>(&e));
    }
    e.heardStep = step;
    e.heardBits = bits;
    return bits;
}

bool Simulated(const PhysicsEntity& e) {
    return e.isBody && static_cast<const PhysicsBody&>(e).mode == PhysicsBody::Mode::Dynamic;
}

bool Hollow(const PhysicsEntity& e) { return e.isBody && static_cast<const PhysicsBody&>(e).children.empty(); }

// Whether a pair's contacts matter to anyone: the solver needs them when a simulated body meets
// a solid; otherwise they only feed callbacks, so a pair nobody hears is not worth testing. A
// trigger pair is heard by trigger callbacks, a solid pair by collision callbacks; a body with no
// colliders of its own has nothing to touch with.
bool Wanted(PhysicsEntity& a, PhysicsEntity& b) {
    if (Hollow(a) || Hollow(b)) return false;
    const bool trigger = a.trigger || b.trigger;
    if (!trigger && (Simulated(a) || Simulated(b))) return true;
    const uint64_t step = PhysicsWorld::Get().stepCount();
    const uint32_t heard = HeardBits(a, step) | HeardBits(b, step);
    return (heard & (trigger ? kCbTrigger : kCbCollision)) != 0;
}

// A pair left untested must not keep the contacts of its last test: they would read as a lasting
// overlap. Without its algorithm it is tested afresh once someone hears it again.
void DropAlgorithm(btBroadphasePair& pair, btCollisionDispatcher& dispatcher) {
    if (!pair.m_algorithm) return;
    pair.m_algorithm->~btCollisionAlgorithm();
    dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
    pair.m_algorithm = nullptr;
}

// Bullet keeps static objects out of the narrow phase when neither side is awake. Trigger
// pairs of two non-simulated objects (a zone and a transform-moved collider) are re-tested
// only when one of them moved since the last step, or when the pair is new.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    auto* ea = static_cast<PhysicsEntity*>(a->getUserPointer());
    auto* eb = static_cast<PhysicsEntity*>(b->getUserPointer());
    // A held body left behind by its animation is away from every trigger it could meet (its
    // group would have been brought up to date otherwise): whatever its old pose touched is over.
    if (PhysicsWorld::IsStale(a) || PhysicsWorld::IsStale(b)) {
        DropAlgorithm(pair, dispatcher);
        return;
    }
    if (!a->isActive() && !b->isActive()) {
        if (!ea || !eb || (!ea->trigger && !eb->trigger)) return;
        if (pair.m_algorithm && !ea->moved && !eb->moved) return;
    }
    if (ea && eb && !Wanted(*ea, *eb)) {
        DropAlgorithm(pair, dispatcher);
        return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Activity is decided by the near callback; this keeps only the joint's "no collision between
// linked bodies" rule.
class Dispatcher : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        return a->checkCollideWith(b) && b->checkCollideWith(a);
    }
};

// Broadphase pairs: layers must collide, and at least one side must be a trigger or a body
// that moves by simulation or kinematically; static scenery never pairs with itself.
class Filter : public btOverlapFilterCallback {
public:
    explicit Filter(const PhysicsWorld* w) : w_(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
        auto* e0 = static_cast<const PhysicsEntity*>(o0->getUserPointer());
        auto* e1 = static_cast<const PhysicsEntity*>(o1->getUserPointer());
        if (!e0 || !e1) return false;
        // Two trigger copies meet as their originals do in the simulated world.
        if (o0->getUserIndex() == kTwinObject && o1->getUserIndex() == kTwinObject) return false;
        if (e0->ownerBody && e0->ownerBody == e1->ownerBody) return false;
        if (!(e0->trigger || e1->trigger || e0->mover || e1->mover)) return false;
        if ((w_->CollideMask(e0->layerBits) & e1->layerBits) == 0) return false;
        if ((e1->layerBits & ~e0->excludeBits) == 0 || (e0->layerBits & ~e1->excludeBits) == 0) return false;
        // A body and the bodies below it in the hierarchy are one character: its root sensor
        // or capsule does not report its own ragdoll bones, nor a bone its parent bones.
        if (e0->ownerBody && e1->ownerBody) {
            const Transform* t0 = e0->ownerBody->transform;
            const Transform* t1 = e1->ownerBody->transform;
            if (t0->IsChildOf(t1) || t1->IsChildOf(t0)) return false;
        }
        return true;
    }

private:
    const PhysicsWorld* w_;
};

btVector3 Abs(Vector3 v) { return btVector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

bool SameScale(Vector3 a, Vector3 b) {
    return std::fabs(a.x - b.x) < kScaleEpsilon && std::fabs(a.y - b.y) < kScaleEpsilon &&
           std::fabs(a.z - b.z) < kScaleEpsilon;
}

std::string Describe(const Component* c) {
    return c && c->gameObject() ? "'" + c->gameObject()->name() + "'" : "an object";
}

int Depth(const Transform* t) {
    int d = 0;
    for (const Transform* p = t->parent(); p; p = p->parent()) ++d;
    return d;
}

}  // namespace

/// Triangle data shared by every MeshCollider of one mesh.
struct MeshShapeData {
    std::shared_ptr<const Mesh> mesh;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
};

namespace {
std::shared_ptr<MeshShapeData> MeshShapeFor(const std::shared_ptr<const Mesh>& mesh) {
    static std::unordered_map<const Mesh*, std::weak_ptr<MeshShapeData>> cache;
    auto it = cache.find(mesh.get());
    if (it != cache.end())
        if (auto live = it->second.lock(); live && live->mesh == mesh) return live;
    auto d = std::make_shared<MeshShapeData>();
    d->mesh = mesh;
    btIndexedMesh im;
    im.m_numTriangles = (int)mesh->triangleCount();
    im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
    im.m_triangleIndexStride = 3 * sizeof(uint32_t);
    im.m_numVertices = (int)mesh->vertices.size();
    im.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->vertices.data());
    im.m_vertexStride = sizeof(Vector3);
    im.m_indexType = PHY_INTEGER;
    im.m_vertexType = PHY_FLOAT;
    d->array = std::make_unique<btTriangleIndexVertexArray>();
    d->array->addIndexedMesh(im, PHY_INTEGER);
    d->shape = std::make_unique<btBvhTriangleMeshShape>(d->array.get(), true);
    cache[mesh.get()] = d;
    return d;
}
}  // namespace

float ShapeVolume(const btCollisionShape* s) {
    btVector3 lo, hi;
    btTransform id;
    id.setIdentity();
    s->getAabb(id, lo, hi);
    btVector3 e = hi - lo;
    return std::max(e.x(), 1e-4f) * std::max(e.y(), 1e-4f) * std::max(e.z(), 1e-4f);
}

namespace {
PhysicsWorld* g_world = nullptr;
}

PhysicsWorld& PhysicsWorld::Get() {
    if (!g_world) g_world = new PhysicsWorld();
    return *g_world;
}

PhysicsWorld* PhysicsWorld::IfCreated() { return g_world; }

PhysicsWorld::PhysicsWorld() {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<Dispatcher>(config_.get());
    dispatcher_->setNearCallback(&NearCallback);
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                        config_.get());
    world_->setForceUpdateAllAabbs(false);
    world_->setGravity(ToBt(gravity_));
    filter_ = std::make_unique<Filter>(this);
    world_->getPairCache()->setOverlapFilterCallback(filter_.get());
    restDispatcher_ = std::make_unique<Dispatcher>(config_.get());
    restDispatcher_->setNearCallback(&NearCallback);
    restBroadphase_ = std::make_unique<btDbvtBroadphase>();
    restBroadphase_->m_fupdates = 0;  // the held crowd barely changes: no tree re-balancing per step
    // Held hit boxes follow walking, swinging limbs: each one's box in the tree reaches two half
    // sizes ahead along its motion, so most frames' moves stay inside it and cost neither a tree
    // update nor a pair search. Queries still test the exact shapes.
    restBroadphase_->m_prediction = 2;
    rest_ = std::make_unique<btCollisionWorld>(restDispatcher_.get(), restBroadphase_.get(), config_.get());
    rest_->setForceUpdateAllAabbs(false);
    rest_->getPairCache()->setOverlapFilterCallback(filter_.get());
    for (auto& m : collide_) m = 0xFFFFFFFFu;
}

uint64_t PhysicsWorld::currentFrame() const { return Time::frameCount(); }

// ---- layers and settings ----

uint32_t PhysicsWorld::CollideMask(uint32_t bits) const {
    uint32_t m = 0;
    while (bits) {
        int i = __builtin_ctz(bits);
        m |= collide_[i];
        bits &= bits - 1;
    }
    return m;
}

void PhysicsWorld::SetIgnoreLayers(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Debug::LogError("Physics.IgnoreLayerCollision: layers must be 0..31 (got " + std::to_string(a) + ", " +
                        std::to_string(b) + ")");
        return;
    }
    bool was = IgnoresLayers(a, b);
    if (ignore) {
        collide_[a] &= ~(1u << b);
        collide_[b] &= ~(1u << a);
    } else {
        collide_[a] |= 1u << b;
        collide_[b] |= 1u << a;
    }
    if (was != ignore) RefreshAllPairs();
}

bool PhysicsWorld::IgnoresLayers(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (collide_[a] & (1u << b)) == 0;
}

void PhysicsWorld::ResetLayers() {
    bool changed = false;
    for (auto& m : collide_) {
        changed |= m != 0xFFFFFFFFu;
        m = 0xFFFFFFFFu;
    }
    if (changed) RefreshAllPairs();
}

void PhysicsWorld::SetGravity(Vector3 g) {
    gravity_ = g;
    world_->setGravity(ToBt(g));
    // Bullet only updates awake bodies; resting ones must not wake to old gravity.
    for (PhysicsBody* b : dynamic_)
        if (b->rb->useGravity()) b->body->setGravity(ToBt(g));
}

PhysicsWorld::SceneSettings PhysicsWorld::ParseSceneSettings(const nlohmann::json& settings,
                                                             std::vector<std::string>& problems) {
    SceneSettings out;
    if (!settings.is_object()) {
        if (!settings.is_null()) problems.push_back("Scene physics settings: expected an object");
        return out;
    }
    for (auto it = settings.begin(); it != settings.end(); ++it)
        if (it.key() != "ignore" && it.key() != "gravity")
            problems.push_back("Scene physics settings: unknown member \"" + it.key() + "\"");
    if (auto it = settings.find("ignore"); it != settings.end()) {
        if (!it->is_array()) {
            problems.push_back("Scene physics settings: \"ignore\" must be a list of [layerA, layerB] pairs");
        } else {
            for (const auto& pr : *it) {
                if (!pr.is_array() || pr.size() != 2 || !pr[0].is_number_integer() || !pr[1].is_number_integer() ||
                    pr[0].get<int>() < 0 || pr[0].get<int>() > 31 || pr[1].get<int>() < 0 || pr[1].get<int>() > 31) {
                    problems.push_back("Scene physics settings: skipped ignore entry " + pr.dump() +
                                       " (needs two layers 0..31)");
                    continue;
                }
                out.ignore.emplace_back(pr[0].get<int>(), pr[1].get<int>());
            }
        }
    }
    if (auto it = settings.find("gravity"); it != settings.end()) {
        if (it->is_array() && it->size() == 3 && (*it)[0].is_number() && (*it)[1].is_number() &&
            (*it)[2].is_number()) {
            out.gravity = Vector3((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>());
        } else {
            problems.push_back("Scene physics settings: \"gravity\" must be [x, y, z]; keeping (0, -9.81, 0)");
        }
    }
    return out;
}

void PhysicsWorld::ApplySceneSettings(const nlohmann::json& settings) {
    std::vector<std::string> problems;
    const SceneSettings s = ParseSceneSettings(settings, problems);
    for (const auto& p : problems) Debug::LogError(p);
    ResetLayers();
    for (auto [a, b] : s.ignore) SetIgnoreLayers(a, b, true);
    SetGravity(s.gravity);
}

void PhysicsWorld::RefreshAllPairs() {
    // Cached broadphase pairs were filtered with the old rules: re-insert everything.
    std::vector<PhysicsEntity*> all;
    for (Tracked& t : tracked_) all.push_back(t.entity);
    for (Tracked& t : held_) all.push_back(t.entity);
    for (PhysicsEntity* e : all) {
        if (e->isBody) {
            auto* b = static_cast<PhysicsBody*>(e);
            if (b->inWorld) ApplyBodyMode(b);
        } else {
            auto* p = static_cast<PhysicsProxy*>(e);
            if (p->object && !p->body) {
                EraseStandalone(p);
                InsertStandalone(p);
            }
        }
    }
}

// ---- tracking ----

namespace {
// An entity's place in its poll list (held_ or tracked_), -1 while not polled.
int& PolledIndex(PhysicsEntity* e) {
    return e->isBody ? static_cast<PhysicsBody*>(e)->tracked : static_cast<PhysicsProxy*>(e)->tracked;
}
}  // namespace

void PhysicsWorld::Track(PhysicsEntity* e, int& index, Transform* tr, GameObject* go) {
    if (index >= 0) return;
    auto& list = e->heldList ? held_ : tracked_;
    index = (int)list.size();
    const uint32_t v = tr->version();
    list.push_back({tr, v, go, go->layer(), e, v});
    ++trackChanges_;
    if (!e->heldList) Watch(e, tr);
    if (e->heldList) {
        groupsStale_ = true;
        static_cast<PhysicsBody*>(e)->stale = false;
        AddHeldLayers(e->layerBits);
    }
}

void PhysicsWorld::Untrack(PhysicsEntity* e, int& index) {
    if (index < 0) return;
    auto& list = e->heldList ? held_ : tracked_;
    if (e->heldList) {
        groupsStale_ = true;
        auto* b = static_cast<PhysicsBody*>(e);
        b->stale = false;
        b->group = -1;
    }
    ++trackChanges_;
    if (!e->heldList) Unwatch(e, list[(size_t)index].tr);
    int last = (int)list.size() - 1;
    if (index != last) {
        list[index] = list[last];
        PolledIndex(list[index].entity) = index;
    }
    list.pop_back();
    index = -1;
}

void PhysicsWorld::SetBodyList(PhysicsBody* b, bool held) {
    if (b->heldList == held) return;
    if (b->tracked < 0) {
        b->heldList = held;
        return;
    }
    Untrack(b, b->tracked);
    b->heldList = held;
    Track(b, b->tracked, b->transform, b->gameObject);
}

void PhysicsWorld::MarkMoved(PhysicsEntity* e) {
    if (e->moved) return;
    e->moved = true;
    movedList_.push_back(e);
}

void PhysicsWorld::PollAllTracked() {
    pollFrame_ = currentFrame();
    PollWatched(true);
}

void PhysicsWorld::Watch(PhysicsEntity* e, Transform* tr) {
    e->nextWatch = static_cast<PhysicsEntity*>(tr->watchTag());
    tr->SetWatched(e);
}

void PhysicsWorld::Unwatch(PhysicsEntity* e, Transform* tr) {
    PhysicsEntity* first = static_cast<PhysicsEntity*>(tr->watchTag());
    if (first == e) {
        first = e->nextWatch;
    } else {
        for (PhysicsEntity* p = first; p; p = p->nextWatch)
            if (p->nextWatch == e) {
                p->nextWatch = e->nextWatch;
                break;
            }
    }
    e->nextWatch = nullptr;
    tr->SetWatched(first);
    if (!first && tr->listed()) {
        // Nobody polls it any more: off the journal, while it still exists.
        std::vector<Transform*>& journal = Transform::WatchJournal();
        journal.erase(std::remove(journal.begin(), journal.end(), tr), journal.end());
        tr->Unlist();
    }
}

void PhysicsWorld::PollWatched(bool layers) {
    std::vector<Transform*>& journal = Transform::WatchJournal();
    if (journal.empty()) return;
    // The entries whose transform or layer moved, in the poll list's order: what a pass over
    // the whole list would meet. A layer change waits for a poll that looks at layers.
    std::vector<int>& order = pollOrder_;
    order.clear();
    pollKept_.clear();
    for (Transform* tr : journal) {
        bool keep = false;
        for (PhysicsEntity* e = static_cast<PhysicsEntity*>(tr->watchTag()); e; e = e->nextWatch) {
            const int i = PolledIndex(e);
            if (i < 0 || e->heldList) continue;
            const Tracked& t = tracked_[(size_t)i];
            if (t.tr->version() != t.version)
                order.push_back(i);
            else if (t.go->layer() != t.layer)
                (layers ? order.push_back(i) : void(keep = true));
        }
        if (keep)
            pollKept_.push_back(tr);
        else
            tr->Unlist();
    }
    journal.swap(pollKept_);
    pollKept_.clear();
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    const uint64_t changes = trackChanges_;
    for (int i : order) {
        // A change that added or dropped entries moved them about: the rest is looked at whole.
        if (trackChanges_ != changes) {
            PollEvery(layers);
            return;
        }
        Tracked& t = tracked_[(size_t)i];
        if (t.tr->version() != t.version || (layers && t.go->layer() != t.layer)) OnTrackedChanged(t);
    }
}

void PhysicsWorld::PollEvery(bool layers) {
    // Only a change may add or drop entries: the count is taken again after one.
    size_t n = tracked_.size();
    for (size_t i = 0; i < n; ++i) {
        Tracked& t = tracked_[i];
        if (t.tr->version() != t.version || (layers && t.go->layer() != t.layer)) {
            OnTrackedChanged(t);
            n = tracked_.size();
        }
    }
}

void PhysicsWorld::SyncFrame() {
    PollAllTracked();
    // What the animation moved is noted; the frame's steps bring up to date where they look.
    ScanHeld(false, true);
}

void PhysicsWorld::SyncTransforms() {
    PollAllTracked();
    SyncAllHeld();
}

// ---- held groups ----

namespace {
float MaxAbs(Vector3 v) { return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z))); }

// An upper bound of how much the linear part of m can lengthen a vector (its largest singular
// value): the square root of a Gershgorin bound of the largest eigenvalue of its Gram matrix.
// Exact for a turn times a scale.
float StretchBound(const Matrix4x4& m) {
    const btVector3 c[3] = {btVector3(m.m[0], m.m[1], m.m[2]), btVector3(m.m[4], m.m[5], m.m[6]),
                            btVector3(m.m[8], m.m[9], m.m[10])};
    float worst = 0;
    for (int i = 0; i < 3; ++i)
        worst = std::max(worst, std::fabs(c[i].dot(c[0])) + std::fabs(c[i].dot(c[1])) + std::fabs(c[i].dot(c[2])));
    return std::sqrt(worst);
}

bool IsHeldBodyObject(const Transform* t) {
    Rigidbody* rb = t->gameObject()->GetComponent<Rigidbody>();
    PhysicsBody* b = rb ? PhysicsAccess::Body(rb) : nullptr;
    return b && b->mode == PhysicsBody::Mode::Held && b->heldList;
}

// The root of a held body's group: the topmost held body above it, with no other kind of object
// between (a character's hips; a loose prop is its own group).
Transform* HeldRoot(Transform* t) {
    Transform* top = t;
    while (Transform* p = top->parent()) {
        if (!IsHeldBodyObject(p)) break;
        top = p;
    }
    return top;
}

// Floats and the slack of a sphere about a moving root: a centimetre covers both.
constexpr float kBoundSlack = 0.01f;
}  // namespace

void PhysicsWorld::UpdateShapeReach(PhysicsBody* b) {
    if (!b->compound) return;
    btTransform id;
    id.setIdentity();
    btVector3 lo, hi;
    b->compound->getAabb(id, lo, hi);
    btVector3 far = lo.absolute();
    far.setMax(hi.absolute());
    b->shapeReach = b->comOffset.length() + far.length();
    float scale = 0;
    for (const PhysicsProxy* c : b->children)
        if (c->gameObject == b->gameObject) scale = std::max(scale, MaxAbs(c->scale));
    b->shapeScale = scale;
}

void PhysicsWorld::RebuildGroups() {
    groupsStale_ = false;
    groups_.clear();
    listenObjects_.clear();
    groupListeners_.clear();
    dirtyGroups_.clear();
    groupMembers_.clear();
    // Groups in the order their first member was held, members in held order: the same scene
    // makes the same groups on every run.
    for (Tracked& t : held_) {
        auto* b = static_cast<PhysicsBody*>(t.entity);
        Transform* root = HeldRoot(b->transform);
        int g = -1;
        for (size_t i = 0; i < groups_.size(); ++i)
            if (groups_[i].root == root) {
                g = (int)i;
                break;
            }
        if (g < 0) {
            g = (int)groups_.size();
            groups_.push_back({root, 0, 0, 0, ~0u, btVector3(0, 0, 0), 0, false, false, false, 0, 0});
        }
        b->group = g;
        HeldGroup& grp = groups_[(size_t)g];
        ++grp.end;  // a count for now
        grp.layerBits |= b->layerBits;
        grp.excludeBits &= b->excludeBits;
        grp.dirty = grp.dirty || b->stale;
    }
    uint32_t at = 0;
    heldLayers_ = 0;
    for (HeldGroup& g : groups_) {
        heldLayers_ |= g.layerBits;
        g.begin = at;
        at += g.end;
        g.end = g.begin;
    }
    groupMembers_.resize(held_.size());
    for (Tracked& t : held_) {
        auto* b = static_cast<PhysicsBody*>(t.entity);
        groupMembers_[groups_[(size_t)b->group].end++] = b;
    }
    for (uint32_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].dirty) dirtyGroups_.push_back(i);
}

void PhysicsWorld::ScanHeld(bool allLayers, bool settle) {
    if (groupsStale_) RebuildGroups();
    // Layers are looked at once a frame, as the per-step list's are; poses at every scan.
    const bool layers = allLayers || layerScanFrame_ != currentFrame();
    layerScanFrame_ = currentFrame();
    size_t n = held_.size();  // taken again after a change, which may add or drop entries
    for (size_t i = 0; i < n; ++i) {
        Tracked& t = held_[i];
        auto* b = static_cast<PhysicsBody*>(t.entity);
        const uint32_t v = t.tr->version();
        const bool layerChanged = layers && t.go->layer() != t.layer;
        if (v == t.version && !layerChanged) continue;
        // Seen at this pose by an earlier scan and left waiting (its group is still marked):
        // nothing new. A promoted body never waits, so it is never passed over here.
        if (v == t.scanned && !layerChanged) continue;
        // Promoted bodies stand in the simulated world among movers; a layer change re-pairs.
        if (b->promoted || layerChanged || b->group < 0) {
            OnTrackedChanged(t);
            n = held_.size();
            continue;
        }
        if (!b->stale) {
            b->stale = true;
            // Its pairs in the rest world end at the next step's pass over them.
            if (b->home == rest_.get()) restDirty_ = true;
        }
        HeldGroup& g = groups_[(size_t)b->group];
        g.dirty = true;
        if (v != t.scanned) {
            t.scanned = v;
            g.boundOk = false;
            g.moved = true;
        }
    }
    // A group that did not move for a whole frame is brought up to date once, and then costs no
    // looking at.
    dirtyGroups_.clear();
    for (HeldGroup& g : groups_) {
        if (settle && g.dirty && !g.moved) SyncGroup(g);
        if (settle) g.moved = false;
        if (g.dirty) dirtyGroups_.push_back((uint32_t)(&g - groups_.data()));
    }
}

bool PhysicsWorld::GroupBound(HeldGroup& g) {
    if (g.boundOk) return true;
    // Each member's offset from the root, bounded from the local offsets down its chain: a turn
    // keeps a length and a scale stretches it by at most its largest factor. A member that no
    // longer hangs below the root (reparented) asks for new groups; then the root is not touched.
    float reachLocal = 0, scaleLocal = 1;
    std::vector<std::pair<float, float>>& chain = boundScratch_;
    chain.clear();
    for (uint32_t i = g.begin; i < g.end; ++i) {
        const Transform* t = groupMembers_[i]->transform;
        reachLocal = 0;
        scaleLocal = 1;
        while (t && t != g.root) {
            const float s = MaxAbs(t->localScale());
            reachLocal = t->localPosition().magnitude() + s * reachLocal;
            scaleLocal *= s;
            t = t->parent();
        }
        if (!t) return false;
        chain.emplace_back(reachLocal, scaleLocal);
    }
    const Matrix4x4& m = g.root->localToWorldMatrix();
    const float stretch = StretchBound(m);
    float radius = 0;
    for (uint32_t i = g.begin; i < g.end; ++i) {
        const PhysicsBody* b = groupMembers_[i];
        const auto [reach, scale] = chain[i - g.begin];
        // Shapes were built at the scale of their last sync: a larger scale now grows them.
        const float grow = b->shapeScale > 0 ? std::max(1.0f, stretch * scale / b->shapeScale) : 1.0f;
        radius = std::max(radius, stretch * reach + b->shapeReach * grow);
    }
    g.center = btVector3(m.m[12], m.m[13], m.m[14]);
    g.radius = radius + kBoundSlack;
    g.boundOk = true;
    return true;
}

void PhysicsWorld::SyncGroup(HeldGroup& g) {
    g.dirty = false;
    for (uint32_t i = g.begin; i < g.end; ++i) {
        PhysicsBody* b = groupMembers_[i];
        if (b->stale && b->heldList && b->tracked >= 0) OnTrackedChanged(held_[(size_t)b->tracked]);
    }
}

void PhysicsWorld::SyncAllHeld() {
    ScanHeld(true);
    for (uint32_t i : dirtyGroups_) SyncGroup(groups_[i]);
}

template <class Near>
void PhysicsWorld::SyncDirtyGroupsNear(Near&& near) {
    for (uint32_t i : dirtyGroups_) {
        HeldGroup& g = groups_[i];
        if (!g.dirty) continue;
        if (!GroupBound(g)) {
            groupsStale_ = true;
            SyncGroup(g);
            continue;
        }
        if (near(g)) SyncGroup(g);
    }
}

void PhysicsWorld::SyncHeldNearSegment(const btVector3& a, const btVector3& b, float radius) {
    ScanHeldForQuery();
    const btVector3 d = b - a;
    const float length = d.length();
    const btVector3 dir = length > 0 ? d / length : btVector3(0, 0, 0);
    SyncDirtyGroupsNear([&](const HeldGroup& g) {
        const btVector3 rel = g.center - a;
        const float along = std::clamp(rel.dot(dir), 0.0f, length);
        const float reach = g.radius + radius + 1e-6f * length;
        return (rel - dir * along).length2() <= reach * reach;
    });
}

void PhysicsWorld::SyncHeldNearBox(const btVector3& lo, const btVector3& hi) {
    SyncDirtyGroupsNear([&](const HeldGroup& g) {
        btVector3 nearest = g.center;
        nearest.setMax(lo);
        nearest.setMin(hi);
        return (nearest - g.center).length2() <= g.radius * g.radius;
    });
}

bool PhysicsWorld::GroupMayPair(const HeldGroup& g, const PhysicsEntity& e) const {
    // The broadphase filter, asked for the whole group at once (and erring towards a pair).
    if ((CollideMask(e.layerBits) & g.layerBits) == 0) return false;
    if ((g.layerBits & ~e.excludeBits) == 0 || (e.layerBits & ~g.excludeBits) == 0) return false;
    // A character's own sensor never reports its own bones.
    if (e.ownerBody && g.root->IsChildOf(e.ownerBody->transform)) return false;
    return true;
}

namespace {
bool SphereTouchesBox(const btVector3& center, float radius, const btVector3& lo, const btVector3& hi) {
    btVector3 nearest = center;
    nearest.setMax(lo);
    nearest.setMin(hi);
    return (nearest - center).length2() <= radius * radius;
}
}  // namespace

// Held bodies meet triggers in the rest world: a group near a trigger copy it may pair with
// gets its exact poses before the pass over the rest world's pairs, when the pair would be heard
// (see Wanted): by the group's own listeners or by the trigger's. A group nobody could hear
// waits without its bound being worked out; one whose members do not hear triggers only looks
// for the copies that do.
void PhysicsWorld::SyncHeldNearTriggers() {
    hearingTwins_.clear();
    bool anyTwin = false;
    for (PhysicsProxy* p : twins_) {
        // A copy no held layer pairs with meets no group (its box may even be out of date).
        if (!TwinMatters(p)) continue;
        anyTwin = true;
        if (HeardBits(*p, steps_) & kCbTrigger) hearingTwins_.push_back(p);
    }
    if (!anyTwin) return;
    struct TriggerNear : btBroadphaseAabbCallback {
        PhysicsWorld& w;
        HeldGroup& g;
        bool found = false;
        TriggerNear(PhysicsWorld& world, HeldGroup& group) : w(world), g(group) {}
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (o->getUserIndex() != kTwinObject) return true;
            auto* e = static_cast<PhysicsEntity*>(o->getUserPointer());
            if (!e || !w.GroupMayPair(g, *e)) return true;
            found = SphereTouchesBox(g.center, g.radius, proxy->m_aabbMin, proxy->m_aabbMax);
            return !found;
        }
    };
    for (uint32_t i : dirtyGroups_) {
        HeldGroup& g = groups_[i];
        if (!g.dirty) continue;
        const bool hears = GroupHearsTriggers(g);
        if (!hears && hearingTwins_.empty()) continue;
        if (!GroupBound(g)) {
            groupsStale_ = true;
            SyncGroup(g);
            continue;
        }
        bool found = false;
        if (hears) {
            // Any copy it may pair with is heard.
            const btVector3 r(g.radius, g.radius, g.radius);
            TriggerNear cb(*this, g);
            restBroadphase_->aabbTest(g.center - r, g.center + r, cb);
            found = cb.found;
        } else {
            for (PhysicsProxy* p : hearingTwins_) {
                const btBroadphaseProxy* h = p->twin->getBroadphaseHandle();
                if (GroupMayPair(g, *p) && SphereTouchesBox(g.center, g.radius, h->m_aabbMin, h->m_aabbMax)) {
                    found = true;
                    break;
                }
            }
        }
        if (found) SyncGroup(g);
    }
}

void PhysicsWorld::ListTwin(PhysicsProxy* p, bool listed) {
    if (listed == (p->twinIndex >= 0)) return;
    if (listed) {
        p->twinIndex = (int)twins_.size();
        twins_.push_back(p);
        return;
    }
    PhysicsProxy* last = twins_.back();
    twins_[(size_t)p->twinIndex] = last;
    last->twinIndex = p->twinIndex;
    twins_.pop_back();
    p->twinIndex = -1;
}

void PhysicsWorld::PollMoving() { PollWatched(false); }

void PhysicsWorld::OnTrackedChanged(Tracked& t) {
    bool layerChanged = t.go->layer() != t.layer;
    t.version = t.tr->version();
    t.layer = t.go->layer();
    PhysicsEntity* e = t.entity;
    if (e->isBody) {
        auto* b = static_cast<PhysicsBody*>(e);
        b->stale = false;
        bool scaleChanged = false;
        for (PhysicsProxy* c : b->children)
            if (c->gameObject == b->gameObject && !SameScale(c->transform->lossyScale(), c->scale)) scaleChanged = true;
        if (scaleChanged) {
            for (PhysicsProxy* c : b->children)
                if (c->gameObject == b->gameObject) BuildProxyShape(c);
            RebuildBody(b);
            return;
        }
        if (layerChanged) {
            for (PhysicsProxy* c : b->children)
                if (c->gameObject == b->gameObject) c->layerBits = Physics::LayerBit(t.layer);
            RecomputeLayerBits(b);
            ApplyBodyMode(b);
            return;
        }
        btTransform w = BodyWorldFromTransform(b);
        b->body->setWorldTransform(w);
        if (b->mode != PhysicsBody::Mode::Kinematic) b->body->setInterpolationWorldTransform(w);
        if (b->mode == PhysicsBody::Mode::Dynamic) b->body->activate(true);
        UpdateBodyAabb(b);
        MarkMoved(b);
        return;
    }
    auto* p = static_cast<PhysicsProxy*>(e);
    if (layerChanged) p->layerBits = Physics::LayerBit(t.layer);
    if (!SameScale(p->transform->lossyScale(), p->scale)) {
        RebuildCollider(p->collider);
        return;
    }
    if (p->body) {
        // A collider on a child object of its body: keep its place inside the compound.
        PhysicsBody* b = p->body;
        if (layerChanged) {
            RecomputeLayerBits(b);
            ApplyBodyMode(b);
            return;
        }
        btTransform local = ChildLocal(b, p);
        const btTransform& old = b->compound->getChildTransform(p->childIndex);
        if ((local.getOrigin() - old.getOrigin()).length2() > 1e-10f ||
            (local.getRotation() - old.getRotation()).length2() > 1e-10f) {
            b->compound->updateChildTransform(p->childIndex, local, true);
            UpdateShapeReach(b);
            UpdateBodyAabb(b);
            MarkMoved(b);
        }
        return;
    }
    if (!p->object) return;
    if (layerChanged) {
        EraseStandalone(p);
        InsertStandalone(p);
    }
    MoveStandalone(p);
}

void PhysicsWorld::InsertStandalone(PhysicsProxy* p) {
    p->fatValid = false;
    world_->addCollisionObject(p->object.get(), (int)p->layerBits, -1);
    p->object->forceActivationState(ISLAND_SLEEPING);
    if (p->trigger) {
        // Held bodies must see triggers too: a copy of the trigger lives in the rest world.
        if (!p->twin) p->twin = std::make_unique<btCollisionObject>();
        btCollisionObject* t = p->twin.get();
        t->setCollisionShape(p->shape.get());
        t->setUserPointer(static_cast<PhysicsEntity*>(p));
        t->setUserIndex(kTwinObject);
        t->setCollisionFlags(p->object->getCollisionFlags());
        t->setWorldTransform(p->object->getWorldTransform());
        rest_->addCollisionObject(t, (int)p->layerBits, -1);
        t->forceActivationState(ISLAND_SLEEPING);
        ListTwin(p, true);
        restDirty_ = true;
    } else {
        p->twin.reset();
    }
}

void PhysicsWorld::EraseStandalone(PhysicsProxy* p) {
    if (p->twinStale) {
        p->twinStale = false;
        staleTwins_.erase(std::remove(staleTwins_.begin(), staleTwins_.end(), p), staleTwins_.end());
    }
    if (p->object && p->object->getBroadphaseHandle()) world_->removeCollisionObject(p->object.get());
    if (p->twin && p->twin->getBroadphaseHandle()) {
        rest_->removeCollisionObject(p->twin.get());
        restDirty_ = true;
    }
    ListTwin(p, false);
}

void PhysicsWorld::MoveStandalone(PhysicsProxy* p) {
    btTransform w = ShapeWorld(p);
    p->object->setWorldTransform(w);
    if (p->object->getBroadphaseHandle()) {
        // A collider that moves by its transform (a car, a walker's sensor): its box in the
        // tree reaches a little ahead, and a move inside it touches neither the tree nor the
        // pair search. Every test past the tree meets the exact shape, and a trigger's events
        // come from those tests, so they are the same.
        btVector3 lo, hi;
        p->shape->getAabb(w, lo, hi);
        if (!p->fatValid || !TestAabbInside(lo, hi, p->fatLo, p->fatHi)) {
            const float slack = p->trigger ? kMovedTriggerSlack : kMovedScenerySlack;
            const btVector3 pad(slack, slack, slack);
            p->fatLo = lo - pad;
            p->fatHi = hi + pad;
            p->fatValid = true;
            world_->getBroadphase()->setAabb(p->object->getBroadphaseHandle(), p->fatLo, p->fatHi, dispatcher_.get());
        }
    } else {
        world_->updateSingleAabb(p->object.get());
    }
    if (p->twin && p->twin->getBroadphaseHandle()) {
        if (TwinMatters(p)) {
            p->twin->setWorldTransform(w);
            rest_->updateSingleAabb(p->twin.get());
            restDirty_ = true;
        } else if (!p->twinStale) {
            // No held body could pair with it: the copy catches up when one could.
            p->twinStale = true;
            staleTwins_.push_back(p);
        }
    }
    MarkMoved(p);
}

bool PhysicsWorld::TwinMatters(const PhysicsProxy* p) const {
    return (CollideMask(p->layerBits) & heldLayers_) != 0 && (heldLayers_ & ~p->excludeBits) != 0;
}

void PhysicsWorld::AddHeldLayers(uint32_t bits) {
    if ((bits & ~heldLayers_) == 0) return;
    heldLayers_ |= bits;
    for (PhysicsProxy* p : staleTwins_) {
        p->twinStale = false;
        if (!p->twin || !p->twin->getBroadphaseHandle()) continue;
        p->twin->setWorldTransform(p->object->getWorldTransform());
        rest_->updateSingleAabb(p->twin.get());
        restDirty_ = true;
    }
    staleTwins_.clear();
}

void PhysicsWorld::UpdateBodyAabb(PhysicsBody* b) {
    if (!b->home) return;
    if (b->children.empty()) {
        // A body with no colliders of its own (a character's walking root) is on no layer and
        // pairs with nothing: its box moves without the search for new pairs.
        auto* bp = static_cast<btDbvtBroadphase*>(b->home->getBroadphase());
        const bool deferred = bp->m_deferedcollide;
        bp->m_deferedcollide = true;
        b->home->updateSingleAabb(b->body.get());
        bp->m_deferedcollide = deferred;
    } else {
        b->home->updateSingleAabb(b->body.get());
    }
    if (b->home == rest_.get()) restDirty_ = true;
}

// ---- shapes ----

btTransform PhysicsWorld::ShapeWorld(const PhysicsProxy* p) const {
    btTransform t;
    t.setOrigin(ToBt(p->transform->TransformPoint(p->centerLocal)));
    t.setRotation(ToBt(p->transform->rotation()));
    return t;
}

void PhysicsWorld::BuildProxyShape(PhysicsProxy* p) {
    p->shape.reset();
    p->shapeExtra.reset();
    p->meshData.reset();
    Vector3 s = p->transform->lossyScale();
    p->scale = s;
    btVector3 as = Abs(s);
    Collider* c = p->collider;
    p->centerLocal = Vector3::zero();
    auto capsule = [&](float radius, float height, int axis, Vector3 center) {
        p->centerLocal = center;
        float ax = axis == 0 ? as.x() : (axis == 1 ? as.y() : as.z());
        float o1 = axis == 0 ? as.y() : as.x();
        float o2 = axis == 2 ? as.y() : as.z();
        float r = std::max(std::fabs(radius) * std::max(o1, o2), kMinExtent);
        float h = std::max(std::fabs(height) * ax, 2 * r);
        float cyl = h - 2 * r;
        if (axis == 0)
            p->shape = std::make_unique<btCapsuleShapeX>(r, cyl);
        else if (axis == 2)
            p->shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
        else
            p->shape = std::make_unique<btCapsuleShape>(r, cyl);
    };
    if (auto* cc = dynamic_cast<CharacterController*>(c)) {
        capsule(cc->radius(), cc->height(), 1, cc->center());
    } else if (auto* box = dynamic_cast<BoxCollider*>(c)) {
        p->centerLocal = box->center();
        btVector3 half = Abs(box->size()) * as * 0.5f;
        half.setMax(btVector3(kMinExtent, kMinExtent, kMinExtent));
        auto shape = std::make_unique<btBoxShape>(half);
        // The margin lives inside the box and rounds its edges by that radius: keep it small so
        // queries near corners stay within a few millimetres of the sharp box.
        shape->setMargin(std::min(kBoxMargin, half[half.minAxis()] * 0.2f));
        p->shape = std::move(shape);
    } else if (auto* sph = dynamic_cast<SphereCollider*>(c)) {
        p->centerLocal = sph->center();
        float r = std::max(std::fabs(sph->radius()) * std::max(as.x(), std::max(as.y(), as.z())), kMinExtent);
        p->shape = std::make_unique<btSphereShape>(r);
    } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
        capsule(cap->radius(), cap->height(), cap->direction(), cap->center());
    } else if (auto* mc = dynamic_cast<MeshCollider*>(c)) {
        const auto& mesh = mc->mesh();
        if (!mesh) {
            // Code often adds the component and sets the mesh next: complain at the step if still empty.
            meshlessColliders_.push_back(Ref<Collider>(c));
            return;
        }
        std::string err = ValidateMesh(*mesh);
        if (err.empty() && mesh->triangleCount() == 0) err = "it has no triangles";
        if (!err.empty()) {
            Debug::LogError("MeshCollider on " + Describe(c) + ": mesh '" + mesh->name + "' is unusable: " + err);
            return;
        }
        if (mc->convex()) {
            auto hull = std::make_unique<btConvexHullShape>(&mesh->vertices[0].x, (int)mesh->vertices.size(),
                                                            (int)sizeof(Vector3));
            hull->setLocalScaling(as);
            hull->optimizeConvexHull();
            p->shape = std::move(hull);
        } else {
            p->meshData = MeshShapeFor(mesh);
            if (SameScale(Vector3(as.x(), as.y(), as.z()), Vector3::one())) {
                // Shared unscaled shape: wrap it so every proxy owns what it deletes.
                p->shape = std::make_unique<btScaledBvhTriangleMeshShape>(p->meshData->shape.get(),
                                                                          btVector3(1, 1, 1));
            } else {
                p->shape = std::make_unique<btScaledBvhTriangleMeshShape>(p->meshData->shape.get(), as);
            }
        }
    }
    if (p->shape) p->shape->setUserPointer(p);
}

static bool IsConcave(const PhysicsProxy* p) { return p->shape && p->shape->isConcave(); }

// ---- colliders ----

PhysicsBody* PhysicsWorld::RegisteredBodyFor(Collider* c) const {
    if (dynamic_cast<CharacterController*>(c)) return nullptr;  // moves by itself, never part of a body
    Rigidbody* rb = c->attachedRigidbody();
    return rb ? PhysicsAccess::Body(rb) : nullptr;
}

void PhysicsWorld::AddCollider(Collider* c) {
    if (PhysicsAccess::Proxy(c) || !c->gameObject()) return;
    auto* p = new PhysicsProxy();
    p->collider = c;
    p->transform = c->transform();
    p->gameObject = c->gameObject();
    p->serial = nextSerial_++;
    p->trigger = c->isTrigger();
    p->layerBits = Physics::LayerBit(p->gameObject->layer());
    p->excludeBits = (uint32_t)c->excludeLayers();
    PhysicsAccess::Proxy(c) = p;
    Rigidbody* rb = dynamic_cast<CharacterController*>(c) ? nullptr : c->attachedRigidbody();
    p->attachedRef = rb;
    BuildProxyShape(p);
    PhysicsBody* body = RegisteredBodyFor(c);
    if (body) p->ownerBody = body;
    if (body && !p->trigger && p->shape && !IsConcave(p))
        AttachToBody(p, body);
    else
        PlaceStandalone(p);
}

void PhysicsWorld::PlaceStandalone(PhysicsProxy* p) {
    if (!p->shape) {
        p->object.reset();
        return;
    }
    if (!p->object) p->object = std::make_unique<btCollisionObject>();
    btCollisionObject* o = p->object.get();
    o->setCollisionShape(p->shape.get());
    o->setUserPointer(static_cast<PhysicsEntity*>(p));
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (p->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o->setCollisionFlags(flags);
    o->setFriction(p->collider->friction());
    o->setRestitution(p->collider->bounciness());
    o->setWorldTransform(ShapeWorld(p));
    o->setInterpolationWorldTransform(o->getWorldTransform());
    InsertStandalone(p);
    Track(p, p->tracked, p->transform, p->gameObject);
}

void PhysicsWorld::RemoveCollider(Collider* c, bool notify) {
    PhysicsProxy* p = PhysicsAccess::Proxy(c);
    if (!p) return;
    PhysicsAccess::Proxy(c) = nullptr;
    if (p->body) {
        DetachFromBody(p);
    } else if (p->object) {
        EraseStandalone(p);
    }
    Untrack(p, p->tracked);
    p->dead = true;
    graveyard_.emplace_back(p);
    if (notify)
        DeliverTriggerExitPairsOf(p);
    else
        previous_.erase(std::remove_if(previous_.begin(), previous_.end(),
                                       [p](const PairRecord& r) { return r.a == p || r.b == p; }),
                        previous_.end());
}

void PhysicsWorld::RebuildCollider(Collider* c) {
    PhysicsProxy* p = PhysicsAccess::Proxy(c);
    if (!p) return;
    bool wasTrigger = p->trigger;
    p->trigger = c->isTrigger();
    p->excludeBits = (uint32_t)c->excludeLayers();
    if (p->body) {
        PhysicsBody* b = p->body;
        auto& ch = b->children;
        ch.erase(std::remove(ch.begin(), ch.end(), p), ch.end());
        p->body = nullptr;
        p->childIndex = -1;
        Untrack(p, p->tracked);
        BuildProxyShape(p);
        if (!p->trigger && p->shape && !IsConcave(p)) {
            AttachToBody(p, b);
        } else {
            RebuildBody(b);
            PlaceStandalone(p);
        }
    } else {
        if (p->object) EraseStandalone(p);
        Untrack(p, p->tracked);
        BuildProxyShape(p);
        PhysicsBody* body = RegisteredBodyFor(c);
        p->ownerBody = body;
        if (body && !p->trigger && p->shape && !IsConcave(p))
            AttachToBody(p, body);
        else
            PlaceStandalone(p);
    }
    // A solid that turns into a trigger (or back) ends the overlaps it had.
    if (wasTrigger != p->trigger) DeliverTriggerExitPairsOf(p);
}

void PhysicsWorld::AttachToBody(PhysicsProxy* p, PhysicsBody* b) {
    if (p->object) EraseStandalone(p);
    p->object.reset();
    p->twin.reset();
    p->body = b;
    p->ownerBody = b;
    b->children.push_back(p);
    if (p->gameObject != b->gameObject) Track(p, p->tracked, p->transform, p->gameObject);
    RebuildBody(b);
}

void PhysicsWorld::DetachFromBody(PhysicsProxy* p) {
    PhysicsBody* b = p->body;
    if (!b) return;
    auto& ch = b->children;
    ch.erase(std::remove(ch.begin(), ch.end(), p), ch.end());
    p->body = nullptr;
    p->childIndex = -1;
    Untrack(p, p->tracked);
    RebuildBody(b);
}

// ---- bodies ----

btTransform PhysicsWorld::BodyWorldFromTransform(const PhysicsBody* b) const {
    btTransform t;
    btQuaternion q = ToBt(b->transform->rotation());
    t.setRotation(q);
    t.setOrigin(ToBt(b->transform->position()) + t.getBasis() * b->comOffset);
    return t;
}

btTransform PhysicsWorld::ChildLocal(const PhysicsBody* b, const PhysicsProxy* p) const {
    return BodyWorldFromTransform(b).inverse() * ShapeWorld(p);
}

void PhysicsWorld::RecomputeLayerBits(PhysicsBody* b) {
    uint32_t bits = 0, exclude = b->children.empty() ? 0u : ~0u;
    for (PhysicsProxy* c : b->children) {
        bits |= c->layerBits;
        exclude &= c->excludeBits;
    }
    b->layerBits = bits;
    b->excludeBits = exclude;
}

void PhysicsWorld::AddBody(Rigidbody* rb) {
    if (PhysicsAccess::Body(rb) || !rb->gameObject()) return;
    auto* b = new PhysicsBody();
    b->isBody = true;
    b->ownerBody = b;
    b->rb = rb;
    b->transform = rb->transform();
    b->gameObject = rb->gameObject();
    b->depth = Depth(b->transform);
    PhysicsAccess::Body(rb) = b;
    for (Collider* c : b->gameObject->GetComponentsInChildren<Collider>()) {
        PhysicsProxy* p = PhysicsAccess::Proxy(c);
        if (!p || dynamic_cast<CharacterController*>(c) || c->attachedRigidbody() != rb) continue;
        p->attachedRef = rb;
        p->ownerBody = b;
        if (p->trigger || !p->shape || IsConcave(p)) {
            // Stays its own object; refresh its pairs so the same-body rule applies.
            if (p->object && !p->body) {
                EraseStandalone(p);
                InsertStandalone(p);
            }
            continue;
        }
        if (p->body) {
            PhysicsBody* old = p->body;
            auto& ch = old->children;
            ch.erase(std::remove(ch.begin(), ch.end(), p), ch.end());
            p->body = nullptr;
            Untrack(p, p->tracked);
            RebuildBody(old);
        } else if (p->object) {
            EraseStandalone(p);
            p->object.reset();
            p->twin.reset();
            Untrack(p, p->tracked);
        }
        p->body = b;
        b->children.push_back(p);
        if (p->gameObject != b->gameObject) Track(p, p->tracked, p->transform, p->gameObject);
    }
    RebuildBody(b);
    Track(b, b->tracked, b->transform, b->gameObject);
    jointsPending_ = true;
}

void PhysicsWorld::RebuildBody(PhysicsBody* b) {
    ++bodyShapes_;  // held groups look their members' listeners over again
    // Constraints hold frames relative to the centre of mass, which may move: rebuild them.
    std::vector<PhysicsJoint*> joints = b->joints;
    for (PhysicsJoint* j : joints) DestroyJointConstraint(j);
    if (b->inWorld) RemoveBodyFromWorld(b);

    // Centre of mass: volume-weighted centre of the solid colliders, in the object's rotated frame.
    btQuaternion objRot = ToBt(b->transform->rotation());
    btVector3 objPos = ToBt(b->transform->position());
    btTransform invRot(objRot.inverse());
    btVector3 sum(0, 0, 0);
    float wsum = 0;
    for (PhysicsProxy* c : b->children) {
        float v = ShapeVolume(c->shape.get());
        sum += (invRot * (ShapeWorld(c).getOrigin() - objPos)) * v;
        wsum += v;
    }
    b->comOffset = wsum > 0 ? sum / wsum : btVector3(0, 0, 0);

    auto compound = std::make_unique<btCompoundShape>(true, (int)std::max<size_t>(1, b->children.size()));
    btTransform bodyWorld = BodyWorldFromTransform(b);
    btTransform inv = bodyWorld.inverse();
    for (size_t i = 0; i < b->children.size(); ++i) {
        PhysicsProxy* c = b->children[i];
        c->childIndex = (int)i;
        compound->addChildShape(inv * ShapeWorld(c), c->shape.get());
    }
    static btSphereShape placeholder(0.05f);
    if (b->children.empty()) {
        btTransform id;
        id.setIdentity();
        compound->addChildShape(id, &placeholder);
    }
    RecomputeLayerBits(b);
    if (!b->body) {
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, compound.get());
        b->body = std::make_unique<btRigidBody>(info);
        b->body->setUserPointer(static_cast<PhysicsEntity*>(b));
    } else {
        b->body->setCollisionShape(compound.get());
    }
    b->compound = std::move(compound);
    UpdateShapeReach(b);
    b->body->setWorldTransform(bodyWorld);
    b->body->setInterpolationWorldTransform(bodyWorld);
    ApplyBodyMode(b);
}

void PhysicsWorld::RemoveBodyFromWorld(PhysicsBody* b) {
    if (!b->inWorld) return;
    for (PhysicsJoint* j : b->joints)
        if (j->inWorld) {
            world_->removeConstraint(j->constraint.get());
            j->inWorld = false;
        }
    if (b->home == world_.get()) {
        world_->removeRigidBody(b->body.get());
    } else {
        rest_->removeCollisionObject(b->body.get());
        restDirty_ = true;
    }
    b->home = nullptr;
    b->inWorld = false;
}

void PhysicsWorld::ApplyBodyMode(PhysicsBody* b) {
    Rigidbody* rb = b->rb;
    using Mode = PhysicsBody::Mode;
    Mode prev = b->mode;
    Mode m = (!PhysicsAccess::Started(rb) || PhysicsAccess::HeldAsleep(rb))
                 ? Mode::Held
                 : (rb->isKinematic() ? Mode::Kinematic : Mode::Dynamic);
    btRigidBody* body = b->body.get();
    // Leaving the simulation keeps the velocity for a later return.
    if (prev == Mode::Dynamic && m != Mode::Dynamic && !PhysicsAccess::HeldAsleep(rb)) {
        PhysicsAccess::StoredVelocity(rb) = FromBt(body->getLinearVelocity());
        PhysicsAccess::StoredAngularVelocity(rb) = FromBt(body->getAngularVelocity());
    }
    RemoveBodyFromWorld(b);
    if (b->promoted) {
        b->promoted = false;
        promoted_.erase(std::remove(promoted_.begin(), promoted_.end(), b), promoted_.end());
    }
    SetBodyList(b, m == Mode::Held);
    kinematic_.erase(std::remove(kinematic_.begin(), kinematic_.end(), b), kinematic_.end());
    if (m == Mode::Kinematic) kinematic_.push_back(b);

    int flags = body->getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (b->children.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    btVector3 zero(0, 0, 0);
    if (m == Mode::Dynamic) {
        float mass = std::max(rb->mass(), 1e-4f);
        btVector3 inertia(0, 0, 0);
        b->compound->calculateLocalInertia(mass, inertia);
        if (b->children.empty()) inertia = btVector3(0.4f, 0.4f, 0.4f) * mass * 0.25f;
        body->setMassProps(mass, inertia);
        body->setAngularFactor(rb->freezeRotation() ? 0.0f : 1.0f);
    } else {
        body->setMassProps(0, zero);
        flags |= m == Mode::Kinematic ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    }
    body->setCollisionFlags(flags);
    body->updateInertiaTensor();
    body->setDamping(1.0f - std::exp(-std::max(rb->drag(), 0.0f)), 1.0f - std::exp(-std::max(rb->angularDrag(), 0.0f)));
    if (!b->children.empty()) {
        body->setFriction(b->children[0]->collider->friction());
        body->setRestitution(b->children[0]->collider->bounciness());
    }
    int bflags = body->getFlags();
    body->setFlags(rb->useGravity() ? (bflags & ~BT_DISABLE_WORLD_GRAVITY) : (bflags | BT_DISABLE_WORLD_GRAVITY));
    btTransform w = BodyWorldFromTransform(b);
    if (m != Mode::Dynamic || prev != Mode::Dynamic) {
        body->setWorldTransform(w);
        body->setInterpolationWorldTransform(w);
    }

    if (m == Mode::Held) {
        AddHeldLayers(b->layerBits);
        rest_->addCollisionObject(body, (int)b->layerBits, -1);
        b->home = rest_.get();
        restDirty_ = true;
    } else {
        world_->addRigidBody(body, (int)b->layerBits, -1);
        b->home = world_.get();
    }
    b->inWorld = true;
    b->mode = m;
    b->mover = m != Mode::Held;
    body->setGravity(rb->useGravity() && m == Mode::Dynamic ? ToBt(gravity_) : zero);
    switch (m) {
        case Mode::Held:
            body->setLinearVelocity(zero);
            body->setAngularVelocity(zero);
            body->forceActivationState(ISLAND_SLEEPING);
            RemoveDynamic(b);
            break;
        case Mode::Kinematic:
            body->setLinearVelocity(zero);
            body->setAngularVelocity(zero);
            body->forceActivationState(DISABLE_DEACTIVATION);
            RemoveDynamic(b);
            break;
        case Mode::Dynamic:
            if (prev != Mode::Dynamic) {
                body->setLinearVelocity(ToBt(PhysicsAccess::StoredVelocity(rb)));
                body->setAngularVelocity(rb->freezeRotation() ? zero : ToBt(PhysicsAccess::StoredAngularVelocity(rb)));
                PhysicsAccess::StoredVelocity(rb) = Vector3::zero();
                PhysicsAccess::StoredAngularVelocity(rb) = Vector3::zero();
                body->forceActivationState(ACTIVE_TAG);
                body->activate(true);
            } else if (!body->isActive()) {
                body->forceActivationState(ISLAND_SLEEPING);
            }
            if (rb->freezeRotation()) body->setAngularVelocity(zero);
            AddDynamic(b);
            break;
        default:
            break;
    }
    UpdateBodyAabb(b);
    MarkMoved(b);
    UpdateJoints(b);
}

void PhysicsWorld::AddDynamic(PhysicsBody* b) {
    if (b->simIndex >= 0) return;
    // Parents first, so a child's pose is written after its parent moved it.
    auto it = std::upper_bound(dynamic_.begin(), dynamic_.end(), b,
                               [](const PhysicsBody* x, const PhysicsBody* y) { return x->depth < y->depth; });
    dynamic_.insert(it, b);
    for (size_t i = 0; i < dynamic_.size(); ++i) dynamic_[i]->simIndex = (int)i;
}

void PhysicsWorld::RemoveDynamic(PhysicsBody* b) {
    if (b->simIndex < 0) return;
    dynamic_.erase(dynamic_.begin() + b->simIndex);
    b->simIndex = -1;
    for (size_t i = 0; i < dynamic_.size(); ++i) dynamic_[i]->simIndex = (int)i;
}

void PhysicsWorld::RefreshBody(Rigidbody* rb) {
    if (PhysicsBody* b = PhysicsAccess::Body(rb)) ApplyBodyMode(b);
}

void PhysicsWorld::RemoveBody(Rigidbody* rb) {
    PhysicsBody* b = PhysicsAccess::Body(rb);
    if (!b) return;
    if (b->mode == PhysicsBody::Mode::Dynamic) {
        PhysicsAccess::StoredVelocity(rb) = FromBt(b->body->getLinearVelocity());
        PhysicsAccess::StoredAngularVelocity(rb) = FromBt(b->body->getAngularVelocity());
    }
    std::vector<PhysicsJoint*> joints = b->joints;
    for (PhysicsJoint* j : joints) DestroyJointConstraint(j);
    RemoveBodyFromWorld(b);
    RemoveDynamic(b);
    Untrack(b, b->tracked);
    kinematic_.erase(std::remove(kinematic_.begin(), kinematic_.end(), b), kinematic_.end());
    promoted_.erase(std::remove(promoted_.begin(), promoted_.end(), b), promoted_.end());
    PhysicsAccess::Body(rb) = nullptr;
    // Its colliders carry on as static colliders (or join a body further up).
    std::vector<PhysicsProxy*> children = std::move(spareProxies_);
    children.swap(b->children);
    b->children.clear();
    for (PhysicsProxy* p : children) {
        p->body = nullptr;
        p->childIndex = -1;
        p->ownerBody = nullptr;
        Untrack(p, p->tracked);
        PhysicsBody* up = RegisteredBodyFor(p->collider);
        if (up && up != b) {
            p->ownerBody = up;
            AttachToBody(p, up);
        } else {
            PlaceStandalone(p);
        }
    }
    for (Tracked& t : tracked_)
        if (!t.entity->isBody && t.entity->ownerBody == b) {
            auto* p = static_cast<PhysicsProxy*>(t.entity);
            p->ownerBody = nullptr;
            if (p->object) {
                EraseStandalone(p);
                InsertStandalone(p);
            }
        }
    children.clear();
    spareProxies_ = std::move(children);
    b->body.reset();
    b->compound.reset();
    // The entity may still sit in movedList_ until the next step clears it.
    bodyGraveyard_.emplace_back(b);
}

// ---- joints ----

void PhysicsWorld::AddJoint(CharacterJoint* j) {
    if (PhysicsAccess::Joint(j)) return;
    auto* pj = new PhysicsJoint();
    pj->joint = j;
    PhysicsAccess::Joint(j) = pj;
    // Built at the next step, so fields set right after AddComponent count.
    joints_.push_back(pj);
    jointsPending_ = true;
}

void PhysicsWorld::RemoveJoint(CharacterJoint* j) {
    PhysicsJoint* pj = PhysicsAccess::Joint(j);
    if (!pj) return;
    DestroyJointConstraint(pj);
    PhysicsAccess::Joint(j) = nullptr;
    joints_.erase(std::remove(joints_.begin(), joints_.end(), pj), joints_.end());
    delete pj;
}

void PhysicsWorld::DestroyJointConstraint(PhysicsJoint* j) {
    if (j->inWorld) world_->removeConstraint(j->constraint.get());
    j->inWorld = false;
    j->constraint.reset();
    for (PhysicsBody* b : {j->a, j->b})
        if (b) b->joints.erase(std::remove(b->joints.begin(), b->joints.end(), j), b->joints.end());
    j->a = j->b = nullptr;
    j->needsBodies = true;
    jointsPending_ = true;
}

void PhysicsWorld::BuildJoint(PhysicsJoint* pj) {
    CharacterJoint* j = pj->joint;
    Rigidbody* own = j->GetComponent<Rigidbody>();
    PhysicsBody* a = own ? PhysicsAccess::Body(own) : nullptr;
    if (!a) return;  // waits for the body on its object
    PhysicsBody* b = nullptr;
    if (j->connectedBody) {
        b = PhysicsAccess::Body(j->connectedBody.get());
        if (!b) return;  // waits for the connected body
        if (b == a) {
            Debug::LogError("CharacterJoint on " + Describe(j) + " is connected to its own body; ignored");
            return;
        }
    }
    Transform* t = j->transform();
    btVector3 anchor = ToBt(t->TransformPoint(j->anchor));
    btVector3 x = ToBt(t->TransformDirection(j->axis));
    if (x.length2() < 1e-10f) x = btVector3(1, 0, 0);
    x.normalize();
    btVector3 y = ToBt(t->TransformDirection(j->swingAxis));
    y -= x * x.dot(y);
    if (y.length2() < 1e-10f) {
        btVector3 z;
        btPlaneSpace1(x, y, z);
    }
    y.normalize();
    btVector3 z = x.cross(y);
    btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    // Bullet's twist range is symmetric: centre the frame on the middle of the designer's range.
    float lo = j->lowTwistLimit * Mathf::Deg2Rad, hi = j->highTwistLimit * Mathf::Deg2Rad;
    if (hi < lo) std::swap(lo, hi);
    btMatrix3x3 centre(btQuaternion(btVector3(1, 0, 0), -(lo + hi) * 0.5f));
    btTransform frameWorld(basis * centre, anchor);
    btTransform frameA = a->body->getWorldTransform().inverse() * frameWorld;
    btTransform frameWorldB(basis, anchor);
    btRigidBody& rbB = b ? *b->body : btTypedConstraint::getFixedBody();
    btTransform frameB = b ? b->body->getWorldTransform().inverse() * frameWorldB : frameWorldB;
    pj->constraint = std::make_unique<btConeTwistConstraint>(*a->body, rbB, frameA, frameB);
    pj->constraint->setLimit(std::fabs(j->swing2Limit) * Mathf::Deg2Rad, std::fabs(j->swing1Limit) * Mathf::Deg2Rad,
                             (hi - lo) * 0.5f);
    pj->a = a;
    pj->b = b;
    pj->needsBodies = false;
    a->joints.push_back(pj);
    if (b) b->joints.push_back(pj);
    UpdateJoints(a);
}

void PhysicsWorld::UpdateJoints(PhysicsBody* b) {
    using Mode = PhysicsBody::Mode;
    // A ragdoll lying on the ground never quite stops: its light limbs keep turning a little
    // against their joint limits. Jointed bodies park below a looser turn rate, as Bullet's own
    // ragdoll does, so a fallen body costs nothing once it has come to rest.
    const bool jointed = std::any_of(b->joints.begin(), b->joints.end(), [](const PhysicsJoint* j) { return j->constraint != nullptr; });
    if (b->body) b->body->setSleepingThresholds(kSleepLinear, jointed ? kJointedSleepAngular : kSleepAngular);
    for (PhysicsJoint* j : b->joints) {
        if (!j->constraint) continue;
        bool aIn = j->a && j->a->inWorld, bIn = !j->b || j->b->inWorld;
        // A joint between two held bodies costs the solver for nothing: it waits outside.
        bool simulated = (j->a && j->a->mode == Mode::Dynamic) || (j->b && j->b->mode == Mode::Dynamic);
        bool want = aIn && bIn && simulated;
        if (want && !j->inWorld) {
            world_->addConstraint(j->constraint.get(), !j->joint->enableCollision);
            j->inWorld = true;
        } else if (!want && j->inWorld) {
            world_->removeConstraint(j->constraint.get());
            j->inWorld = false;
        }
    }
}

// ---- stepping ----

PhysicsProxy* PhysicsWorld::ProxyOf(const btCollisionObject* o, int childIndex) {
    auto* e = static_cast<PhysicsEntity*>(o->getUserPointer());
    if (!e) return nullptr;
    if (!e->isBody) return static_cast<PhysicsProxy*>(e);
    auto* b = static_cast<PhysicsBody*>(e);
    if (b->children.empty()) return nullptr;
    if (childIndex < 0 || childIndex >= (int)b->children.size()) childIndex = 0;
    return b->children[childIndex];
}

void PhysicsWorld::Step(float dt) {
    ++steps_;
    for (const Ref<Collider>& c : meshlessColliders_) {
        auto* mc = dynamic_cast<MeshCollider*>(c.get());
        if (mc && PhysicsAccess::Proxy(mc) && !mc->mesh())
            Debug::LogError("MeshCollider on " + Describe(mc) + " has no mesh; it collides with nothing");
    }
    meshlessColliders_.clear();
    PollMoving();
    if (jointsPending_) {
        jointsPending_ = false;
        for (size_t i = 0; i < joints_.size(); ++i)
            if (joints_[i]->needsBodies) BuildJoint(joints_[i]);
    }
    for (PhysicsBody* b : dynamic_) {
        b->wasActive = b->body->isActive();
        b->preVelocity = b->body->getLinearVelocity();
        // A body with a turn limit is held to it from step to step (a spin given in the last
        // step turned it once at the full rate: Bullet bounds a step's turn anyway).
        const float maxTurn = b->rb ? b->rb->maxAngularVelocity() : 0.0f;
        if (maxTurn > 0 && b->wasActive) {
            const btVector3 w = b->body->getAngularVelocity();
            const btScalar w2 = w.length2();
            if (w2 > maxTurn * maxTurn) b->body->setAngularVelocity(w * (maxTurn / std::sqrt(w2)));
        }
    }
    if (groupsStale_) RebuildGroups();
    PromoteNearMovers(dt);
    SyncHeldNearTriggers();
    if (restDirty_) {
        // Held bodies meet only trigger copies here, and only after something moved.
        restDirty_ = false;
        restBroadphase_->calculateOverlappingPairs(restDispatcher_.get());
        restDispatcher_->dispatchAllCollisionPairs(restBroadphase_->getOverlappingPairCache(), rest_->getDispatchInfo(),
                                                   restDispatcher_.get());
    }
    world_->stepSimulation(dt, 0, dt);
    for (PhysicsEntity* e : movedList_) e->moved = false;
    movedList_.clear();
    graveyard_.clear();
    bodyGraveyard_.clear();

    for (size_t i = 0; i < dynamic_.size(); ++i) {
        PhysicsBody* b = dynamic_[i];
        if (!b->wasActive && !b->body->isActive()) continue;
        const btTransform& w = b->body->getWorldTransform();
        Quaternion rot = FromBt(w.getRotation());
        Vector3 pos = FromBt(w.getOrigin() - w.getBasis() * b->comOffset);
        b->transform->SetPositionAndRotation(pos, rot);
        if (b->tracked >= 0) tracked_[b->tracked].version = b->transform->version();
    }
    CollectPairs();
    DeliverEvents();
}

// Looks the members' objects over for the behaviours that may hear them (as HeardBits does for
// one collider, for the whole group at once).
void PhysicsWorld::ListGroupListeners(HeldGroup& g) {
    // Lists of groups that were made again pile up behind; past a bound all are made afresh.
    if (listenObjects_.size() > 64 + 4 * held_.size() || groupListeners_.size() > 64 + 4 * held_.size()) {
        listenObjects_.clear();
        groupListeners_.clear();
        for (HeldGroup& other : groups_) other.listenMadeAt = 0;
    }
    g.objectsBegin = (uint32_t)listenObjects_.size();
    g.listenersBegin = (uint32_t)groupListeners_.size();
    for (uint32_t i = g.begin; i < g.end; ++i)
        for (const PhysicsProxy* c : groupMembers_[i]->children)
            for (const GameObject* go : {static_cast<const GameObject*>(c->gameObject), BodyObjectOf(c)}) {
                if (!go) continue;
                const auto& comps = go->components();
                listenObjects_.push_back({go, (uint32_t)comps.size(), comps.empty() ? ObjectHandle{} : comps.back()->handle()});
                for (const auto& comp : comps) {
                    const TypeInfo* ti = comp->typeInfo();
                    if (ti && !(ti->callbacks & kCbContactEvents)) continue;
                    auto* b = ti ? static_cast<Behaviour*>(comp.get()) : dynamic_cast<Behaviour*>(comp.get());
                    if (b) groupListeners_.push_back({b, ti ? ti->callbacks : kCbContactEvents});
                }
            }
    g.objectsEnd = (uint32_t)listenObjects_.size();
    g.listenersEnd = (uint32_t)groupListeners_.size();
    g.listenMadeAt = bodyShapes_;
}

// Whether the members' listeners hear triggers, taken once per step. Which behaviours may hear
// them is kept while the members keep their colliders and the objects their components.
bool PhysicsWorld::GroupHearsTriggers(HeldGroup& g) {
    if (g.heardStep != steps_) {
        bool same = g.listenMadeAt == bodyShapes_;
        for (uint32_t i = g.objectsBegin; same && i < g.objectsEnd; ++i) {
            const ListenedObject& o = listenObjects_[i];
            same = SameComponents(o.go, o.count, o.last);
        }
        if (!same) ListGroupListeners(g);
        uint32_t bits = 0;
        for (uint32_t i = g.listenersBegin; i < g.listenersEnd; ++i)
            if (groupListeners_[i].behaviour->isActiveAndEnabled()) bits |= groupListeners_[i].bits;
        g.heardStep = steps_;
        g.heardBits = bits;
    }
    return (g.heardBits & kCbTrigger) != 0;
}

namespace {
struct NearHeld : btBroadphaseAabbCallback {
    std::vector<PhysicsBody*>* out;
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* e = static_cast<PhysicsEntity*>(o->getUserPointer());
        // A stale body's group is away from the mover (else it would have been brought up to date).
        if (e && e->isBody && !static_cast<PhysicsBody*>(e)->stale) out->push_back(static_cast<PhysicsBody*>(e));
        return true;
    }
};
}  // namespace

// Held bodies wait in the rest world, out of the step's way. When a moving body comes near,
// they join the main world for a while as immovable obstacles, so a crate lands on a sleeping
// character and a kinematic bullet meets its bones.
void PhysicsWorld::PromoteNearMovers(float dt) {
    if (rest_->getNumCollisionObjects() > 0) {
        std::vector<PhysicsBody*>& found = promoteScratch_;
        found.clear();
        NearHeld cb;
        cb.out = &found;
        auto probe = [&](PhysicsBody* b) {
            btVector3 lo, hi;
            b->body->getAabb(lo, hi);
            btVector3 sweep = b->body->getLinearVelocity() * dt;
            lo.setMin(lo + sweep);
            hi.setMax(hi + sweep);
            btVector3 pad(kPromotePadding, kPromotePadding, kPromotePadding);
            lo -= pad;
            hi += pad;
            SyncHeldNearBox(lo, hi);
            restBroadphase_->aabbTest(lo, hi, cb);
            if (!promoted_.empty()) {
                moverBoxes_.push_back(lo);
                moverBoxes_.push_back(hi);
            }
        };
        moverBoxes_.clear();
        // Only movers with solid colliders can run into anything.
        for (PhysicsBody* b : dynamic_)
            if (b->body->isActive() && !b->children.empty()) probe(b);
        for (PhysicsBody* b : kinematic_)
            if (!b->children.empty()) probe(b);
        for (PhysicsBody* h : found) {
            if (h->mode != PhysicsBody::Mode::Held || h->promoted) continue;
            h->promotedStep = steps_;
            Promote(h);
        }
    }
    for (size_t i = 0; i < promoted_.size();) {
        PhysicsBody* h = promoted_[i];
        if (h->promotedStep != steps_) {
            btVector3 lo, hi;
            h->body->getAabb(lo, hi);
            for (size_t k = 0; k + 1 < moverBoxes_.size(); k += 2)
                if (TestAabbAgainstAabb2(lo, hi, moverBoxes_[k], moverBoxes_[k + 1])) h->promotedStep = steps_;
        }
        if (steps_ - h->promotedStep > kPromoteSteps) {
            Demote(h);  // removes it from promoted_
        } else {
            ++i;
        }
    }
}

void PhysicsWorld::Promote(PhysicsBody* b) {
    rest_->removeCollisionObject(b->body.get());
    restDirty_ = true;
    world_->addRigidBody(b->body.get(), (int)b->layerBits, -1);
    b->body->forceActivationState(ISLAND_SLEEPING);
    b->home = world_.get();
    b->mover = false;
    b->promoted = true;
    promoted_.push_back(b);
}

void PhysicsWorld::Demote(PhysicsBody* b) {
    world_->removeRigidBody(b->body.get());
    rest_->addCollisionObject(b->body.get(), (int)b->layerBits, -1);
    b->body->forceActivationState(ISLAND_SLEEPING);
    b->home = rest_.get();
    restDirty_ = true;
    b->promoted = false;
    promoted_.erase(std::remove(promoted_.begin(), promoted_.end(), b), promoted_.end());
}

void PhysicsWorld::CollectPairs() {
    current_.clear();
    for (btCollisionDispatcher* d : {dispatcher_.get(), restDispatcher_.get()}) {
    int n = d->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = d->getManifoldByIndexInternal(i);
        int np = m->getNumContacts();
        if (np == 0) continue;
        auto* ea = static_cast<const PhysicsEntity*>(m->getBody0()->getUserPointer());
        auto* eb = static_cast<const PhysicsEntity*>(m->getBody1()->getUserPointer());
        if (!ea || !eb) continue;
        bool trigger = ea->trigger || eb->trigger;
        float limit = trigger ? 0.0f : kContactOffset;
        int first = -1;
        for (int k = 0; k < np; ++k)
            if (m->getContactPoint(k).getDistance() < limit) {
                first = k;
                break;
            }
        if (first < 0) continue;
        const btManifoldPoint& pt = m->getContactPoint(first);
        PhysicsProxy* pa = ProxyOf(m->getBody0(), pt.m_index0);
        PhysicsProxy* pb = ProxyOf(m->getBody1(), pt.m_index1);
        if (!pa || !pb || pa == pb || pa->dead || pb->dead) continue;
        if (pa->serial > pb->serial) std::swap(pa, pb);
        current_.push_back({(uint64_t(pa->serial) << 32) | pb->serial, pa, pb, trigger, m});
    }
    }
    std::sort(current_.begin(), current_.end());
}

namespace {
enum class TriggerKind { Enter, Stay, Exit };

void SendTrigger(TriggerKind kind, const PhysicsProxy* self, const PhysicsProxy* other) {
    Collider* oc = other->collider;
    // Stay comes every step of an overlap: only those that override it hear it.
    ForReceivers(self, kind == TriggerKind::Stay ? kCbTriggerStay : kCbTrigger, [&](Behaviour* b) {
        switch (kind) {
            case TriggerKind::Enter: b->OnTriggerEnter(oc); break;
            case TriggerKind::Stay: b->OnTriggerStay(oc); break;
            case TriggerKind::Exit: b->OnTriggerExit(oc); break;
        }
    });
}

Vector3 VelocityOf(const PhysicsProxy* p) {
    const PhysicsBody* b = p->body;
    if (!b) return Vector3::zero();
    if (b->mode == PhysicsBody::Mode::Dynamic) return FromBt(b->preVelocity);
    if (b->mode == PhysicsBody::Mode::Kinematic) return FromBt(b->body->getLinearVelocity());
    return Vector3::zero();
}

const btCollisionObject* ObjectOf(const PhysicsProxy* p) {
    return p->body ? static_cast<const btCollisionObject*>(p->body->body.get()) : p->object.get();
}
}  // namespace

void PhysicsWorld::DeliverEvents() {
    std::vector<PairEvent>& events = events_;
    std::vector<PairRecord>& next = next_;
    events.clear();
    next.clear();
    size_t i = 0, j = 0;
    while (i < current_.size() || j < previous_.size()) {
        if (j >= previous_.size() || (i < current_.size() && current_[i].key < previous_[j].key)) {
            size_t k = i;
            while (k < current_.size() && current_[k].key == current_[i].key) ++k;
            events.push_back({1, current_[i], i, k});
            next.push_back(current_[i]);
            i = k;
        } else if (i >= current_.size() || previous_[j].key < current_[i].key) {
            if (previous_[j].trigger) events.push_back({0, previous_[j], 0, 0});
            ++j;
        } else {
            size_t k = i;
            while (k < current_.size() && current_[k].key == current_[i].key) ++k;
            if (current_[i].trigger) events.push_back({2, current_[i], i, k});
            next.push_back(current_[i]);
            i = k;
            ++j;
        }
    }
    // The state is final before any callback runs, so a collider switched off from a callback
    // finds its pairs and reports their exits itself.
    previous_.swap(next);
    if (events.empty()) return;
    const std::vector<PairRecord>& cur = current_;  // only the next step rebuilds it
    for (const PairEvent& ev : events) {
        PhysicsProxy* a = ev.rec.a;
        PhysicsProxy* b = ev.rec.b;
        if (a->dead || b->dead) continue;
        if (ev.rec.trigger) {
            TriggerKind kind = ev.kind == 0 ? TriggerKind::Exit : (ev.kind == 1 ? TriggerKind::Enter : TriggerKind::Stay);
            // A side none of whose running behaviours override the callback is passed over
            // without a look at its components (most zones hear enters and exits, not stays).
            const uint32_t need = kind == TriggerKind::Stay ? kCbTriggerStay : kCbTrigger;
            if (HeardBits(a) & need) SendTrigger(kind, a, b);
            if (!a->dead && !b->dead && (HeardBits(b) & need)) SendTrigger(kind, b, a);
            continue;
        }
        if (ev.kind != 1) continue;
        for (int side = 0; side < 2; ++side) {
            PhysicsProxy* self = side == 0 ? a : b;
            PhysicsProxy* other = side == 0 ? b : a;
            if (self->dead || other->dead) break;
            // One record serves every contact event: its list of points keeps its storage.
            Collision& col = collisionScratch_;
            col.contacts.clear();
            col.collider = other->collider;
            col.gameObject = other->gameObject;
            col.rigidbody = other->body ? Ref<Rigidbody>(other->body->rb) : other->attachedRef;
            col.transform = other->transform;
            col.relativeVelocity = VelocityOf(self) - VelocityOf(other);
            for (size_t r = ev.begin; r < ev.end; ++r) {
                const btPersistentManifold* m = cur[r].manifold;
                bool selfIs0 = ObjectOf(self) == m->getBody0();
                for (int k = 0; k < m->getNumContacts(); ++k) {
                    const btManifoldPoint& pt = m->getContactPoint(k);
                    if (pt.getDistance() >= kContactOffset) continue;
                    ContactPoint cp;
                    cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
                    cp.normal = FromBt(selfIs0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB);
                    cp.separation = pt.getDistance();
                    cp.thisCollider = self->collider;
                    cp.otherCollider = other->collider;
                    col.contacts.push_back(cp);
                }
            }
            if (col.contacts.empty()) break;
            ForReceivers(self, kCbCollision, [&](Behaviour* beh) { beh->OnCollisionEnter(col); });
        }
    }
}

void PhysicsWorld::DeliverTriggerExitPairsOf(PhysicsProxy* p) {
    std::vector<PairRecord> mine;
    for (const PairRecord& r : previous_)
        if ((r.a == p || r.b == p) && r.trigger) mine.push_back(r);
    previous_.erase(std::remove_if(previous_.begin(), previous_.end(),
                                   [p](const PairRecord& r) { return r.a == p || r.b == p; }),
                    previous_.end());
    if (mine.empty()) return;
    for (const PairRecord& r : mine) {
        PhysicsProxy* other = r.a == p ? r.b : r.a;
        if (other->dead && other != p) continue;
        SendTrigger(TriggerKind::Exit, other, p);
        SendTrigger(TriggerKind::Exit, p, other);
    }
}
