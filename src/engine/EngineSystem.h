// How engine systems (physics, navigation, animation, audio, input, UI, rendering) hook
// into the frame loop. Each system is a static object that registers itself.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

/// Start-up settings of the engine, from the command line.
struct EngineConfig {
    bool headless = false;     ///< no window, GL or audio device
    bool offscreen = false;    ///< GL context without a display
    int width = 1280;          ///< window or offscreen size in pixels
    int height = 720;
    std::string contentDir;    ///< designer data folder
    std::string dataDir;       ///< persistent data folder
    uint64_t seed = 0;         ///< random seed
    bool noAds = false;        ///< run without an ad mediator instance
};

/// A part of the engine that runs at fixed points of the frame.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    /// Name for logs.
    virtual const char* systemName() const = 0;
    /// Once at start-up (after the config is known).
    virtual void Startup(const EngineConfig& config) {}
    /// Once at shutdown, in reverse order.
    virtual void Shutdown() {}
    /// Frame phase 1: events and input (window pump, input state, UI events).
    virtual void BeginFrame() {}
    /// Frame phase 2: one fixed step after the behaviours' FixedUpdate (physics step, contacts).
    virtual void FixedStep(float dt) {}
    /// After Update and the timed sequences: agents and other per-frame simulation.
    virtual void PostUpdate(float dt) {}
    /// Frame phase 5: animation, tweens, particles (dt is scaled game time).
    virtual void Animate(float dt) {}
    /// After LateUpdate, before end-of-frame destruction.
    virtual void PreEndFrame() {}
    /// After destructions and scene loads.
    virtual void EndFrame() {}
    /// Frame phase 8: drawing (not called headless).
    virtual void Render() {}
    /// A scene's objects exist and are awake; settings is the scene's "settings" member (or null).
    virtual void SceneLoaded(const nlohmann::json& settings) {}
    /// The member of a scene's "settings" this system reads ("physics", "render", ...), or null.
    virtual const char* settingsKey() const { return nullptr; }
    /// Adds a line to problems for each fault of this system's settings section, exactly as
    /// SceneLoaded would report it, without applying anything (the validator uses it).
    virtual void CheckSettings(const nlohmann::json& section, std::vector<std::string>& problems) const {}
    /// The active scene is about to be torn down.
    virtual void SceneUnloading() {}
    /// A new run starts in the same process (tests): forget what the last one left held, such
    /// as pressed keys and touches.
    virtual void NewRun() {}
};

/// Registers a system; lower order runs first in every phase.
bool RegisterEngineSystem(EngineSystem* system, int order);

/// Phase orders used by the built-in systems.
namespace SystemOrder {
constexpr int Window = 0, Input = 10, UI = 20, Physics = 30, Navigation = 40, Animation = 50, Audio = 60,
              Tweens = 70, Particles = 80, Services = 90, Render = 100;
}
