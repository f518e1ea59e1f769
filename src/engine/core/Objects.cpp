/*
 * Implements scene objects, their components and the transform hierarchy as game code uses them.
 * Creation, destruction, timed calls and sequences are handed to World, SceneLoader, Scheduler and
 * Sequences, while component ownership, lookup, messages and poses are handled here. A GameObject
 * owns its components, and attaching one sets its back pointer before World hears of it. A
 * Transform treats its local pose as the truth and caches the world pose: setters mark the subtree
 * dirty, and readers recompute through the parents on demand. State changes are stored first and
 * reported to World afterwards.
 */
#include <algorithm>

#include "engine/core/Loader.h"
#include "engine/core/Scheduler.h"
#include "engine/core/World.h"
#include "platform/Debug.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

// ---- Object ----

Object::Object() { World::RegisterObject(this); }
// Registration and release both run while just the Object part exists: the derived constructors
// haven't run yet, or the derived parts are already gone. A dynamic_cast to a derived type fails
// at either moment.
Object::~Object() { World::ReleaseObject(this); }

// Files a request with World. The lookups below, such as GetComponent and GameObject::Find, pass
// over objects whose destroyRequested() is already set.
void Object::Destroy(Object* obj, float delay) { World::Get().RequestDestroy(obj, delay); }
void Object::DontDestroyOnLoad(GameObject* obj) {
    if (obj) World::Get().MarkDontDestroyOnLoad(obj);
}

GameObject* Object::Instantiate(const Prefab& prefab, Transform* parent) {
    return SceneLoader::InstantiatePrefab(prefab, parent, nullptr, nullptr);
}
// The pose is passed as the addresses of these by-value parameters, which are valid until the call
// returns; the loader must not keep them. The overload without a pose passes null for both.
GameObject* Object::Instantiate(const Prefab& prefab, Vector3 position, Quaternion rotation, Transform* parent) {
    return SceneLoader::InstantiatePrefab(prefab, parent, &position, &rotation);
}
GameObject* Object::Instantiate(GameObject* original, Transform* parent) {
    return SceneLoader::Clone(original, parent, nullptr, nullptr);
}
GameObject* Object::Instantiate(GameObject* original, Vector3 position, Quaternion rotation, Transform* parent) {
    return SceneLoader::Clone(original, parent, &position, &rotation);
}

// ---- Component ----

Transform* Component::transform() const { return gameObject_->transform(); }
// These forwards need gameObject_, which AttachComponent sets after the component has been
// constructed, so a component's constructor can't use them.
const std::string& Component::name() const { return gameObject_->name(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(std::string_view t) const { return gameObject_->CompareTag(t); }
void Component::SendMessage(std::string_view method) const { gameObject_->SendMessage(method); }

// ---- Behaviour ----

void Behaviour::SetEnabled(bool on) {
    // Setting the same value again must not reach World, which would otherwise be told of a change
    // that didn't happen.
    if (enabled_ == on) return;
    enabled_ = on;
    World::Get().OnBehaviourEnabledChanged(this);
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && gameObject() && gameObject()->activeInHierarchy() && !destroyRequested();
}

void Behaviour::Invoke(std::string_view method, float delay) {
    // The rate of -1 sets a single call apart from InvokeRepeating, which passes the caller's own
    // rate.
    Scheduler::Get().AddInvoke(this, std::string(method), delay, -1);
}
void Behaviour::InvokeRepeating(std::string_view method, float delay, float rate) {
    Scheduler::Get().AddInvoke(this, std::string(method), delay, rate);
}
void Behaviour::CancelInvoke() { Scheduler::Get().CancelInvokes(this, {}); }
void Behaviour::CancelInvoke(std::string_view method) {
    Scheduler::Get().CancelInvokes(this, std::string(method));
}
bool Behaviour::IsInvoking() const { return Scheduler::Get().IsInvoking(this, {}); }
bool Behaviour::IsInvoking(std::string_view method) const {
    return Scheduler::Get().IsInvoking(this, std::string(method));
}
SequenceHandle Behaviour::StartSequence(Sequence seq) {
    if (!gameObject() || !gameObject()->activeInHierarchy()) {
        Debug::LogError("Cannot start a sequence on inactive object " + name());
        return {};
    }
    // The behaviour is passed as the sequence's owner, the same key that StopAllSequences uses.
    return Sequences::Start(std::move(seq), this);
}
void Behaviour::StopSequence(SequenceHandle h) { Sequences::Stop(h); }
void Behaviour::StopAllSequences() { Sequences::StopAll(this); }

// ---- GameObject ----

GameObject::GameObject(std::string name) : name_(std::move(name)) {}
// Popping from the back destroys components in reverse order of attachment, so later ones can
// still reach those attached before them.
GameObject::~GameObject() {
    // Components go before the object's own slot is released; the transform last.
    while (components_.size() > 1) components_.pop_back();
    components_.clear();
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
    return World::Get().CreateGameObject(std::move(name), parent);
}

void GameObject::SetLayer(int l) {
    const int was = layer_;
    layer_ = std::clamp(l, 0, 31);
    Transform* t = transform();
    // A layer change doesn't pass through MarkDirty, so a watched transform is entered in the
    // journal here. The clamped value is compared: SetLayer(40) on layer 31 changes nothing. The
    // transform may still be null while the object is being set up.
    if (layer_ != was && t && t->watchTag_ && !t->listed_) t->NoteWatched();
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    World::Get().OnActiveChanged(this);
}

// Takes ownership of c. The back pointer, type info and callbacks must be in place before
// OnComponentAttached, and raw is taken early because c is empty after the move.
void GameObject::AttachComponent(std::unique_ptr<Component> c, const TypeInfo* info, uint32_t callbacks) {
    Component* raw = c.get();
    raw->gameObject_ = this;
    raw->typeInfo_ = info;
    if (auto* b = dynamic_cast<Behaviour*>(raw)) b->callbacks_ = callbacks;
    components_.push_back(std::move(c));
    World::Get().OnComponentAttached(this, raw);
}

Component* GameObject::AddComponent(std::string_view typeName) {
    const TypeInfo* info = TypeRegistry::Find(typeName);
    if (!info || !info->isComponent || !info->create) {
        Debug::LogError("Unknown component type: " + std::string(typeName));
        return nullptr;
    }
    // An object has a single transform, so asking for another returns the existing one.
    if (info == detail::TypeInfoFor<Transform>()) return transform_;
    auto c = info->create();
    Component* raw = c.get();
    AttachComponent(std::move(c), info, info->callbacks);
    return raw;
}

// Returns the first match in order of attachment, skipping components about to be destroyed. An
// unknown type name gives null without an error, unlike AddComponent.
Component* GameObject::GetComponent(std::string_view typeName) const {
    const TypeInfo* info = TypeRegistry::Find(typeName);
    if (!info || !info->isInstance) return nullptr;
    for (const auto& c : components_)
        if (!c->destroyRequested() && info->isInstance(c.get())) return c.get();
    return nullptr;
}

namespace {
template <class A>
void SendTo(const GameObject* go, std::string_view method, const A& arg) {
    // Copy first: a handler may add or remove components.
    std::vector<ObjectHandle> targets;
    for (const auto& c : go->components()) targets.push_back(c->handle());
    // Each handle is resolved again right before its call, so a component destroyed by an earlier
    // handler is skipped. Components added during the send don't get the message, and those
    // lacking the method are passed over silently.
    for (const ObjectHandle& h : targets) {
        auto* c = dynamic_cast<Component*>(h.get());
        if (!c || !c->typeInfo()) continue;
        if (const MethodInfo* m = c->typeInfo()->FindMethod(method)) m->call(static_cast<Component*>(c), Arg(arg));
    }
}
}  // namespace

void GameObject::SendMessage(std::string_view method) const { SendTo(this, method, std::monostate{}); }
void GameObject::SendMessage(std::string_view method, int arg) const { SendTo(this, method, arg); }
void GameObject::SendMessage(std::string_view method, float arg) const { SendTo(this, method, arg); }
void GameObject::SendMessage(std::string_view method, const std::string& arg) const { SendTo(this, method, arg); }

// A bare name matches an active object at any depth; a slash ties the first segment to a root. So
// "Arm" finds any Arm, "/Arm" a root called Arm, and "Body/Arm" the child Arm of a root Body. If
// one root lacks the rest of the path, the search goes on to the next root of that name.
GameObject* GameObject::Find(std::string_view nameOrPath) {
    std::string_view path = nameOrPath;
    bool rooted = !path.empty() && path.front() == '/';
    if (rooted) path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = slash == std::string_view::npos ? path : path.substr(0, slash);
    for (GameObject* go : World::Get().objects()) {
        if (go->destroyRequested() || !go->activeInHierarchy()) continue;
        if (go->name() != first) continue;
        if ((rooted || slash != std::string_view::npos) && go->transform()->parent()) continue;
        if (slash == std::string_view::npos) return go;
        Transform* t = go->transform()->Find(path.substr(slash + 1));
        if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
    }
    return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    for (GameObject* go : World::Get().objects())
        if (!go->destroyRequested() && go->activeInHierarchy() && go->tag() == tag) return go;
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    for (GameObject* go : World::Get().objects())
        if (!go->destroyRequested() && go->activeInHierarchy() && go->tag() == tag) out.push_back(go);
    return out;
}

// ---- Transform ----

void Transform::MarkDirty() {
    // A dirty subtree whose versions nobody has read since they were bumped needs nothing more:
    // its world poses are recomputed when next asked for, and any reader will see a new version.
    // (A dirty transform has dirty descendants: resolving one resolves its ancestors first.)
    if (dirty_ && !versionSeen_) return;
    // Several setters in a row cost one bump: after SetLocalPosition, SetLocalRotation returns
    // early unless someone read the pose or marked the version seen in between.
    ++version_;
    if (watchTag_ && !listed_) NoteWatched();
    dirty_ = true;
    versionSeen_ = false;
    // The same test as the early return above, made before the call to save descending into
    // children that need nothing.
    for (Transform* c : children_)
        if (!c->dirty_ || c->versionSeen_) c->MarkDirty();
}

// The listed_ flag keeps a transform from entering the journal twice; callers test it first.
// Whoever empties the journal has to clear the flag, or later changes go unnoticed.
void Transform::NoteWatched() {
    listed_ = true;
    WatchJournal().push_back(this);
}

std::vector<Transform*>& Transform::WatchJournal() {
    static std::vector<Transform*> journal;
    return journal;
}

void Transform::MarkVersionSeen() const {
    // Ancestors must be marked as well: a dirty parent whose version counts as unseen would return
    // early from MarkDirty, and its next move would never bump this transform. The walk stops at
    // the first ancestor already marked, since those above it are marked too.
    for (const Transform* t = this; t && !t->versionSeen_; t = t->parent_) t->versionSeen_ = true;
}

void Transform::UpdateWorld() const {
    if (!dirty_) return;
    if (parent_) {
        // The parent is resolved first because its cached matrix is used on the next line. This
        // also keeps the rule MarkDirty depends on: a clean transform has clean ancestors.
        parent_->UpdateWorld();
        world_ = parent_->world_ * Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        // Rotation is cached apart from the matrix, whose columns also carry scale. Normalizing at
        // each level keeps rounding errors from growing down a deep hierarchy.
        worldRotation_ = (parent_->worldRotation_ * localRotation_).normalized();
    } else {
        world_ = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        worldRotation_ = localRotation_;
    }
    dirty_ = false;
}

const Matrix4x4& Transform::localToWorldMatrix() const {
    UpdateWorld();
    return world_;
}

Vector3 Transform::position() const {
    UpdateWorld();
    return {world_.m[12], world_.m[13], world_.m[14]};
}

Quaternion Transform::rotation() const {
    UpdateWorld();
    return worldRotation_;
}

void Transform::SetPosition(Vector3 p) {
    // The local position is solved from the parent's current world matrix, so moving the parent
    // later carries this transform along.
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(Quaternion q) {
    // Solves parent * local = q for local, hence the inverse on the left.
    SetLocalRotation(parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).normalized() : q.normalized());
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    SetPosition(p);
    SetRotation(q);
}

void Transform::SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    MarkDirty();
}

void Transform::SetLocalRotation(Quaternion q) {
    localRotation_ = q;
    MarkDirty();
}

void Transform::SetLocalScale(Vector3 s) {
    localScale_ = s;
    MarkDirty();
}

// Multiplies the scales component by component and ignores rotation, so beneath a rotated parent
// with uneven scale it is an approximation.
Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    for (Transform* p = parent_; p; p = p->parent_) s = Vector3::Scale(s, p->localScale_);
    return s;
}

Vector3 Transform::InverseTransformPoint(Vector3 p) const {
    // Inverts the full matrix on each call; a caller with many points does better to invert once.
    return localToWorldMatrix().inverse().MultiplyPoint3x4(p);
}

// Orbits the position about the point and turns the object by the same amount. A transform at (2,
// 0, 0) turned 90 degrees about Y around the origin ends at (0, 0, -2).
void Transform::RotateAround(Vector3 point, Vector3 axis, float angleDeg) {
    Quaternion q = Quaternion::AngleAxis(angleDeg, axis);
    Vector3 pos = point + q * (position() - point);
    SetPosition(pos);
    SetRotation(q * rotation());
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    Vector3 d = target - position();
    // A target at the transform's own position gives no direction, so the rotation is kept.
    if (d.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(d, worldUp));
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

// A transform counts as a child of itself, which SetParent relies on to refuse becoming its own
// parent.
bool Transform::IsChildOf(const Transform* p) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == p) return true;
    return false;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    if (newParent && newParent->IsChildOf(this)) {
        Debug::LogError("SetParent would make " + name() + " its own ancestor; ignored");
        return;
    }
    Vector3 wp;
    Quaternion wr;
    Vector3 ws;
    // The world pose has to be read while parent_ is still the old one. Without worldPositionStays
    // the local values are kept, and the object jumps to the same offset under the new parent.
    if (worldPositionStays) {
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = newParent;
    if (newParent) newParent->children_.push_back(this);
    if (worldPositionStays) {
        if (newParent) {
            localPosition_ = newParent->InverseTransformPoint(wp);
            localRotation_ = (Quaternion::Inverse(newParent->rotation()) * wr).normalized();
            Vector3 ps = newParent->lossyScale();
            // Dividing by the parent's scale keeps the world size: 2 under a parent of 4 becomes
            // 0.5. An axis where the parent's scale is 0 can't be divided and takes the world
            // value.
            localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                           ps.z != 0 ? ws.z / ps.z : ws.z};
        } else {
            localPosition_ = wp;
            localRotation_ = wr;
            localScale_ = ws;
        }
    }
    MarkDirty();
    GameObject* go = gameObject();
    // When an object with scene index -1 moves under one with another index, the mark is requested
    // for the whole tree's root, not just the moved object.
    if (newParent && go->sceneIndex() == -1 && newParent->gameObject()->sceneIndex() != -1)
        World::Get().MarkDontDestroyOnLoad(go->transform()->root()->gameObject());
    // The new parent may be active where the old one was not, so World is told even though
    // activeSelf_ is unchanged.
    World::Get().OnActiveChanged(go);
}

Transform* Transform::GetChild(int i) const {
    if (i < 0 || i >= (int)children_.size()) {
        Debug::LogError("Transform child index out of range on " + name() + ": " + std::to_string(i));
        return nullptr;
    }
    return children_[i];
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return (int)(std::find(s.begin(), s.end(), this) - s.begin());
}

// The transform is removed before the index is clamped, so i counts positions among the others. In
// A B C, moving A to 1 gives B A C, and any index past the end makes it last, which
// SetAsLastSibling uses. Roots have no sibling list here and are left alone.
void Transform::SetSiblingIndex(int i) {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    i = std::clamp(i, 0, (int)s.size());
    s.insert(s.begin() + i, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(INT32_MAX); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

// Descends one level of direct children per segment. Empty segments are skipped, so "a//b" equals
// "a/b" and an empty path returns this transform. The first child with a matching name is followed
// without backtracking, and inactive children are found too.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view seg = slash == std::string_view::npos ? path : path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (seg.empty()) continue;
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject()->name() == seg && !c->gameObject()->destroyRequested()) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<Transform*>(cur);
}
