// Scenario check: {"do": "expectAnimatorState", "path": "Level3/Target", "state": "die"}
// also "includeNext": true (the state may be fading in) and "activeAndEnabled": false (the kill signal).
#include "engine/Scenario.h"
#include "engine/animation/AnimationSystem.h"
#include "platform/Animation.h"

namespace animation {

std::optional<std::string> CheckAnimatorState(const nlohmann::json& step) {
    const std::string op = "expectAnimatorState";
    if (!step.contains("path") || !step["path"].is_string()) return op + ": needs \"path\"";
    const std::string path = step["path"].get<std::string>();
    GameObject* go = FindObjectByPath(path);
    if (!go) return op + ": no object at \"" + path + "\"";
    Animator* a = go->GetComponent<Animator>();
    if (!a) a = go->GetComponentInChildren<Animator>(true);
    if (!a) return op + ": \"" + path + "\" has no Animator";
    if (step.contains("activeAndEnabled")) {
        bool want = step["activeAndEnabled"].is_boolean() && step["activeAndEnabled"].get<bool>();
        if (a->isActiveAndEnabled() != want)
            return op + ": the Animator of \"" + path + "\" is " + (a->isActiveAndEnabled() ? "" : "not ") +
                   "active and enabled";
    }
    if (step.contains("state")) {
        if (!step["state"].is_string()) return op + ": \"state\" must be a state name";
        const std::string want = step["state"].get<std::string>();
        AnimatorStateInfo cur = a->GetCurrentStateInfo();
        bool next = step.value("includeNext", false) && a->GetNextStateInfo().IsName(want);
        if (!cur.IsName(want) && !next) {
            std::string seen = cur.name.empty() ? "no state" : "state \"" + cur.name + "\"";
            if (a->IsInTransition()) seen += " fading to \"" + a->GetNextStateInfo().name + "\"";
            return op + ": \"" + path + "\" is in " + seen + ", not \"" + want + "\"";
        }
    }
    return std::nullopt;
}

}  // namespace animation

namespace {
const bool kChecks = RegisterScenarioCheck("expectAnimatorState", animation::CheckAnimatorState);
}
