// Scenario check: {"do": "expectAnimatorState", "path": "Level3/Target", "state": "die"}
// also "includeNext": true (the state may be fading in) and "activeAndEnabled": false (the kill signal).
#include "engine/Scenario.h"
#include "engine/animation/AnimationSystem.h"
#include "platform/Animation.h"

namespace animation {

// An empty result means the check passed; otherwise the text says why it failed. A step with only
// "path" checks just that an Animator exists there.
std::optional<std::string> CheckAnimatorState(const nlohmann::json& step) {
    const std::string op = "expectAnimatorState";
    StepArgs args(step);
    const std::string path = args.text("path");
    const bool wantEnabled = args.flag("activeAndEnabled", true);
    const std::string want = args.text("state");
    const bool includeNext = args.flag("includeNext", false);
    // Tested once, after all the arguments have been read.
    if (args.fault()) return op + ": " + *args.fault();
    if (!args.has("path")) return op + ": needs \"path\"";
    GameObject* go = FindObjectByPath(path);
    if (!go) return op + ": no object at \"" + path + "\"";
    Animator* a = go->GetComponent<Animator>();
    // The object's own Animator wins; children are searched only when it has none.
    if (!a) a = go->GetComponentInChildren<Animator>(true);
    if (!a) return op + ": \"" + path + "\" has no Animator";
    // The default of true is not enforced: the flag is compared only when the step names it.
    if (args.has("activeAndEnabled")) {
        if (a->isActiveAndEnabled() != wantEnabled)
            return op + ": the Animator of \"" + path + "\" is " + (a->isActiveAndEnabled() ? "" : "not ") +
                   "active and enabled";
    }
    if (args.has("state")) {
        AnimatorStateInfo cur = a->GetCurrentStateInfo();
        bool next = includeNext && a->GetNextStateInfo().IsName(want);
        if (!cur.IsName(want) && !next) {
            std::string seen = cur.name.empty() ? "no state" : "state \"" + cur.name + "\"";
            // The fade is mentioned even without "includeNext", so a failure can read: in state
            // "walk" fading to "die", not "die".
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
