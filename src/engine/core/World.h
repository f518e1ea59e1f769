// The engine's object world and frame loop (engine side; game code never includes this).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineSystem.h"
#include "platform/Object.h"

class AsyncOperation;

/// Owns every game object, runs the lifecycle callbacks and the frame.
class World {
public:
    /// The one world.
    static World& Get();
    ~World();

    /// Registers a new object in the object table.
    static void RegisterObject(Object* o);
    /// Frees an object's slot (its handles read empty from now on).
    static void ReleaseObject(Object* o);

    /// Creates a game object at the root (or under parent); owned by the world.
    GameObject* CreateGameObject(std::string name, Transform* parent);
    /// Every live game object in creation order.
    const std::vector<GameObject*>& objects() const { return objects_; }

    /// While loading, new components and activations run no callbacks; EndLoading wakes the roots.
    void BeginLoading() { ++loading_; }
    /// Ends a load and runs activation callbacks for the given new roots.
    void EndLoading(const std::vector<GameObject*>& roots);
    /// True while a load suspends callbacks.
    bool loading() const { return loading_ > 0; }

    // Lifecycle plumbing used by GameObject/Behaviour.
    void OnComponentAttached(GameObject* go, Component* c);
    void OnBehaviourEnabledChanged(Behaviour* b);
    void OnActiveChanged(GameObject* go);
    void RequestDestroy(Object* o, float delay);
    void MarkDontDestroyOnLoad(GameObject* go);

    /// Runs one frame of realDt seconds of real time.
    void RunFrame(double realDt, bool render);
    /// Runs the end-of-frame work now: delayed and requested destructions, scene loads.
    void FlushEndOfFrame();
    /// Destroys every object now (shutdown, tests).
    void DestroyAll();
    /// Resets clocks and counters (tests, new runs).
    void ResetTime();
    /// Forgets what a run leaves in the process besides its objects and clocks: a scene load
    /// still pending (its operation is never done), a quit request, and what each system
    /// holds for the run (pressed keys, touches). Tests call it between tests.
    void ResetRun();

    /// Calls Startup on every system.
    void StartupSystems(const EngineConfig& cfg);
    /// Calls Shutdown on every system, in reverse.
    void ShutdownSystems();
    /// Tells systems the scene has loaded.
    void NotifySceneLoaded(const nlohmann::json& settings);
    /// Faults of a scene's "settings" member: members no system reads, and each system's own
    /// faults of its section. Loading reports the same faults as it applies the settings.
    static std::vector<std::string> CheckSceneSettings(const nlohmann::json& settings);
    /// Members of a scene's "settings" that no system reads.
    static std::vector<std::string> UnknownSettings(const nlohmann::json& settings);
    /// Tells systems the scene is going away.
    void NotifySceneUnloading();
    /// The configuration given at start-up.
    const EngineConfig& config() const { return config_; }
    /// Sets the configuration without starting systems (tests).
    void SetConfig(const EngineConfig& c) { config_ = c; }

    /// Queues a scene switch at the end of the frame.
    void RequestSceneLoad(std::string name, std::shared_ptr<AsyncOperation> op, int asyncFrames);
    /// Loads a scene right now (start-up, tests); false on failure.
    bool LoadSceneNow(const std::string& name);
    /// Name and build index of the active scene.
    const std::string& activeSceneName() const { return activeScene_; }
    /// Index of the scene objects created now belong to.
    int activeSceneIndex() const { return activeSceneIndex_; }

    /// A digest of every object's name, transform and active flag.
    std::string StateHash() const;

private:
    void Activate(GameObject* go);
    void Deactivate(GameObject* go);
    void StartRunning(Behaviour* b);
    void StopRunning(Behaviour* b);
    void AddToLists(Behaviour* b);
    void RemoveFromLists(Behaviour* b);
    void DestroyNow(Object* o);
    void DrainDestroyQueue();
    void DestroyGameObjectNow(GameObject* go);
    void DestroyComponentNow(Component* c);
    void CompactLists();
    void RunStarts();
    void PerformSceneSwitch();

    std::vector<std::unique_ptr<GameObject>> owned_;
    std::vector<GameObject*> objects_;
    std::vector<uint32_t> freeSlots_;
    std::vector<Behaviour*> lists_[3];   // Update, FixedUpdate, LateUpdate
    std::vector<Behaviour*> pendingStart_;
    bool listsDirty_ = false;
    bool objectsDirty_ = false;
    std::vector<ObjectHandle> destroyQueue_;
    // Storage the destruction steps lend themselves, so destroying allocates nothing once
    // warm (a step that runs inside another finds it lent and uses its own).
    std::vector<ObjectHandle> spareBatch_;
    std::vector<GameObject*> spareSubtree_;
    std::vector<Transform*> spareStack_;
    std::vector<std::vector<Transform*>> spareChildren_;  // by depth of a deactivation walk
    size_t deactivateDepth_ = 0;
    struct Delayed {
        double at;
        ObjectHandle h;
    };
    std::vector<Delayed> delayed_;
    int loading_ = 0;
    EngineConfig config_;
    double fixedAccumulator_ = 0;
    std::string activeScene_;
    int activeSceneIndex_ = 0;
    std::string pendingScene_;
    bool scenePending_ = false;
    std::shared_ptr<AsyncOperation> pendingOp_;
    int asyncFramesLeft_ = 0;
};
