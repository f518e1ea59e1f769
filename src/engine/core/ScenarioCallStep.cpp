// The scenario step that calls a bindable method the way a UI binding would: on the object
// at a path (every component there with the method), or on one component type of it.
#include <cfloat>
#include <climits>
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

// A binding argument from a scenario value: nothing, true/false, a whole number within the int
// range, a finite number within the float range, or a text.
bool ToArg(const json& v, Arg& out) {
    if (v.is_null()) out = std::monostate{};
    else if (v.is_boolean()) out = v.get<bool>();
    else if (v.is_number_integer() && v.get<double>() >= INT_MIN && v.get<double>() <= INT_MAX) out = v.get<int>();
    else if (v.is_number() && std::fabs(v.get<double>()) <= FLT_MAX) out = v.get<float>();
    else if (v.is_string()) out = v.get<std::string>();
    else return false;
    return true;
}

StepResult Call(const json& step, ScenarioContext&) {
    StepArgs args(step);
    const std::string path = args.text("path");
    const std::string method = args.text("method");
    const std::string type = args.text("component");
    Arg arg;
    if (args.has("arg") && !ToArg(step["arg"], arg))
        args.Fault("\"arg\" must be true, false, a number in the int or float range, or a text, not " +
                   step["arg"].dump().substr(0, 60));
    if (args.fault()) return StepResult::Fail(*args.fault());
    if (path.empty() || method.empty()) return StepResult::Fail("call: needs a \"path\" and a \"method\"");
    GameObject* go = FindObjectByPath(path);
    if (!go) return StepResult::Fail("call: no object at path '" + path + "'");
    Object* target = go;
    if (args.has("component")) {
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
    StepArgs args(step);
    const std::string path = args.text("path");
    const bool equal = args.flag("equal", true);
    float w[4] = {0, 0, 0, 1};
    if (const json* want = args.array("color")) {
        bool ok = want->size() == 3 || want->size() == 4;
        for (size_t i = 0; ok && i < want->size(); ++i)
            ok = (*want)[i].is_number() && std::fabs((*want)[i].get<double>()) <= FLT_MAX;
        if (!ok) args.Fault("\"color\" must be [r, g, b] or [r, g, b, a] in numbers, not " + want->dump().substr(0, 60));
        for (size_t i = 0; ok && i < want->size(); ++i) w[i] = (*want)[i].get<float>();
    } else if (!args.fault()) {
        args.Fault("\"color\" must be [r, g, b] or [r, g, b, a]");
    }
    if (args.fault()) return args.fault();
    GameObject* go = FindObjectByPath(path);
    if (!go) return "expectColor: no object at path '" + path + "'";
    auto* g = go->GetComponent<Graphic>();
    if (!g) return "expectColor: '" + path + "' has no Text or Image";
    const float have[4] = {g->color.r, g->color.g, g->color.b, g->color.a};
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && std::abs(w[i] - have[i]) <= 0.01f;
    if (same != equal)
        return "expectColor: '" + path + "' is [" + std::to_string(have[0]) + ", " + std::to_string(have[1]) + ", " +
               std::to_string(have[2]) + ", " + std::to_string(have[3]) + "]";
    return std::nullopt;
}

// Starts a mission as --level and --rifle do: the game prepares its state, then its scene loads.
StepResult StartMission(const json& step, ScenarioContext&) {
    StepArgs args(step);
    const bool hasLevel = args.has("level");
    const int level = args.integer("level", 0);
    const int rifle = args.integer("rifle", 0);
    if (args.fault()) return StepResult::Fail(*args.fault());
    if (!hasLevel) return StepResult::Fail("startMission: needs a whole-number \"level\"");
    const std::string scene = GameLifecycleRunner::DirectMission(level, rifle);
    if (scene.empty()) return StepResult::Fail("startMission: the game has no direct mission start");
    SceneManager::LoadScene(scene);
    return StepResult::Ok();
}

const bool kRegistered = RegisterScenarioStep("call", Call) && RegisterScenarioStep("startMission", StartMission) &&
                         RegisterScenarioCheck("expectColor", ExpectColor);

}  // namespace
