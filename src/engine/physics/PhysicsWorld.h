// The Bullet side of physics: one collision/dynamics world and the records that tie colliders,
// bodies and joints to it. Nothing outside engine/physics includes this (the benchmarks aside).
#pragma once
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/Physics.h"

inline btVector3 ToBt(Vector3 v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
// Our quaternions and Bullet's share the component layout and the rotation formula, so the
// left-handed convention of the game carries over untouched.
inline btQuaternion ToBt(Quaternion q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.x(), q.y(), q.z(), q.w()); }
/// A hit normal from a Bullet result callback in world space (Bullet may hand it in the object's space).
inline btVector3 WorldNormal(const btCollisionObject* o, const btVector3& normal, bool inWorldSpace) {
    return inWorldSpace ? normal : o->getWorldTransform().getBasis() * normal;
}

struct MeshShapeData;

/// User index of a trigger's copy in the rest world (queries skip it: the original answers).
constexpr int kTwinObject = 1;

/// What every Bullet collision object of ours points to (its user pointer).
struct PhysicsEntity {
    bool isBody = false;       ///< a PhysicsBody (compound of colliders) rather than a PhysicsProxy
    bool trigger = false;      ///< reports overlaps, no contact response
    bool mover = false;        ///< awake dynamic or kinematic body: pairs with everything
    bool moved = false;        ///< pose changed since the last step (trigger pairs re-test)
    bool heldList = false;     ///< polled once per frame rather than every step
    uint32_t layerBits = 0;    ///< layers of its collider(s)
    uint32_t excludeBits = 0;  ///< layers it never pairs with (a body: those all its colliders exclude)
    PhysicsBody* ownerBody = nullptr;  ///< body this entity belongs to (itself for a body)
    uint64_t heardStep = 0;    ///< step heardBits was taken in (0: never)
    uint32_t heardBits = 0;    ///< callback bits of the running behaviours that hear its events
    PhysicsEntity* nextWatch = nullptr;  ///< the next polled entity on the same transform
};

/// Who may hear a collider's events, kept from step to step: the behaviours on its objects whose
/// types override a contact callback. While the objects hold the same components (the same count
/// and the same last one: components are only appended, and removing keeps the order) the list
/// stands, and a step only asks those behaviours whether they run.
struct ListenerCache {
    static constexpr int kMax = 4;
    const GameObject* objects[2] = {nullptr, nullptr};  ///< the collider's object, the body's object
    uint32_t counts[2] = {0, 0};
    ObjectHandle lasts[2];
    Behaviour* listeners[kMax] = {};
    uint32_t bits[kMax] = {};  ///< callbacks each one overrides
    int size = 0;
    bool valid = false;  ///< false: looked over afresh next time (or too many listeners to keep)
};

/// A registered collider.
struct PhysicsProxy : PhysicsEntity {
    Collider* collider = nullptr;
    Transform* transform = nullptr;
    GameObject* gameObject = nullptr;
    uint32_t serial = 0;            ///< stable id for pair ordering
    bool dead = false;              ///< unregistered; freed after the current delivery
    PhysicsBody* body = nullptr;    ///< compound that holds this collider as a child, or null
    int childIndex = -1;            ///< index inside body's compound
    Ref<Rigidbody> attachedRef;     ///< attachedRigidbody at registration (may be unregistered)
    std::unique_ptr<btCollisionShape> shape;       ///< scaled shape (null when unusable)
    std::unique_ptr<btCollisionShape> shapeExtra;  ///< inner shape of a scaled mesh
    std::shared_ptr<MeshShapeData> meshData;       ///< shared triangle data of a mesh collider
    std::unique_ptr<btCollisionObject> object;     ///< own object when not a compound child
    std::unique_ptr<btCollisionObject> twin;       ///< a trigger's copy in the rest world
    Vector3 scale = Vector3::one();  ///< lossy scale the shape was built with
    Vector3 centerLocal;            ///< shape centre in the object's frame (unscaled)
    int tracked = -1;               ///< index in the poll list
    bool fatValid = false;          ///< fatLo..fatHi is its box in the tree (a moved solid)
    bool twinStale = false;         ///< its trigger copy waits for a held body it could pair with
    int twinIndex = -1;             ///< index in the list of trigger copies in the rest world
    ListenerCache listeners;
    btVector3 fatLo{0, 0, 0}, fatHi{0, 0, 0};
};

/// A registered rigid body.
struct PhysicsBody : PhysicsEntity {
    Rigidbody* rb = nullptr;
    Transform* transform = nullptr;
    GameObject* gameObject = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<PhysicsProxy*> children;  ///< solid colliders, by compound child index
    btVector3 comOffset{0, 0, 0};        ///< centre of mass in the object's (rotated) frame
    enum class Mode { None, Held, Kinematic, Dynamic } mode = Mode::None;
    bool inWorld = false;
    btCollisionWorld* home = nullptr;     ///< the world holding it (rest world while held)
    uint64_t promotedStep = 0;            ///< last step a mover came near it (held, in the main world)
    bool promoted = false;
    int depth = 0;                        ///< hierarchy depth: parents write their pose first
    int tracked = -1;
    int simIndex = -1;                    ///< index in the dynamic list
    btVector3 preVelocity{0, 0, 0};       ///< linear velocity before the current step
    bool wasActive = false;
    // A held body follows its transform lazily: Bullet gets the new pose only when something
    // looks near it (see HeldGroup).
    bool stale = false;                   ///< its transform moved since Bullet last got its pose
    int group = -1;                       ///< index of its held group
    float shapeReach = 0;                 ///< how far its shapes reach from its transform's origin
    float shapeScale = 1;                 ///< the largest lossy scale its own shapes were built with
    std::vector<PhysicsJoint*> joints;
};

/// A registered joint.
struct PhysicsJoint {
    CharacterJoint* joint = nullptr;
    PhysicsBody* a = nullptr;
    PhysicsBody* b = nullptr;  ///< null: tied to the world
    std::unique_ptr<btConeTwistConstraint> constraint;
    bool inWorld = false;
    bool needsBodies = true;   ///< waiting for its bodies to register
};

/// Private-field access for the engine side.
struct PhysicsAccess {
    static PhysicsProxy*& Proxy(Collider* c) { return c->proxy_; }
    static PhysicsBody*& Body(Rigidbody* r) { return r->body_; }
    static PhysicsJoint*& Joint(CharacterJoint* j) { return j->joint_; }
    static bool& HeldAsleep(Rigidbody* r) { return r->heldAsleep_; }
    static bool& Started(Rigidbody* r) { return r->started_; }
    static Vector3& StoredVelocity(Rigidbody* r) { return r->velocity_; }
    static Vector3& StoredAngularVelocity(Rigidbody* r) { return r->angularVelocity_; }
    static CollisionFlags& Flags(CharacterController* c) { return c->collisionFlags_; }
    static Vector3& Velocity(CharacterController* c) { return c->velocity_; }
    static float& FallSpeed(CharacterController* c) { return c->fallSpeed_; }
};

/// The one physics world.
class PhysicsWorld {
public:
    /// The world (created on first use, never destroyed: components may outlive static teardown).
    static PhysicsWorld& Get();
    /// The world if anything has asked for it yet, else null (a scene without physics never
    /// pays for setting Bullet up).
    static PhysicsWorld* IfCreated();

    // Registration (from the components' OnEnable/OnDisable).
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c, bool notify);
    void RebuildCollider(Collider* c);
    void AddBody(Rigidbody* rb);
    void RemoveBody(Rigidbody* rb);
    void RefreshBody(Rigidbody* rb);  ///< mass, damping, gravity, kinematic, sleep changed
    void AddJoint(CharacterJoint* j);
    void RemoveJoint(CharacterJoint* j);

    /// One fixed step: sync poses, simulate, write poses back, deliver callbacks.
    void Step(float dt);
    /// Pushes every transform change (held bodies and layers included) to Bullet now.
    void SyncTransforms();
    /// Pushes pose changes of the per-step list (everything but held bodies).
    void PollMoving();
    /// The once-per-frame sync before the fixed steps: the per-step list now; held bodies are
    /// looked over and wait until something looks near them.
    void SyncFrame();
    /// Queries see moves made earlier in the frame (the first query of a frame polls) and every
    /// held body in its current pose.
    void SyncForQuery() {
        PollForQuery();
        SyncAllHeld();
    }
    /// As SyncForQuery, for a query that only looks along the segment from a to b, widened by
    /// radius (a sphere when a == b): held bodies elsewhere may keep an old pose, and a query
    /// must pass over them (see IsStale).
    void SyncForSegment(const btVector3& a, const btVector3& b, float radius) {
        PollForQuery();
        SyncHeldNearSegment(a, b, radius);
    }
    /// As SyncForQuery, for a query that only looks inside the box lo..hi.
    void SyncForBox(const btVector3& lo, const btVector3& hi) {
        PollForQuery();
        ScanHeldForQuery();
        SyncHeldNearBox(lo, hi);
    }
    /// Whether a collision object is a held body whose pose in Bullet is out of date; it is
    /// then away from everything the last sync looked at.
    static bool IsStale(const btCollisionObject* o) {
        auto* e = static_cast<const PhysicsEntity*>(o->getUserPointer());
        return e && e->isBody && static_cast<const PhysicsBody*>(e)->stale;
    }

    // Layers and settings.
    void SetIgnoreLayers(int a, int b, bool ignore);
    bool IgnoresLayers(int a, int b) const;
    void ResetLayers();
    uint32_t CollideMask(uint32_t layerBits) const;
    Vector3 gravity() const { return gravity_; }
    void SetGravity(Vector3 g);
    /// A scene's "physics" settings, read: gravity and the layer pairs that do not collide.
    struct SceneSettings {
        Vector3 gravity{0, -9.81f, 0};
        std::vector<std::pair<int, int>> ignore;
    };
    /// Reads a scene's "physics" settings; each fault adds a line to problems and is skipped.
    static SceneSettings ParseSceneSettings(const nlohmann::json& settings, std::vector<std::string>& problems);
    /// Reads and applies a scene's "physics" settings, logging each fault as an error.
    void ApplySceneSettings(const nlohmann::json& settings);

    // Lookups used by queries.
    /// The collider behind a hit: child index applies to bodies.
    static PhysicsProxy* ProxyOf(const btCollisionObject* o, int childIndex);
    /// World pose of a proxy's shape.
    btTransform ShapeWorld(const PhysicsProxy* p) const;

    /// The simulated world: scenery, triggers, awake and kinematic bodies.
    btDiscreteDynamicsWorld* bullet() { return world_.get(); }
    /// The query-only world of held (sleeping) bodies, plus copies of the triggers.
    btCollisionWorld* rest() { return rest_.get(); }
    uint64_t stepCount() const { return steps_; }

    /// Deliver trigger/collision callbacks (exposed for the unregister path).
    void DeliverTriggerExitPairsOf(PhysicsProxy* p);

private:
    PhysicsWorld();
    struct Tracked {
        Transform* tr;
        uint32_t version;  // version Bullet has the pose of
        GameObject* go;
        int layer;
        PhysicsEntity* entity;
        uint32_t scanned;  // version its held group's bound was last worked out with
    };
    // The held bodies of one character: a topmost held body (the hips) and the held bodies
    // hanging below it. Animation moves them every frame, but Bullet needs their exact poses
    // only where something looks: a query, a mover, a trigger. A sphere about the root that
    // holds every member's shapes, worked out from the local offsets along the way down (turns
    // do not lengthen them), tells which groups to bring up to date.
    struct HeldGroup {
        Transform* root;
        uint32_t begin, end;  // members in groupMembers_
        uint32_t layerBits, excludeBits;  // union of the members' layers, layers all of them exclude
        btVector3 center;
        float radius;
        bool dirty;    // some member is stale
        bool boundOk;  // center and radius hold the members' current poses
        bool moved;    // a member moved since the last frame's scan
        uint64_t heardStep;  // step heardBits was taken in
        uint32_t heardBits;  // callbacks the members' listeners override
        // The objects whose behaviours hear the members, and those behaviours that may (see
        // GroupHearsTriggers): ranges in listenObjects_ and groupListeners_, made at bodyShapes_.
        uint32_t objectsBegin = 0, objectsEnd = 0, listenersBegin = 0, listenersEnd = 0;
        uint64_t listenMadeAt = 0;  // 0: not made
    };
    struct ListenedObject {
        const GameObject* go;
        uint32_t count;    // its number of components when looked over
        ObjectHandle last; // its last component then
    };
    struct GroupListener {
        Behaviour* behaviour;
        uint32_t bits;
    };
    struct PairRecord {
        uint64_t key;  // (min serial << 32) | max serial
        PhysicsProxy* a;
        PhysicsProxy* b;
        bool trigger;
        const btPersistentManifold* manifold;
        bool operator<(const PairRecord& o) const { return key < o.key; }
    };
    struct PairEvent {
        int kind;  // 0 exit, 1 enter, 2 stay
        PairRecord rec;
        size_t begin, end;  // manifolds of the pair in current_ (enter)
    };
    uint64_t currentFrame() const;
    void BuildProxyShape(PhysicsProxy* p);
    void PlaceStandalone(PhysicsProxy* p);
    void AttachToBody(PhysicsProxy* p, PhysicsBody* b);
    void DetachFromBody(PhysicsProxy* p);
    void RebuildBody(PhysicsBody* b);
    void ApplyBodyMode(PhysicsBody* b);
    void RemoveBodyFromWorld(PhysicsBody* b);
    void AddBodyToWorld(PhysicsBody* b);
    void UpdateJoints(PhysicsBody* b);
    void BuildJoint(PhysicsJoint* j);
    void DestroyJointConstraint(PhysicsJoint* j);
    btTransform BodyWorldFromTransform(const PhysicsBody* b) const;
    btTransform ChildLocal(const PhysicsBody* b, const PhysicsProxy* p) const;
    void Track(PhysicsEntity* e, int& index, Transform* tr, GameObject* go);
    void Untrack(PhysicsEntity* e, int& index);
    void SetBodyList(PhysicsBody* b, bool held);
    void PromoteNearMovers(float dt);
    void Promote(PhysicsBody* b);
    void Demote(PhysicsBody* b);
    void OnTrackedChanged(Tracked& t);
    void PollForQuery() {
        if (pollFrame_ != currentFrame()) {
            pollFrame_ = currentFrame();
            PollMoving();
        }
    }
    void PollAllTracked();
    // The polls look only at the transforms listed in Transform::WatchJournal (their version
    // or layer moved), in the poll list's order; layers only when asked.
    void PollWatched(bool layers);
    void PollEvery(bool layers);
    void Watch(PhysicsEntity* e, Transform* tr);
    void Unwatch(PhysicsEntity* e, Transform* tr);
    std::vector<int> pollOrder_;
    std::vector<Transform*> pollKept_;
    uint64_t trackChanges_ = 0;  // Track and Untrack calls: a poll list that changed under a poll
    void RebuildGroups();
    void ScanHeld(bool allLayers = false, bool settle = false);
    /// Held moves are looked for once per frame and after each step, as the poll does for the
    /// per-step list: the first query of a frame sees what Update moved before it.
    void ScanHeldForQuery() {
        if (queryScanFrame_ == currentFrame() && queryScanStep_ == steps_) {
            if (groupsStale_) RebuildGroups();
            return;
        }
        queryScanFrame_ = currentFrame();
        queryScanStep_ = steps_;
        ScanHeld();
    }
    bool GroupBound(HeldGroup& g);
    void SyncGroup(HeldGroup& g);
    void SyncAllHeld();
    void SyncHeldNearSegment(const btVector3& a, const btVector3& b, float radius);
    void SyncHeldNearBox(const btVector3& lo, const btVector3& hi);
    /// Brings up to date each stale group whose bound `near(group)` reaches (and any group
    /// whose bound cannot be taken).
    template <class Near>
    void SyncDirtyGroupsNear(Near&& near);
    void SyncHeldNearTriggers();
    bool GroupMayPair(const HeldGroup& g, const PhysicsEntity& trigger) const;
    bool GroupHearsTriggers(HeldGroup& g);
    void ListGroupListeners(HeldGroup& g);
    void ListTwin(PhysicsProxy* p, bool listed);
    bool TwinMatters(const PhysicsProxy* p) const;
    void AddHeldLayers(uint32_t bits);
    static void UpdateShapeReach(PhysicsBody* b);
    void MarkMoved(PhysicsEntity* e);
    void InsertStandalone(PhysicsProxy* p);
    void EraseStandalone(PhysicsProxy* p);
    void MoveStandalone(PhysicsProxy* p);
    void UpdateBodyAabb(PhysicsBody* b);
    void RefreshAllPairs();
    void RecomputeLayerBits(PhysicsBody* b);
    void CollectPairs();
    void DeliverEvents();
    void AddDynamic(PhysicsBody* b);
    void RemoveDynamic(PhysicsBody* b);
    PhysicsBody* RegisteredBodyFor(Collider* c) const;

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::unique_ptr<btOverlapFilterCallback> filter_;
    // Held bodies live apart so that the step's per-object loops never visit them.
    std::unique_ptr<btCollisionDispatcher> restDispatcher_;
    std::unique_ptr<btDbvtBroadphase> restBroadphase_;
    std::unique_ptr<btCollisionWorld> rest_;
    bool restDirty_ = false;

    std::vector<Tracked> tracked_;        // polled every step
    std::vector<Tracked> held_;           // held bodies: synced where something looks
    std::vector<HeldGroup> groups_;
    std::vector<PhysicsBody*> groupMembers_;
    std::vector<uint32_t> dirtyGroups_;   // groups with a stale member, as of the last scan
    std::vector<std::pair<float, float>> boundScratch_;
    bool groupsStale_ = true;             // held_ changed since the groups were made
    uint32_t heldLayers_ = 0;             // layers of the held bodies (or more)
    std::vector<PhysicsProxy*> staleTwins_;
    std::vector<ListenedObject> listenObjects_;  // by held group
    std::vector<GroupListener> groupListeners_;  // by held group
    uint64_t bodyShapes_ = 1;                    // bumped whenever a body's set of colliders is rebuilt
    std::vector<PhysicsProxy*> twins_;         // triggers with a copy in the rest world
    std::vector<PhysicsProxy*> hearingTwins_;  // of those, ones a held body may pair with that hear triggers (this step)
    std::vector<PhysicsBody*> kinematic_;
    std::vector<PhysicsBody*> promoted_;
    std::vector<PhysicsBody*> promoteScratch_;
    std::vector<btVector3> moverBoxes_;
    std::vector<Ref<Collider>> meshlessColliders_;
    std::vector<PhysicsBody*> dynamic_;   // simulated dynamic bodies, parents before children
    std::vector<PhysicsEntity*> movedList_;
    std::vector<PhysicsJoint*> joints_;
    bool jointsPending_ = false;
    std::vector<std::unique_ptr<PhysicsProxy>> graveyard_;
    std::vector<std::unique_ptr<PhysicsBody>> bodyGraveyard_;
    std::vector<PairRecord> current_, previous_, next_;
    std::vector<PairEvent> events_;
    Collision collisionScratch_;
    std::vector<PhysicsProxy*> spareProxies_;  // lent to RemoveBody for the colliders it lets go
    uint32_t nextSerial_ = 1;
    uint64_t steps_ = 0;
    uint64_t pollFrame_ = UINT64_MAX;
    uint64_t queryScanFrame_ = UINT64_MAX;
    uint64_t layerScanFrame_ = UINT64_MAX;
    uint64_t queryScanStep_ = UINT64_MAX;
    uint32_t collide_[32];
    Vector3 gravity_{0, -9.81f, 0};
    friend struct PhysicsNearCallback;
};

/// Volume-ish size of a shape from its bounding box (used to weight the centre of mass).
float ShapeVolume(const btCollisionShape* s);
