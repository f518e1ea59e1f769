#include "engine/core/ScenarioRunner.h"

#include <cstdio>
#include <filesystem>
#include <map>

#include "engine/EngineSystem.h"
#include "engine/InputEvents.h"
#include "engine/Scenario.h"
#include "engine/core/Json.h"
#include "engine/core/World.h"
#include "platform/Application.h"
#include "platform/Object.h"
#include "platform/Prefs.h"
#include "platform/SceneManager.h"
#include "platform/Time.h"

using nlohmann::json;

namespace {
std::map<std::string, StepHandler>& Steps() {
    static std::map<std::string, StepHandler> m;
    return m;
}
std::map<std::string, CheckHandler>& Checks() {
    static std::map<std::string, CheckHandler> m;
    return m;
}

std::string Describe(const json& v) { return v.dump(); }

// The driver runs before every other system so that the events it queues are read this frame.
class ScenarioSystem final : public EngineSystem {
public:
    const char* systemName() const override { return "scenario"; }
    void BeginFrame() override { ScenarioRunner::Get().Tick(); }
};
ScenarioSystem g_system;
const bool kRegistered = RegisterEngineSystem(&g_system, -100);

std::optional<std::string> DataPath(const json& step, std::string& out) {
    std::string f = step.value("file", std::string());
    if (f.empty() || f.find("..") != std::string::npos || f[0] == '/') return "needs a \"file\" inside the data folder";
    out = Application::persistentDataPath() + "/" + f;
    return std::nullopt;
}
}  // namespace

bool RegisterScenarioStep(const std::string& op, StepHandler handler) {
    Steps()[op] = std::move(handler);
    return true;
}
bool RegisterScenarioCheck(const std::string& op, CheckHandler handler) {
    Checks()[op] = std::move(handler);
    return true;
}

GameObject* FindObjectByPath(std::string_view path) {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = slash == std::string_view::npos ? path : path.substr(0, slash);
    for (GameObject* go : World::Get().objects()) {
        if (go->destroyRequested() || go->transform()->parent() || go->name() != first) continue;
        if (slash == std::string_view::npos) return go;
        if (Transform* t = go->transform()->Find(path.substr(slash + 1))) return t->gameObject();
    }
    return nullptr;
}

ScenarioRunner& ScenarioRunner::Get() {
    static ScenarioRunner r;
    return r;
}

void ScenarioRunner::CaptureLog() {
    if (sink_) return;
    sink_ = Debug::AddSink([this](LogLevel l, std::string_view m) {
        std::lock_guard<std::mutex> lock(linesMutex_);
        lines_.emplace_back(l, std::string(m));
    });
}

bool ScenarioRunner::Load(const std::string& file, int launch) {
    auto text = ReadTextFile(file);
    if (!text) {
        std::fprintf(stderr, "scenario %s: cannot read the file\n", file.c_str());
        return false;
    }
    std::string err;
    auto doc = ParseJsonLimited(*text, err);
    if (!doc) {
        std::fprintf(stderr, "scenario %s: %s\n", file.c_str(), err.c_str());
        return false;
    }
    json steps;
    if (doc->is_array()) {
        steps = *doc;
    } else if (doc->is_object()) {
        startScene_ = doc->value("scene", std::string());
        if (doc->contains("launches") && (*doc)["launches"].is_array()) {
            auto& l = (*doc)["launches"];
            launchCount_ = (int)l.size();
            if (launch < 1 || launch > launchCount_) {
                std::fprintf(stderr, "scenario %s: no launch %d\n", file.c_str(), launch);
                return false;
            }
            steps = l[launch - 1];
        } else {
            steps = doc->value("steps", json::array());
        }
    }
    if (!steps.is_array()) {
        std::fprintf(stderr, "scenario %s: expected a list of steps\n", file.c_str());
        return false;
    }
    LoadSteps(steps, launchCount_ > 1 ? file + " (launch " + std::to_string(launch) + ")" : file);
    return true;
}

void ScenarioRunner::LoadSteps(const json& steps, const std::string& label) {
    CaptureLog();
    file_ = label;
    steps_ = steps;
    index_ = 0;
    active_ = !steps_.empty();
    failed_ = false;
    loaded_ = true;
    callCount_ = 0;
    stepStartFrame_ = Time::frameCount();
    stepStartTime_ = Time::timeAsDouble();
    stepStartReal_ = Time::unscaledTimeAsDouble();
}

void ScenarioRunner::Tick() {
    for (int guard = 0; active_ && guard < 1000; ++guard) {
        const json& step = steps_[index_];
        std::string op = step.is_object() ? step.value("do", std::string()) : std::string();
        ScenarioContext ctx;
        ctx.file = file_;
        ctx.stepIndex = (int)index_ + 1;
        ctx.startFrame = stepStartFrame_;
        ctx.startTime = stepStartTime_;
        ctx.startRealtime = stepStartReal_;
        ctx.callCount = callCount_;
        ctx.scratch = std::move(scratch_);
        StepResult r;
        if (auto s = Steps().find(op); s != Steps().end()) {
            r = s->second(step, ctx);
        } else if (auto c = Checks().find(op); c != Checks().end()) {
            auto seen = c->second(step);
            r = seen ? StepResult::Fail(*seen) : StepResult::Ok();
        } else {
            r = StepResult::Fail("unknown step \"" + op + "\"");
        }
        scratch_ = std::move(ctx.scratch);
        if (r.status == StepResult::Running) {
            ++callCount_;
            return;
        }
        if (r.status == StepResult::Failed) {
            std::fprintf(stderr, "scenario %s: step %zu (%s) failed: %s\n", file_.c_str(), index_ + 1, op.c_str(),
                         r.message.c_str());
            Debug::LogError("scenario step " + std::to_string(index_ + 1) + " failed: " + r.message);
            failed_ = true;
            active_ = false;
            Application::Quit(1);
            return;
        }
        ++index_;
        callCount_ = 0;
        scratch_ = json();
        stepStartFrame_ = Time::frameCount();
        stepStartTime_ = Time::timeAsDouble();
        stepStartReal_ = Time::unscaledTimeAsDouble();
        if (index_ >= steps_.size()) {
            active_ = false;
            std::fprintf(stderr, "scenario %s: all %zu steps passed\n", file_.c_str(), steps_.size());
        }
    }
}

// ---- the core steps ----

namespace {
const bool kSteps = [] {
    RegisterScenarioStep("wait", [](const json& s, ScenarioContext& c) {
        if (s.contains("frames")) {
            // Done once that many further frames have begun.
            return c.callCount >= s["frames"].get<int>() ? StepResult::Ok() : StepResult::Again();
        }
        if (s.contains("realSeconds"))
            return Time::unscaledTimeAsDouble() - c.startRealtime + 1e-9 >= s["realSeconds"].get<double>()
                       ? StepResult::Ok()
                       : StepResult::Again();
        double secs = s.value("seconds", 0.0);
        if (Time::timeScale() == 0 && Time::timeAsDouble() - c.startTime < secs &&
            Time::unscaledTimeAsDouble() - c.startRealtime > 600)
            return StepResult::Fail("game time is frozen (time scale 0)");
        return Time::timeAsDouble() - c.startTime + 1e-9 >= secs ? StepResult::Ok() : StepResult::Again();
    });
    RegisterScenarioStep("waitUntil", [](const json& s, ScenarioContext& c) {
        const json& check = s.contains("check") ? s["check"] : json();
        std::string op = check.is_object() ? check.value("do", std::string()) : std::string();
        auto it = Checks().find(op);
        if (it == Checks().end()) return StepResult::Fail("waitUntil needs a \"check\" with a known check op");
        auto seen = it->second(check);
        if (!seen) return StepResult::Ok();
        double timeout = s.value("timeout", 10.0);
        if (Time::unscaledTimeAsDouble() - c.startRealtime > timeout)
            return StepResult::Fail("still not true after " + std::to_string(timeout) + " s: " + *seen);
        return StepResult::Again();
    });
    RegisterScenarioStep("loadScene", [](const json& s, ScenarioContext&) {
        SceneManager::LoadScene(s.value("name", std::string()));
        return StepResult::Ok();
    });
    RegisterScenarioStep("back", [](const json&, ScenarioContext&) {
        InputEvent e;
        e.type = InputEventType::Back;
        PushInputEvent(e);
        return StepResult::Ok();
    });
    RegisterScenarioStep("setTimeScale", [](const json& s, ScenarioContext&) {
        Time::SetTimeScale(s.value("value", 1.0f));
        return StepResult::Ok();
    });
    RegisterScenarioStep("log", [](const json& s, ScenarioContext&) {
        Debug::Log(s.value("text", std::string()));
        return StepResult::Ok();
    });
    RegisterScenarioStep("writeDataFile", [](const json& s, ScenarioContext&) {
        std::string path;
        if (auto e = DataPath(s, path)) return StepResult::Fail(*e);
        std::string err;
        if (!WriteFileAtomically(path, s.value("text", std::string()), err)) return StepResult::Fail(err);
        return StepResult::Ok();
    });
    RegisterScenarioStep("deleteDataFile", [](const json& s, ScenarioContext&) {
        std::string path;
        if (auto e = DataPath(s, path)) return StepResult::Fail(*e);
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return StepResult::Ok();
    });
    RegisterScenarioStep("editDataFile", [](const json& s, ScenarioContext&) {
        std::string path;
        if (auto e = DataPath(s, path)) return StepResult::Fail(*e);
        auto text = ReadTextFile(path);
        if (!text) return StepResult::Fail("cannot read " + path);
        std::string err;
        auto doc = ParseOrderedJsonLimited(*text, err);
        if (!doc || !doc->is_object()) return StepResult::Fail(path + " is not a JSON object: " + err);
        const json set = s.value("set", json::object());
        const json remove = s.value("remove", json::array());
        for (auto& [k, v] : set.items()) (*doc)[k] = v;
        for (auto& k : remove)
            if (k.is_string()) doc->erase(k.get<std::string>());
        if (!WriteFileAtomically(path, doc->dump(s.value("indent", 4)), err)) return StepResult::Fail(err);
        return StepResult::Ok();
    });

    RegisterScenarioCheck("expectLog", [](const json& s) -> std::optional<std::string> {
        std::string text = s.value("contains", std::string());
        std::string level = s.value("level", std::string("any"));
        bool absent = s.value("absent", false);
        int count = 0;
        const auto lines = ScenarioRunner::Get().logLines();
        for (auto& [l, m] : lines) {
            bool lv = level == "any" || (level == "info" && l == LogLevel::Info) ||
                      (level == "warning" && l == LogLevel::Warning) || (level == "error" && l == LogLevel::Error);
            if (lv && m.find(text) != std::string::npos) ++count;
        }
        if (absent) {
            if (count) return "found " + std::to_string(count) + " " + level + " line(s) containing \"" + text + "\"";
            return std::nullopt;
        }
        if (s.contains("count") && count != s["count"].get<int>())
            return "expected " + std::to_string(s["count"].get<int>()) + " line(s) containing \"" + text +
                   "\", found " + std::to_string(count);
        if (count == 0) return "no " + level + " line containing \"" + text + "\"";
        return std::nullopt;
    });
    RegisterScenarioCheck("expectScene", [](const json& s) -> std::optional<std::string> {
        std::string want = s.value("name", std::string());
        const std::string& now = World::Get().activeSceneName();
        if (now != want) return "active scene is \"" + now + "\"";
        return std::nullopt;
    });
    RegisterScenarioCheck("expectActive", [](const json& s) -> std::optional<std::string> {
        std::string path = s.value("path", std::string());
        GameObject* go = FindObjectByPath(path);
        bool want = s.value("active", true);
        if (!go) return want ? "no object at \"" + path + "\"" : std::optional<std::string>();
        bool is = s.value("self", false) ? go->activeSelf() : go->activeInHierarchy();
        if (is != want) return "\"" + path + "\" is " + (is ? "active" : "inactive");
        return std::nullopt;
    });
    RegisterScenarioCheck("expectExists", [](const json& s) -> std::optional<std::string> {
        std::string path = s.value("path", std::string());
        bool want = s.value("exists", true);
        bool is = FindObjectByPath(path) != nullptr;
        if (is != want) return "\"" + path + "\" " + (is ? "exists" : "does not exist");
        return std::nullopt;
    });
    RegisterScenarioCheck("expectDataFile", [](const json& s) -> std::optional<std::string> {
        std::string path;
        if (auto e = DataPath(s, path)) return *e;
        bool want = s.value("exists", true);
        std::error_code ec;
        bool is = std::filesystem::exists(path, ec);
        if (is != want) return path + (is ? " exists" : " does not exist");
        if (is && s.contains("contains")) {
            auto text = ReadTextFile(path);
            std::string needle = s["contains"].get<std::string>();
            if (!text || text->find(needle) == std::string::npos) return path + " does not contain \"" + needle + "\"";
        }
        return std::nullopt;
    });
    RegisterScenarioCheck("expectPosition", [](const json& s) -> std::optional<std::string> {
        std::string path = s.value("path", std::string());
        GameObject* go = FindObjectByPath(path);
        if (!go) return "no object at \"" + path + "\"";
        Vector3 p = go->transform()->position();
        char buf[96];
        std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f)", p.x, p.y, p.z);
        std::string where = "\"" + path + "\" is at " + buf;
        double within = s.value("within", 0.01);
        if (s.contains("near")) {
            auto& n = s["near"];
            if (!n.is_array() || n.size() != 3) return std::string("\"near\" is [x, y, z]");
            Vector3 q{n[0].get<float>(), n[1].get<float>(), n[2].get<float>()};
            if (Vector3::Distance(p, q) > within) return where;
        }
        if (s.contains("distanceFrom")) {
            std::string other = s["distanceFrom"].get<std::string>();
            GameObject* o = FindObjectByPath(other);
            if (!o) return "no object at \"" + other + "\"";
            float d = Vector3::Distance(p, o->transform()->position());
            bool far = s.value("farther", false);
            if (far ? d <= within : d > within)
                return where + ", " + std::to_string(d) + " from \"" + other + "\"";
        }
        const char* axes[] = {"x", "y", "z"};
        for (int i = 0; i < 3; ++i) {
            std::string a = axes[i];
            if (s.contains(a + "Below") && p[i] >= s[a + "Below"].get<float>()) return where;
            if (s.contains(a + "Above") && p[i] <= s[a + "Above"].get<float>()) return where;
        }
        return std::nullopt;
    });
    RegisterScenarioCheck("expectPref", [](const json& s) -> std::optional<std::string> {
        std::string key = s.value("key", std::string());
        if (s.contains("exists")) {
            bool is = Prefs::HasKey(key);
            if (is != s["exists"].get<bool>()) return "key \"" + key + "\" " + (is ? "exists" : "is absent");
            return std::nullopt;
        }
        if (s.contains("int")) {
            int v = Prefs::GetInt(key);
            if (!Prefs::HasKey(key) || v != s["int"].get<int>())
                return "\"" + key + "\" is " + (Prefs::HasKey(key) ? std::to_string(v) : std::string("absent"));
            return std::nullopt;
        }
        if (s.contains("string")) {
            std::string v = Prefs::GetString(key);
            if (v != s["string"].get<std::string>()) return "\"" + key + "\" is \"" + v + "\"";
            return std::nullopt;
        }
        return "expectPref needs \"int\", \"string\" or \"exists\"";
    });
    RegisterScenarioCheck("expectSave", [](const json& s) -> std::optional<std::string> {
        std::string path = Application::persistentDataPath() + "/" + s.value("file", std::string("SavedGame.json"));
        auto text = ReadTextFile(path);
        if (!text) return "cannot read " + path;
        std::string err;
        auto doc = ParseJsonLimited(*text, err);
        if (!doc) return path + ": " + err;
        std::string member = s.value("member", std::string());
        json::json_pointer ptr("/" + member);
        if (member.find('/') != std::string::npos) ptr = json::json_pointer(member[0] == '/' ? member : "/" + member);
        if (!doc->contains(ptr)) return "no member \"" + member + "\" in " + path;
        const json& v = (*doc)[ptr];
        if (s.contains("value") && v != s["value"]) return "\"" + member + "\" is " + Describe(v);
        return std::nullopt;
    });
    return true;
}();
}  // namespace
