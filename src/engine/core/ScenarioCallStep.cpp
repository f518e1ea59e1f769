// The scenario step that calls a bindable method the way a UI binding would: on the object
// at a path (every component there with the method), or on one component type of it.
#include <cmath>
#include <string>

#include "engine/Scenario.h"
#include "engine/core/GameLifecycleRunner.h"
#include "platform/SceneManager.h"
#include "platform/UI.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

using nlohmann::json;

namespace {

bool ToArg(const json& v, Arg& out) {
    if (v.is_null()) out = std::monostate{};
    else if (v.is_boolean()) out = v.get<bool>();
    else if (v.is_number_integer()) out = v.get<int>();
    else if (v.is_number()) out = v.get<float>();
    else if (v.is_string()) out = v.get<std::string>();
    else return false;
    return true;
}

StepResult Call(const json& step, ScenarioContext&) {
    const std::string path = step.value("path", std::string());
    const std::string method = step.value("method", std::string());
    if (path.empty() || method.empty()) return StepResult::Fail("call: needs a \"path\" and a \"method\"");
    GameObject* go = FindObjectByPath(path);
    if (!go) return StepResult::Fail("call: no object at path '" + path + "'");
    Arg arg;
    if (step.contains("arg") && !ToArg(step["arg"], arg))
        return StepResult::Fail("call: \"arg\" must be a bool, a number or a text");
    Object* target = go;
    if (step.contains("component")) {
        const std::string type = step.value("component", std::string());
        Component* c = go->GetComponent(type);
        if (!c) return StepResult::Fail("call: '" + path + "' has no component " + type);
        target = c;
    }
    if (!TypeRegistry::Invoke(target, method, arg))
        return StepResult::Fail("call: nothing at '" + path + "' has a bindable method \"" + method + "\"");
    return StepResult::Ok();
}

// The colour of a Graphic (Text or Image) at a path, within 0.01 per channel.
std::optional<std::string> ExpectColor(const json& step) {
    const std::string path = step.value("path", std::string());
    GameObject* go = FindObjectByPath(path);
    if (!go) return "expectColor: no object at path '" + path + "'";
    auto* g = go->GetComponent<Graphic>();
    if (!g) return "expectColor: '" + path + "' has no Text or Image";
    const json& want = step.value("color", json());
    if (!want.is_array() || want.size() < 3) return std::string("expectColor: \"color\" must be [r, g, b] or [r, g, b, a]");
    const float w[4] = {want[0].get<float>(), want[1].get<float>(), want[2].get<float>(),
                        want.size() > 3 ? want[3].get<float>() : 1.0f};
    const float have[4] = {g->color.r, g->color.g, g->color.b, g->color.a};
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && std::abs(w[i] - have[i]) <= 0.01f;
    if (same != step.value("equal", true))
        return "expectColor: '" + path + "' is [" + std::to_string(have[0]) + ", " + std::to_string(have[1]) + ", " +
               std::to_string(have[2]) + ", " + std::to_string(have[3]) + "]";
    return std::nullopt;
}

// Starts a mission as --level and --rifle do: the game prepares its state, then its scene loads.
StepResult StartMission(const json& step, ScenarioContext&) {
    if (!step.contains("level") || !step["level"].is_number_integer())
        return StepResult::Fail("startMission: needs a whole-number \"level\"");
    const int rifle = step.contains("rifle") && step["rifle"].is_number_integer() ? step["rifle"].get<int>() : 0;
    const std::string scene = GameLifecycleRunner::DirectMission(step["level"].get<int>(), rifle);
    if (scene.empty()) return StepResult::Fail("startMission: the game has no direct mission start");
    SceneManager::LoadScene(scene);
    return StepResult::Ok();
}

const bool kRegistered = RegisterScenarioStep("call", Call) && RegisterScenarioStep("startMission", StartMission) &&
                         RegisterScenarioCheck("expectColor", ExpectColor);

}  // namespace
