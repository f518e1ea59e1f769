// Reading animator controllers from JSON (format: docs/animation.md) and the "animator" asset kind.
#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "engine/Assets.h"
#include "engine/animation/ControllerJson.h"
#include "engine/core/Json.h"
#include "platform/Animation.h"
#include "platform/Application.h"
#include "platform/Debug.h"

namespace {

// Stands in "from" for whichever state is current. States refuses it as a state name and StateRef
// turns it into index -1. The match is exact, unlike that of enum names: "any state" is looked up
// as an ordinary state.
constexpr const char* kAnyState = "Any State";

// The sizes are compared first because std::equal with three iterators reads b for as long as a
// runs.
bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, and a plain char can be
               // negative for a non-ASCII byte, hence the casts.
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

// Searches the enum's member list, ignoring case, so "trigger" and "Trigger" give the same value.
// Without a match, out is left as it was.
template <class E>
bool EnumByName(std::string_view text, E& out) {
    for (const auto& [name, value] : EnumOf<E>().members)
        if (SameLetters(name, text)) {
            out = (E)value;
            return true;
        }
    return false;
}

// Fills the controller it refers to, section by section. Its bool methods return false once error
// is set, and callers must then stop at once. Parameters has to run before States, and States
// before Transitions, because names are resolved to indices in the lists filled so far. A failed
// read leaves the controller half filled, so the caller must drop it.
struct Reader {
    AnimatorController& c;
    std::string& error;

    // The result is always false, so a check can end in "return Fail(...)". The controller's name
    // goes in front, as in: animators/door.json: "states" must be a non-empty array.
    bool Fail(std::string msg) {
        error = c.name + ": " + std::move(msg);
        return false;
    }

    // Lists are looked up by name while they are read, so their length is held to a bound.
    bool WithinLimit(const nlohmann::json& list, const std::string& what) {
        // The bound is inclusive: 1000 entries pass, 1001 fail. Each new parameter or state is
        // compared with those before it, so a full list costs up to 499,500 name comparisons.
        if (list.size() <= kMaxControllerEntries) return true;
        return Fail(what + " has " + std::to_string(list.size()) + " entries, at most " +
                    std::to_string(kMaxControllerEntries));
    }

    // A missing key counts as success and leaves out at its default, so a caller that requires the
    // key must test for it first. Whole numbers are accepted too: 2 is read as 2.0.
    bool Number(const nlohmann::json& obj, const char* key, float& out, const std::string& where) {
        if (!obj.contains(key)) return true;
        if (!obj[key].is_number()) return Fail(where + ": \"" + key + "\" must be a number");
        out = obj[key].get<float>();
        return true;
    }
    bool Flag(const nlohmann::json& obj, const char* key, bool& out, const std::string& where) {
        if (!obj.contains(key)) return true;
        if (!obj[key].is_boolean()) return Fail(where + ": \"" + key + "\" must be true or false");
        out = obj[key].get<bool>();
        return true;
    }

    // The posers follow this field, never the state's name; a state without one is posed idle.
    bool Pose(const nlohmann::json& state, AnimatorPose& out, const std::string& where) {
        if (!state.contains("pose")) return true;
        const auto& p = state["pose"];
        // The type test must come first, since get<std::string>() throws on any other JSON type.
        // dump() prints a value of any kind, so the message can also show a number or an object.
        if (!p.is_string() || !EnumByName(p.get<std::string>(), out))
            return Fail(where + ": \"pose\" must be one of " + PoseNames() + ", not " + p.dump());
        return true;
    }
    // Builds the list from the enum itself, so the message follows when a pose is added. Lower
    // case is only for display; EnumByName ignores case.
    static std::string PoseNames() {
        std::string names;
        for (const auto& [name, value] : EnumOf<AnimatorPose>().members) {
            if (!names.empty()) names += ", ";
            std::string lower = name;
            for (char& ch : lower) ch = (char)std::tolower((unsigned char)ch);
            names += "\"" + lower + "\"";
        }
        return names;
    }

    bool Parameters(const nlohmann::json& list) {
        if (!list.is_array()) return Fail("\"parameters\" must be an array");
        if (!WithinLimit(list, "\"parameters\"")) return false;
        for (size_t i = 0; i < list.size(); ++i) {
            const auto& p = list[i];
            // Until the name is known, an entry is reported by its zero-based index: the third one
            // is "parameter 2".
            std::string where = "parameter " + std::to_string(i);
            if (!p.is_object() || !p.contains("name") || !p["name"].is_string())
                return Fail(where + ": needs a \"name\"");
            AnimatorParameter ap;
            ap.name = p["name"].get<std::string>();
            where = "parameter \"" + ap.name + "\"";
            // The entry is appended only at the end of the loop body, so a hit here is an earlier
            // parameter. The comparison is case-sensitive: "Speed" and "speed" are two parameters.
            if (c.FindParameter(ap.name) >= 0) return Fail(where + " is declared twice");
            if (!p.contains("type") || !p["type"].is_string() ||
                !EnumByName(p["type"].get<std::string>(), ap.type))
                return Fail(where + ": \"type\" must be Bool, Int, Float or Trigger");
            // The type has to be settled before this point, as it decides which JSON kind is
            // accepted and which default field is filled. Int refuses 1.5 and also 1.0, which the
            // JSON library stores as floating point, while Float accepts 1.
            if (p.contains("default")) {
                const auto& d = p["default"];
                switch (ap.type) {
                    case AnimatorParameterType::Bool:
                    case AnimatorParameterType::Trigger:
                        if (!d.is_boolean()) return Fail(where + ": \"default\" must be true or false");
                        ap.defaultBool = d.get<bool>();
                        break;
                    case AnimatorParameterType::Int:
                        if (!d.is_number_integer()) return Fail(where + ": \"default\" must be an integer");
                        ap.defaultInt = d.get<int>();
                        break;
                    case AnimatorParameterType::Float:
                        if (!d.is_number()) return Fail(where + ": \"default\" must be a number");
                        ap.defaultFloat = d.get<float>();
                        break;
                }
            }
            c.parameters.push_back(std::move(ap));
        }
        return true;
    }

    bool States(const nlohmann::json& list) {
        // At least one state is required, so an accepted controller has a state for the machine to
        // start in.
        if (!list.is_array() || list.empty()) return Fail("\"states\" must be a non-empty array");
        if (!WithinLimit(list, "\"states\"")) return false;
        for (size_t i = 0; i < list.size(); ++i) {
            const auto& s = list[i];
            std::string where = "state " + std::to_string(i);
            if (!s.is_object() || !s.contains("name") || !s["name"].is_string())
                return Fail(where + ": needs a \"name\"");
            AnimatorState st;
            st.name = s["name"].get<std::string>();
            where = "state \"" + st.name + "\"";
            if (st.name.empty() || st.name == kAnyState) return Fail(where + ": this name is reserved");
            if (c.FindState(st.name) >= 0) return Fail(where + " is declared twice");
            // Keys left out keep the defaults of AnimatorState. Speed has no lower bound here: a
            // negative one plays the state backwards.
            if (!Number(s, "length", st.length, where) || !Number(s, "speed", st.speed, where) ||
                !Flag(s, "loop", st.loop, where))
                return false;
            // The state machine divides by the length when it advances, so zero must not get
            // through. Written as a negated test, it also refuses NaN, which "length <= 0" would
            // let pass.
            if (!(st.length > 0)) return Fail(where + ": \"length\" must be above 0 seconds");
            if (!Pose(s, st.pose, where)) return false;
            if (s.contains("speedParameter")) {
                if (!s["speedParameter"].is_string()) return Fail(where + ": \"speedParameter\" must be a name");
                std::string pn = s["speedParameter"].get<std::string>();
                // The index is stored rather than the name, so the order of c.parameters must not
                // change from here on.
                st.speedParameter = c.FindParameter(pn);
                if (st.speedParameter < 0) return Fail(where + ": unknown speed parameter \"" + pn + "\"");
                // The parameter is used as a factor on the state's speed, and a bool or trigger
                // has no number to offer.
                auto t = c.parameters[st.speedParameter].type;
                if (t != AnimatorParameterType::Float && t != AnimatorParameterType::Int)
                    return Fail(where + ": speed parameter \"" + pn + "\" must be Float or Int");
            }
            c.states.push_back(std::move(st));
        }
        return true;
    }

    // Resolves the parameter name to an index and checks that the mode suits the parameter's type.
    // On failure out may be partly written; Transitions then gives up the whole read.
    bool Condition(const nlohmann::json& j, AnimatorCondition& out, const std::string& where) {
        if (!j.is_object() || !j.contains("parameter") || !j["parameter"].is_string())
            return Fail(where + ": a condition needs a \"parameter\"");
        std::string pn = j["parameter"].get<std::string>();
        out.parameter = c.FindParameter(pn);
        if (out.parameter < 0) return Fail(where + ": unknown parameter \"" + pn + "\"");
        if (!j.contains("mode") || !j["mode"].is_string() || !EnumByName(j["mode"].get<std::string>(), out.mode))
            return Fail(where + ": \"mode\" must be If, IfNot, Greater, Less, Equals or NotEqual");
        auto type = c.parameters[out.parameter].type;
        // Only the comparing modes are tied to a type. If and IfNot also work on numbers, where
        // they mean non-zero and zero: If holds for an Int of 3 and fails for 0.
        bool numericMode = out.mode != AnimatorConditionMode::If && out.mode != AnimatorConditionMode::IfNot;
        bool boolParam = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
        if (numericMode && boolParam)
            return Fail(where + ": parameter \"" + pn + "\" is a bool or trigger; use If or IfNot");
        if (numericMode) {
            // Number would accept a missing key, so its presence is tested here. With If or IfNot
            // a threshold is not looked at.
            if (!j.contains("threshold")) return Fail(where + ": mode needs a \"threshold\"");
            if (!Number(j, "threshold", out.threshold, where)) return false;
        }
        return true;
    }

    // Only "from" is read with allowAny. As a "to", "Any State" goes to FindState and fails as
    // unknown, because States refuses a state of that name.
    bool StateRef(const nlohmann::json& t, const char* key, int& out, bool allowAny, const std::string& where) {
        if (!t.contains(key) || !t[key].is_string()) return Fail(where + ": needs \"" + key + "\" (a state name)");
        std::string n = t[key].get<std::string>();
        if (allowAny && n == kAnyState) {
            out = -1;
            return true;
        }
        out = c.FindState(n);
        if (out < 0) return Fail(where + ": unknown state \"" + n + "\"");
        return true;
    }

    bool Transitions(const nlohmann::json& list) {
        if (!list.is_array()) return Fail("\"transitions\" must be an array");
        if (!WithinLimit(list, "\"transitions\"")) return false;
        // Transitions from any state are gathered apart so that they end up ahead of the rest, and
        // the state machine takes the first one that is due. A file order of A to B, Any to C, B
        // to A, Any to D becomes Any to C, Any to D, A to B, B to A. Indices into c.transitions
        // therefore follow this order, while error messages count in file order.
        std::vector<AnimatorTransition> any, own;
        for (size_t i = 0; i < list.size(); ++i) {
            const auto& t = list[i];
            std::string where = "transition " + std::to_string(i);
            if (!t.is_object()) return Fail(where + " must be an object");
            AnimatorTransition tr;
            if (!StateRef(t, "from", tr.from, true, where) || !StateRef(t, "to", tr.to, false, where)) return false;
            if (t.contains("conditions")) {
                if (!t["conditions"].is_array()) return Fail(where + ": \"conditions\" must be an array");
                if (!WithinLimit(t["conditions"], where + ": \"conditions\"")) return false;
                for (const auto& cj : t["conditions"]) {
                    AnimatorCondition cond;
                    if (!Condition(cj, cond, where)) return false;
                    tr.conditions.push_back(cond);
                }
            }
            // Giving "exitTime" switches the exit time on by itself. An explicit "hasExitTime" is
            // read afterwards and wins, so 0.9 together with false leaves it off. With
            // "hasExitTime" alone, exitTime keeps its default.
            if (t.contains("exitTime")) {
                tr.hasExitTime = true;
                if (!Number(t, "exitTime", tr.exitTime, where)) return false;
                if (tr.exitTime < 0) return Fail(where + ": \"exitTime\" must not be negative");
            }
            if (!Flag(t, "hasExitTime", tr.hasExitTime, where) || !Number(t, "duration", tr.duration, where) ||
                !Flag(t, "canTransitionToSelf", tr.canTransitionToSelf, where))
                return false;
            if (tr.duration < 0) return Fail(where + ": \"duration\" must not be negative");
            // This has to follow the reading of "hasExitTime", which can still turn the exit time
            // off.
            if (tr.conditions.empty() && !tr.hasExitTime)
                return Fail(where + ": needs conditions or an exit time, else it would fire every frame");
            (tr.from < 0 ? any : own).push_back(std::move(tr));
        }
        c.transitions = std::move(any);
        for (auto& t : own) c.transitions.push_back(std::move(t));
        return true;
    }
};

}  // namespace

// Linear, case-sensitive search that gives -1 when nothing matches. It also runs while the list is
// being filled, and then sees only the entries read so far.
int AnimatorController::FindState(std::string_view stateName) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return (int)i;
    return -1;
}

int AnimatorController::FindParameter(std::string_view paramName) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == paramName) return (int)i;
    return -1;
}

// Builds the controller in a fresh object and hands it out only when every section was accepted,
// so a half-read one never reaches the caller.
std::shared_ptr<AnimatorController> ParseAnimatorController(const nlohmann::json& j, const std::string& name,
                                                            std::string& error) {
    auto c = std::make_shared<AnimatorController>();
    // Set before any check runs, because Fail puts this name in front of its messages.
    c->name = name;
    Reader r{*c, error};
    if (!j.is_object()) {
        r.Fail("a controller must be a JSON object");
        return nullptr;
    }
    if (j.contains("parameters") && !r.Parameters(j["parameters"])) return nullptr;
    if (!j.contains("states")) {
        r.Fail("needs \"states\"");
        return nullptr;
    }
    if (!r.States(j["states"])) return nullptr;
    // Looked up after States has filled the list. When the key is missing, defaultState keeps the
    // value it has in a new AnimatorController.
    if (j.contains("defaultState")) {
        if (!j["defaultState"].is_string()) {
            r.Fail("\"defaultState\" must be a state name");
            return nullptr;
        }
        c->defaultState = c->FindState(j["defaultState"].get<std::string>());
        if (c->defaultState < 0) {
            r.Fail("unknown default state \"" + j["defaultState"].get<std::string>() + "\"");
            return nullptr;
        }
    }
    if (j.contains("transitions") && !r.Transitions(j["transitions"])) return nullptr;
    return c;
}

// Syntax errors are reported here with the name in front; errors in the content get the same
// prefix from Reader::Fail. A null result means error has been set.
std::shared_ptr<const AnimatorController> AnimatorController::Parse(std::string_view jsonText, const std::string& name,
                                                                    std::string& error) {
    std::string why;
    auto j = ParseContentJson(jsonText, why);
    if (!j) {
        error = name + ": not valid JSON (" + why + ")";
        return nullptr;
    }
    return ParseAnimatorController(*j, name, error);
}

// Goes through the asset system, which is given the path as a JSON string, the form the "animator"
// loader below takes for files. Failure is logged here, so a caller only has to handle null.
std::shared_ptr<const AnimatorController> AnimatorController::Load(std::string_view path) {
    std::string error;
    auto asset = LoadAsset("animator", nlohmann::json(std::string(path)), error);
    if (!asset) {
        Debug::LogError("Animator controller not loaded: " + error);
        return nullptr;
    }
    // The cast checks nothing at run time. It relies on the "animator" loader producing an
    // AnimatorController behind its untyped pointer.
    return std::static_pointer_cast<const AnimatorController>(asset);
}

// The constant exists for its initialiser, which registers the loader during static
// initialisation.
static const bool kAnimatorLoader =
    RegisterAssetLoader("animator", [](const nlohmann::json& v, std::string& error) -> std::shared_ptr<void> {
        // An inline object has no path, so its messages start with "inline controller" instead.
        if (v.is_object()) return ParseAnimatorController(v, "inline controller", error);
        if (!v.is_string()) {
            error = "an animator controller is a path under content/ (animators/name.json) or an inline object";
            return nullptr;
        }
        const std::string path = v.get<std::string>();
        auto text = Resources::LoadText(path);
        if (!text) {
            error = "cannot read " + path;
            return nullptr;
        }
        // A pointer to const does not convert to shared_ptr<void>, so const is removed here and
        // Load puts it back. The object was created non-const, which makes the cast valid.
        return std::const_pointer_cast<AnimatorController>(AnimatorController::Parse(*text, path, error));
    });
