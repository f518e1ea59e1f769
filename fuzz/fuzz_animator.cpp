// Animator controllers (content/animators/*.json, or inline in an Animator field). The bytes are
// read as a controller file is read and, when they are JSON, through the "animator" asset loader
// as a field value. An accepted controller only names states and parameters it has (the runtime
// indexes with them unchecked), and it then runs: a few dozen frames of parameter changes.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "FuzzHarness.h"
#include "engine/Assets.h"
#include "engine/animation/StateMachine.h"
#include "engine/core/Json.h"
#include "platform/Animation.h"

namespace {
void CheckIndices(const AnimatorController& c) {
    const int states = (int)c.states.size(), params = (int)c.parameters.size();
    FUZZ_CHECK(states > 0, "a controller without states was accepted");
    FUZZ_CHECK(c.defaultState >= 0 && c.defaultState < states, "defaultState out of range");
    for (const AnimatorState& s : c.states) {
        FUZZ_CHECK(s.length > 0, "state \"" + s.name + "\" has a length that is not above 0");
        FUZZ_CHECK(s.speedParameter >= -1 && s.speedParameter < params, "speedParameter out of range");
    }
    for (const AnimatorTransition& t : c.transitions) {
        FUZZ_CHECK(t.from >= -1 && t.from < states, "transition source out of range");
        FUZZ_CHECK(t.to >= 0 && t.to < states, "transition destination out of range");
        for (const AnimatorCondition& k : t.conditions)
            FUZZ_CHECK(k.parameter >= 0 && k.parameter < params, "condition parameter out of range");
    }
}

// Parameters change in a fixed pattern, frames of different lengths (a long one passes every exit time).
void Run(const std::shared_ptr<const AnimatorController>& c) {
    AnimatorStateMachine m(c);
    const float steps[] = {1.0f / 60, 1.0f / 60, 0.25f, 0, 3.0f};
    const int states = (int)c->states.size();
    for (int frame = 0; frame < 40; ++frame) {
        for (int p = 0; p < m.parameterCount(); ++p) {
            AnimatorStateMachine::Value& v = m.value(p);
            v.b = (frame + p) % 3 == 0;
            v.i = (frame + p) % 5 - 2;
            v.f = (float)((frame * 7 + p) % 9) * 0.5f - 2;
        }
        if (frame == 20) m.Fade(frame % states, 0.1f);
        m.Update(steps[frame % 5]);
        FUZZ_CHECK(m.current().state >= 0 && m.current().state < states, "the current state left the controller");
        FUZZ_CHECK(!m.inTransition() || m.next().state < states, "the next state left the controller");
        const float w = m.blendWeight();
        FUZZ_CHECK(w >= 0 && w <= 1, "blend weight outside 0..1");
        FUZZ_CHECK(!(m.current().normalized < 0), "normalised time went below 0");
        AnimatorStateInfo info = m.Info(m.current());
        FUZZ_CHECK(info.name == c->states[m.current().state].name, "state info names another state");
        (void)m.StateSpeed(m.current().state);
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartEngine("animator");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::Text(data, size));
    std::string error;
    if (auto c = AnimatorController::Parse(text, "animators/fuzz.json", error)) {
        CheckIndices(*c);
        Run(c);
    }

    // An inline controller in a scene field goes through the asset loader. A text value is a file
    // name: those are read from the real content folder and cached, so they add nothing per run.
    std::string parseError;
    auto value = ParseJsonLimited(text, parseError);
    if (!value || !value->is_object()) return 0;
    error.clear();
    if (auto asset = LoadAsset("animator", *value, error)) {
        auto c = std::static_pointer_cast<const AnimatorController>(asset);
        CheckIndices(*c);
        Run(c);
    }
    return 0;
}
