// Hooks the physics world into the frame: one world step per fixed step, pose syncs after
// the per-frame movers, and the scene's "physics" settings.
#include "engine/EngineSystem.h"
#include "engine/physics/PhysicsWorld.h"

namespace {
class PhysicsSystem : public EngineSystem {
public:
    const char* systemName() const override { return "physics"; }
    // Everything moved since the last frame reaches the world first; held hit boxes (animation)
    // follow where a query, a mover or a trigger looks.
    // Until something asks for physics (a collider, a query, scene settings) there is no world
    // to keep: a splash screen starts without setting Bullet up.
    void BeginFrame() override {
        if (PhysicsWorld* w = PhysicsWorld::IfCreated()) w->SyncFrame();
    }
    void FixedStep(float dt) override {
        if (PhysicsWorld* w = PhysicsWorld::IfCreated()) w->Step(dt);
    }
    // Scripts move transforms during Update: later queries this frame see them.
    void PostUpdate(float) override {
        if (PhysicsWorld* w = PhysicsWorld::IfCreated()) w->PollMoving();
    }
    const char* settingsKey() const override { return "physics"; }
    void CheckSettings(const nlohmann::json& section, std::vector<std::string>& problems) const override {
        PhysicsWorld::ParseSceneSettings(section, problems);
    }
    void SceneLoaded(const nlohmann::json& settings) override {
        static const nlohmann::json none;
        const bool given = settings.is_object() && settings.contains("physics");
        // A world made later starts with the defaults that a scene without settings applies.
        if (!given && !PhysicsWorld::IfCreated()) return;
        PhysicsWorld::Get().ApplySceneSettings(given ? settings["physics"] : none);
    }
};
PhysicsSystem g_physics;
const bool g_registered = RegisterEngineSystem(&g_physics, SystemOrder::Physics);
}  // namespace
