// Physics as the game sees it: colliders, rigid bodies, joints, the character mover and the
// world queries (rays, sphere overlaps). The simulation itself lives in engine/physics.
//
// Rules worth knowing (docs/physics.md has the full list):
// - Colliders take part while they are enabled on an active object; their centre and size are
//   in the object's frame and scaled by its lossy scale. They move with their transform.
// - A collider belongs to the Rigidbody on its object or the nearest ancestor (attachedRigidbody).
// - A body simulates from its Start on. A sleeping body (Sleep, startAsleep) follows its
//   transform once per frame and is an immovable obstacle; an awake dynamic body drives its
//   transform. Only WakeUp, a force or a velocity wakes a sleeping body, never a contact.
// - Trigger callbacks come for every pair in which at least one collider is a trigger, with or
//   without rigid bodies (a transform-moved collider walking into a static zone is reported).
//   Collision callbacks need a moving body (awake dynamic or kinematic) and no trigger in the pair.
// - Callbacks are delivered after each fixed step, once per pair and change; a collider that is
//   disabled or destroyed while inside a trigger produces the matching OnTriggerExit at once.
// - Queries hit triggers unless asked not to; they see transform moves made earlier in the frame
//   (held bodies: from the frame's start, or after SyncTransforms).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Math.h"
#include "platform/Mesh.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

class Rigidbody;
struct PhysicsProxy;  // engine-side state of a registered collider
struct PhysicsBody;   // engine-side state of a registered rigid body
struct PhysicsJoint;  // engine-side state of a registered joint

/// How AddForce and AddTorque interpret their vector.
enum class ForceMode {
    Force,           ///< continuous force in newtons, scaled by the step and the mass
    Acceleration,    ///< continuous acceleration, scaled by the step, ignores the mass
    Impulse,         ///< instant change of momentum, scaled by the mass
    VelocityChange,  ///< instant change of velocity, ignores the mass
};
LONGSHOT_ENUM(ForceMode, Force, Acceleration, Impulse, VelocityChange)

/// Whether a query reports trigger colliders.
enum class QueryTriggerInteraction {
    Collide,  ///< triggers are hit like other colliders (the default)
    Ignore,   ///< triggers are skipped
};
LONGSHOT_ENUM(QueryTriggerInteraction, Collide, Ignore)

/// Which sides of a CharacterController touched something during its last Move (bit set).
enum CollisionFlags : int {
    CollisionNone = 0,   ///< touched nothing
    CollisionSides = 1,  ///< blocked sideways
    CollisionAbove = 2,  ///< blocked above (ceiling)
    CollisionBelow = 4,  ///< standing on something
};

/// Result of a ray query.
struct RaycastHit {
    Vector3 point;               ///< world point where the ray met the collider
    Vector3 normal;              ///< surface normal at the point, facing the ray's origin
    float distance = 0;          ///< distance from the ray's origin to point
    Ref<Collider> collider;      ///< the collider struck
    Ref<Transform> transform;    ///< the struck collider's transform
    Ref<Rigidbody> rigidbody;    ///< the struck collider's attached rigid body, or empty
};

/// One point of contact between two colliders.
struct ContactPoint {
    Vector3 point;               ///< world point between the two surfaces
    Vector3 normal;              ///< unit normal pointing from the other collider toward this one
    float separation = 0;        ///< signed distance between the surfaces (negative: penetrating)
    Ref<Collider> thisCollider;  ///< the receiving object's collider
    Ref<Collider> otherCollider; ///< the other collider
};

/// What OnCollisionEnter receives: the other party of a new contact.
struct Collision {
    Ref<Collider> collider;             ///< the other collider
    Ref<GameObject> gameObject;         ///< the other collider's object
    Ref<Rigidbody> rigidbody;           ///< the other collider's attached rigid body, or empty
    Ref<Transform> transform;           ///< the other collider's transform
    std::vector<ContactPoint> contacts; ///< contact points of this step (at least one)
    Vector3 relativeVelocity;           ///< this side's velocity minus the other's, just before impact
};

/// World queries and settings.
class Physics {
public:
    static constexpr int kIgnoreRaycastLayer = 2;       ///< objects on this layer are skipped by default rays
    static constexpr int kCharacterLayer = 11;          ///< the characters' colliders
    static constexpr uint32_t kAllLayers = 0xFFFFFFFFu; ///< mask of every layer
    /// Mask of every layer but Ignore Raycast: the default for rays and overlaps.
    static constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
    /// Mask bit of one layer (0 for a layer outside 0..31).
    static constexpr uint32_t LayerBit(int layer) { return layer >= 0 && layer < 32 ? (1u << layer) : 0u; }

    /// Closest hit along a ray of maxDistance from origin; direction need not be unit length.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        uint32_t layerMask = kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
    /// True when anything is hit along the ray.
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                        uint32_t layerMask = kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
    /// Closest hit along a ray.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        uint32_t layerMask = kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
    /// Every collider along the ray, nearest first (one hit per collider).
    static std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                                              uint32_t layerMask = kDefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
    /// Every collider along the ray, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = Mathf::Infinity,
                                              uint32_t layerMask = kDefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
    /// Closest hit of a sphere of radius swept from origin along direction.
    static bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                           float maxDistance = Mathf::Infinity, uint32_t layerMask = kDefaultRaycastLayers,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
    /// Every collider whose shape overlaps the sphere (exact shape test, not bounding boxes).
    static std::vector<Collider*> OverlapSphere(Vector3 center, float radius, uint32_t layerMask = kAllLayers,
                                                QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
    /// True when any collider overlaps the sphere.
    static bool CheckSphere(Vector3 center, float radius, uint32_t layerMask = kDefaultRaycastLayers,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);

    /// Makes colliders of layers a and b pass through each other (or collide again); triggers too.
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    /// True when layers a and b do not collide.
    static bool GetIgnoreLayerCollision(int a, int b);
    /// Makes every layer collide with every other again.
    static void ResetLayerCollisions();
    /// World gravity (default (0, -9.81, 0)).
    static Vector3 gravity();
    /// Sets the world gravity; wakes no sleeping body.
    static void SetGravity(Vector3 g);
    /// Pushes transform changes made since the last step to the world now. Queries do this
    /// themselves once per frame; call it after moving colliders when querying in the same frame.
    static void SyncTransforms();
};

/// Base of every collider: a shape that rays, overlaps, triggers and bodies see.
class Collider : public Behaviour {
public:
    ~Collider() override;
    /// True for a trigger volume: it reports overlaps and blocks nothing.
    bool isTrigger() const { return isTrigger_; }
    /// Makes the collider a trigger or a solid.
    void SetIsTrigger(bool on);
    /// Friction coefficient of the surface (default 0.6).
    float friction() const { return friction_; }
    /// Sets the friction coefficient.
    void SetFriction(float f);
    /// Restitution of the surface, 0..1 (default 0).
    float bounciness() const { return bounciness_; }
    /// Sets the restitution.
    void SetBounciness(float b);
    /// Layers (bit per layer) this collider neither touches nor reports, on top of the layer
    /// matrix: a sensor that only listens for zones leaves the limbs walking through it alone.
    /// Contacts and trigger pairs only; queries do not look at it. Default 0 (none).
    int excludeLayers() const { return excludeLayers_; }
    /// Sets the excluded layers.
    void SetExcludeLayers(int mask);
    /// The Rigidbody on this object or its nearest ancestor, or null.
    Rigidbody* attachedRigidbody() const;
    /// World-space bounding box of the shape (empty box at the object when it has no shape).
    Bounds bounds() const;
    /// Closest hit of a ray against this collider alone.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    /// Reflects the common collider fields.
    static void Reflect(Reflector<Collider>& r);

protected:
    Collider() = default;
    /// Re-registers the shape after a field change (no-op when not registered).
    void RebuildShape();

private:
    friend struct PhysicsAccess;
    bool isTrigger_ = false;
    float friction_ = 0.6f;
    float bounciness_ = 0.0f;
    int excludeLayers_ = 0;
    PhysicsProxy* proxy_ = nullptr;
};

/// A box.
class BoxCollider : public Collider {
public:
    /// Centre in the object's frame.
    Vector3 center() const { return center_; }
    /// Moves the centre.
    void SetCenter(Vector3 c);
    /// Full size in the object's frame (default 1, 1, 1).
    Vector3 size() const { return size_; }
    /// Resizes (negative components are taken as positive).
    void SetSize(Vector3 s);
    /// Reflects center and size.
    static void Reflect(Reflector<BoxCollider>& r);

private:
    friend struct PhysicsAccess;
    Vector3 center_;
    Vector3 size_ = Vector3::one();
};

/// A sphere.
class SphereCollider : public Collider {
public:
    /// Centre in the object's frame.
    Vector3 center() const { return center_; }
    /// Moves the centre.
    void SetCenter(Vector3 c);
    /// Radius (default 0.5), scaled by the largest axis of the lossy scale.
    float radius() const { return radius_; }
    /// Sets the radius.
    void SetRadius(float r);
    /// Reflects center and radius.
    static void Reflect(Reflector<SphereCollider>& r);

private:
    friend struct PhysicsAccess;
    Vector3 center_;
    float radius_ = 0.5f;
};

/// A capsule: a cylinder with hemispherical ends along one local axis.
class CapsuleCollider : public Collider {
public:
    /// Centre in the object's frame.
    Vector3 center() const { return center_; }
    /// Moves the centre.
    void SetCenter(Vector3 c);
    /// Radius of the caps (default 0.5).
    float radius() const { return radius_; }
    /// Sets the radius.
    void SetRadius(float r);
    /// Total height including the caps (default 2; never less than twice the radius).
    float height() const { return height_; }
    /// Sets the height.
    void SetHeight(float h);
    /// Axis of the capsule: 0 = X, 1 = Y (default), 2 = Z.
    int direction() const { return direction_; }
    /// Sets the axis (values outside 0..2 are logged and ignored).
    void SetDirection(int axis);
    /// Reflects center, radius, height and direction.
    static void Reflect(Reflector<CapsuleCollider>& r);

private:
    friend struct PhysicsAccess;
    Vector3 center_;
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

/// A triangle mesh; static scenery unless convex (then also usable under a dynamic body).
class MeshCollider : public Collider {
public:
    /// The mesh (asset kind "mesh").
    const std::shared_ptr<const Mesh>& mesh() const { return mesh_; }
    /// Replaces the mesh.
    void SetMesh(std::shared_ptr<const Mesh> m);
    /// True to collide as the convex hull of the vertices.
    bool convex() const { return convex_; }
    /// Switches between hull and exact triangles.
    void SetConvex(bool on);
    /// Reflects mesh and convex.
    static void Reflect(Reflector<MeshCollider>& r);

private:
    friend struct PhysicsAccess;
    std::shared_ptr<const Mesh> mesh_;
    bool convex_ = false;
};

/// A simulated body: the colliders on its object and children move with it.
class Rigidbody : public Behaviour {
public:
    ~Rigidbody() override;
    /// Mass in kilograms (default 1; at least 1e-4).
    float mass() const { return mass_; }
    /// Sets the mass.
    void SetMass(float m);
    /// Linear damping per second (default 0).
    float drag() const { return drag_; }
    /// Sets the linear damping.
    void SetDrag(float d);
    /// Angular damping per second (default 0.05).
    float angularDrag() const { return angularDrag_; }
    /// Sets the angular damping.
    void SetAngularDrag(float d);
    /// True when world gravity acts on the body.
    bool useGravity() const { return useGravity_; }
    /// Switches gravity on or off.
    void SetUseGravity(bool on);
    /// True when the body is moved by its transform only and pushes others without being pushed.
    bool isKinematic() const { return isKinematic_; }
    /// Switches kinematic mode.
    void SetIsKinematic(bool on);
    /// Fastest turn the simulation lets the body keep, radians per second (0: no limit, the
    /// default). A light body given a hard spin (an ejected case, say) turns at this rate.
    float maxAngularVelocity() const { return maxAngularVelocity_; }
    /// Sets the fastest turn (negative or not finite: no limit).
    void SetMaxAngularVelocity(float w);
    /// True when the body never turns.
    bool freezeRotation() const { return freezeRotation_; }
    /// Locks or frees rotation.
    void SetFreezeRotation(bool on);
    /// True when the body is held asleep from its start (designer field).
    bool startAsleep() const { return startAsleep_; }

    /// Linear velocity in world space.
    Vector3 velocity() const;
    /// Sets the linear velocity (wakes the body).
    void SetVelocity(Vector3 v);
    /// Angular velocity in radians per second, world space.
    Vector3 angularVelocity() const;
    /// Sets the angular velocity (wakes the body).
    void SetAngularVelocity(Vector3 w);
    /// World position of the body.
    Vector3 position() const;
    /// World rotation of the body.
    Quaternion rotation() const;

    /// Pushes the body through its centre of mass (wakes it).
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    /// Pushes the body at a world point, which also turns it (wakes it).
    void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode::Force);
    /// Turns the body (wakes it).
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    /// Holds the body asleep: it stops simulating and follows its transform.
    void Sleep();
    /// Lets the body simulate again.
    void WakeUp();
    /// True while held asleep (Sleep or startAsleep) until WakeUp or a force; a body at rest is not.
    bool IsSleeping() const;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    /// Reflects mass, drag, angularDrag, maxAngularVelocity, useGravity, isKinematic,
    /// freezeRotation, startAsleep.
    static void Reflect(Reflector<Rigidbody>& r);

private:
    friend struct PhysicsAccess;
    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    float maxAngularVelocity_ = 0.0f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    bool freezeRotation_ = false;
    bool startAsleep_ = false;
    bool heldAsleep_ = false;    // Sleep() or startAsleep until WakeUp or a force
    bool started_ = false;       // simulation begins at Start, after any Sleep() in other Starts
    Vector3 velocity_;           // kept while not registered
    Vector3 angularVelocity_;
    PhysicsBody* body_ = nullptr;
};

/// A ball-and-socket joint with swing and twist limits, for ragdolls. Sits on the object of
/// one body and ties it to connectedBody (or to the world when empty). Its fields and the
/// bodies' poses are read at the first fixed step after it is enabled (that pose is the rest pose).
class CharacterJoint : public Behaviour {
public:
    ~CharacterJoint() override;
    /// The body this one hangs from.
    Ref<Rigidbody> connectedBody;
    /// Pivot in this object's frame.
    Vector3 anchor;
    /// Twist axis in this object's frame (default +X).
    Vector3 axis = Vector3::right();
    /// Second axis in this object's frame, across the twist axis (default +Y).
    Vector3 swingAxis = Vector3::up();
    /// Lowest twist angle in degrees (default -20).
    float lowTwistLimit = -20.0f;
    /// Highest twist angle in degrees (default 70).
    float highTwistLimit = 70.0f;
    /// Swing limit about swingAxis in degrees (default 40).
    float swing1Limit = 40.0f;
    /// Swing limit about the third axis in degrees (default 40).
    float swing2Limit = 40.0f;
    /// True to let the two bodies collide with each other.
    bool enableCollision = false;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    /// Reflects the joint's designer fields.
    static void Reflect(Reflector<CharacterJoint>& r);

private:
    friend struct PhysicsAccess;
    PhysicsJoint* joint_ = nullptr;
};

/// A capsule that walks: Move slides along colliders, climbs steps and reports ground contact.
/// It is also a collider (rays and triggers see it); it ignores colliders of its own object.
class CharacterController : public Collider {
public:
    /// Moves by motion (world units), sliding along what it meets; returns the sides touched.
    CollisionFlags Move(Vector3 motion);
    /// Moves at speed (units per second, horizontal) for this frame with gravity; true when grounded.
    bool SimpleMove(Vector3 speed);
    /// True when the last Move ended standing on something.
    bool isGrounded() const { return (collisionFlags_ & CollisionBelow) != 0; }
    /// Sides touched during the last Move.
    CollisionFlags collisionFlags() const { return collisionFlags_; }
    /// Velocity of the last Move (distance moved over the frame time).
    Vector3 velocity() const { return velocity_; }
    /// Capsule radius (default 0.5).
    float radius() const { return radius_; }
    /// Sets the radius.
    void SetRadius(float r);
    /// Capsule height including the caps (default 2).
    float height() const { return height_; }
    /// Sets the height.
    void SetHeight(float h);
    /// Capsule centre in the object's frame.
    Vector3 center() const { return center_; }
    /// Moves the centre.
    void SetCenter(Vector3 c);
    /// Steepest walkable slope in degrees (default 45).
    float slopeLimit = 45.0f;
    /// Tallest step climbed without jumping (default 0.3).
    float stepOffset = 0.3f;
    /// Gap kept between the capsule and what it touches (default 0.02).
    float skinWidth = 0.02f;
    /// Moves shorter than this are skipped (default 0.001).
    float minMoveDistance = 0.001f;

    /// Reflects the controller's designer fields.
    static void Reflect(Reflector<CharacterController>& r);

private:
    friend struct PhysicsAccess;
    Vector3 center_;
    float radius_ = 0.5f;
    float height_ = 2.0f;
    CollisionFlags collisionFlags_ = CollisionNone;
    Vector3 velocity_;
    float fallSpeed_ = 0.0f;  // SimpleMove's own gravity
};
