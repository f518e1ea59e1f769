/*
 * Plays a JSON list of scripted steps against the running game, one step at a time. Load reads the
 * document and passes the chosen list to LoadSteps, which resets the run; the scenario system then
 * calls Tick at the start of each frame. Tick looks the step's "do" name up in two registries
 * filled during static initialisation, and either advances, tries the same step again next frame,
 * or fails the run and quits with code 1. Handlers read their members through StepArgs, which
 * records the first unusable member as a fault for the handler to return. The log captured since
 * loading is shared state that expectLog searches.
 */
#include "engine/core/ScenarioRunner.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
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
// A function-local static is built on first use. Handlers register from static initialisers in
// several source files, whose relative order C++ does not fix, so a plain global map could still
// be unconstructed when the first one arrives.
std::map<std::string, StepHandler>& Steps() {
    static std::map<std::string, StepHandler> m;
    return m;
}
// Kept apart from the steps because waitUntil may only repeat checks. Built on first use for the
// same reason as Steps().
std::map<std::string, CheckHandler>& Checks() {
    static std::map<std::string, CheckHandler> m;
    return m;
}

// A value as it stands in the file, cut short: a fault message quotes it, it does not repeat it.
std::string Describe(const json& v) {
    // The replace handler matters: by default dump throws on invalid UTF-8, and this runs while a
    // failure message is being built.
    std::string d = v.dump(-1, ' ', false, json::error_handler_t::replace);
    // Sizes are in bytes: a dump of 60 is quoted whole, one of 61 becomes its first 57 plus three
    // dots, 60 again.
    return d.size() > 60 ? d.substr(0, 57) + "..." : d;
}

// The driver runs before every other system so that the events it queues are read this frame.
class ScenarioSystem final : public EngineSystem {
public:
    const char* systemName() const override { return "scenario"; }
    void BeginFrame() override { ScenarioRunner::Get().Tick(); }
};
ScenarioSystem g_system;
const bool kRegistered = RegisterEngineSystem(&g_system, -100);

}  // namespace

// ---- typed step members ----

const json* StepArgs::Find(const std::string& key) const {
    // A step that is not an object counts as having no members, so the getters give their
    // fallbacks without a fault.
    if (!step_.is_object()) return nullptr;
    auto it = step_.find(key);
    // The pointer goes into step_ and is good only as long as that value lives unchanged.
    return it == step_.end() ? nullptr : &*it;
}

// A member written as null is present. The typed getters then fault on it instead of using the
// fallback.
bool StepArgs::has(const std::string& key) const { return Find(key) != nullptr; }

namespace {
// Set when a step or check meets a member it cannot use, so that waitUntil fails at once
// instead of retrying a check that can never hold.
thread_local bool t_memberFault = false;
}  // namespace

// The first fault wins, so the message names the first bad member that was read; later ones are
// dropped. The thread flag is raised either way, and only WaitUntil lowers it.
void StepArgs::Fault(std::string text) {
    t_memberFault = true;
    if (!fault_) fault_ = std::move(text);
}

void StepArgs::Wrong(const std::string& key, const char* want, const json& seen) {
    Fault("\"" + key + "\" must be " + want + ", not " + Describe(seen));
}

// The pattern shared by the getters: an absent member gives the fallback silently, a wrong type
// records a fault and also gives the fallback. After a fault the returned value is only a
// placeholder, so a handler can read all its members first but must test fault() before acting on
// them.
std::string StepArgs::text(const std::string& key, std::string fallback) {
    const json* v = Find(key);
    if (!v) return fallback;
    if (v->is_string()) return v->get<std::string>();
    Wrong(key, "a text", *v);
    return fallback;
}

double StepArgs::number(const std::string& key, double fallback) {
    const json* v = Find(key);
    if (!v) return fallback;
    if (v->is_number() && std::isfinite(v->get<double>())) return v->get<double>();
    Wrong(key, "a number", *v);
    return fallback;
}

// The range is tested as a double, before narrowing. 1e39 is a fine double but lies beyond the
// largest float, about 3.4e38, and converting it would be undefined. NaN fails the comparison and
// is refused as well.
float StepArgs::real(const std::string& key, float fallback) {
    const json* v = Find(key);
    if (!v) return fallback;
    if (v->is_number() && std::fabs(v->get<double>()) <= FLT_MAX) return (float)v->get<double>();
    Wrong(key, "a number", *v);
    return fallback;
}

// The unsigned case has to come first, because the library's is_number_integer is also true for
// unsigned values: 18446744073709551615 read as int64_t would turn into -1 and pass the range
// test. A number that fails its own branch drops out of the chain to the fault at the end.
int StepArgs::integer(const std::string& key, int fallback) {
    const json* v = Find(key);
    if (!v) return fallback;
    if (v->is_number_unsigned()) {
        if (v->get<uint64_t>() <= (uint64_t)INT_MAX) return (int)v->get<uint64_t>();
    } else if (v->is_number_integer()) {
        int64_t i = v->get<int64_t>();
        if (i >= INT_MIN && i <= INT_MAX) return (int)i;
    } else if (v->is_number_float()) {
        double d = v->get<double>();
        // Whole numbers written with a fraction part are accepted: 3.0 gives 3, while 3.5 differs
        // from its floor and faults. The range is tested before the cast, since casting a double
        // that int cannot hold is undefined.
        if (d >= INT_MIN && d <= INT_MAX && std::floor(d) == d) return (int)d;
    }
    Wrong(key, "a whole number", *v);
    return fallback;
}

bool StepArgs::flag(const std::string& key, bool fallback) {
    const json* v = Find(key);
    if (!v) return fallback;
    if (v->is_boolean()) return v->get<bool>();
    Wrong(key, "true or false", *v);
    return fallback;
}

// nullptr means either absent or of the wrong type. Only the second leaves a fault, so callers
// need fault() to tell them apart; array() works the same way.
const json* StepArgs::object(const std::string& key) {
    const json* v = Find(key);
    if (!v || v->is_object()) return v;
    Wrong(key, "an object", *v);
    return nullptr;
}

const json* StepArgs::array(const std::string& key) {
    const json* v = Find(key);
    if (!v || v->is_array()) return v;
    Wrong(key, "a list", *v);
    return nullptr;
}

// Gives nothing when args already holds a fault, even one from an earlier member, so callers test
// fault() before they dereference the result. Two dots in a row are refused anywhere in the name,
// so "a..b.json" faults just as "../b.json" does. Whether the file exists is not looked at.
std::optional<std::string> DataFilePath(StepArgs& args, const std::string& fallback) {
    std::string f = args.text("file", fallback);
    if (args.fault()) return std::nullopt;
    if (f.empty() || f.find("..") != std::string::npos || f[0] == '/') {
        args.Fault("needs a \"file\" inside the data folder");
        return std::nullopt;
    }
    return Application::persistentDataPath() + "/" + f;
}

// Registering a name again replaces its handler. The constant true lets a registration initialise
// a namespace-scope constant and be chained with &&, where a false would skip the registrations
// after it.
bool RegisterScenarioStep(const std::string& op, StepHandler handler) {
    Steps()[op] = std::move(handler);
    return true;
}
bool RegisterScenarioCheck(const std::string& op, CheckHandler handler) {
    Checks()[op] = std::move(handler);
    return true;
}

std::vector<std::string> ScenarioOps() {
    std::vector<std::string> ops;
    for (auto& [op, handler] : Steps()) ops.push_back(op);
    for (auto& [op, handler] : Checks()) ops.push_back(op);
    // Each map is already in order, but the two lists joined are not. A name registered as both a
    // step and a check appears twice.
    std::sort(ops.begin(), ops.end());
    return ops;
}

// Splits the path at its first slash: "/Canvas/Panel/Button" seeks a root object "Canvas" and
// hands "Panel/Button" to its transform. One leading slash is dropped, so the path works with or
// without it.
GameObject* FindObjectByPath(std::string_view path) {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = slash == std::string_view::npos ? path : path.substr(0, slash);
    for (GameObject* go : World::Get().objects()) {
        // Only roots are compared, and a root already marked for destruction is passed over, so a
        // path does not resolve through an object that is on its way out.
        if (go->destroyRequested() || go->transform()->parent() || go->name() != first) continue;
        if (slash == std::string_view::npos) return go;
        // When several roots share the name, a failed search goes on to the next one. The first
        // root that holds the rest of the path wins, not simply the first with the right name.
        if (Transform* t = go->transform()->Find(path.substr(slash + 1))) return t->gameObject();
    }
    return nullptr;
}

ScenarioRunner& ScenarioRunner::Get() {
    static ScenarioRunner r;
    return r;
}

// Calling this again while a sink is installed does nothing, so lines are not recorded twice; a
// sink_ of 0 stands for none. The lock guards lines_ against a message logged on one thread while
// another uses the list.
void ScenarioRunner::CaptureLog() {
    if (sink_) return;
    sink_ = Debug::AddSink([this](LogLevel l, std::string_view m) {
        std::lock_guard<std::mutex> lock(linesMutex_);
        lines_.emplace_back(l, std::string(m));
    });
}

// Removes the sink but keeps the lines gathered so far.
void ScenarioRunner::StopCapturingLog() {
    if (!sink_) return;
    Debug::RemoveSink(sink_);
    sink_ = 0;
}

// Accepts a bare list of steps, an object with "steps", or an object with "launches", a list of
// step lists. launch counts from 1 and matters only for the last form: launch 2 takes l[1]. On
// false, LoadSteps has not run and the current steps are untouched, though startScene_ and
// launchCount_ may already have changed.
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
        // The type is tested first because value() below throws when the member exists but is not
        // a string.
        if (doc->contains("scene") && !(*doc)["scene"].is_string()) {
            std::fprintf(stderr, "scenario %s: \"scene\" must be a scene name, not %s\n", file.c_str(),
                         Describe((*doc)["scene"]).c_str());
            return false;
        }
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
            // An object without "steps" gives an empty list, which loads and has nothing to run. A
            // "steps" of another type comes through unchanged and is refused by the list test
            // below, as is a document that is neither list nor object.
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

// Restarts from the first step with its clocks set to now. Log capture starts before any step
// runs, and lines captured earlier are not cleared here.
void ScenarioRunner::LoadSteps(const json& steps, const std::string& label) {
    CaptureLog();
    file_ = label;
    steps_ = steps;
    index_ = 0;
    // An empty list never becomes active, which is what lets Tick index steps_ without a size test
    // of its own.
    active_ = !steps_.empty();
    failed_ = false;
    failure_.clear();
    loaded_ = true;
    callCount_ = 0;
    stepStartFrame_ = Time::frameCount();
    stepStartTime_ = Time::timeAsDouble();
    stepStartReal_ = Time::unscaledTimeAsDouble();
}

namespace {
// Turns either kind of handler into one StepResult. Steps are looked up first, so they win over a
// check of the same name. A check returns nothing when it holds and a message when it does not; it
// cannot ask to be called again, so used directly it passes or fails at once, and waiting for it
// takes waitUntil.
StepResult RunStep(const std::string& op, const json* doMember, const json& step, ScenarioContext& ctx) {
    if (!step.is_object()) return StepResult::Fail("a step is an object {\"do\": ...}, not " + Describe(step));
    if (!doMember) return StepResult::Fail("the step has no \"do\" naming what to do");
    if (!doMember->is_string()) return StepResult::Fail("\"do\" must name a step, not " + Describe(*doMember));
    // Steps read their members through StepArgs and never throw; this barrier keeps a step that
    // slips from taking the whole run down with it.
    try {
        if (auto s = Steps().find(op); s != Steps().end()) return s->second(step, ctx);
        if (auto c = Checks().find(op); c != Checks().end()) {
            auto seen = c->second(step);
            return seen ? StepResult::Fail(*seen) : StepResult::Ok();
        }
    } catch (const std::exception& e) {
        return StepResult::Fail(std::string("the step stopped on an unchecked member (") + e.what() + ")");
    }
    return StepResult::Fail("unknown step \"" + op + "\"");
}
}  // namespace

// Passed steps follow each other within one frame until one is still running. The guard caps that
// at 1000: 2500 steps that pass at once are spread over three frames as 1000, 1000 and 500.
void ScenarioRunner::Tick() {
    for (int guard = 0; active_ && guard < 1000; ++guard) {
        // A reference into steps_, so a handler must not load another scenario while it runs.
        const json& step = steps_[index_];
        // contains() comes before the lookup because operator[] on a const object requires the key
        // to exist. A missing or non-text "do" leaves op empty, and RunStep reports it.
        const json* doMember = step.is_object() && step.contains("do") ? &step["do"] : nullptr;
        std::string op = doMember && doMember->is_string() ? doMember->get<std::string>() : std::string();
        ScenarioContext ctx;
        ctx.file = file_;
        ctx.stepIndex = (int)index_ + 1;
        ctx.startFrame = stepStartFrame_;
        ctx.startTime = stepStartTime_;
        ctx.startRealtime = stepStartReal_;
        ctx.callCount = callCount_;
        // Scratch data is moved into the context and back after the call, so a step that is still
        // running finds it again next frame.
        ctx.scratch = std::move(scratch_);
        StepResult r = RunStep(op, doMember, step, ctx);
        scratch_ = std::move(ctx.scratch);
        if (r.status == StepResult::Running) {
            // Counts the finished calls of the current step, so a handler sees 0 on its first call
            // and 1 on the frame after.
            ++callCount_;
            return;
        }
        if (r.status == StepResult::Failed) {
            // Steps are numbered from 1 in messages, the same as ctx.stepIndex.
            failure_ = "step " + std::to_string(index_ + 1) + (op.empty() ? "" : " (" + op + ")") + " failed: " + r.message;
            std::fprintf(stderr, "scenario %s: %s\n", file_.c_str(), failure_.c_str());
            Debug::LogError("scenario step " + std::to_string(index_ + 1) + " failed: " + r.message);
            failed_ = true;
            active_ = false;
            Application::Quit(1);
            return;
        }
        // The next step starts with no calls, empty scratch and fresh clocks, so its waits and
        // timeouts run from the moment this one passed, not from the start of the scenario.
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
StepResult Failed(const StepArgs& a) { return StepResult::Fail(*a.fault()); }

// Uses the first member present of "frames", "realSeconds" and "seconds", and ignores the others.
// With none of them the wait is 0 seconds and passes at once.
StepResult Wait(const json& s, ScenarioContext& c) {
    StepArgs a(s);
    if (a.has("frames")) {
        // Done once that many further frames have begun.
        int frames = a.integer("frames", 0);
        if (a.fault()) return Failed(a);
        // With frames 3 the calls see counts 0, 1 and 2 and go on waiting; the call three frames
        // after the first sees 3 and passes.
        return c.callCount >= frames ? StepResult::Ok() : StepResult::Again();
    }
    if (a.has("realSeconds")) {
        double real = a.number("realSeconds", 0);
        if (a.fault()) return Failed(a);
        // The small allowance absorbs rounding in summed frame times: ten additions of 0.1 give
        // slightly less than 1.0, which would otherwise cost one more frame.
        return Time::unscaledTimeAsDouble() - c.startRealtime + 1e-9 >= real ? StepResult::Ok() : StepResult::Again();
    }
    double secs = a.number("seconds", 0.0);
    if (a.fault()) return Failed(a);
    // At time scale 0 game time stands still and the wait could go on for good, so it gives up
    // once the step has lasted over 600 real seconds with game time still short.
    if (Time::timeScale() == 0 && Time::timeAsDouble() - c.startTime < secs &&
        Time::unscaledTimeAsDouble() - c.startRealtime > 600)
        return StepResult::Fail("game time is frozen (time scale 0)");
    return Time::timeAsDouble() - c.startTime + 1e-9 >= secs ? StepResult::Ok() : StepResult::Again();
}

// Repeats the check once per frame until it holds, meets a bad member or runs out of time. The
// check reads its members from the nested "check" object, not from this step.
StepResult WaitUntil(const json& s, ScenarioContext& c) {
    StepArgs a(s);
    const json* check = a.object("check");
    double timeout = a.number("timeout", 10.0);
    if (a.fault()) return Failed(a);
    const json* op = check && check->contains("do") ? &(*check)["do"] : nullptr;
    auto it = op && op->is_string() ? Checks().find(op->get<std::string>()) : Checks().end();
    if (it == Checks().end()) return StepResult::Fail("waitUntil needs a \"check\" with a known check op");
    // Lowered just before the call, so that afterwards it speaks for this check alone. It
    // separates "not true yet", worth another try, from a member that will be just as wrong next
    // frame.
    t_memberFault = false;
    auto seen = it->second(*check);
    if (!seen) return StepResult::Ok();
    if (t_memberFault) return StepResult::Fail(*seen);
    // Tested after the check, so even a timeout of 0 gives it one try. Real time is used so that a
    // paused or slowed game still times out.
    if (Time::unscaledTimeAsDouble() - c.startRealtime > timeout)
        return StepResult::Fail("still not true after " + std::to_string(timeout) + " s: " + *seen);
    return StepResult::Again();
}

// Changes top-level members of a JSON object file. The member tests come before the file is read,
// and the file is written only after every edit is made in memory, so a failure on the way leaves
// it as it was.
StepResult EditDataFile(const json& s, ScenarioContext&) {
    StepArgs a(s);
    auto path = DataFilePath(a);
    const json* set = a.object("set");
    const json* remove = a.array("remove");
    int indent = a.integer("indent", 4);
    if (!a.fault() && (indent < -1 || indent > 16)) a.Fault("\"indent\" must be from -1 (one line) to 16");
    if (remove)
        for (const json& k : *remove)
            if (!k.is_string()) a.Fault("\"remove\" must list member names, not " + Describe(k));
    if (a.fault()) return Failed(a);
    auto text = ReadTextFile(*path);
    if (!text) return StepResult::Fail("cannot read " + *path);
    std::string err;
    // The ordered form keeps members in file order; the plain json type would sort them by name.
    auto doc = ParseOrderedJsonLimited(*text, err);
    if (!doc || !doc->is_object()) return StepResult::Fail(*path + " is not a JSON object: " + err);
    // Each value replaces the whole member, with no merging of nested objects, and names are taken
    // literally, not as paths. Removal comes second, so a name in both "set" and "remove" ends up
    // absent.
    if (set)
        for (auto& [k, v] : set->items()) (*doc)[k] = v;
    if (remove)
        for (const json& k : *remove) doc->erase(k.get<std::string>());
    if (!WriteFileAtomically(*path, doc->dump(indent), err)) return StepResult::Fail(err);
    return StepResult::Ok();
}

// Counts the captured lines that have the level and contain the text, including lines from earlier
// steps. Without "contains" the text is empty and is found in every line.
std::optional<std::string> ExpectLog(const json& s) {
    StepArgs a(s);
    std::string text = a.text("contains");
    std::string level = a.text("level", "any");
    bool absent = a.flag("absent", false);
    int want = a.integer("count", -1);
    if (!a.fault() && level != "any" && level != "info" && level != "warning" && level != "error")
        a.Fault("\"level\" must be info, warning, error or any, not \"" + level + "\"");
    if (a.fault()) return a.fault();
    int count = 0;
    const auto lines = ScenarioRunner::Get().logLines();
    for (auto& [l, m] : lines) {
        bool lv = level == "any" || (level == "info" && l == LogLevel::Info) ||
                  (level == "warning" && l == LogLevel::Warning) || (level == "error" && l == LogLevel::Error);
        if (lv && m.find(text) != std::string::npos) ++count;
    }
    // "absent" decides before "count" is looked at, so giving both ignores the count.
    if (absent) {
        if (count) return "found " + std::to_string(count) + " " + level + " line(s) containing \"" + text + "\"";
        return std::nullopt;
    }
    if (a.has("count") && count != want)
        return "expected " + std::to_string(want) + " line(s) containing \"" + text + "\", found " +
               std::to_string(count);
    if (count == 0) return "no " + level + " line containing \"" + text + "\"";
    return std::nullopt;
}

std::optional<std::string> ExpectActive(const json& s) {
    StepArgs a(s);
    std::string path = a.text("path");
    bool want = a.flag("active", true);
    bool self = a.flag("self", false);
    if (a.fault()) return a.fault();
    GameObject* go = FindObjectByPath(path);
    // A missing object counts as inactive: it fails "active": true but satisfies "active": false.
    if (!go) return want ? "no object at \"" + path + "\"" : std::optional<std::string>();
    bool is = self ? go->activeSelf() : go->activeInHierarchy();
    if (is != want) return "\"" + path + "\" is " + (is ? "active" : "inactive");
    return std::nullopt;
}

std::optional<std::string> ExpectDataFile(const json& s) {
    StepArgs a(s);
    auto path = DataFilePath(a);
    bool want = a.flag("exists", true);
    std::string needle = a.text("contains");
    if (a.fault()) return a.fault();
    std::error_code ec;
    // The error_code form reports a failed lookup as false instead of throwing.
    bool is = std::filesystem::exists(*path, ec);
    if (is != want) return *path + (is ? " exists" : " does not exist");
    // The text is searched only in a file that exists and was expected to; with "exists": false,
    // "contains" plays no part.
    if (is && a.has("contains")) {
        auto text = ReadTextFile(*path);
        if (!text || text->find(needle) == std::string::npos) return *path + " does not contain \"" + needle + "\"";
    }
    return std::nullopt;
}

// [x, y, z] of finite numbers.
std::optional<Vector3> Vec3(StepArgs& a, const std::string& key) {
    const json* n = a.array(key);
    if (!n) return std::nullopt;
    // The size is settled before any element is read, and ok ends the loop at the first bad
    // element.
    bool ok = n->size() == 3;
    for (size_t i = 0; ok && i < 3; ++i) ok = (*n)[i].is_number() && std::fabs((*n)[i].get<double>()) <= FLT_MAX;
    if (!ok) {
        a.Fault("\"" + key + "\" must be [x, y, z] in numbers, not " + Describe(*n));
        return std::nullopt;
    }
    return Vector3{(*n)[0].get<float>(), (*n)[1].get<float>(), (*n)[2].get<float>()};
}

// Every condition given must hold; those left out are skipped. "within" serves both "near" and
// "distanceFrom".
std::optional<std::string> ExpectPosition(const json& s) {
    StepArgs a(s);
    std::string path = a.text("path");
    double within = a.number("within", 0.01);
    std::optional<Vector3> near = Vec3(a, "near");
    std::string other = a.text("distanceFrom");
    bool far = a.flag("farther", false);
    const char* axes[] = {"x", "y", "z"};
    std::optional<float> below[3], above[3];
    for (int i = 0; i < 3; ++i) {
        // std::pair deduces a pointer from the array here, so bound points at below or above
        // itself and the assignment fills the real array, not a copy. The keys come out as
        // "xBelow", "xAbove", "yBelow" and so on.
        for (auto [bound, side] : {std::pair{below, "Below"}, std::pair{above, "Above"}}) {
            std::string key = std::string(axes[i]) + side;
            if (a.has(key)) bound[i] = a.real(key, 0);
        }
    }
    if (a.fault()) return a.fault();
    GameObject* go = FindObjectByPath(path);
    if (!go) return "no object at \"" + path + "\"";
    Vector3 p = go->transform()->position();
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f)", p.x, p.y, p.z);
    std::string where = "\"" + path + "\" is at " + buf;
    if (near && Vector3::Distance(p, *near) > within) return where;
    if (a.has("distanceFrom")) {
        GameObject* o = FindObjectByPath(other);
        if (!o) return "no object at \"" + other + "\"";
        float d = Vector3::Distance(p, o->transform()->position());
        // A distance equal to "within" counts as near: with within 5, a distance of exactly 5
        // passes normally and fails with "farther".
        if (far ? d <= within : d > within) return where + ", " + std::to_string(d) + " from \"" + other + "\"";
    }
    // The bounds are strict: with "yBelow": 2, a y of exactly 2 fails.
    for (int i = 0; i < 3; ++i)
        if ((below[i] && p[i] >= *below[i]) || (above[i] && p[i] <= *above[i])) return where;
    return std::nullopt;
}

// Tests one thing per step: "exists" comes before "int", and "int" before "string".
std::optional<std::string> ExpectPref(const json& s) {
    StepArgs a(s);
    std::string key = a.text("key");
    if (a.has("exists")) {
        bool want = a.flag("exists", true);
        if (a.fault()) return a.fault();
        bool is = Prefs::HasKey(key);
        if (is != want) return "key \"" + key + "\" " + (is ? "exists" : "is absent");
        return std::nullopt;
    }
    if (a.has("int")) {
        int want = a.integer("int", 0);
        if (a.fault()) return a.fault();
        int v = Prefs::GetInt(key);
        // HasKey is asked as well, so an absent key fails whatever number GetInt gives for it.
        if (!Prefs::HasKey(key) || v != want)
            return "\"" + key + "\" is " + (Prefs::HasKey(key) ? std::to_string(v) : std::string("absent"));
        return std::nullopt;
    }
    if (a.has("string")) {
        std::string want = a.text("string");
        if (a.fault()) return a.fault();
        std::string v = Prefs::GetString(key);
        if (v != want) return "\"" + key + "\" is \"" + v + "\"";
        return std::nullopt;
    }
    a.Fault("expectPref needs \"int\", \"string\" or \"exists\"");
    return a.fault();
}

// The value a member name ("Coins") or a JSON pointer ("/players/0/Locked", or without the
// first slash) names in doc; nullptr when there is none. fault is set when the pointer is malformed.
const json* Follow(const json& doc, const std::string& member, std::string& fault) {
    // Without a slash the name is looked up as written and "~" has no special meaning. With one,
    // "players/0/Locked" and "/players/0/Locked" walk the same way.
    if (member.find('/') == std::string::npos) {
        auto it = doc.is_object() ? doc.find(member) : doc.end();
        return it == doc.end() ? nullptr : &*it;
    }
    const json* at = &doc;
    size_t pos = member[0] == '/' ? 1 : 0;
    for (;;) {
        size_t slash = member.find('/', pos);
        // Splitting comes before decoding, so an escaped slash cannot divide a name: "a~1b/0" is
        // the member "a/b" and then element 0.
        std::string raw = member.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos), token;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '~') {
                token += raw[i];
            } else if (i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
                // One pass, with ++i stepping over the digit: "~01" becomes "~1" and is not
                // decoded again into a slash.
                token += raw[++i] == '0' ? '~' : '/';
            } else {
                fault = "\"member\" is not a JSON pointer (\"~\" is written ~0): \"" + member + "\"";
                return nullptr;
            }
        }
        if (at->is_object()) {
            auto it = at->find(token);
            if (it == at->end()) return nullptr;
            at = &*it;
        } else if (at->is_array()) {
            // An index is plain digits without a leading zero, so "0" and "12" are good while "01"
            // and "-" find nothing. Nine digits at most keeps std::stoul in range, and the digit
            // test must come before it because it throws on text without a number.
            bool digits = !token.empty() && token.size() <= 9 && (token == "0" || token[0] != '0');
            for (char ch : token) digits = digits && ch >= '0' && ch <= '9';
            if (!digits || std::stoul(token) >= at->size()) return nullptr;
            at = &(*at)[std::stoul(token)];
        } else {
            // A number, text, true, false or null has nothing below it, so a pointer that goes on
            // past one finds nothing.
            return nullptr;
        }
        if (slash == std::string::npos) return at;
        pos = slash + 1;
    }
}

std::optional<std::string> ExpectSave(const json& s) {
    StepArgs a(s);
    auto path = DataFilePath(a, "SavedGame.json");
    std::string member = a.text("member");
    if (!a.fault() && member.empty()) a.Fault("expectSave needs a \"member\"");
    if (a.fault()) return a.fault();
    auto text = ReadTextFile(*path);
    if (!text) return "cannot read " + *path;
    std::string err;
    auto doc = ParseJsonLimited(*text, err);
    if (!doc) return *path + ": " + err;
    const json* v = Follow(*doc, member, err);
    // Follow returns nullptr both for a malformed pointer and for a missing member; err tells them
    // apart, so it is tested first.
    if (!err.empty()) return err;
    if (!v) return "no member \"" + member + "\" in " + *path;
    // Without "value" the member only has to exist, even as null. Numbers compare by value across
    // kinds, so 3 equals 3.0.
    if (a.has("value") && *v != s["value"]) return "\"" + member + "\" is " + Describe(*v);
    return std::nullopt;
}

// The lambda runs once, during static initialisation, to fill both registries before any scenario
// is loaded.
const bool kSteps = [] {
    RegisterScenarioStep("wait", Wait);
    RegisterScenarioStep("waitUntil", WaitUntil);
    RegisterScenarioStep("loadScene", [](const json& s, ScenarioContext&) {
        StepArgs a(s);
        std::string name = a.text("name");
        if (a.fault()) return Failed(a);
        // The step passes as soon as this call returns. A scenario that needs the scene to be
        // active follows it with waitUntil on expectScene.
        SceneManager::LoadScene(name);
        return StepResult::Ok();
    });
    RegisterScenarioStep("back", [](const json&, ScenarioContext&) {
        InputEvent e;
        e.type = InputEventType::Back;
        PushInputEvent(e);
        return StepResult::Ok();
    });
    RegisterScenarioStep("setTimeScale", [](const json& s, ScenarioContext&) {
        StepArgs a(s);
        // Without "value" the step puts the time scale back to 1.
        float value = a.real("value", 1.0f);
        if (a.fault()) return Failed(a);
        Time::SetTimeScale(value);
        return StepResult::Ok();
    });
    RegisterScenarioStep("log", [](const json& s, ScenarioContext&) {
        StepArgs a(s);
        std::string text = a.text("text");
        if (a.fault()) return Failed(a);
        Debug::Log(text);
        return StepResult::Ok();
    });
    RegisterScenarioStep("writeDataFile", [](const json& s, ScenarioContext&) {
        StepArgs a(s);
        auto path = DataFilePath(a);
        std::string text = a.text("text");
        if (a.fault()) return Failed(a);
        std::string err;
        if (!WriteFileAtomically(*path, text, err)) return StepResult::Fail(err);
        return StepResult::Ok();
    });
    RegisterScenarioStep("deleteDataFile", [](const json& s, ScenarioContext&) {
        StepArgs a(s);
        auto path = DataFilePath(a);
        if (a.fault()) return Failed(a);
        std::error_code ec;
        // The outcome is not looked at, so a file that is already absent passes.
        std::filesystem::remove(*path, ec);
        return StepResult::Ok();
    });
    RegisterScenarioStep("editDataFile", EditDataFile);

    RegisterScenarioCheck("expectLog", ExpectLog);
    // The return type is spelled out because the returns differ in type: an optional fault, a text
    // and nullopt.
    RegisterScenarioCheck("expectScene", [](const json& s) -> std::optional<std::string> {
        StepArgs a(s);
        std::string want = a.text("name");
        if (a.fault()) return a.fault();
        const std::string& now = World::Get().activeSceneName();
        if (now != want) return "active scene is \"" + now + "\"";
        return std::nullopt;
    });
    RegisterScenarioCheck("expectActive", ExpectActive);
    RegisterScenarioCheck("expectExists", [](const json& s) -> std::optional<std::string> {
        StepArgs a(s);
        std::string path = a.text("path");
        bool want = a.flag("exists", true);
        if (a.fault()) return a.fault();
        bool is = FindObjectByPath(path) != nullptr;
        if (is != want) return "\"" + path + "\" " + (is ? "exists" : "does not exist");
        return std::nullopt;
    });
    RegisterScenarioCheck("expectDataFile", ExpectDataFile);
    RegisterScenarioCheck("expectPosition", ExpectPosition);
    RegisterScenarioCheck("expectPref", ExpectPref);
    RegisterScenarioCheck("expectSave", ExpectSave);
    return true;
}();
}  // namespace
