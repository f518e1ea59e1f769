// Colliders, rigid bodies and joints: fields, reflection and their hooks into the world.
#include <cmath>
#include <string>

#include "engine/physics/PhysicsWorld.h"
#include "platform/Debug.h"

namespace {
PhysicsWorld& W() { return PhysicsWorld::Get(); }
// The sign is dropped, not clamped: -2 becomes 2. NaN and infinity become 0, so neither reaches
// Bullet through a setter that uses this.
float NonNegative(float v) { return std::isfinite(v) ? std::fabs(v) : 0.0f; }
Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
}  // namespace

// ---- Collider ----

Collider::~Collider() { W().RemoveCollider(this, false); }

// AddCollider copies the trigger flag, layer and excluded layers into a new proxy and returns
// early if one exists, so a repeated call adds nothing.
void Collider::OnEnable() { W().AddCollider(this); }
// With true, overlaps still open get their OnTriggerExit during this call. The destructor passes
// false, which drops the pairs without any callback. After the first removal the proxy is gone and
// later calls do nothing.
void Collider::OnDisable() { W().RemoveCollider(this, true); }
void Collider::OnDestroy() { W().RemoveCollider(this, true); }

// Does nothing while the collider has no proxy. Setters may therefore run on a disabled collider:
// the fields are read when it is next added.
void Collider::RebuildShape() { W().RebuildCollider(this); }

// The rebuild also moves the collider: a trigger leaves its body's compound and becomes an object
// of its own, and a solid may join the body again. Overlaps from before the switch are ended
// there.
void Collider::SetIsTrigger(bool on) {
    if (on == isTrigger_) return;
    isTrigger_ = on;
    RebuildShape();
}

void Collider::SetFriction(float f) {
    friction_ = NonNegative(f);
    RebuildShape();
}

void Collider::SetBounciness(float b) {
    bounciness_ = Mathf::Clamp01(b);
    RebuildShape();
}

// Excluded layers are tested when a broadphase pair forms, so the collider has to be inserted
// again. A rigid body excludes only what all its solid colliders exclude: masks 0b0110 and 0b0011
// leave 0b0010.
void Collider::SetExcludeLayers(int mask) {
    if (mask == excludeLayers_) return;
    excludeLayers_ = mask;
    RebuildShape();
}

// The Rigidbody found may have no body in the world, which RegisteredBodyFor checks separately.
Rigidbody* Collider::attachedRigidbody() const {
    if (!gameObject()) return nullptr;
    return gameObject()->GetComponentInParent<Rigidbody>();
}

Bounds Collider::bounds() const {
    PhysicsWorld& w = W();
    // A held body's group holds the origin of each member: a point there brings it up to date.
    const PhysicsProxy* p = proxy_;
    const btVector3 at = ToBt((p && p->body ? p->body->transform : transform())->position());
    w.SyncForSegment(at, at, 0);
    // Read after the sync, which may have rebuilt the shape. Without a shape (a MeshCollider with
    // no mesh, say) the result is a point at the object's position.
    if (!p || !p->shape) return Bounds{transform()->position(), Vector3::zero()};
    // Compound children are placed relative to the centre of mass, which is also the body's
    // origin, so the two transforms chain to the shape's world pose.
    btTransform t = p->body ? p->body->body->getWorldTransform() * p->body->compound->getChildTransform(p->childIndex)
                            : p->object->getWorldTransform();
    btVector3 lo, hi;
    p->shape->getAabb(t, lo, hi);
    Bounds b;
    b.center = FromBt((lo + hi) * 0.5f);
    // Extents are half sizes: lo.x = -1 and hi.x = 3 give centre 1 and extent 2.
    b.extents = FromBt((hi - lo) * 0.5f);
    return b;
}

void Collider::Reflect(Reflector<Collider>& r) {
    r.field("isTrigger", &Collider::isTrigger_, &Collider::SetIsTrigger)
        .field("friction", &Collider::friction_, &Collider::SetFriction).min(0)
        .field("bounciness", &Collider::bounciness_, &Collider::SetBounciness).range(0, 1)
        .field("excludeLayers", &Collider::excludeLayers_, &Collider::SetExcludeLayers);
}

// The centre is in the object's local space and so turns and scales with it. On a rigid body it
// also shifts the centre of mass, which RebuildBody weighs by the volume of each collider's
// bounding box.
void BoxCollider::SetCenter(Vector3 c) {
    center_ = c;
    RebuildShape();
}
// A zero side is accepted: BuildProxyShape raises each scaled half extent to at least 0.001.
void BoxCollider::SetSize(Vector3 s) {
    size_ = Abs(s);
    RebuildShape();
}
void BoxCollider::Reflect(Reflector<BoxCollider>& r) {
    r.base<Collider>()
        .field("center", &BoxCollider::center_, &BoxCollider::SetCenter).unit("units")
        .field("size", &BoxCollider::size_, &BoxCollider::SetSize).min(0).unit("units");
}

void SphereCollider::SetCenter(Vector3 c) {
    center_ = c;
    RebuildShape();
}
// The largest scale axis wins, as the shape must stay round: radius 0.5 at scale (1, 2, 3) becomes
// 1.5.
void SphereCollider::SetRadius(float r) {
    radius_ = NonNegative(r);
    RebuildShape();
}
void SphereCollider::Reflect(Reflector<SphereCollider>& r) {
    r.base<Collider>()
        .field("center", &SphereCollider::center_, &SphereCollider::SetCenter).unit("units")
        .field("radius", &SphereCollider::radius_, &SphereCollider::SetRadius).min(0).unit("units");
}

void CapsuleCollider::SetCenter(Vector3 c) {
    center_ = c;
    RebuildShape();
}
void CapsuleCollider::SetRadius(float r) {
    radius_ = NonNegative(r);
    RebuildShape();
}
// The height includes both caps. Radius 0.5 and height 2 leave a straight part of 1; height 0.6 is
// raised to 1 and leaves none. That limit is applied when the shape is built, so radius and height
// can be set in either order.
void CapsuleCollider::SetHeight(float h) {
    height_ = NonNegative(h);
    RebuildShape();
}
void CapsuleCollider::SetDirection(int axis) {
    if (axis < 0 || axis > 2) {
        Debug::LogError("CapsuleCollider on '" + (gameObject() ? gameObject()->name() : std::string("?")) +
                        "': direction must be 0 (X), 1 (Y) or 2 (Z), got " + std::to_string(axis));
        // The previous direction and shape stay in force.
        return;
    }
    direction_ = axis;
    RebuildShape();
}
void CapsuleCollider::Reflect(Reflector<CapsuleCollider>& r) {
    r.base<Collider>()
        .field("center", &CapsuleCollider::center_, &CapsuleCollider::SetCenter).unit("units")
        .field("radius", &CapsuleCollider::radius_, &CapsuleCollider::SetRadius).min(0).unit("units")
        .field("height", &CapsuleCollider::height_, &CapsuleCollider::SetHeight).min(0).unit("units")
        .field("direction", &CapsuleCollider::direction_, &CapsuleCollider::SetDirection).range(0, 2);
}

// A null mesh leaves the collider without a shape, and the next step logs an error if it is still
// missing. The triangle shape points straight into the mesh's vertex and index arrays, so these
// must not change while it is in use.
void MeshCollider::SetMesh(std::shared_ptr<const Mesh> m) {
    mesh_ = std::move(m);
    RebuildShape();
}
// Only a convex hull can join a rigid body's compound. A triangle mesh below a Rigidbody stays a
// separate static object.
void MeshCollider::SetConvex(bool on) {
    convex_ = on;
    RebuildShape();
}
void MeshCollider::Reflect(Reflector<MeshCollider>& r) {
    r.base<Collider>()
        .field("mesh", &MeshCollider::mesh_, &MeshCollider::SetMesh)
        .field("convex", &MeshCollider::convex_, &MeshCollider::SetConvex);
}

// ---- Rigidbody ----

namespace {
// Null means the body is absent, held or kinematic. Callers then fall back on the stored fields or
// the transform.
PhysicsBody* DynamicBody(const Rigidbody* rb, PhysicsBody* b) {
    return b && b->mode == PhysicsBody::Mode::Dynamic ? b : nullptr;
}
}  // namespace

Rigidbody::~Rigidbody() { W().RemoveBody(this); }

// Until this flag is set ApplyBodyMode keeps the body held, so the refresh is what lets it
// simulate.
void Rigidbody::Start() {
    started_ = true;
    W().RefreshBody(this);
}

void Rigidbody::OnEnable() {
    // A designer's "asleep from the start" must hold before anything can wake it.
    if (startAsleep_ && !started_) heldAsleep_ = true;
    W().AddBody(this);
}
// A simulated body's velocities are saved before removal. Its colliders carry on as static ones or
// join a body further up.
void Rigidbody::OnDisable() { W().RemoveBody(this); }
void Rigidbody::OnDestroy() { W().RemoveBody(this); }

void Rigidbody::SetMass(float m) {
    // Bullet takes mass 0 for a static body, and AddForce divides by this value, hence the floor.
    mass_ = std::isfinite(m) ? std::max(m, 1e-4f) : 1.0f;
    W().RefreshBody(this);
}
// ApplyBodyMode turns drag into Bullet's damping as 1 - exp(-drag): drag 1 loses about 63% of the
// speed per second.
void Rigidbody::SetDrag(float d) {
    drag_ = NonNegative(d);
    W().RefreshBody(this);
}
void Rigidbody::SetAngularDrag(float d) {
    angularDrag_ = NonNegative(d);
    W().RefreshBody(this);
}
// Needs no refresh, since Step reads it each time. Zero means no limit. With limit 7, a spin of 14
// is halved about the same axis.
void Rigidbody::SetMaxAngularVelocity(float w) { maxAngularVelocity_ = std::isfinite(w) ? std::max(w, 0.0f) : 0.0f; }
void Rigidbody::SetUseGravity(bool on) {
    if (on == useGravity_) return;
    useGravity_ = on;
    if (PhysicsBody* b = DynamicBody(this, body_)) {
        int flags = b->body->getFlags();
        // The flag keeps later changes of world gravity off this body; the gravity it already has
        // must be set separately.
        b->body->setFlags(on ? (flags & ~BT_DISABLE_WORLD_GRAVITY) : (flags | BT_DISABLE_WORLD_GRAVITY));
        b->body->setGravity(on ? ToBt(W().gravity()) : btVector3(0, 0, 0));
    }
}
// Turning kinematic stores the velocities, and they are given back when the body is simulated
// again.
void Rigidbody::SetIsKinematic(bool on) {
    if (on == isKinematic_) return;
    isKinematic_ = on;
    W().RefreshBody(this);
}
void Rigidbody::SetFreezeRotation(bool on) {
    if (on == freezeRotation_) return;
    freezeRotation_ = on;
    W().RefreshBody(this);
}

Vector3 Rigidbody::velocity() const {
    // A held body's Bullet velocity is zeroed, so the stored one is reported instead.
    if (body_ && body_->mode != PhysicsBody::Mode::Held) return FromBt(body_->body->getLinearVelocity());
    return velocity_;
}
void Rigidbody::SetVelocity(Vector3 v) {
    // Must come before the body is looked up: waking can turn a held body into a simulated one.
    WakeUp();
    if (PhysicsBody* b = DynamicBody(this, body_)) {
        b->body->setLinearVelocity(ToBt(v));
        b->body->activate(true);
    } else {
        velocity_ = v;
    }
}
Vector3 Rigidbody::angularVelocity() const {
    if (body_ && body_->mode != PhysicsBody::Mode::Held) return FromBt(body_->body->getAngularVelocity());
    return angularVelocity_;
}
void Rigidbody::SetAngularVelocity(Vector3 w) {
    WakeUp();
    // Bullet's setter ignores the angular factor that freezes rotation, so the spin is cleared by
    // hand.
    if (freezeRotation_) w = Vector3::zero();
    if (PhysicsBody* b = DynamicBody(this, body_)) {
        b->body->setAngularVelocity(ToBt(w));
        b->body->activate(true);
    } else {
        angularVelocity_ = w;
    }
}
Vector3 Rigidbody::position() const {
    if (PhysicsBody* b = DynamicBody(this, body_)) {
        const btTransform& w = b->body->getWorldTransform();
        // Undoes BodyWorldFromTransform. With the origin at (0, 5, 0), offset (0, 1, 0) and a
        // quarter turn about Z, the turned offset is (-1, 0, 0) and the result (1, 5, 0). A
        // transform just moved by code shows here only after a poll.
        return FromBt(w.getOrigin() - w.getBasis() * b->comOffset);
    }
    return transform()->position();
}
Quaternion Rigidbody::rotation() const {
    if (PhysicsBody* b = DynamicBody(this, body_)) return FromBt(b->body->getWorldTransform().getRotation());
    return transform()->rotation();
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    WakeUp();
    PhysicsBody* b = DynamicBody(this, body_);
    if (!b) {
        // Not simulated yet (before its start): instant modes still count.
        if (mode == ForceMode::Impulse) velocity_ += force / mass_;
        // Force and Acceleration are dropped here, having no step to act over.
        if (mode == ForceMode::VelocityChange) velocity_ += force;
        return;
    }
    btVector3 f = ToBt(force);
    float m = std::max(mass_, 1e-4f);
    switch (mode) {
        case ForceMode::Force: b->body->applyCentralForce(f); break;
        // Bullet divides by the mass again: 3 on a mass of 2 is applied as 6 and accelerates by 3.
        case ForceMode::Acceleration: b->body->applyCentralForce(f * m); break;
        case ForceMode::Impulse: b->body->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: b->body->applyCentralImpulse(f * m); break;
    }
    b->body->activate(true);
}

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode) {
    WakeUp();
    PhysicsBody* b = DynamicBody(this, body_);
    if (!b) {
        // The position is lost here, so a push before the start gives no spin.
        AddForce(force, mode);
        return;
    }
    btVector3 f = ToBt(force);
    // The lever arm runs from the centre of mass in world axes; a force aimed through that point
    // causes no turn.
    btVector3 rel = ToBt(position) - b->body->getCenterOfMassPosition();
    float m = std::max(mass_, 1e-4f);
    switch (mode) {
        case ForceMode::Force: b->body->applyForce(f, rel); break;
        case ForceMode::Acceleration: b->body->applyForce(f * m, rel); break;
        case ForceMode::Impulse: b->body->applyImpulse(f, rel); break;
        case ForceMode::VelocityChange: b->body->applyImpulse(f * m, rel); break;
    }
    b->body->activate(true);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    WakeUp();
    PhysicsBody* b = DynamicBody(this, body_);
    // Unlike AddForce, nothing is stored for later when there is no simulated body.
    if (!b || freezeRotation_) return;
    btVector3 t = ToBt(torque);
    // The mass-free modes scale by the inertia so that they act as angular acceleration.
    btMatrix3x3 inertia = b->body->getInvInertiaTensorWorld().inverse();
    switch (mode) {
        case ForceMode::Force: b->body->applyTorque(t); break;
        case ForceMode::Acceleration: b->body->applyTorque(inertia * t); break;
        case ForceMode::Impulse: b->body->applyTorqueImpulse(t); break;
        case ForceMode::VelocityChange: b->body->applyTorqueImpulse(inertia * t); break;
    }
    b->body->activate(true);
}

void Rigidbody::Sleep() {
    // Cleared even when already asleep, so that no stored speed returns on waking.
    velocity_ = Vector3::zero();
    angularVelocity_ = Vector3::zero();
    if (heldAsleep_) return;
    // Set before the refresh: ApplyBodyMode saves the running velocities unless this flag is up,
    // which would undo the clearing above.
    heldAsleep_ = true;
    W().RefreshBody(this);
}

// Ends a hold, or rouses a body Bullet has put to rest. A body that has not started stays held
// even with the flag cleared.
void Rigidbody::WakeUp() {
    if (!heldAsleep_) {
        if (PhysicsBody* b = DynamicBody(this, body_))
            if (!b->body->isActive()) b->body->activate(true);
        return;
    }
    heldAsleep_ = false;
    W().RefreshBody(this);
}

bool Rigidbody::IsSleeping() const {
    // Bullet's own rest state is not reported: a ragdoll that came to rest is still a released
    // ragdoll to the posing code, which must not take its limbs back.
    return heldAsleep_;
}

// startAsleep has no setter, as only OnEnable reads it, and only before the first Start.
void Rigidbody::Reflect(Reflector<Rigidbody>& r) {
    r.field("mass", &Rigidbody::mass_, &Rigidbody::SetMass).min(0).unit("kg")
        .field("drag", &Rigidbody::drag_, &Rigidbody::SetDrag).min(0).unit("1/s")
        .field("angularDrag", &Rigidbody::angularDrag_, &Rigidbody::SetAngularDrag).min(0).unit("1/s")
        .field("maxAngularVelocity", &Rigidbody::maxAngularVelocity_, &Rigidbody::SetMaxAngularVelocity).min(0).unit("rad/s")
        .field("useGravity", &Rigidbody::useGravity_, &Rigidbody::SetUseGravity)
        .field("isKinematic", &Rigidbody::isKinematic_, &Rigidbody::SetIsKinematic)
        .field("freezeRotation", &Rigidbody::freezeRotation_, &Rigidbody::SetFreezeRotation)
        .field("startAsleep", &Rigidbody::startAsleep_)
        .method("Sleep", &Rigidbody::Sleep)
        .method("WakeUp", &Rigidbody::WakeUp);
}

// ---- CharacterJoint ----

CharacterJoint::~CharacterJoint() { W().RemoveJoint(this); }
void CharacterJoint::Start() {}
void CharacterJoint::OnEnable() {
    // The joint is added all the same: BuildJoint passes it over until its object has a body, and
    // adding a body makes the next step try again.
    if (!GetComponent<Rigidbody>())
        Debug::LogError("CharacterJoint on '" + gameObject()->name() + "' needs a Rigidbody on the same object");
    W().AddJoint(this);
}
void CharacterJoint::OnDisable() { W().RemoveJoint(this); }
void CharacterJoint::OnDestroy() { W().RemoveJoint(this); }

// These fields have no setters and are read when the constraint is built, so a later edit waits
// for a rebuild. Twist limits of -20 and 70 become a frame turned by 25 degrees with 45 to either
// side.
void CharacterJoint::Reflect(Reflector<CharacterJoint>& r) {
    r.needs<Rigidbody>()
        .field("connectedBody", &CharacterJoint::connectedBody)
        .field("anchor", &CharacterJoint::anchor).unit("units")
        .field("axis", &CharacterJoint::axis)
        .field("swingAxis", &CharacterJoint::swingAxis)
        .field("lowTwistLimit", &CharacterJoint::lowTwistLimit).range(-180, 180).unit("deg")
        .field("highTwistLimit", &CharacterJoint::highTwistLimit).range(-180, 180).unit("deg")
        .field("swing1Limit", &CharacterJoint::swing1Limit).range(0, 180).unit("deg")
        .field("swing2Limit", &CharacterJoint::swing2Limit).range(0, 180).unit("deg")
        .field("enableCollision", &CharacterJoint::enableCollision);
}

LONGSHOT_COMPONENT(Collider)
LONGSHOT_COMPONENT(BoxCollider)
LONGSHOT_COMPONENT(SphereCollider)
LONGSHOT_COMPONENT(CapsuleCollider)
LONGSHOT_COMPONENT(MeshCollider)
LONGSHOT_COMPONENT(Rigidbody)
LONGSHOT_COMPONENT(CharacterJoint)
