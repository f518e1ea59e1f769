// The capsule mover: sweep-and-slide in three passes (step up, across, down), the way a
// walking character expects: it climbs kerbs up to stepOffset, slides along walls, stands on
// slopes up to slopeLimit and never ends inside what it touched.
#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsWorld.h"
#include "platform/Time.h"

namespace {

constexpr int kSlideIterations = 4;

struct MoverSweep : btCollisionWorld::ConvexResultCallback {
    const Transform* self;
    uint32_t mask;
    btVector3 dir;
    const btCollisionObject* object = nullptr;
    btVector3 normal{0, 0, 0};
    MoverSweep(const Transform* s, uint32_t m, btVector3 d) : self(s), mask(m), dir(d) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!((uint32_t)proxy->m_collisionFilterGroup & mask)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* e = static_cast<const PhysicsEntity*>(o->getUserPointer());
        return e && !e->trigger && o->getUserIndex() != kTwinObject;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        auto* e = static_cast<const PhysicsEntity*>(r.m_hitCollisionObject->getUserPointer());
        PhysicsProxy* p = PhysicsWorld::ProxyOf(r.m_hitCollisionObject, e && e->isBody ? child : -1);
        // Its own object and children (hit boxes, ragdoll parts) never block the character.
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        if (!p || p->transform->IsChildOf(self) || !(p->layerBits & mask)) return m_closestHitFraction;
        btVector3 n = WorldNormal(r.m_hitCollisionObject, r.m_hitNormalLocal, normalInWorldSpace);
        // Surfaces we are leaving (touching from inside) do not stop the move.
        if (n.dot(dir) > 0) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        object = r.m_hitCollisionObject;
        normal = n;
        return r.m_hitFraction;
    }
};

struct PenetrationProbe : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe;
    const Transform* self;
    uint32_t mask;
    float deepest = 0;
    btVector3 push{0, 0, 0};
    PenetrationProbe(const btCollisionObject* p, const Transform* s, uint32_t m) : probe(p), self(s), mask(m) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!((uint32_t)proxy->m_collisionFilterGroup & mask)) return false;
        auto* e = static_cast<const PhysicsEntity*>(static_cast<const btCollisionObject*>(proxy->m_clientObject)->getUserPointer());
        return e && !e->trigger;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        float d = cp.getDistance();
        if (d >= deepest) return 0;
        bool probeIs0 = w0->getCollisionObject() == probe;
        const btCollisionObject* other = probeIs0 ? w1->getCollisionObject() : w0->getCollisionObject();
        auto* e = static_cast<const PhysicsEntity*>(other->getUserPointer());
        PhysicsProxy* p = PhysicsWorld::ProxyOf(other, e && e->isBody ? (probeIs0 ? index1 : index0) : -1);
        if (!p || p->transform->IsChildOf(self)) return 0;
        deepest = d;
        // normalWorldOnB points from B toward A: push the probe away from the other side.
        push = (probeIs0 ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB) * -d;
        return 0;
    }
};

struct Capsule {
    btCapsuleShape shape;
    float radius, halfHeight;
    Capsule(float r, float h) : shape(r, std::max(h - 2 * r, 0.0f)), radius(r), halfHeight(h * 0.5f) {}
};

btTransform At(const btVector3& p) {
    btTransform t;
    t.setIdentity();
    t.setOrigin(p);
    return t;
}

// Sweeps from pos by delta; returns the fraction reached (1 when free) and the hit normal.
float Sweep(PhysicsWorld& w, Capsule& c, const Transform* self, uint32_t mask, const btVector3& pos,
            const btVector3& delta, btVector3& normal) {
    if (delta.length2() < 1e-12f) return 1.0f;
    MoverSweep cb(self, mask, delta.normalized());
    w.bullet()->convexSweepTest(&c.shape, At(pos), At(pos + delta), cb, 0.0f);
    w.rest()->convexSweepTest(&c.shape, At(pos), At(pos + delta), cb, 0.0f);
    if (!cb.object) return 1.0f;
    normal = cb.normal.length2() > 0 ? cb.normal.normalized() : btVector3(0, 1, 0);
    return cb.m_closestHitFraction;
}

// Moves pos along delta until blocked; leaves skin between the capsule and the obstacle.
bool MoveAlong(PhysicsWorld& w, Capsule& c, const Transform* self, uint32_t mask, float skin, btVector3& pos,
               const btVector3& delta, btVector3& normal) {
    float len = delta.length();
    if (len < 1e-6f) return false;
    float f = Sweep(w, c, self, mask, pos, delta, normal);
    if (f >= 1.0f) {
        pos += delta;
        return false;
    }
    float travel = std::max(0.0f, f * len - skin);
    pos += delta * (travel / len);
    return true;
}

}  // namespace

void CharacterController::SetRadius(float r) {
    radius_ = std::isfinite(r) ? std::fabs(r) : 0.5f;
    RebuildShape();
}
void CharacterController::SetHeight(float h) {
    height_ = std::isfinite(h) ? std::fabs(h) : 2.0f;
    RebuildShape();
}
void CharacterController::SetCenter(Vector3 c) {
    center_ = c;
    RebuildShape();
}

CollisionFlags CharacterController::Move(Vector3 motion) {
    PhysicsWorld& w = PhysicsWorld::Get();
    Transform* t = transform();
    Vector3 start = t->position();
    float dt = Time::deltaTime();
    if (motion.sqrMagnitude() < minMoveDistance * minMoveDistance) {
        velocity_ = Vector3::zero();
        return collisionFlags_;
    }
    Vector3 s = t->lossyScale();
    float r = std::max(radius_ * std::max(std::fabs(s.x), std::fabs(s.z)), 1e-3f);
    float h = std::max(height_ * std::fabs(s.y), 2 * r);
    Capsule cap(r, h);
    // Skin must stay well below the radius or sweeps start inside what they touch.
    float skin = Mathf::Clamp(skinWidth, 1e-3f, r * 0.5f);
    uint32_t mask = w.CollideMask(Physics::LayerBit(gameObject()->layer()));
    Vector3 centreWorld = t->TransformPoint(center_);
    // Every probe below stays within a few capsule heights of the way: the world is brought up
    // to date that far (pushes out of overlaps, the step up, the slide, the ground probe).
    w.SyncForSegment(ToBt(centreWorld), ToBt(centreWorld + motion), 4 * h + 2 * skin + 1.0f);
    Vector3 offset = centreWorld - start;
    btVector3 pos = ToBt(centreWorld);
    const btVector3 up(0, 1, 0);
    const float walkable = std::cos(Mathf::Clamp(slopeLimit, 0.0f, 90.0f) * Mathf::Deg2Rad);
    int flags = CollisionNone;

    // Get out of anything the capsule already overlaps (spawned inside, pushed by a body).
    {
        btCollisionObject probe;
        probe.setCollisionShape(&cap.shape);
        for (int i = 0; i < 3; ++i) {
            probe.setWorldTransform(At(pos));
            PenetrationProbe pp(&probe, t, mask);
            w.bullet()->contactTest(&probe, pp);
            w.rest()->contactTest(&probe, pp);
            if (pp.deepest > -1e-4f) break;
            pos += pp.push * 1.01f;
        }
    }

    btVector3 horizontal(motion.x, 0, motion.z);
    float vertical = motion.y;
    btVector3 n;

    // 1. Up: the step height (when walking from the ground) and any upward motion.
    float stepUp = (horizontal.length2() > 0 && isGrounded() && vertical <= 0)
                       ? std::min(std::max(stepOffset, 0.0f), h * 0.5f)
                       : 0.0f;
    float rise = stepUp + std::max(vertical, 0.0f);
    float risen = 0;
    if (rise > 0) {
        btVector3 before = pos;
        if (MoveAlong(w, cap, t, mask, skin, pos, up * rise, n) && vertical > 0) flags |= CollisionAbove;
        risen = (pos - before).y();
    }
    float stepped = std::min(risen, stepUp);

    // 2. Across: slide along what blocks the way.
    btVector3 remaining = horizontal;
    for (int i = 0; i < kSlideIterations && remaining.length2() > 1e-10f; ++i) {
        btVector3 before = pos;
        if (!MoveAlong(w, cap, t, mask, skin, pos, remaining, n)) break;
        remaining -= (pos - before);
        if (n.y() < walkable) {
            flags |= CollisionSides;
            n.setY(std::min(n.y(), 0.0f));  // a wall must not lift the character
            if (n.length2() > 1e-8f) n.normalize();
        }
        remaining -= n * remaining.dot(n);
    }

    // 3. Down: undo the step, fall by the downward motion, and probe for ground just below.
    float fall = stepped + std::max(-vertical, 0.0f);
    float probe = fall + 2 * skin;
    btVector3 ground;
    float f = Sweep(w, cap, t, mask, pos, -up * probe, ground);
    if (f < 1.0f) {
        float reach = std::max(0.0f, f * probe - skin);
        pos -= up * std::min(reach, fall);
        if (ground.y() >= walkable) {
            flags |= CollisionBelow;
        } else {
            // Too steep to stand on: slide down its face with what is left of the fall.
            flags |= CollisionSides;
            btVector3 slide = -up * std::max(fall - reach, 0.0f);
            slide -= ground * slide.dot(ground);
            MoveAlong(w, cap, t, mask, skin, pos, slide, n);
        }
    } else {
        pos -= up * fall;
    }

    Vector3 end = FromBt(pos) - offset;
    t->SetPosition(end);
    velocity_ = dt > 0 ? (end - start) / dt : Vector3::zero();
    collisionFlags_ = (CollisionFlags)flags;
    return collisionFlags_;
}

bool CharacterController::SimpleMove(Vector3 speed) {
    float dt = Time::deltaTime();
    if (isGrounded())
        fallSpeed_ = 0;
    else
        fallSpeed_ += Physics::gravity().y * dt;
    Move(Vector3(speed.x * dt, fallSpeed_ * dt, speed.z * dt));
    return isGrounded();
}

void CharacterController::Reflect(Reflector<CharacterController>& r) {
    r.base<Collider>()
        .field("center", &CharacterController::center_, &CharacterController::SetCenter).unit("units")
        .field("radius", &CharacterController::radius_, &CharacterController::SetRadius).min(0).unit("units")
        .field("height", &CharacterController::height_, &CharacterController::SetHeight).min(0).unit("units")
        .field("slopeLimit", &CharacterController::slopeLimit).range(0, 90).unit("deg")
        .field("stepOffset", &CharacterController::stepOffset).min(0).unit("units")
        .field("skinWidth", &CharacterController::skinWidth).min(0).unit("units")
        .field("minMoveDistance", &CharacterController::minMoveDistance).min(0).unit("units");
}

LONGSHOT_COMPONENT(CharacterController)
