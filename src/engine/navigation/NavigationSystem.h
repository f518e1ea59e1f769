// The navigation system: builds or loads the scene's navmesh at load, owns the crowd and moves
// every NavAgent's transform after Update.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineSystem.h"
#include "engine/navigation/NavBuild.h"
#include "engine/navigation/NavCrowd.h"
#include "engine/navigation/NavMeshData.h"

class NavAgent;
class Transform;

/// Where the active mesh came from.
enum class NavMeshOrigin { None, Built, MemoryCache, DiskCache, Given };

/// Finished navmeshes by key: a few in memory, the rest as files in a folder.
class NavMeshCache {
public:
    /// Cache key of an input: geometry, settings and the format, hashed.
    static uint64_t Key(const NavGeometry& geometry, const NavBuildSettings& settings);
    /// The mesh of a key from memory, else from disk; null when neither holds a good copy.
    std::unique_ptr<NavMeshData> Load(uint64_t key, NavMeshOrigin& origin);
    /// Keeps a mesh under its key in memory and, when a folder is set, on disk.
    void Store(uint64_t key, const NavMeshData& mesh);
    /// Folder for cache files ("" keeps the cache in memory only).
    void SetDirectory(std::string dir) { dir_ = std::move(dir); }
    /// The cache folder.
    const std::string& directory() const { return dir_; }
    /// Forgets the in-memory copies.
    void ClearMemory() { memory_.clear(); }
    /// Path of a key's cache file.
    std::string FilePath(uint64_t key) const;

private:
    std::string dir_;
    std::deque<std::pair<uint64_t, std::vector<uint8_t>>> memory_;
};

/// What the last SceneLoaded did, for logs, tests and benchmarks.
struct NavLoadReport {
    NavMeshOrigin origin = NavMeshOrigin::None;  ///< built, cached or none
    uint64_t key = 0;                            ///< cache key of the input
    size_t triangles = 0;                        ///< input triangles
    double seconds = 0;                          ///< time to have a usable mesh (collection included)
    NavBuildStats build;                         ///< build details when built
};

/// The engine system behind NavMesh and NavAgent.
class NavigationSystem : public EngineSystem {
public:
    /// The one system.
    static NavigationSystem& Get();

    const char* systemName() const override { return "navigation"; }
    void Startup(const EngineConfig& config) override;
    void Shutdown() override;
    void PostUpdate(float dt) override;
    void SceneLoaded(const nlohmann::json& settings) override;
    void SceneUnloading() override;
    const char* settingsKey() const override { return "navigation"; }
    void CheckSettings(const nlohmann::json& section, std::vector<std::string>& problems) const override;

    /// A second cache folder that is only read: meshes another run of the game built with the
    /// same inputs (the proof tool's games share the first game's). "" reads none.
    void SetSharedCacheDirectory(std::string dir) { sharedCacheDir_ = std::move(dir); }

    /// Builds or loads the mesh of the active scene's marked geometry with the given
    /// "navigation" settings (what SceneLoaded does).
    void LoadSceneMesh(const nlohmann::json& navigationSettings);
    /// Uses a mesh made elsewhere (tests, tools); null removes the mesh.
    void SetMesh(std::unique_ptr<NavMeshData> mesh, const NavCrowdSettings& crowd = {});
    /// Drops the mesh and the crowd; agents stay registered and stand still.
    void ClearMesh();

    /// The active mesh, or null.
    const NavMeshData* mesh() const { return mesh_.get(); }
    /// The crowd, or null without a mesh.
    NavCrowd* crowd() const { return crowd_.get(); }
    /// The cache of built meshes.
    NavMeshCache& cache() { return cache_; }
    /// What the last scene load did.
    const NavLoadReport& lastLoad() const { return lastLoad_; }
    /// Agents enabled on active objects.
    const std::vector<NavAgent*>& agents() const { return agents_; }

    // Used by NavAgent.
    void Register(NavAgent* agent);
    void Unregister(NavAgent* agent);
    bool AddToCrowd(NavAgent* agent);
    void RemoveFromCrowd(NavAgent* agent);
    void PushParams(NavAgent* agent);
    bool SetDestination(NavAgent* agent, Vector3 position);
    bool Warp(NavAgent* agent, Vector3 position);
    void ResetPath(NavAgent* agent);

private:
    void MakeCrowd(int capacity, float maxRadius);
    bool GrowCrowd(float radius);
    void SyncBack(NavAgent* agent, Transform* t, float dt);
    void ReplanFromTransform(NavAgent* agent);
    bool PlanTo(NavAgent* agent, Vector3 position);

    std::unique_ptr<NavMeshData> mesh_;
    std::unique_ptr<NavCrowd> crowd_;
    NavCrowdSettings crowdSettings_;
    NavMeshCache cache_;
    NavLoadReport lastLoad_;
    std::vector<NavAgent*> agents_;
    // Each agent's transform, by slot: the step reaches it without going through the agent and
    // its object, two cache misses apiece in a large crowd.
    std::vector<Transform*> transforms_;
    std::vector<uint32_t> pathScratch_;  // polygon path of the SetDestination being planned
    bool useDiskCache_ = true;
    std::string sharedCacheDir_;
};
