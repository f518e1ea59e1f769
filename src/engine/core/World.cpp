/*
 * Holds every game object and drives the frame loop that calls their behaviours and the registered
 * engine systems. Objects are reached through handles into a slot table, while World owns the
 * memory and keeps behaviours in callback lists plus a queue of those awaiting Start. RunFrame
 * takes the fixed steps, then Starts, Update and LateUpdate, and ends by flushing destruction and
 * a pending scene switch. Callbacks can change these lists while they are being walked, so removal
 * only leaves null entries and CompactLists closes the gaps later. Destruction is likewise queued
 * by handle and carried out when the queue is drained.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>

#include "engine/core/EngineContext.h"
#include "engine/core/Loader.h"
#include "engine/core/Scheduler.h"
#include "platform/Debug.h"
#include "platform/Reflect.h"
#include "platform/SceneManager.h"
#include "platform/Time.h"

namespace detail {
ObjectTableView g_objectTable;
}  // namespace detail

namespace {
using detail::ObjectSlot;
// The object table behind every handle; detail::g_objectTable follows its storage.
std::vector<ObjectSlot> g_objectSlots;

// Must follow each growth of g_objectSlots, since push_back may move the storage and leave the
// view pointing at freed memory.
void PublishObjectTable() {
    detail::g_objectTable.slots = g_objectSlots.data();
    detail::g_objectTable.size = (uint32_t)g_objectSlots.size();
}
}  // namespace

namespace detail {
const std::vector<GameObject*>& AllGameObjects() { return World::Get().objects(); }
}  // namespace detail

namespace {
struct SystemEntry {
    EngineSystem* system;
    int order;
};
// The registry is built on first call, so a system registered during static initialisation finds
// it ready.
std::vector<SystemEntry>& SystemRegistry() {
    static std::vector<SystemEntry> r;
    return r;
}
// Longest frame the simulation accepts; a longer stall is simulated as this much.
constexpr double kMaxFrameDelta = 1.0 / 3.0;
// Bounds the catch-up work of one frame; RunFrame drops the time left over once this many steps
// have run.
constexpr int kMaxFixedStepsPerFrame = 16;
// Stored in sceneIndex_ to tell CompactLists that the object's memory can go. It is distinct from
// -1, which marks objects that outlive a scene switch.
constexpr int kDeadScene = INT32_MIN;
}  // namespace

bool RegisterEngineSystem(EngineSystem* system, int order) {
    auto& r = SystemRegistry();
    r.push_back({system, order});
    // The stable sort keeps systems of equal order in the sequence they were registered. Every
    // per-frame pass over the systems follows this order.
    std::stable_sort(r.begin(), r.end(), [](const SystemEntry& a, const SystemEntry& b) { return a.order < b.order; });
    return true;
}

World& World::Get() {
    static World w;
    return w;
}

World::~World() {
    // Programs end with DestroyAll (the app, the tests, the benchmarks). Objects still alive
    // here would run their destructors against systems already torn down by static
    // destruction, so at this point they are let go with the process instead.
    for (auto& o : owned_) (void)o.release();
    objects_.clear();
}

void World::StartupSystems(const EngineConfig& cfg) {
    config_ = cfg;
    for (auto& e : SystemRegistry()) e.system->Startup(cfg);
}

// Runs in reverse, so a system is shut down before the ones that started ahead of it.
void World::ShutdownSystems() {
    auto& r = SystemRegistry();
    for (auto it = r.rbegin(); it != r.rend(); ++it) it->system->Shutdown();
}

// Unknown members are only logged; the systems still receive the settings and the load goes on.
void World::NotifySceneLoaded(const nlohmann::json& settings) {
    for (const std::string& unknown : UnknownSettings(settings)) Debug::LogError(unknown);
    for (auto& e : SystemRegistry()) e.system->SceneLoaded(settings);
}

// A null value means the scene has no settings and yields no problems, while any other non-object
// yields exactly one. Otherwise each member name must equal the settingsKey of some registered
// system; a system returning a null key claims no member.
std::vector<std::string> World::UnknownSettings(const nlohmann::json& settings) {
    std::vector<std::string> problems;
    if (settings.is_null()) return problems;
    if (!settings.is_object()) {
        problems.push_back("settings: expected an object");
        return problems;
    }
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        bool known = false;
        for (auto& e : SystemRegistry())
            if (const char* key = e.system->settingsKey(); key && it.key() == key) known = true;
        if (!known) problems.push_back("settings: unknown member \"" + it.key() + "\"");
    }
    return problems;
}

// Adds the systems' own findings to the unknown-member list without applying anything. A system is
// asked only when its member is present.
std::vector<std::string> World::CheckSceneSettings(const nlohmann::json& settings) {
    std::vector<std::string> problems = UnknownSettings(settings);
    if (!settings.is_object()) return problems;
    for (auto& e : SystemRegistry()) {
        const char* key = e.system->settingsKey();
        if (!key) continue;
        if (auto it = settings.find(key); it != settings.end()) e.system->CheckSettings(*it, problems);
    }
    return problems;
}

void World::NotifySceneUnloading() {
    for (auto& e : SystemRegistry()) e.system->SceneUnloading();
}

// Takes the most recently freed slot if there is one and grows the table otherwise. A reused slot
// keeps the generation that ReleaseObject raised: if slot 5 was released at generation 2, the next
// object gets {5, 3}, which differs from an old {5, 2}.
void World::RegisterObject(Object* o) {
    auto& slots = g_objectSlots;
    auto& fr = Get().freeSlots_;
    uint32_t index;
    if (!fr.empty()) {
        index = fr.back();
        fr.pop_back();
    } else {
        index = (uint32_t)slots.size();
        slots.push_back({});
        PublishObjectTable();
    }
    slots[index].ptr = o;
    o->handle_ = {index, slots[index].generation};
}

void World::ReleaseObject(Object* o) {
    auto& slots = g_objectSlots;
    uint32_t i = o->handle_.index;
    // The pointer test makes a repeated release harmless: the slot is then empty or belongs to
    // another object, so its index cannot enter the free list twice.
    if (i < slots.size() && slots[i].ptr == o) {
        slots[i].ptr = nullptr;
        slots[i].generation++;
        Get().freeSlots_.push_back(i);
    }
}

// World keeps ownership and the caller gets a borrowed pointer. The Transform is created by hand
// as the first component, and is linked to its object before SetParent needs it.
GameObject* World::CreateGameObject(std::string name, Transform* parent) {
    auto go = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
    GameObject* raw = go.get();
    raw->sceneIndex_ = activeSceneIndex_;
    // Objects made during a load stay asleep until the load wakes its roots.
    if (loading()) raw->activeInHierarchy_ = false;
    auto t = std::unique_ptr<Transform>(new Transform());
    Transform* tr = t.get();
    tr->gameObject_ = raw;
    tr->typeInfo_ = detail::TypeInfoFor<Transform>();
    raw->transform_ = tr;
    raw->components_.push_back(std::move(t));
    owned_.push_back(std::move(go));
    objects_.push_back(raw);
    if (parent) {
        tr->SetParent(parent, false);
    }
    return raw;
}

// ---- lifecycle ----

void World::AddToLists(Behaviour* b) {
    // The order here fixes the meaning of lists_: 0 is Update, 1 is FixedUpdate and 2 is
    // LateUpdate. RunFrame indexes the lists by the same numbers.
    static const uint32_t bits[3] = {kCbUpdate, kCbFixedUpdate, kCbLateUpdate};
    for (int i = 0; i < 3; ++i) {
        // A negative listIndex_ means the behaviour is not in that list, so calling this twice
        // adds no duplicate.
        if ((b->callbacks_ & bits[i]) && b->listIndex_[i] < 0) {
            b->listIndex_[i] = (int32_t)lists_[i].size();
            lists_[i].push_back(b);
        }
    }
}

// Entries are nulled instead of erased because a frame loop may be walking the list at this
// moment; erasing would shift its neighbours and invalidate their stored indices.
void World::RemoveFromLists(Behaviour* b) {
    for (int i = 0; i < 3; ++i) {
        if (b->listIndex_[i] >= 0) {
            lists_[i][b->listIndex_[i]] = nullptr;
            b->listIndex_[i] = -1;
            listsDirty_ = true;
        }
    }
    if (b->pendingStartIndex_ >= 0) {
        pendingStart_[b->pendingStartIndex_] = nullptr;
        b->pendingStartIndex_ = -1;
        listsDirty_ = true;
    }
}

// A behaviour that has already started rejoins the frame lists at once; a new one queues for
// RunStarts first. The flag and the list entry are set before OnEnable, so a behaviour that
// disables itself there is found and removed by StopRunning.
void World::StartRunning(Behaviour* b) {
    if (b->running_) return;
    b->running_ = true;
    if (b->started_) {
        AddToLists(b);
    } else if (b->pendingStartIndex_ < 0) {
        b->pendingStartIndex_ = (int32_t)pendingStart_.size();
        pendingStart_.push_back(b);
    }
    b->OnEnable();
}

void World::StopRunning(Behaviour* b) {
    if (!b->running_) return;
    b->running_ = false;
    RemoveFromLists(b);
    b->OnDisable();
}

// The caller must set activeInHierarchy_ first, or the loop returns at once. The component count
// is read again on each pass because Awake may add components.
void World::Activate(GameObject* go) {
    // Awake then OnEnable, component by component, then the active children.
    for (size_t i = 0; i < go->components_.size(); ++i) {
        // An earlier callback may have switched the object off, in which case Deactivate has
        // already dealt with it.
        if (!go->activeInHierarchy_) return;
        auto* b = dynamic_cast<Behaviour*>(go->components_[i].get());
        if (!b || b->destroyRequested()) continue;
        if (!b->awoken_) {
            b->awoken_ = true;
            b->Awake();
        }
        if (b->enabled_ && go->activeInHierarchy_) StartRunning(b);
    }
    // Walks a copy, since a callback may add or reparent children. A child that became active in
    // the meantime is skipped by the test below.
    std::vector<Transform*> kids = go->transform_->children_;
    for (Transform* t : kids) {
        GameObject* c = t->gameObject();
        if (!go->activeInHierarchy_) return;
        if (c->activeSelf_ && !c->activeInHierarchy_ && !c->destroyRequested()) {
            c->activeInHierarchy_ = true;
            Activate(c);
        }
    }
}

// Expects activeInHierarchy_ to be cleared already. awoken_ is left set, so a later activation
// calls OnEnable again but not Awake.
void World::Deactivate(GameObject* go) {
    for (size_t i = 0; i < go->components_.size(); ++i) {
        if (auto* b = dynamic_cast<Behaviour*>(go->components_[i].get())) {
            if (b->sequenceCount_) Sequences::StopAll(b);
            StopRunning(b);
        }
    }
    // The children as they are now (a callback may reparent or destroy one), in storage lent
    // per depth of the walk so that switching objects off allocates nothing once warm.
    if (deactivateDepth_ >= spareChildren_.size()) spareChildren_.resize(deactivateDepth_ + 1);
    // The buffer is moved out of its slot because a deeper call may resize spareChildren_ and
    // relocate its elements. The top level borrows entry 0, its children entry 1, and so on.
    std::vector<Transform*> kids = std::move(spareChildren_[deactivateDepth_]);
    kids.assign(go->transform_->children_.begin(), go->transform_->children_.end());
    ++deactivateDepth_;
    for (Transform* t : kids) {
        GameObject* c = t->gameObject();
        if (c->activeInHierarchy_) {
            c->activeInHierarchy_ = false;
            Deactivate(c);
        }
    }
    --deactivateDepth_;
    spareChildren_[deactivateDepth_] = std::move(kids);
}

void World::OnActiveChanged(GameObject* go) {
    Transform* p = go->transform_->parent_;
    // An object is active only if its own flag is set and its parent is active. Switching on a
    // child of an inactive parent therefore changes nothing until the parent wakes.
    bool should = go->activeSelf_ && (!p || p->gameObject()->activeInHierarchy_);
    if (should == go->activeInHierarchy_) return;
    if (loading()) return;
    // An object being destroyed is detached from its parent on the way out; that must not wake
    // it again (its behaviours would rejoin the frame's lists after their memory is gone).
    if (should && go->destroyRequested_) return;
    // Set before the walk, because Activate checks this flag and callbacks may read it.
    go->activeInHierarchy_ = should;
    if (should)
        Activate(go);
    else
        Deactivate(go);
}

// A component added to an inactive object gets no Awake here; Activate gives it one when the
// object wakes.
void World::OnComponentAttached(GameObject* go, Component* c) {
    if (loading()) return;
    auto* b = dynamic_cast<Behaviour*>(c);
    if (!b || !go->activeInHierarchy_) return;
    b->awoken_ = true;
    b->Awake();
    // Awake may have disabled or destroyed the behaviour or switched the object off, so the
    // conditions are tested again after it.
    if (b->enabled_ && go->activeInHierarchy_ && !b->destroyRequested()) StartRunning(b);
}

// Before Awake, or while the object is inactive, the changed flag is simply left for Activate to
// read.
void World::OnBehaviourEnabledChanged(Behaviour* b) {
    if (loading() || !b->gameObject_->activeInHierarchy_ || !b->awoken_) return;
    if (b->enabled_)
        StartRunning(b);
    else
        StopRunning(b);
}

// Loads may nest; objects stay asleep until the call that brings loading_ to zero.
void World::EndLoading(const std::vector<GameObject*>& roots) {
    if (loading_ > 0) --loading_;
    if (loading_ > 0) return;
    for (GameObject* r : roots) {
        if (r->destroyRequested() || r->activeInHierarchy_ || !r->activeSelf_) continue;
        Transform* p = r->transform_->parent_;
        // Under an inactive parent the object stays asleep and wakes along with that parent.
        if (p && !p->gameObject()->activeInHierarchy_) continue;
        r->activeInHierarchy_ = true;
        Activate(r);
    }
}

void World::MarkDontDestroyOnLoad(GameObject* go) {
    Transform* root = go->transform_->root();
    if (root != go->transform_) {
        Debug::LogWarning("DontDestroyOnLoad only works for root objects: " + go->name());
        return;
    }
    std::vector<Transform*> stack{root};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        // LoadSceneNow spares roots marked -1. Children get the same mark, so the subtree stays
        // consistent.
        t->gameObject()->sceneIndex_ = -1;
        for (Transform* c : t->children_) stack.push_back(c);
    }
}

// ---- destruction ----

void World::RequestDestroy(Object* o, float delay) {
    if (!o) return;
    if (delay > 0) {
        // Keeps a handle and the due time, so a request made at 10.0 with a delay of 2.5 falls due
        // at 12.5. The object does not read as destroyed until then, and if it goes earlier the
        // handle yields null.
        delayed_.push_back({Time::timeAsDouble() + delay, o->handle()});
        return;
    }
    if (dynamic_cast<Transform*>(o)) {
        Debug::LogError("A Transform cannot be destroyed; destroy its GameObject instead: " + o->name());
        return;
    }
    // Drops duplicate requests, including one for a child whose parent is already queued.
    if (o->destroyRequested_) return;
    o->destroyRequested_ = true;
    if (auto* go = dynamic_cast<GameObject*>(o)) {
        // The whole subtree reads as destroyed from now on.
        std::vector<Transform*> stack = std::move(spareStack_);
        stack.assign(go->transform_->children_.begin(), go->transform_->children_.end());
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            t->gameObject()->destroyRequested_ = true;
            for (Transform* c : t->children_) stack.push_back(c);
        }
        spareStack_ = std::move(stack);
    }
    destroyQueue_.push_back(o->handle());
}

// OnDisable comes before OnDestroy. The lists are cleared once more afterwards because OnDestroy
// could have enabled the behaviour again, and the component's memory is freed right here rather
// than at compaction.
void World::DestroyComponentNow(Component* c) {
    GameObject* go = c->gameObject_;
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        Sequences::StopAll(b);
        Scheduler::Get().CancelInvokes(b, {});
        StopRunning(b);
        if (b->awoken_) b->OnDestroy();
        RemoveFromLists(b);
    }
    auto& comps = go->components_;
    for (size_t i = 0; i < comps.size(); ++i) {
        if (comps[i].get() == c) {
            std::unique_ptr<Component> hold = std::move(comps[i]);
            comps.erase(comps.begin() + (long)i);
            // The component leaves its object's list and gives up its handle before its destructor
            // runs, so neither leads to a half-destroyed component.
            ReleaseObject(c);
            hold.reset();
            break;
        }
    }
}

// Works in phases over the whole subtree: collect, disable, OnDestroy, detach, release handles.
// Memory stays valid through all of them, so callbacks can still touch neighbouring objects.
void World::DestroyGameObjectNow(GameObject* go) {
    // Collect the subtree, parents before children.
    std::vector<GameObject*> subtree = std::move(spareSubtree_);
    std::vector<Transform*> stack = std::move(spareStack_);
    subtree.clear();
    stack.assign(1, go->transform_);
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        subtree.push_back(t->gameObject());
        // Pushed in reverse so that they pop in sibling order: children A, B go on as B, A and A
        // is visited first.
        for (auto it = t->children_.rbegin(); it != t->children_.rend(); ++it) stack.push_back(*it);
    }
    spareStack_ = std::move(stack);
    // Marks the subtree again, since children may have been attached after the request.
    for (GameObject* g : subtree) g->destroyRequested_ = true;
    if (go->activeInHierarchy_) {
        go->activeInHierarchy_ = false;
        Deactivate(go);
    }
    for (GameObject* g : subtree) {
        for (size_t i = 0; i < g->components_.size(); ++i) {
            if (auto* b = dynamic_cast<Behaviour*>(g->components_[i].get())) {
                // Deactivate reached only the active objects, so sequences, invokes and list
                // entries are cleared here for the inactive ones too.
                Sequences::StopAll(b);
                Scheduler::Get().CancelInvokes(b, {});
                RemoveFromLists(b);
                if (b->awoken_) {
                    // Cleared first so OnDestroy runs once, and so enabling the behaviour inside
                    // it is ignored by OnBehaviourEnabledChanged.
                    b->awoken_ = false;
                    b->OnDestroy();
                }
            }
        }
    }
    // Off its parent it must not come alive again: a child of an inactive parent would be
    // activated by the move, and its behaviours put back on the frame lists after their
    // OnDestroy, to be called there once the memory is gone.
    go->activeSelf_ = false;
    go->transform_->SetParent(nullptr, true);
    // Free children first so no transform points at a freed parent.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        GameObject* g = *it;
        for (auto& c : g->components_) ReleaseObject(c.get());
        ReleaseObject(g);
        g->transform_->children_.clear();
        g->transform_->parent_ = nullptr;
    }
    // Memory is freed in one sweep at compaction; the handles already read empty.
    for (GameObject* g : subtree) g->sceneIndex_ = kDeadScene;
    objectsDirty_ = true;
    spareSubtree_ = std::move(subtree);
}

void World::DestroyNow(Object* o) {
    if (auto* go = dynamic_cast<GameObject*>(o))
        DestroyGameObjectNow(go);
    else if (auto* c = dynamic_cast<Component*>(o))
        DestroyComponentNow(c);
}

// An OnDestroy may destroy more; the queue is drained until nothing new arrives.
void World::DrainDestroyQueue() {
    while (!destroyQueue_.empty()) {
        std::vector<ObjectHandle> batch = std::move(spareBatch_);
        batch.clear();
        // Swapping gives the callbacks an empty queue to append to while this batch is walked. An
        // object already destroyed along with its parent has an empty handle and is skipped.
        batch.swap(destroyQueue_);
        for (const ObjectHandle& h : batch)
            if (Object* o = h.get()) DestroyNow(o);
        batch.clear();
        spareBatch_ = std::move(batch);
    }
}

// Slides live entries down in order and rewrites their stored indices: [A, null, B] becomes [A, B]
// and B's index changes from 2 to 1. It must not run while one of these lists is being walked.
void World::CompactLists() {
    if (listsDirty_) {
        for (int i = 0; i < 3; ++i) {
            auto& l = lists_[i];
            size_t w = 0;
            for (size_t r = 0; r < l.size(); ++r) {
                if (l[r]) {
                    l[r]->listIndex_[i] = (int32_t)w;
                    l[w++] = l[r];
                }
            }
            l.resize(w);
        }
        size_t w = 0;
        for (size_t r = 0; r < pendingStart_.size(); ++r) {
            if (pendingStart_[r]) {
                pendingStart_[r]->pendingStartIndex_ = (int32_t)w;
                pendingStart_[w++] = pendingStart_[r];
            }
        }
        pendingStart_.resize(w);
        listsDirty_ = false;
    }
    if (objectsDirty_) {
        // Erasing the owner runs the destructors. The survivors keep their creation order, which
        // StateHash relies on, and objects_ is rebuilt to match.
        owned_.erase(std::remove_if(owned_.begin(), owned_.end(),
                                    [](const std::unique_ptr<GameObject>& o) { return o->sceneIndex_ == kDeadScene; }),
                     owned_.end());
        objects_.clear();
        for (auto& o : owned_) objects_.push_back(o.get());
        objectsDirty_ = false;
    }
}

void World::FlushEndOfFrame() {
    double now = Time::timeAsDouble();
    if (!delayed_.empty()) {
        for (size_t i = 0; i < delayed_.size();) {
            if (delayed_[i].at <= now) {
                ObjectHandle h = delayed_[i].h;
                // The last entry fills the gap, so i stays put and the moved entry is examined
                // next.
                delayed_[i] = delayed_.back();
                delayed_.pop_back();
                RequestDestroy(h.get(), 0);
            } else {
                ++i;
            }
        }
    }
    // Destruction finishes before a scene switch, and compaction comes last so that it covers
    // both.
    DrainDestroyQueue();
    if (scenePending_) PerformSceneSwitch();
    CompactLists();
}

// Requesting the roots is enough, as each takes its subtree along. Delayed requests and scheduled
// calls are cleared after the drain, because an OnDestroy may have added some.
void World::DestroyAll() {
    for (GameObject* go : objects_)
        if (!go->transform_->parent_) RequestDestroy(go, 0);
    DrainDestroyQueue();
    delayed_.clear();
    Scheduler::Get().Clear();
    CompactLists();
}

void World::ResetTime() {
    Time::time_ = Time::unscaledTime_ = Time::fixedTime_ = 0;
    Time::deltaTime_ = Time::unscaledDeltaTime_ = 0;
    Time::timeScale_ = 1;
    Time::fixedDeltaTime_ = 0.02f;
    Time::frameCount_ = 0;
    fixedAccumulator_ = 0;
}

void World::ResetRun() {
    scenePending_ = false;
    pendingScene_.clear();
    pendingOp_.reset();
    asyncFramesLeft_ = 0;
    EngineContext::Get().quitting = false;
    EngineContext::Get().exitCode = 0;
    for (auto& e : SystemRegistry()) e.system->NewRun();
}

// ---- scenes ----

void World::RequestSceneLoad(std::string name, std::shared_ptr<AsyncOperation> op, int asyncFrames) {
    // Only records the request; the switch happens in FlushEndOfFrame. A later request replaces
    // one still waiting.
    pendingScene_ = std::move(name);
    pendingOp_ = std::move(op);
    asyncFramesLeft_ = asyncFrames;
    scenePending_ = true;
}

void World::PerformSceneSwitch() {
    if (asyncFramesLeft_ > 0) {
        // A background load shows progress over a few frames before it switches.
        --asyncFramesLeft_;
        // Progress stops at 0.9 so that 1.0 appears only together with done_. With three frames,
        // progress from 0 reads 0.2, 0.4 and 0.6, and the fourth call switches.
        if (pendingOp_) pendingOp_->progress_ = std::min(0.9f, pendingOp_->progress_ + 0.2f);
        return;
    }
    // Cleared before loading, and the name is copied, so a scene requested by a callback during
    // the load stays pending for a later frame.
    scenePending_ = false;
    std::string name = pendingScene_;
    auto op = std::move(pendingOp_);
    LoadSceneNow(name);
    if (op) {
        op->progress_ = 1.0f;
        op->done_ = true;
    }
}

// Parses before tearing anything down, so a missing or unreadable file returns false with the
// current scene intact.
bool World::LoadSceneNow(const std::string& name) {
    // A name ending in .json is a scene file given by path (test scenes); others live in content/.
    bool isPath = name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0;
    auto parsed = isPath ? SceneLoader::ParseScenePath(name) : SceneLoader::ParseSceneFile(name);
    if (!parsed) {
        Debug::LogError("Scene not found or unreadable: " + name);
        return false;
    }
    NotifySceneUnloading();
    // Tear down everything that belongs to the old scene.
    for (GameObject* go : objects_)
        if (go->sceneIndex_ != -1 && !go->transform_->parent_) RequestDestroy(go, 0);
    DrainDestroyQueue();
    // Requests for objects that survived the switch keep their due times; only those with empty
    // handles are dropped.
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(), [](const Delayed& d) { return !d.h.get(); }),
                   delayed_.end());
    CompactLists();
    activeScene_ = isPath ? parsed->name : name;
    // Must be settled before Instantiate, because CreateGameObject stamps it on each new object. A
    // negative index may not stay, as -1 would exempt the objects from the next teardown.
    activeSceneIndex_ = SceneManager::BuildIndexOf(activeScene_);
    if (activeSceneIndex_ < 0) activeSceneIndex_ = 1000;  // unlisted scenes still own their objects
    SceneLoader::Instantiate(*parsed);
    NotifySceneLoaded(parsed->settings);
    return true;
}

// ---- the frame ----

void World::RunStarts() {
    // The count is fixed on entry, so a behaviour queued by another's Start waits for the next
    // frame.
    size_t n = pendingStart_.size();
    for (size_t i = 0; i < n && i < pendingStart_.size(); ++i) {
        Behaviour* b = pendingStart_[i];
        if (!b) continue;
        pendingStart_[i] = nullptr;
        b->pendingStartIndex_ = -1;
        listsDirty_ = true;
        if (!b->running_ || b->started_) continue;
        // Set before Start, so a behaviour that disables and re-enables itself there goes straight
        // to the frame lists instead of queuing again. AddToLists below then finds it already
        // listed.
        b->started_ = true;
        b->Start();
        if (b->running_) AddToLists(b);
    }
}

void World::RunFrame(double realDt, bool render) {
    if (realDt < 0) realDt = 0;
    ++Time::frameCount_;
    Time::unscaledDeltaTime_ = (float)realDt;
    Time::unscaledTime_ += realDt;
    // Unscaled time advances by the full delta while simulated time is capped: a 0.5 s stall at
    // time scale 1 adds 0.5 to one and about 0.333 to the other.
    double dt = std::min(realDt, kMaxFrameDelta) * Time::timeScale_;
    Time::deltaTime_ = (float)dt;
    double frameStartTime = Time::time_;

    auto& reg = SystemRegistry();
    for (auto& e : reg) e.system->BeginFrame();

    // Fixed steps count scaled time; none while the time scale is 0.
    fixedAccumulator_ += dt;
    const double fdt = Time::fixedDeltaTime_;
    int steps = 0;
    // Unused time carries over: a 0.05 s frame with 0.02 s steps runs two and keeps about 0.01.
    // The small tolerance stops rounding error from delaying a step that is due.
    while (fixedAccumulator_ + 1e-9 >= fdt && steps < kMaxFixedStepsPerFrame) {
        fixedAccumulator_ -= fdt;
        Time::fixedTime_ += fdt;
        // During a step, the frame clock and delta show the fixed values; both are restored after
        // the loop.
        Time::time_ = Time::fixedTime_;
        Time::deltaTime_ = (float)fdt;
        auto& fl = lists_[1];
        // The size is read on each pass, so behaviours enabled by a callback are reached in the
        // same pass, while removed ones read as null.
        for (size_t i = 0; i < fl.size(); ++i)
            if (Behaviour* b = fl[i]) b->FixedUpdate();
        for (auto& e : reg) e.system->FixedStep((float)fdt);
        ++steps;
    }
    // At time scale 1, a capped frame of 0.333 s runs 16 steps of 0.02 s, or 0.32 s, and the
    // remaining 0.013 s is discarded so the backlog cannot grow.
    if (steps == kMaxFixedStepsPerFrame) fixedAccumulator_ = 0;
    Time::time_ = frameStartTime + dt;
    Time::deltaTime_ = (float)dt;

    // Placed before Update so a new behaviour gets Start and its first Update in the same frame.
    // Its first FixedUpdate comes in a later frame, as this frame's steps are over.
    RunStarts();
    auto& ul = lists_[0];
    for (size_t i = 0; i < ul.size(); ++i)
        if (Behaviour* b = ul[i]) b->Update();

    Scheduler::Get().Tick();

    for (auto& e : reg) e.system->PostUpdate((float)dt);
    for (auto& e : reg) e.system->Animate((float)dt);

    auto& ll = lists_[2];
    for (size_t i = 0; i < ll.size(); ++i)
        if (Behaviour* b = ll[i]) b->LateUpdate();

    for (auto& e : reg) e.system->PreEndFrame();
    // A scene switched in now has not started (its Start runs at the top of the next frame):
    // drawn now it would show its designer state for a frame, every lock and ring of a grid at
    // once, so the window keeps the last frame instead.
    const bool pending = scenePending_;
    FlushEndOfFrame();
    // A background load still counting down leaves scenePending_ set, so those frames are drawn as
    // usual.
    const bool switched = pending && !scenePending_;
    for (auto& e : reg) e.system->EndFrame();
    if (render && !switched)
        for (auto& e : reg) e.system->Render();
}

// Gives equal text for equal states, for comparing runs. Objects awaiting destruction are left
// out, and the order of creation affects the result.
std::string World::StateHash() const {
    // FNV-1a over names, poses and active flags, in creation order.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    };
    for (GameObject* go : objects_) {
        if (go->destroyRequested()) continue;
        mix(go->name().data(), go->name().size());
        Vector3 p = go->transform()->localPosition();
        Quaternion q = go->transform()->localRotation();
        Vector3 s = go->transform()->localScale();
        // Quantise so the hash ignores float noise: positions and scales to a tenth of a
        // millimetre (1e-4 units), rotation components to 1e-5.
        int32_t v[10] = {(int32_t)std::lround(p.x * 1e4), (int32_t)std::lround(p.y * 1e4),
                         (int32_t)std::lround(p.z * 1e4), (int32_t)std::lround(q.x * 1e5),
                         (int32_t)std::lround(q.y * 1e5), (int32_t)std::lround(q.z * 1e5),
                         (int32_t)std::lround(q.w * 1e5), (int32_t)std::lround(s.x * 1e4),
                         (int32_t)std::lround(s.y * 1e4), (int32_t)std::lround(s.z * 1e4)};
        mix(v, sizeof(v));
        unsigned char a = go->activeSelf() ? 1 : 0;
        mix(&a, 1);
    }
    // Sixteen hex digits plus the terminator; the zero padding keeps the length constant.
    char buf[17];
    std::snprintf(buf, sizeof(buf), "%016llx", (unsigned long long)h);
    return buf;
}
