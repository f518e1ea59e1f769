/*
 * Gives a scene its navmesh and walks the registered agents over it. Loading a scene gathers
 * geometry, hashes it with the build settings, tries the caches under that key, builds on a miss,
 * and hands the mesh to SetMesh, which makes a crowd and adds the agents. After that PostUpdate
 * steps the crowd and copies results to the transforms, or replans an agent whose transform
 * version shows that something else moved it. The agent list outlives meshes and crowds, while
 * crowd indexes hold only for the current crowd.
 */
#include "engine/navigation/NavigationSystem.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/navigation/NavSceneGeometry.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Navigation.h"
#include "platform/Object.h"

namespace fs = std::filesystem;

/// The navigation system's view of an agent's bookkeeping fields.
struct NavAgentAccess {
    // Index into both agents_ and transforms_; -1 while the agent is not registered.
    static int& slot(NavAgent* a) { return a->slot_; }
    // Index in the current crowd, -1 when in none. A rebuilt crowd hands out new ones, so it must
    // not be kept across a call that can grow the crowd.
    static int& crowdIndex(NavAgent* a) { return a->crowdIndex_; }
    // The transform's version at the last sync. A different version on the transform means that
    // other code moved the object.
    static uint32_t& syncedVersion(NavAgent* a) { return a->syncedVersion_; }
    static Vector3& syncedPosition(NavAgent* a) { return a->syncedPosition_; }
    static Quaternion& syncedRotation(NavAgent* a) { return a->syncedRotation_; }
    static bool& hasDestination(NavAgent* a) { return a->hasDestination_; }
    // Set on arrival while hasDestination stays true, so the distance to the goal can still be
    // asked for but no new path is planned to it.
    static bool& arrived(NavAgent* a) { return a->arrived_; }
    static Vector3& destination(NavAgent* a) { return a->destination_; }
};
using A = NavAgentAccess;

namespace {

constexpr uint64_t kCacheFormat = 0x4C534E4156000001ull;  // bump when the build changes its output
constexpr size_t kMemoryEntries = 4;
constexpr size_t kDiskEntries = 8;
constexpr float kArriveEpsilon = 0.1f;  // Detour brakes asymptotically; closer than this is there
constexpr float kMaxStep = 0.25f;       // a long hitch is taken as a quarter second of walking
constexpr int kMaxPathPolys = 4096;    // longest path SetDestination plans in one go
constexpr float kTurnMinSpeed = 0.05f;  // slower than this, keep the current facing
constexpr float kFacingCos = 0.99998f;  // within about a third of a degree counts as facing the motion

NavCrowdAgentParams ParamsOf(const NavAgent* a) {
    NavCrowdAgentParams p;
    p.radius = a->radius();
    p.height = a->height();
    // A stopped agent stays in the crowd with a top speed of 0, so stopping it does not touch its
    // destination.
    p.maxSpeed = a->isStopped() ? 0.0f : a->speed();
    p.maxAcceleration = a->acceleration();
    p.avoidance = a->obstacleAvoidance();
    return p;
}

// True for the states between asking for a path and having one; a failed target or none at all
// does not count as requesting.
bool Requesting(const dtCrowdAgent* ag) {
    return ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
           ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

Vector3 V(const float* f) { return {f[0], f[1], f[2]}; }

/// Distance left along an agent's corners; past the corridor's end (a path cut short for
/// length) the straight line to the destination is added.
float CornerDistance(const dtCrowdAgent* ag, Vector3 destination) {
    // With the agent at (0,0,0) and corners at (3,0,0) and (3,0,4), the last one flagged as the
    // end, the result is 3 + 4 = 7, where the straight line would be 5.
    Vector3 at = V(ag->npos);
    float d = 0;
    bool reachesEnd = false;
    for (int i = 0; i < ag->ncorners; ++i) {
        const Vector3 c = V(&ag->cornerVerts[i * 3]);
        d += Vector3::Distance(at, c);
        at = c;
        if (ag->cornerFlags[i] & DT_STRAIGHTPATH_END) reachesEnd = true;
    }
    // The corner list may stop before the goal, and a corridor may end in another polygon than the
    // target's. With no corners at all this gives the plain distance from the agent to the
    // destination.
    if (!reachesEnd || ag->corridor.getLastPoly() != ag->targetRef) d += Vector3::Distance(at, destination);
    return d;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cache

uint64_t NavMeshCache::Key(const NavGeometry& geometry, const NavBuildSettings& settings) {
    // The format constant and Detour's own version seed the hash, so a change to either gives new
    // keys and old entries are simply not found.
    const uint64_t seed = kCacheFormat ^ (uint64_t)DT_NAVMESH_VERSION;
    return geometry.Hash(settings.Hash(seed));
}

std::string NavMeshCache::FilePath(uint64_t key) const {
    // Needs 25 bytes: 16 hex digits, 8 for the extension and the terminator. Key 0x2a becomes
    // 000000000000002a.navmesh.
    char name[40];
    std::snprintf(name, sizeof(name), "%016" PRIx64 ".navmesh", key);
    return (fs::path(dir_) / name).string();
}

std::unique_ptr<NavMeshData> NavMeshCache::Load(uint64_t key, NavMeshOrigin& origin) {
    std::string error;
    for (auto& [k, bytes] : memory_) {
        if (k != key) continue;
        // The bytes are copied into the call because a loaded mesh keeps its tiles inside the
        // buffer it was given; the cached entry must stay whole for the next load. An entry that
        // fails to load falls through to the disk.
        if (auto m = NavMeshData::Deserialize(bytes, key, error)) {
            origin = NavMeshOrigin::MemoryCache;
            return m;
        }
    }
    if (dir_.empty()) return nullptr;
    const std::string path = FilePath(key);
    FileText file = Files::ReadRegular(path, kMaxContentFileBytes);
    if (file.status == FileRead::Missing) return nullptr;  // never built with these inputs
    if (!file.ok()) {
        Debug::LogWarning("Navigation: could not read the navmesh cache file " + path + " (" + file.reason +
                          "); rebuilding");
        return nullptr;
    }
    std::vector<uint8_t> bytes(file.text.begin(), file.text.end());
    memory_.emplace_front(key, bytes);  // the next load of this scene needs no disk
    while (memory_.size() > kMemoryEntries) memory_.pop_back();
    auto m = NavMeshData::Deserialize(std::move(bytes), key, error);
    if (!m) {
        // Takes out the entry added just above, so that bytes which failed to load are not served
        // from memory next time.
        memory_.pop_front();
        Debug::LogWarning("Navigation: " + error + " (" + path + "); rebuilding");
        return nullptr;
    }
    origin = NavMeshOrigin::DiskCache;
    return m;
}

// Writes the file first and fills the memory entry last, because the write looks at the same bytes
// that are moved into the entry at the end. A failed write only warns, and the mesh is still
// cached in memory.
void NavMeshCache::Store(uint64_t key, const NavMeshData& mesh) {
    std::vector<uint8_t> bytes = mesh.Serialize(key);
    if (!dir_.empty()) {
        std::error_code ec;
        fs::create_directories(dir_, ec);
        const std::string path = FilePath(key);
        // A kill during an earlier store of this mesh left its temporary file; the mesh was not
        // cached then, so it is stored again now.
        AtomicFile::RemoveStaleTemporaries(path);
        std::string error;
        if (!AtomicFile::Write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               &error))
            Debug::LogWarning("Navigation: could not write the navmesh cache file " + path + ": " + error);
        // Keep the newest few files: each edit of a scene's geometry leaves one behind.
        std::vector<std::pair<fs::file_time_type, fs::path>> files;
        for (const auto& e : fs::directory_iterator(dir_, ec))
            if (e.is_regular_file() && e.path().extension() == ".navmesh")
                files.emplace_back(e.last_write_time(ec), e.path());
        if (files.size() > kDiskEntries) {
            std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.first > b.first; });
            // The list is sorted newest first, so with 10 files those at indexes 8 and 9 are
            // removed.
            for (size_t i = kDiskEntries; i < files.size(); ++i) fs::remove(files[i].second, ec);
        }
    }
    // Removes an older entry with this key before adding the new one, since Load takes the first
    // match and duplicates would use up the few places.
    memory_.erase(std::remove_if(memory_.begin(), memory_.end(), [&](auto& e) { return e.first == key; }),
                  memory_.end());
    memory_.emplace_front(key, std::move(bytes));
    while (memory_.size() > kMemoryEntries) memory_.pop_back();
}

// ---------------------------------------------------------------------------------------------
// System

NavigationSystem& NavigationSystem::Get() {
    static NavigationSystem system;
    return system;
}

// Runs during static initialization; Get builds the system on first use, so it exists by the time
// it is registered.
static const bool kNavigationRegistered = RegisterEngineSystem(&NavigationSystem::Get(), SystemOrder::Navigation);

void NavigationSystem::Startup(const EngineConfig&) {}

// ClearMesh has to come before the list is emptied, because it resets the agents' crowd indexes
// through that list. A slot of -1 makes a later Unregister of the same agent return at once.
void NavigationSystem::Shutdown() {
    ClearMesh();
    for (NavAgent* a : agents_) A::slot(a) = -1;
    agents_.clear();
    transforms_.clear();
    cache_.ClearMemory();
}

void NavigationSystem::SceneLoaded(const nlohmann::json& settings) {
    const nlohmann::json* nav = nullptr;
    if (settings.is_object())
        if (auto it = settings.find("navigation"); it != settings.end()) nav = &*it;
    // A scene without a "navigation" section still loads a mesh; the settings readers then get a
    // null JSON value.
    LoadSceneMesh(nav ? *nav : nlohmann::json());
}

void NavigationSystem::SceneUnloading() { ClearMesh(); }

namespace {
// A scene's "navigation" settings, read once for loading and for the validator alike.
struct SceneNavSettings {
    NavBuildSettings build;
    NavCrowdSettings crowd;
    bool useCache = true;
};

SceneNavSettings ReadSceneNavSettings(const nlohmann::json& nav, std::vector<std::string>& warnings) {
    SceneNavSettings s;
    s.build = NavBuildSettings::FromJson(nav, warnings);
    s.crowd = NavCrowdSettings::FromJson(nav, warnings);
    if (nav.is_object())
        if (auto it = nav.find("cache"); it != nav.end()) {
            // A value of the wrong type leaves the cache on and only adds a warning.
            if (it->is_boolean()) s.useCache = it->get<bool>();
            else warnings.push_back("navigation setting 'cache' must be true or false");
        }
    return s;
}
}  // namespace

void NavigationSystem::CheckSettings(const nlohmann::json& section, std::vector<std::string>& problems) const {
    std::vector<std::string> warnings;
    // Only the warnings matter here; the settings that were read are dropped, so the loaded scene
    // is not affected.
    ReadSceneNavSettings(section, warnings);
    for (const auto& w : warnings) problems.push_back("Navigation: " + w);
}

// Tries the own cache, then the shared directory, then a build. Turning "cache" off in the scene
// skips both lookups and the store, so the mesh is built afresh.
void NavigationSystem::LoadSceneMesh(const nlohmann::json& nav) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::string> warnings;
    const SceneNavSettings read = ReadSceneNavSettings(nav, warnings);
    const NavBuildSettings& build = read.build;
    crowdSettings_ = read.crowd;
    const bool useCache = read.useCache;
    for (const auto& w : warnings) Debug::LogWarning("Navigation: " + w);

    // The old mesh goes before the early returns below, so a scene without geometry or with a
    // failed build ends up with no mesh rather than the previous one.
    ClearMesh();
    lastLoad_ = {};
    const NavGeometry geometry = CollectSceneNavGeometry();
    lastLoad_.triangles = geometry.triangleCount();
    if (geometry.triangleCount() == 0) return;  // a scene without walkable scenery has no mesh

    const std::string& data = Application::persistentDataPath();
    // An empty directory keeps Load and Store off the disk, leaving only the memory entries.
    cache_.SetDirectory(useDiskCache_ && !data.empty() ? (fs::path(data) / "navcache").string() : std::string());
    lastLoad_.key = NavMeshCache::Key(geometry, build);
    NavMeshOrigin origin = NavMeshOrigin::None;
    std::unique_ptr<NavMeshData> mesh;
    if (useCache) mesh = cache_.Load(lastLoad_.key, origin);
    if (!mesh && useCache && !sharedCacheDir_.empty()) {
        // Read only: the run that filled it may still be reading it, and never gets a file
        // taken away or half written under its feet.
        NavMeshCache shared;
        shared.SetDirectory(sharedCacheDir_);
        mesh = shared.Load(lastLoad_.key, origin);
    }
    if (!mesh) {
        std::string error;
        mesh = BuildNavMesh(geometry, build, error, &lastLoad_.build);
        if (!mesh) {
            Debug::LogError("Navigation: " + error);
            return;
        }
        origin = NavMeshOrigin::Built;
        // Only a fresh build is stored; a mesh found in the shared directory is not copied to the
        // own cache.
        if (useCache) cache_.Store(lastLoad_.key, *mesh);
    }
    SetMesh(std::move(mesh), crowdSettings_);
    // Must follow SetMesh, which marks any mesh it gets as Given.
    lastLoad_.origin = origin;
    lastLoad_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void NavigationSystem::SetMesh(std::unique_ptr<NavMeshData> mesh, const NavCrowdSettings& crowd) {
    ClearMesh();
    crowdSettings_ = crowd;
    lastLoad_.origin = mesh ? NavMeshOrigin::Given : NavMeshOrigin::None;
    mesh_ = std::move(mesh);
    if (!mesh_) return;
    float maxRadius = mesh_->dims().radius;
    for (NavAgent* a : agents_) maxRadius = std::max(maxRadius, a->radius());
    // Leaves room to grow: with maxAgents 64 and 100 registered agents the crowd gets 200 places.
    // The radius is the largest of the mesh's and the agents', so adding them needs no rebuild for
    // size.
    MakeCrowd(std::max<int>(crowdSettings_.maxAgents, (int)agents_.size() * 2), maxRadius);
}

void NavigationSystem::ClearMesh() {
    for (NavAgent* a : agents_) {
        A::crowdIndex(a) = -1;
        A::hasDestination(a) = false;
    }
    // The crowd was made over *mesh_, so it is destroyed before the mesh.
    crowd_.reset();
    mesh_.reset();
}

void NavigationSystem::MakeCrowd(int capacity, float maxRadius) {
    // The indexes belong to the crowd being replaced. AddToCrowd takes an index of 0 or more as
    // already added and would skip the agent, so they are reset first; if the setup fails they
    // stay at -1.
    for (NavAgent* a : agents_) A::crowdIndex(a) = -1;
    crowd_ = std::make_unique<NavCrowd>(*mesh_, crowdSettings_, capacity, maxRadius);
    if (!crowd_->ok()) {
        Debug::LogError("Navigation: could not set up a crowd of " + std::to_string(capacity) + " agents");
        crowd_.reset();
        return;
    }
    for (NavAgent* a : agents_) AddToCrowd(a);
}

bool NavigationSystem::GrowCrowd(float radius) {
    if (!mesh_) return false;
    // A Detour crowd has a fixed capacity and largest radius, so growing means making a new one.
    // Capacity 128 with 130 registered agents becomes 256.
    const int capacity = crowd_ ? std::max(crowd_->capacity() * 2, (int)agents_.size() + 1) : crowdSettings_.maxAgents;
    const float maxRadius = std::max(crowd_ ? crowd_->maxRadius() : 0.0f, radius);
    MakeCrowd(capacity, maxRadius);  // re-adds every registered agent, destinations kept
    return crowd_ != nullptr;
}

void NavigationSystem::Register(NavAgent* agent) {
    // A second call for a registered agent does nothing.
    if (A::slot(agent) >= 0) return;
    A::slot(agent) = (int)agents_.size();
    agents_.push_back(agent);
    transforms_.push_back(agent->transform());
    // Cleared before AddToCrowd, which would otherwise plan a path to a destination left from an
    // earlier registration. Without a crowd the agent just stays listed, and MakeCrowd adds it
    // later.
    A::hasDestination(agent) = false;
    A::arrived(agent) = false;
    AddToCrowd(agent);
}

void NavigationSystem::Unregister(NavAgent* agent) {
    const int slot = A::slot(agent);
    if (slot < 0 || slot >= (int)agents_.size() || agents_[slot] != agent) return;
    RemoveFromCrowd(agent);
    A::hasDestination(agent) = false;
    // The last agent fills the gap, in both arrays alike: removing A from A, B, C leaves C, B with
    // C at slot 0. When the agent is itself the last, the line that sets the moved agent's slot
    // writes to it, so its -1 has to be set at the very end.
    agents_[slot] = agents_.back();
    transforms_[slot] = transforms_.back();
    A::slot(agents_[slot]) = slot;
    agents_.pop_back();
    transforms_.pop_back();
    A::slot(agent) = -1;
}

// Puts an agent into the crowd at the mesh point nearest its transform, or at its own position
// when none is near. False means that it has no crowd index afterwards; an agent already in the
// crowd gives true.
bool NavigationSystem::AddToCrowd(NavAgent* agent) {
    if (!crowd_) return false;
    if (A::crowdIndex(agent) >= 0) return true;
    if (agent->radius() > crowd_->maxRadius() || crowd_->agentCount() >= crowd_->capacity()) {
        // This can run inside MakeCrowd's loop over the agents. The inner rebuild adds them all,
        // and the outer loop then finds them already added.
        GrowCrowd(agent->radius());  // the new crowd takes every registered agent, this one too
        return A::crowdIndex(agent) >= 0;
    }
    Transform* t = agent->transform();
    Vector3 at = t->position(), onMesh;
    if (mesh_->FindNearest(at, mesh_->queryExtents(), onMesh)) at = onMesh;
    const int idx = crowd_->Add(at, ParamsOf(agent));
    if (idx < 0) return false;
    A::crowdIndex(agent) = idx;
    A::syncedVersion(agent) = t->version();
    // Records where the transform is, not the snapped point, so SyncBack sees a difference and
    // moves the object onto the mesh.
    A::syncedPosition(agent) = t->position();
    A::syncedRotation(agent) = t->rotation();
    if (agent->speed() <= 0 || agent->isStopped()) crowd_->Halt(idx);
    // A path that was being walked before a crowd rebuild or a warp goes on from here.
    if (A::hasDestination(agent) && !A::arrived(agent) && !PlanTo(agent, A::destination(agent)))
        A::hasDestination(agent) = false;
    return true;
}

void NavigationSystem::RemoveFromCrowd(NavAgent* agent) {
    if (crowd_ && A::crowdIndex(agent) >= 0) crowd_->Remove(A::crowdIndex(agent));
    A::crowdIndex(agent) = -1;
}

// Passes changed agent settings on to the crowd; an agent in no crowd needs nothing, as AddToCrowd
// reads the current values.
void NavigationSystem::PushParams(NavAgent* agent) {
    const int idx = A::crowdIndex(agent);
    if (!crowd_ || idx < 0) return;
    if (agent->radius() > crowd_->maxRadius()) {
        GrowCrowd(agent->radius());
        // The rebuild has already added this agent with its new settings, and idx belongs to the
        // old crowd.
        return;
    }
    crowd_->SetParams(idx, ParamsOf(agent));
    if (agent->speed() <= 0 || agent->isStopped()) crowd_->Halt(idx);
}

void NavigationSystem::ReplanFromTransform(NavAgent* agent) {
    // Something else moved the object: the agent continues from where it was put.
    RemoveFromCrowd(agent);
    // The destination fields survive the removal, so AddToCrowd plans again to the same goal from
    // the new place, and drops the goal if no path is found.
    AddToCrowd(agent);
}

bool NavigationSystem::SetDestination(NavAgent* agent, Vector3 position) {
    if (!crowd_ || A::crowdIndex(agent) < 0) return false;
    // The crowd still holds the old place of an object moved since the last sync; without this the
    // path would start from there.
    if (agent->transform()->version() != A::syncedVersion(agent)) ReplanFromTransform(agent);
    return PlanTo(agent, position);
}

// Plans a whole path at once and gives it to the crowd. The destination fields change only after
// the crowd has taken the path, so a refused request leaves the earlier destination recorded.
bool NavigationSystem::PlanTo(NavAgent* agent, Vector3 position) {
    const int idx = A::crowdIndex(agent);
    const dtCrowdAgent* ag = crowd_ ? crowd_->agent(idx) : nullptr;
    if (!ag || ag->state == DT_CROWDAGENT_STATE_INVALID) return false;
    Vector3 dest;
    const uint32_t ref = mesh_->FindNearest(position, mesh_->queryExtents(), dest);
    if (!ref) return false;
    const int from = mesh_->IslandOf(ag->corridor.getFirstPoly());
    // Comparing islands refuses an unreachable goal without a search, which could otherwise use up
    // its nodes and return a path that only leads toward it.
    if (from < 0 || from != mesh_->IslandOf(ref)) return false;  // no walkable connection
    // One buffer, sized on first use, serves all agents; this relies on planning one path at a
    // time.
    if (pathScratch_.empty()) pathScratch_.resize(kMaxPathPolys);
    const int n = mesh_->FindPolygonPath(ag->corridor.getFirstPoly(), V(ag->npos), ref, dest, pathScratch_.data(),
                                         (int)pathScratch_.size());
    if (n <= 0 || !crowd_->SetPath(idx, ref, dest, pathScratch_.data(), n)) return false;
    // Keeps the point on the mesh rather than the requested one, so that arrival is measured to a
    // place the agent can reach.
    A::destination(agent) = dest;
    A::hasDestination(agent) = true;
    A::arrived(agent) = false;
    return true;
}

bool NavigationSystem::Warp(NavAgent* agent, Vector3 position) {
    if (!mesh_ || A::slot(agent) < 0) return false;
    Vector3 onMesh;
    // Checked before anything changes, so a failed warp leaves the agent where it was and still in
    // the crowd.
    if (!mesh_->FindNearest(position, mesh_->queryExtents(), onMesh)) return false;
    RemoveFromCrowd(agent);
    agent->transform()->SetPosition(onMesh);
    // Reads the transform just set, so the move must come first. It also records the new version,
    // which keeps PostUpdate from taking the warp for a move by other code, and resumes an
    // unfinished path from here.
    return AddToCrowd(agent);
}

void NavigationSystem::ResetPath(NavAgent* agent) {
    A::hasDestination(agent) = false;
    A::arrived(agent) = false;
    if (crowd_ && A::crowdIndex(agent) >= 0) crowd_->ResetMove(A::crowdIndex(agent));
}

void NavigationSystem::PostUpdate(float dt) {
    if (!crowd_ || dt <= 0) return;
    // A frame of 0.6 seconds moves agents by 0.25 seconds only; the rest is not made up later.
    dt = std::min(dt, kMaxStep);
    crowd_->Update(dt);
    // Agents and their transforms are scattered over the heap; asking for them a few agents
    // ahead overlaps the cache misses of a large crowd instead of taking them one by one.
    constexpr size_t kAhead = 8;
    const size_t n = agents_.size();
    for (size_t i = 0; i < std::min(n, kAhead); ++i) {
        __builtin_prefetch(agents_[i]);
        __builtin_prefetch(transforms_[i]);
    }
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            __builtin_prefetch(agents_[i + kAhead]);
            __builtin_prefetch(transforms_[i + kAhead]);
        }
        NavAgent* a = agents_[i];
        // Also covers a failed crowd rebuild earlier in this loop, which leaves the agents at -1.
        if (A::crowdIndex(a) < 0) continue;
        // Moved by hand since the last step: it goes on from where it was put (this step's
        // move, made from the old place, is dropped).
        Transform* t = transforms_[i];
        if (t->version() != A::syncedVersion(a)) ReplanFromTransform(a);
        else SyncBack(a, t, dt);
    }
}

// Checks for arrival, then writes position and facing to the transform. An agent on an off-mesh
// connection is not in the walking state and is left alone.
void NavigationSystem::SyncBack(NavAgent* agent, Transform* t, float dt) {
    const dtCrowdAgent* ag = crowd_->agent(A::crowdIndex(agent));
    if (!ag || ag->state != DT_CROWDAGENT_STATE_WALKING) return;
    // The walk along the corners is never shorter than the straight line, so only agents that
    // close to their destination need the corners read.
    const float arriveWithin = std::max(agent->stoppingDistance(), kArriveEpsilon);
    // The cheap tests come first. With stopping distance 0 the limit is 0.1: a goal 0.08 away
    // through a thin wall passes the straight test, but a walk of 6 around the wall fails the
    // corner test, so the agent keeps going.
    if (A::hasDestination(agent) && !A::arrived(agent) && ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
        Vector3::Distance(V(ag->npos), A::destination(agent)) <= arriveWithin &&
        ag->corridor.getLastPoly() == ag->targetRef && CornerDistance(ag, A::destination(agent)) <= arriveWithin) {
        A::arrived(agent) = true;
        crowd_->ResetMove(A::crowdIndex(agent));
        crowd_->Halt(A::crowdIndex(agent));
    }
    const Vector3 pos = V(ag->npos);
    // A reference, so the turn below updates the stored rotation in place. It matches the
    // transform's, since PostUpdate gets here only when the version is unchanged.
    Quaternion& rot = A::syncedRotation(agent);
    const float vx = ag->vel[0], vz = ag->vel[2];
    const float speed2 = vx * vx + vz * vz;
    bool turn = false;
    if (speed2 > kTurnMinSpeed * kTurnMinSpeed) {
        // Forward (+Z) of the current rotation, against the direction of motion.
        const float fx = 2 * (rot.x * rot.z + rot.w * rot.y), fz = 1 - 2 * (rot.x * rot.x + rot.y * rot.y);
        // Compares the dot product with the cosine times both lengths, which saves normalizing
        // either vector. A forward axis pointing straight up or down gives 0 < 0, so no turn.
        turn = (fx * vx + fz * vz) < kFacingCos * std::sqrt(speed2 * (fx * fx + fz * fz));
    }
    // Leaving an idle agent's transform unwritten also leaves its version alone.
    if (!turn && pos == A::syncedPosition(agent)) return;
    // The step is capped at angularSpeed times dt: 120 and 0.25 give at most 30. A zero vertical
    // part keeps the agent level on slopes.
    if (turn) rot = Quaternion::RotateTowards(rot, Quaternion::LookRotation({vx, 0, vz}), agent->angularSpeed() * dt);
    t->SetPositionAndRotation(pos, rot);
    A::syncedPosition(agent) = pos;
    // Read after the write; an earlier value would make the next update take this move for one by
    // other code and replan.
    A::syncedVersion(agent) = t->version();
}

// ---------------------------------------------------------------------------------------------
// Queries used by NavAgent and NavMesh

float NavAgentRemainingDistance(const NavAgent* agent) {
    auto& sys = NavigationSystem::Get();
    auto* a = const_cast<NavAgent*>(agent);
    if (!A::hasDestination(a)) return 0.0f;
    const dtCrowdAgent* ag = sys.crowd() ? sys.crowd()->agent(A::crowdIndex(a)) : nullptr;
    // Without a valid path there are no corners to measure, so a pending, arrived or crowdless
    // agent reports the straight line to its goal.
    if (A::arrived(a) || !ag || ag->targetState != DT_CROWDAGENT_TARGET_VALID)
        return Vector3::Distance(agent->transform()->position(), A::destination(a));
    return CornerDistance(ag, A::destination(a));
}

Vector3 NavAgentVelocity(const NavAgent* agent) {
    auto& sys = NavigationSystem::Get();
    return sys.crowd() ? sys.crowd()->velocity(A::crowdIndex(const_cast<NavAgent*>(agent))) : Vector3{};
}

int NavAgentPathState(const NavAgent* agent) {
    // 0 none, 1 pending, 2 walking a path
    auto& sys = NavigationSystem::Get();
    auto* a = const_cast<NavAgent*>(agent);
    // An agent that has arrived counts as having no path, although its destination is still
    // recorded.
    if (!A::hasDestination(a) || A::arrived(a) || !sys.crowd()) return 0;
    const dtCrowdAgent* ag = sys.crowd()->agent(A::crowdIndex(a));
    if (!ag) return 0;
    if (Requesting(ag)) return 1;
    return ag->targetState == DT_CROWDAGENT_TARGET_VALID ? 2 : 0;
}

bool NavAgentOnMesh(const NavAgent* agent) {
    auto& sys = NavigationSystem::Get();
    const dtCrowdAgent* ag = sys.crowd() ? sys.crowd()->agent(A::crowdIndex(const_cast<NavAgent*>(agent))) : nullptr;
    // Detour marks an agent invalid when it finds no polygon near the place where it was added.
    return ag && ag->state != DT_CROWDAGENT_STATE_INVALID;
}
