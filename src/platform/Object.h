// The object model: objects with generational handles, game objects, transforms,
// components and behaviours.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Math.h"

class Object;
class GameObject;
class Transform;
class Component;
class Behaviour;
class Collider;
struct Collision;
struct TypeInfo;
class Prefab;
class Sequence;
struct SequenceHandle;

/// A generational handle: index and generation of a slot of the engine's object table.
struct ObjectHandle {
    uint32_t index = UINT32_MAX;  ///< slot index, UINT32_MAX when empty
    uint32_t generation = 0;      ///< generation the handle was taken at
    /// The object, or null once its destruction has taken effect.
    Object* get() const;
    bool operator==(const ObjectHandle&) const = default;  ///< same slot and generation
};

namespace detail {
/// One slot of the object table: the live object and the generation that owns the slot.
struct ObjectSlot {
    Object* ptr = nullptr;    ///< live object, or null once destroyed
    uint32_t generation = 1;  ///< bumped whenever the slot's object is destroyed
};
/// Where the world keeps the object table: handles resolve here without a call.
struct ObjectTableView {
    const ObjectSlot* slots = nullptr;
    uint32_t size = 0;
};
extern ObjectTableView g_objectTable;
}  // namespace detail

inline Object* ObjectHandle::get() const {
    const detail::ObjectTableView& t = detail::g_objectTable;
    if (index >= t.size) return nullptr;
    const detail::ObjectSlot& s = t.slots[index];
    return s.generation == generation ? s.ptr : nullptr;
}

/// Base of everything that lives in the object table.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    /// The handle of this object.
    ObjectHandle handle() const { return handle_; }
    /// Unique id of this object for its lifetime (slot and generation packed).
    uint64_t GetInstanceID() const { return (uint64_t(handle_.generation) << 32) | handle_.index; }
    /// Display name: the game object's name for components.
    virtual const std::string& name() const = 0;
    /// True once Destroy has been requested (it takes effect at the end of the frame).
    bool destroyRequested() const { return destroyRequested_; }

    /// Destroys an object or component at the end of the frame, or after delay seconds of game time.
    static void Destroy(Object* obj, float delay = 0.0f);
    /// Destroys a game object or component through its handle.
    static void Destroy(const ObjectHandle& h, float delay = 0.0f) { Destroy(h.get(), delay); }
    /// Keeps a root object alive across scene loads.
    static void DontDestroyOnLoad(GameObject* obj);
    /// Builds a copy of a prefab in the active scene.
    static GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
    /// Builds a copy of a prefab at a world pose.
    static GameObject* Instantiate(const Prefab& prefab, Vector3 position, Quaternion rotation,
                                   Transform* parent = nullptr);
    /// Copies a live object (and its children); references inside the copy point into the copy.
    static GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);
    /// Copies a live object at a world pose.
    static GameObject* Instantiate(GameObject* original, Vector3 position, Quaternion rotation,
                                   Transform* parent = nullptr);
    /// First component of type T on an active object (or any object when includeInactive).
    template <class T>
    static T* FindObjectOfType(bool includeInactive = false);
    /// Every component of type T on active objects (or all objects when includeInactive).
    template <class T>
    static std::vector<T*> FindObjectsOfType(bool includeInactive = false);

private:
    friend class World;
    ObjectHandle handle_;
    bool destroyRequested_ = false;
};

/// A handle to an object that reads empty once the object's destruction takes effect.
template <class T>
class Ref {
public:
    Ref() = default;
    /// Empty handle.
    Ref(std::nullptr_t) {}
    /// Handle to obj (empty for null).
    Ref(T* obj) {
        if (obj) h_ = static_cast<const Object*>(obj)->handle();
    }
    /// Upcast from a handle to a derived type.
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& o) : h_(o.handle()) {}
    /// The target, or null.
    T* get() const { return static_cast<T*>(h_.get()); }
    /// The target; the handle must not be empty.
    T* operator->() const { return get(); }
    /// The target; the handle must not be empty.
    T& operator*() const { return *get(); }
    /// True while the target exists.
    explicit operator bool() const { return get() != nullptr; }
    /// The raw handle.
    const ObjectHandle& handle() const { return h_; }
    /// Handle to the same object as U, or empty when it is not a U.
    template <class U>
    Ref<U> As() const {
        return Ref<U>(dynamic_cast<U*>(get()));
    }
    /// Rebinds from a raw handle after checking the target's type.
    static Ref FromHandle(const ObjectHandle& h) { return Ref(dynamic_cast<T*>(h.get())); }
    /// Same target (empty handles compare equal to each other and to null).
    bool operator==(const Ref& o) const { return get() == o.get(); }
    /// Compare with a raw pointer.
    bool operator==(const T* p) const { return get() == p; }

private:
    ObjectHandle h_;
};

/// Kinds of callback a behaviour type overrides; computed from the type when it is added.
enum CallbackBits : uint32_t {
    kCbUpdate = 1,
    kCbFixedUpdate = 2,
    kCbLateUpdate = 4,
    kCbTrigger = 8,       ///< any of the three trigger callbacks
    kCbCollision = 16,
    kCbTriggerStay = 32,  ///< OnTriggerStay itself (the one called every step of an overlap)
};

/// Base of everything attached to a game object.
class Component : public Object {
public:
    /// The object this component is attached to.
    GameObject* gameObject() const { return gameObject_; }
    /// The object's transform.
    Transform* transform() const;
    /// The object's name.
    const std::string& name() const override;
    /// The object's tag.
    const std::string& tag() const;
    /// True when the object carries this tag.
    bool CompareTag(std::string_view t) const;
    /// Reflection data of this component's registered type (null when unregistered).
    const TypeInfo* typeInfo() const { return typeInfo_; }
    /// First component of type T on the same object.
    template <class T>
    T* GetComponent() const;
    /// First component of type T on this object or its descendants.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    /// First component of type T on this object or its ancestors.
    template <class T>
    T* GetComponentInParent() const;
    /// Every component of type T on this object and its descendants.
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    /// Every component of type T on this object.
    template <class T>
    std::vector<T*> GetComponents() const;
    /// Calls the named reflected method on every component of the object; silent when none has it.
    void SendMessage(std::string_view method) const;

protected:
    Component() = default;

private:
    friend class World;
    friend class GameObject;
    GameObject* gameObject_ = nullptr;
    const TypeInfo* typeInfo_ = nullptr;
};

/// A component with an enabled flag and the engine's callbacks.
class Behaviour : public Component {
public:
    /// The enabled flag.
    bool enabled() const { return enabled_; }
    /// Enables or disables; OnEnable/OnDisable follow when the object is active.
    void SetEnabled(bool on);
    /// Enabled and on an object active in the hierarchy.
    bool isActiveAndEnabled() const;

    /// Called once, when the object is first active.
    virtual void Awake() {}
    /// Called each time the behaviour becomes enabled and active.
    virtual void OnEnable() {}
    /// Called once before the first Update.
    virtual void Start() {}
    /// Called every frame.
    virtual void Update() {}
    /// Called every fixed step (0.02 s of game time).
    virtual void FixedUpdate() {}
    /// Called every frame after animation.
    virtual void LateUpdate() {}
    /// Called when the behaviour stops being enabled and active.
    virtual void OnDisable() {}
    /// Called when the behaviour is destroyed (only if it was awoken).
    virtual void OnDestroy() {}
    /// A collider entered one of this object's triggers (or this trigger).
    virtual void OnTriggerEnter(Collider* other) {}
    /// A collider stays in a trigger, once per fixed step.
    virtual void OnTriggerStay(Collider* other) {}
    /// A collider left a trigger.
    virtual void OnTriggerExit(Collider* other) {}
    /// A collision began.
    virtual void OnCollisionEnter(const Collision& collision) {}

    /// Calls the named reflected zero-argument method after delay seconds of game time.
    void Invoke(std::string_view method, float delay);
    /// Calls the named method after delay, then every rate seconds.
    void InvokeRepeating(std::string_view method, float delay, float rate);
    /// Cancels every pending invoke of this behaviour.
    void CancelInvoke();
    /// Cancels pending invokes of one method.
    void CancelInvoke(std::string_view method);
    /// True when any invoke is pending.
    bool IsInvoking() const;
    /// True when an invoke of this method is pending.
    bool IsInvoking(std::string_view method) const;
    /// Starts a timed sequence owned by this behaviour; it runs at once until its first wait.
    /// It ends when the object is deactivated or destroyed.
    SequenceHandle StartSequence(Sequence seq);
    /// Stops a sequence started by StartSequence.
    void StopSequence(SequenceHandle h);
    /// Stops every sequence of this behaviour.
    void StopAllSequences();

protected:
    Behaviour() = default;

private:
    friend class World;
    friend class GameObject;
    friend struct SequenceCountAccess;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool running_ = false;  // enabled and active: OnEnable has run, OnDisable has not
    uint32_t callbacks_ = 0;
    int32_t listIndex_[3] = {-1, -1, -1};
    int32_t pendingStartIndex_ = -1;
    uint32_t sequenceCount_ = 0;
};

/// Position, rotation and scale in a hierarchy.
class Transform final : public Component {
public:
    /// World position.
    Vector3 position() const;
    /// Sets the world position.
    void SetPosition(Vector3 p);
    /// World rotation.
    Quaternion rotation() const;
    /// Sets the world rotation.
    void SetRotation(Quaternion q);
    /// Sets the world position and rotation together.
    void SetPositionAndRotation(Vector3 p, Quaternion q);
    /// World rotation as Euler angles in degrees.
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    /// Sets the world rotation from Euler angles in degrees.
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    /// Position relative to the parent.
    Vector3 localPosition() const { return localPosition_; }
    /// Sets the position relative to the parent.
    void SetLocalPosition(Vector3 p);
    /// Rotation relative to the parent.
    Quaternion localRotation() const { return localRotation_; }
    /// Sets the rotation relative to the parent.
    void SetLocalRotation(Quaternion q);
    /// Local rotation as Euler angles in degrees.
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    /// Sets the local rotation from Euler angles in degrees.
    void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }
    /// Scale relative to the parent.
    Vector3 localScale() const { return localScale_; }
    /// Sets the scale relative to the parent.
    void SetLocalScale(Vector3 s);
    /// Approximate world scale (product of the local scales).
    Vector3 lossyScale() const;
    /// World +Z of this transform.
    Vector3 forward() const { return rotation() * Vector3::forward(); }
    /// World +X of this transform.
    Vector3 right() const { return rotation() * Vector3::right(); }
    /// World +Y of this transform.
    Vector3 up() const { return rotation() * Vector3::up(); }
    /// Turns the transform so its forward is dir.
    void SetForward(Vector3 dir) { SetRotation(Quaternion::LookRotation(dir)); }
    /// Local-to-world matrix.
    const Matrix4x4& localToWorldMatrix() const;
    /// World-to-local matrix.
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
    /// Local point to world.
    Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
    /// World point to local.
    Vector3 InverseTransformPoint(Vector3 p) const;
    /// Local direction to world (rotation only).
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    /// World direction to local (rotation only).
    Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
    /// Moves by a world offset.
    void Translate(Vector3 delta) { SetPosition(position() + delta); }
    /// Moves by an offset in this transform's own axes.
    void TranslateLocal(Vector3 delta) { SetPosition(position() + rotation() * delta); }
    /// Rotates by Euler degrees about the local axes.
    void Rotate(Vector3 eulerDeg) { SetLocalRotation(localRotation_ * Quaternion::Euler(eulerDeg)); }
    /// Rotates by Euler degrees about the world axes.
    void RotateWorld(Vector3 eulerDeg) { SetRotation(Quaternion::Euler(eulerDeg) * rotation()); }
    /// Rotates by angle degrees about a world axis through a world point.
    void RotateAround(Vector3 point, Vector3 axis, float angleDeg);
    /// Turns to face a world point.
    void LookAt(Vector3 target, Vector3 worldUp = Vector3::up());
    /// Turns to face another transform.
    void LookAt(const Transform* target) {
        if (target) LookAt(target->position());
    }

    /// The parent, or null at the root.
    Transform* parent() const { return parent_; }
    /// The topmost ancestor.
    Transform* root() const;
    /// Reparents; keeps the world pose when worldPositionStays, else keeps the local values.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    /// Number of direct children.
    int childCount() const { return (int)children_.size(); }
    /// Child i, or null (with an error logged) when out of range.
    Transform* GetChild(int i) const;
    /// Direct children in order.
    const std::vector<Transform*>& children() const { return children_; }
    /// Position among the parent's children.
    int GetSiblingIndex() const;
    /// Moves to a position among the parent's children.
    void SetSiblingIndex(int i);
    /// Moves to the end of the parent's children (drawn last in UI).
    void SetAsLastSibling();
    /// Moves to the front of the parent's children.
    void SetAsFirstSibling();
    /// Descendant by name path ("Arm/Hand"), or null.
    Transform* Find(std::string_view path) const;
    /// True when this is parent or a descendant of it.
    bool IsChildOf(const Transform* parent) const;
    /// Counter bumped whenever the world pose changes (own or an ancestor's): a reader that
    /// kept an older value sees a change. Several changes between two reads may count as one.
    uint32_t version() const {
        if (!versionSeen_) MarkVersionSeen();
        return version_;
    }

    /// Engine side: the physics watches the transforms of its colliders. A watched transform
    /// is listed in WatchJournal() when its version moves or its object's layer changes, once
    /// until the reader takes it off (Unlist). watchTag is the reader's own.
    void SetWatched(void* tag) { watchTag_ = tag; }
    void* watchTag() const { return watchTag_; }
    bool listed() const { return listed_; }
    void Unlist() { listed_ = false; }
    static std::vector<Transform*>& WatchJournal();

private:
    friend class World;
    friend class GameObject;
    void MarkDirty();
    void NoteWatched();
    void MarkVersionSeen() const;
    void UpdateWorld() const;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::one();
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    // The flags a subtree walk reads sit beside the children, ahead of the cached pose.
    mutable bool dirty_ = true;
    // Someone read the version of this transform or of one below it since this subtree's
    // versions were last bumped (a seen transform's ancestors are seen too).
    mutable bool versionSeen_ = false;
    uint32_t version_ = 0;
    bool listed_ = false;
    void* watchTag_ = nullptr;
    mutable Matrix4x4 world_;
    mutable Quaternion worldRotation_;
};

/// A named object in the scene: tag, layer, active flag, transform and components.
class GameObject final : public Object {
public:
    /// Creates an object at the root of the active scene.
    static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);
    ~GameObject() override;
    /// Name.
    const std::string& name() const override { return name_; }
    /// Renames.
    void SetName(std::string n) { name_ = std::move(n); }
    /// Tag ("Untagged" by default).
    const std::string& tag() const { return tag_; }
    /// Sets the tag.
    void SetTag(std::string t) { tag_ = std::move(t); }
    /// True when the tag equals t.
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    /// Layer 0..31.
    int layer() const { return layer_; }
    /// Sets the layer (clamped to 0..31).
    void SetLayer(int l);
    /// The transform (always present).
    Transform* transform() const { return transform_; }
    /// Own active flag.
    bool activeSelf() const { return activeSelf_; }
    /// Active and every ancestor active.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    /// Activates or deactivates; runs OnEnable/OnDisable across the subtree on change.
    void SetActive(bool on);
    /// Scene the object belongs to: the active scene's index, or -1 when kept across loads.
    int sceneIndex() const { return sceneIndex_; }

    /// Adds a component of type T (Awake and OnEnable run at once when the object is active).
    template <class T>
    T* AddComponent();
    /// Adds a component created by type name through the registry; null when unknown.
    Component* AddComponent(std::string_view typeName);
    /// First component of type T.
    template <class T>
    T* GetComponent() const;
    /// Every component of type T.
    template <class T>
    std::vector<T*> GetComponents() const;
    /// First component of type T on this object or its descendants.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    /// Every component of type T on this object and its descendants, depth first.
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    /// First component of type T on this object or its ancestors.
    template <class T>
    T* GetComponentInParent() const;
    /// Component by registered type name (or a base type's name).
    Component* GetComponent(std::string_view typeName) const;
    /// Components in order (the transform first).
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    /// Calls the named reflected method on every component; silent when none has it.
    void SendMessage(std::string_view method) const;
    /// Calls the named reflected one-argument method on every component.
    void SendMessage(std::string_view method, int arg) const;
    /// Calls the named reflected one-argument method on every component.
    void SendMessage(std::string_view method, float arg) const;
    /// Calls the named reflected one-argument method on every component.
    void SendMessage(std::string_view method, const std::string& arg) const;

    /// First active object with this name (or path "Parent/Child"), or null.
    static GameObject* Find(std::string_view nameOrPath);
    /// First active object with this tag, or null.
    static GameObject* FindWithTag(std::string_view tag);
    /// Every active object with this tag.
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

private:
    friend class World;
    explicit GameObject(std::string name);
    void AttachComponent(std::unique_ptr<Component> c, const TypeInfo* info, uint32_t callbacks);
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    int sceneIndex_ = 0;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

namespace detail {
template <class T>
const TypeInfo* TypeInfoFor();
/// Defined in platform/Reflect.h, which holds TypeInfoFor: a file that adds components
/// without including it fails to compile here instead of failing to link.
template <class T>
struct AddComponentNeedsPlatformReflectH;
/// Which engine callbacks a behaviour type overrides.
template <class T>
constexpr uint32_t CallbackMask() {
    if constexpr (!std::is_base_of_v<Behaviour, T>) {
        return 0;
    } else {
        uint32_t m = 0;
        if (!std::is_same_v<decltype(&T::Update), decltype(&Behaviour::Update)>) m |= kCbUpdate;
        if (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Behaviour::FixedUpdate)>) m |= kCbFixedUpdate;
        if (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Behaviour::LateUpdate)>) m |= kCbLateUpdate;
        if (!std::is_same_v<decltype(&T::OnTriggerEnter), decltype(&Behaviour::OnTriggerEnter)> ||
            !std::is_same_v<decltype(&T::OnTriggerStay), decltype(&Behaviour::OnTriggerStay)> ||
            !std::is_same_v<decltype(&T::OnTriggerExit), decltype(&Behaviour::OnTriggerExit)>)
            m |= kCbTrigger;
        if (!std::is_same_v<decltype(&T::OnTriggerStay), decltype(&Behaviour::OnTriggerStay)>) m |= kCbTriggerStay;
        if (!std::is_same_v<decltype(&T::OnCollisionEnter), decltype(&Behaviour::OnCollisionEnter)>)
            m |= kCbCollision;
        return m;
    }
}
/// Every live game object, in creation order (used by the Find functions).
const std::vector<GameObject*>& AllGameObjects();
}  // namespace detail

template <class T>
T* GameObject::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
    static_assert(!std::is_same_v<T, Transform>, "every object already has a Transform");
    static_assert(sizeof(detail::AddComponentNeedsPlatformReflectH<T>) > 0);
    auto c = std::make_unique<T>();
    T* p = c.get();
    AttachComponent(std::move(c), detail::TypeInfoFor<T>(), detail::CallbackMask<T>());
    return p;
}

template <class T>
T* GameObject::GetComponent() const {
    for (const auto& c : components_)
        if (!c->destroyRequested())
            if (auto* p = dynamic_cast<T*>(c.get())) return p;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
        if (!c->destroyRequested())
            if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
    return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* p = GetComponent<T>()) return p;
    for (Transform* child : transform_->children())
        if (T* p = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return p;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_) return out;
    for (T* p : GetComponents<T>()) out.push_back(p);
    for (Transform* child : transform_->children())
        for (T* p : child->gameObject()->GetComponentsInChildren<T>(includeInactive)) out.push_back(p);
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->parent())
        if (T* p = t->gameObject()->GetComponent<T>()) return p;
    return nullptr;
}

template <class T>
T* Component::GetComponent() const { return gameObject_->GetComponent<T>(); }
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const { return gameObject_->GetComponentInParent<T>(); }
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return gameObject_->GetComponentsInChildren<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::GetComponents() const { return gameObject_->GetComponents<T>(); }

template <class T>
T* Object::FindObjectOfType(bool includeInactive) {
    for (GameObject* go : detail::AllGameObjects()) {
        if (go->destroyRequested() || (!includeInactive && !go->activeInHierarchy())) continue;
        if (T* p = go->GetComponent<T>()) return p;
    }
    return nullptr;
}

template <class T>
std::vector<T*> Object::FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    for (GameObject* go : detail::AllGameObjects()) {
        if (go->destroyRequested() || (!includeInactive && !go->activeInHierarchy())) continue;
        for (T* p : go->GetComponents<T>()) out.push_back(p);
    }
    return out;
}

/// Free-function forms, for code outside components.
inline void Destroy(Object* obj, float delay = 0.0f) { Object::Destroy(obj, delay); }
