// A small stage for the missions' own scripts: a walkable square, a stand-in for the mission
// controller that records every outcome check, light characters that walk the navmesh and are
// seen by trigger zones, checkpoint zones tagged "2" or "3", and a clock to step to a game time.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/IMissionController.h"
#include "platform/Animation.h"
#include "platform/Math.h"
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"
#include "platform/Time.h"
#include "support/GameTest.h"

namespace script_scene {

// Stands in for the mission controller: the reason of each outcome check it is asked for.
class StubController : public Behaviour, public IMissionController {
public:
    std::vector<int> checks;
    void OnLevelCheck(int reasonIndex) override { checks.push_back(reasonIndex); }
    void SetTimerPaused(bool) override {}
};

// On a zone: the game time at which each character (by its root's name) first entered it.
class ArrivalProbe : public Behaviour {
public:
    std::map<std::string, double> first;
    void OnTriggerEnter(Collider* other) override {
        const std::string who = other->transform()->root()->gameObject()->name();
        if (!first.count(who)) first[who] = Time::time();
    }
};

inline std::string V(Vector3 v) {
    return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
}

// A character as light as the scripts need: a state machine with the town's parameters, an agent
// and a trigger capsule on its root, so a zone sees it arrive and its own scripts hear the zone.
inline std::string Walker(const std::string& id, Vector3 at, const std::string& components = "",
                          float speed = 4.0f) {
    return R"({"id": ")" + id + R"(", "name": ")" + id + R"(", "layer": 11, "position": )" + V(at) +
           R"(, "components": [
        {"type": "Animator", "fields": {"controller": "animators/humanoid.json"}},
        {"type": "NavAgent", "fields": {"speed": )" + std::to_string(speed) +
           R"(, "acceleration": 40, "angularSpeed": 720, "stoppingDistance": 0.1, "radius": 0.3, "height": 1.8}},
        {"type": "CapsuleCollider", "fields": {"isTrigger": true, "center": [0, 0.9, 0], "radius": 0.3, "height": 1.8}})" +
           (components.empty() ? "" : ", " + components) + "]}";
}

// A checkpoint of the scene: a trigger box tagged tag, on the layer rays pass through.
inline std::string Zone(const std::string& name, const std::string& tag, Vector3 at, float size = 2.0f,
                        float yaw = 0.0f) {
    const std::string s = std::to_string(size);
    return R"({"name": ")" + name + R"(", "tag": ")" + tag + R"(", "layer": 2, "position": )" + V(at) +
           R"(, "rotation": [0, )" + std::to_string(yaw) + R"(, 0], "components": [
        {"type": "BoxCollider", "fields": {"isTrigger": true, "center": [0, 1, 0], "size": [)" + s + ", 2, " + s +
           "]}}]}";
}

// A designer's point.
inline std::string Point(const std::string& id, Vector3 at, float yaw = 0.0f) {
    return R"({"id": ")" + id + R"(", "name": ")" + id + R"(", "position": )" + V(at) + R"(, "rotation": [0, )" +
           std::to_string(yaw) + ", 0]}";
}

inline std::string Scene(const std::string& objects) {
    return std::string(R"({"settings": {"navigation": {"cellSize": 0.2, "cellHeight": 0.1}}, "objects": [
        {"name": "Ground", "position": [0, -0.1, 0], "scale": [60, 0.2, 60],
         "components": [{"type": "BoxCollider"}, {"type": "NavMeshSource"}]}, )") +
           objects + "]}";
}

class ScriptTest : public GameTest {
public:
    // Builds the stage with these objects and a mission controller that records its checks.
    void Load(const std::string& objects) {
        LoadSceneText(Scene(objects));
        GameObject* c = GameObject::Create("GameController");
        c->SetTag("GameController");
        controller = c->AddComponent<StubController>();
    }
    // Watches a zone for arrivals.
    ArrivalProbe* Watch(const std::string& zone) {
        GameObject* z = GameObject::Find(zone);
        return z ? z->AddComponent<ArrivalProbe>() : nullptr;
    }
    // Runs frames until the game clock reaches t (seconds); a frozen clock stops after 10000 frames.
    void StepUntil(double t) {
        for (int i = 0; i < 10000 && Time::time() < t; ++i) Step(1);
    }
    // Runs frames until cond holds or seconds of game time pass; true when it held.
    template <class F>
    bool StepUntilTrue(F cond, double seconds) {
        const double end = Time::time() + seconds;
        while (Time::time() < end) {
            if (cond()) return true;
            Step(1);
        }
        return cond();
    }
    static GameObject* Obj(const std::string& name) { return GameObject::Find(name); }
    static Animator* AnimOf(const std::string& name) {
        GameObject* go = Obj(name);
        return go ? go->GetComponent<Animator>() : nullptr;
    }
    static NavAgent* AgentOf(const std::string& name) {
        GameObject* go = Obj(name);
        return go ? go->GetComponent<NavAgent>() : nullptr;
    }
    static Vector3 Pos(const std::string& name) { return Obj(name)->transform()->position(); }
    static float Flat(Vector3 a, Vector3 b) { return Vector2::Distance({a.x, a.z}, {b.x, b.z}); }
    // The reasons of the outcome checks the mission controller was asked for, in order.
    std::vector<int> Reasons() const { return controller ? controller->checks : std::vector<int>{}; }
    StubController* controller = nullptr;
};

}  // namespace script_scene
