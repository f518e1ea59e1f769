// Ray, sweep and overlap queries. The ray path is the hot one (the aim ray every frame, AI
// probes): no allocation, layer and trigger filtering inside Bullet's broadphase callback.
#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

namespace {

// Bullet's default convex ray test (sub-simplex) drifts by millimetres; the GJK cast lands on
// the surface, which a sniper's hit point needs.
constexpr unsigned kRayFlags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;

// Bullet's no-contact-response flag is tested first, so the user pointer is read only for objects
// that carry it; such an object must point to a PhysicsEntity, since the pointer is not checked
// for null. Both the flag and the entity's own trigger mark are needed for a yes.
bool IsTriggerObject(const btCollisionObject* o) {
    return (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0 &&
           static_cast<const PhysicsEntity*>(o->getUserPointer())->trigger;
}

// Broadphase-level test shared by every query: the object's layer bits (a body carries the
// union of its colliders') against the mask, and the trigger rule.
bool PassesFilter(const btBroadphaseProxy* proxy, uint32_t mask, bool hitTriggers) {
    // One shared bit is enough: a body with colliders on layers 1 and 2 has group bits 6, so a
    // mask of 4 lets it through here even if the ray later strikes the child on layer 1.
    // ChildPasses settles that case.
    if (!((uint32_t)proxy->m_collisionFilterGroup & mask)) return false;
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    // The casts and overlaps run over both worlds with one callback, so without this test a
    // trigger with a copy would be looked at twice.
    if (o->getUserIndex() == kTwinObject) return false;
    // Held bodies the query's reach did not bring up to date are elsewhere by now.
    if (PhysicsWorld::IsStale(o)) return false;
    return hitTriggers || !IsTriggerObject(o);
}

// A body's children may sit on different layers: check the one actually struck.
bool ChildPasses(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info, uint32_t mask,
                 int& child) {
    // A standalone collider has no child index, so -1 goes on to ProxyOf with its object; its
    // layer was already settled by PassesFilter.
    child = -1;
    auto* e = static_cast<const PhysicsEntity*>(o->getUserPointer());
    if (!e->isBody) return true;
    auto* b = static_cast<const PhysicsBody*>(e);
    // For a compound, Bullet reports the index of the struck child in m_triangleIndex. Missing
    // shape info is read as child 0, and an index outside children rejects the hit rather than
    // reading past the vector.
    child = info ? info->m_triangleIndex : 0;
    if (child < 0 || child >= (int)b->children.size()) return false;
    return (b->children[child]->layerBits & mask) != 0;
}

// Keeps the nearest accepted hit. The same instance is handed to both worlds in turn, and
// m_closestHitFraction carries over: after a hit at 0.4 in the first world, one at 0.6 in the
// second is dropped and one at 0.25 replaces it.
struct ClosestRay : btCollisionWorld::RayResultCallback {
    uint32_t mask;
    bool hitTriggers;
    int child = -1;
    btVector3 normal{0, 0, 0};
    ClosestRay(uint32_t m, bool t) : mask(m), hitTriggers(t) { m_flags |= kRayFlags; }
    bool needsCollision(btBroadphaseProxy* proxy) const override { return PassesFilter(proxy, mask, hitTriggers); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int c;
        // The object, child and normal must belong to the same hit as the fraction, so a hit that
        // is no nearer changes none of them. On a tie the first one reported stays.
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        // Returning the old fraction leaves the ray at its present length, so a child on an
        // unwanted layer does not hide what lies behind it.
        if (!ChildPasses(r.m_collisionObject, r.m_localShapeInfo, mask, c)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        child = c;
        normal = WorldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorldSpace);
        return r.m_hitFraction;
    }
};

// One raw hit of AllRays. The fraction is relative to the cast's length and becomes a distance
// only in RaycastAll, which also turns object and child into a collider.
struct RayHitRecord {
    const btCollisionObject* object;
    int child;
    float fraction;
    btVector3 normal;
};

// Collects each accepted hit instead of the nearest. Unlike ClosestRay it never lowers
// m_closestHitFraction, which stays at its initial 1, so Bullet keeps testing the whole length of
// the ray.
struct AllRays : btCollisionWorld::RayResultCallback {
    uint32_t mask;
    bool hitTriggers;
    std::vector<RayHitRecord> hits;
    AllRays(uint32_t m, bool t) : mask(m), hitTriggers(t) { m_flags |= kRayFlags; }
    bool needsCollision(btBroadphaseProxy* proxy) const override { return PassesFilter(proxy, mask, hitTriggers); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int c;
        if (!ChildPasses(r.m_collisionObject, r.m_localShapeInfo, mask, c)) return m_closestHitFraction;
        m_collisionObject = r.m_collisionObject;
        btVector3 n = WorldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorldSpace);
        // Hits are stored in the order Bullet visits objects, which is not the order along the
        // ray; the caller has to sort them.
        hits.push_back({r.m_collisionObject, c, r.m_hitFraction, n});
        return m_closestHitFraction;
    }
};

// The sweep counterpart of ClosestRay, with the same carry-over of the nearest fraction between
// worlds. It also keeps the contact point, because that cannot be worked out from the fraction
// alone: the fraction tells where the sphere's centre stopped.
struct ClosestSweep : btCollisionWorld::ConvexResultCallback {
    uint32_t mask;
    bool hitTriggers;
    const btCollisionObject* object = nullptr;
    int child = -1;
    btVector3 normal{0, 0, 0}, point{0, 0, 0};
    ClosestSweep(uint32_t m, bool t) : mask(m), hitTriggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return PassesFilter(proxy, mask, hitTriggers); }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        int c;
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        if (!ChildPasses(r.m_hitCollisionObject, r.m_localShapeInfo, mask, c)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        object = r.m_hitCollisionObject;
        child = c;
        normal = WorldNormal(r.m_hitCollisionObject, r.m_hitNormalLocal, normalInWorldSpace);
        // Despite its name, Bullet fills this member in world space for convex sweeps, so it needs
        // no transform.
        point = r.m_hitPointLocal;
        return r.m_hitFraction;
    }
};

// Gathers what touches the probe object. With stopAtFirst it only has to set found, and out may be
// null; otherwise out receives each collider once, however many contact points Bullet reports for
// it.
struct SphereOverlap : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self;
    uint32_t mask;
    bool hitTriggers;
    bool stopAtFirst;
    std::vector<Collider*>* out;
    bool found = false;
    SphereOverlap(const btCollisionObject* s, uint32_t m, bool t, bool first, std::vector<Collider*>* o)
        : self(s), mask(m), hitTriggers(t), stopAtFirst(first), out(o) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Once something is found, the remaining candidates are turned away before their costly
        // narrow-phase test.
        if (stopAtFirst && found) return false;
        return PassesFilter(proxy, mask, hitTriggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet also reports points that are close but still apart. A distance of 0 or less means
        // touching or overlapping, so exact contact counts as an overlap.
        if (cp.getDistance() > 0) return 0;
        // Bullet may pass the probe as either side of the pair, so the other object and its child
        // index must be picked together from the same side.
        bool selfIs0 = w0->getCollisionObject() == self;
        const btCollisionObject* other = selfIs0 ? w1->getCollisionObject() : w0->getCollisionObject();
        int index = selfIs0 ? index1 : index0;
        auto* e = static_cast<const PhysicsEntity*>(other->getUserPointer());
        if (!e) return 0;
        if (e->isBody) {
            auto* b = static_cast<const PhysicsBody*>(e);
            // The broadphase test saw only the union of the body's layers, so the touched child is
            // checked against the mask here, as ChildPasses does for casts.
            if (index < 0 || index >= (int)b->children.size() || !(b->children[index]->layerBits & mask)) return 0;
        }
        PhysicsProxy* p = PhysicsWorld::ProxyOf(other, index);
        if (!p) return 0;
        found = true;
        if (out && std::find(out->begin(), out->end(), p->collider) == out->end()) out->push_back(p->collider);
        return 0;
    }
};

// Infinite rays are clipped to the world's bounds so the hit fraction keeps its precision.
float RayLength(PhysicsWorld& w, Vector3 origin, Vector3 dir, float maxDistance) {
    if (std::isfinite(maxDistance)) return maxDistance;
    btVector3 lo, hi, rlo, rhi;
    w.bullet()->getBroadphase()->getBroadphaseAabb(lo, hi);
    w.rest()->getBroadphase()->getBroadphaseAabb(rlo, rhi);
    // Bodies at rest live in their own world, so the box has to cover both; otherwise a ray could
    // end short of a held body outside the simulated world's bounds.
    lo.setMin(rlo);
    hi.setMax(rhi);
    float tmax = 0;
    // Takes the farthest slab exit over the axes, which may overshoot the box but does not stop
    // inside it. With x bounds -50 to 80, origin 0 and direction (1, 0, 0), t1 is -50 and t2 is
    // 80; y and z are skipped, and the length becomes 81.
    for (int a = 0; a < 3; ++a) {
        float o = origin[a], d = dir[a];
        float far = 0;
        // An axis the ray hardly moves along would divide by almost zero and give a huge or
        // undefined exit distance.
        if (std::fabs(d) < 1e-12f) continue;
        float t1 = (lo[a] - o) / d, t2 = (hi[a] - o) / d;
        far = std::max(t1, t2);
        tmax = std::max(tmax, far);
    }
    // The extra unit keeps a surface lying right on the bounds within the ray. A ray pointing away
    // from the box still gets length 1, and the cap matches the reach used by SyncAlong.
    return std::min(std::max(tmax, 0.0f) + 1.0f, 1e6f);
}

void FillHit(RaycastHit& hit, PhysicsProxy* p, Vector3 point, btVector3 normal, float distance) {
    hit.point = point;
    float len = normal.length();
    // A zero normal is passed on as zero, since dividing by its length would yield NaN.
    hit.normal = len > 0 ? FromBt(normal / len) : Vector3::zero();
    hit.distance = distance;
    hit.collider = p->collider;
    hit.transform = p->transform;
    // A compound child reports the body that holds it now; a standalone collider falls back on the
    // rigidbody noted at registration.
    hit.rigidbody = p->body ? Ref<Rigidbody>(p->body->rb) : p->attachedRef;
}

// Checks a cast's input and yields the unit direction, so that fractions times length are world
// distances: (0, 0, 5) becomes (0, 0, 1). On false, dir is left untouched.
bool PrepareRay(Vector3 direction, float maxDistance, Vector3& dir) {
    float len = direction.magnitude();
    // The comparisons are negated so that NaN fails them too. An infinite maxDistance passes and
    // is clipped later by RayLength.
    if (!(len > 1e-12f) || !(maxDistance > 0)) return false;
    dir = direction / len;
    return true;
}

// Brings the world up to date along a cast (an infinite one as far as any world reaches),
// before its length is clipped to the world's bounds.
void SyncAlong(PhysicsWorld& w, Vector3 origin, Vector3 dir, float maxDistance, float radius) {
    // Infinity times a zero direction component would be NaN, so an infinite cast uses a finite
    // reach no shorter than any length RayLength can clip it to.
    const float reach = std::isfinite(maxDistance) ? maxDistance : 1e6f;
    w.SyncForSegment(ToBt(origin), ToBt(origin + dir * reach), radius);
}

}  // namespace

// Finds the nearest hit over both worlds: sync along the ray, clip its length, then test each
// world with one callback. The hit is written only on success, so on false the caller's value
// stands.
bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    Vector3 dir;
    if (!PrepareRay(direction, maxDistance, dir)) return false;
    PhysicsWorld& w = PhysicsWorld::Get();
    SyncAlong(w, origin, dir, maxDistance, 0);
    float length = RayLength(w, origin, dir, maxDistance);
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    ClosestRay cb(layerMask, triggers == QueryTriggerInteraction::Collide);
    w.bullet()->rayTest(from, to, cb);
    w.rest()->rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    PhysicsProxy* p = PhysicsWorld::ProxyOf(cb.m_collisionObject, cb.child);
    if (!p) return false;
    // The fraction is relative to the clipped length, not to maxDistance: 0.5 of a ray clipped to
    // 81 is a distance of 40.5.
    float d = cb.m_closestHitFraction * length;
    FillHit(hit, p, origin + dir * d, cb.normal, d);
    return true;
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask,
                                            QueryTriggerInteraction triggers) {
    std::vector<RaycastHit> out;
    Vector3 dir;
    if (!PrepareRay(direction, maxDistance, dir)) return out;
    PhysicsWorld& w = PhysicsWorld::Get();
    SyncAlong(w, origin, dir, maxDistance, 0);
    float length = RayLength(w, origin, dir, maxDistance);
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    AllRays cb(layerMask, triggers == QueryTriggerInteraction::Collide);
    w.bullet()->rayTest(from, to, cb);
    w.rest()->rayTest(from, to, cb);
    // The hits of the two worlds arrive one world after the other; sorting merges them from near
    // to far. The duplicate check below relies on this to keep the nearest hit of each collider,
    // such as 0.2 rather than 0.3 for the two sides of a closed mesh.
    std::sort(cb.hits.begin(), cb.hits.end(),
              [](const RayHitRecord& a, const RayHitRecord& b) { return a.fraction < b.fraction; });
    for (const RayHitRecord& r : cb.hits) {
        PhysicsProxy* p = PhysicsWorld::ProxyOf(r.object, r.child);
        if (!p) continue;
        // One hit per collider: a closed mesh reports its far side too.
        bool seen = false;
        for (const RaycastHit& h : out)
            if (h.collider.get() == p->collider) seen = true;
        if (seen) continue;
        RaycastHit hit;
        float d = r.fraction * length;
        FillHit(hit, p, origin + dir * d, r.normal, d);
        out.push_back(hit);
    }
    return out;
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                            QueryTriggerInteraction triggers) {
    return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, triggers);
}

bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit, float maxDistance,
                         uint32_t layerMask, QueryTriggerInteraction triggers) {
    Vector3 dir;
    if (!PrepareRay(direction, maxDistance, dir) || !(radius > 0)) return false;
    PhysicsWorld& w = PhysicsWorld::Get();
    // The radius widens the synced region, because the sphere can touch held bodies that its
    // centre line misses.
    SyncAlong(w, origin, dir, maxDistance, radius);
    float length = RayLength(w, origin, dir, maxDistance);
    btSphereShape sphere(radius);
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    from.setOrigin(ToBt(origin));
    to.setOrigin(ToBt(origin + dir * length));
    ClosestSweep cb(layerMask, triggers == QueryTriggerInteraction::Collide);
    w.bullet()->convexSweepTest(&sphere, from, to, cb);
    w.rest()->convexSweepTest(&sphere, from, to, cb);
    if (!cb.hasHit() || !cb.object) return false;
    PhysicsProxy* p = PhysicsWorld::ProxyOf(cb.object, cb.child);
    if (!p) return false;
    // The distance is how far the sphere's centre travelled, while the point is where its surface
    // touched, so the point does not in general equal origin + dir * distance.
    FillHit(hit, p, FromBt(cb.point), cb.normal, cb.m_closestHitFraction * length);
    return true;
}

namespace {
bool Overlap(Vector3 center, float radius, uint32_t mask, QueryTriggerInteraction triggers, bool first,
             std::vector<Collider*>* out) {
    // Rejects negative, NaN and infinite radii; zero is allowed and is raised to 1e-4 below, so
    // that a point query still has a shape to test.
    if (!(radius >= 0) || !std::isfinite(radius)) return false;
    PhysicsWorld& w = PhysicsWorld::Get();
    w.SyncForSegment(ToBt(center), ToBt(center), std::max(radius, 1e-4f));
    btSphereShape sphere(std::max(radius, 1e-4f));
    // The probe lives on the stack and is not added to either world; contactTest needs just its
    // shape and pose.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    btTransform t;
    t.setIdentity();
    t.setOrigin(ToBt(center));
    probe.setWorldTransform(t);
    SphereOverlap cb(&probe, mask, triggers == QueryTriggerInteraction::Collide, first, out);
    w.bullet()->contactTest(&probe, cb);
    // A yes-or-no query that is already answered skips the second world, while a full listing must
    // visit both.
    if (!(first && cb.found)) w.rest()->contactTest(&probe, cb);
    return cb.found;
}
}  // namespace

std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius, uint32_t layerMask,
                                              QueryTriggerInteraction triggers) {
    std::vector<Collider*> out;
    Overlap(center, radius, layerMask, triggers, false, &out);
    return out;
}

bool Physics::CheckSphere(Vector3 center, float radius, uint32_t layerMask, QueryTriggerInteraction triggers) {
    return Overlap(center, radius, layerMask, triggers, true, nullptr);
}

// These forward to PhysicsWorld::Get, so even the plain reads create the world if nothing has used
// it yet.
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { PhysicsWorld::Get().SetIgnoreLayers(a, b, ignore); }
bool Physics::GetIgnoreLayerCollision(int a, int b) { return PhysicsWorld::Get().IgnoresLayers(a, b); }
void Physics::ResetLayerCollisions() { PhysicsWorld::Get().ResetLayers(); }
Vector3 Physics::gravity() { return PhysicsWorld::Get().gravity(); }
void Physics::SetGravity(Vector3 g) { PhysicsWorld::Get().SetGravity(g); }
void Physics::SyncTransforms() { PhysicsWorld::Get().SyncTransforms(); }

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    Vector3 dir;
    if (!PrepareRay(ray.direction, maxDistance, dir)) return false;
    PhysicsWorld& w = PhysicsWorld::Get();
    SyncAlong(w, ray.origin, dir, maxDistance, 0);
    PhysicsProxy* p = proxy_;
    // There is nothing to test while the collider is unregistered or its shape was unusable.
    if (!p || !p->shape) return false;
    float length = RayLength(w, ray.origin, dir, maxDistance);
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    from.setOrigin(ToBt(ray.origin));
    to.setOrigin(ToBt(ray.origin + dir * length));
    const btCollisionObject* obj = p->body ? static_cast<const btCollisionObject*>(p->body->body.get()) : p->object.get();
    // A compound child has no object of its own, so its pose is the body's world transform times
    // the child's local one. The order matters: the local transform applies first.
    btTransform world = p->body ? p->body->body->getWorldTransform() * p->body->compound->getChildTransform(p->childIndex)
                                : p->object->getWorldTransform();
    ClosestRay cb(Physics::kAllLayers, true);
    // Tests this one shape at the given pose without going through a broadphase, so other
    // colliders in front of it do not block the ray.
    btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(obj), p->shape.get(), world, cb);
    if (!cb.hasHit()) return false;
    float d = cb.m_closestHitFraction * length;
    FillHit(hit, p, ray.origin + dir * d, cb.normal, d);
    return true;
}
