/*
 * Records a run's raw input frame by frame and plays it back into the queue the input system
 * drains. StartRecording or StartReplay arms the shared State, and BeginFrame then either copies
 * the frame's queued events into the log or replaces them with logged ones; replay wins if both
 * are on. TakeRecording hands over the log, WriteInputLog turns it into text, and ParseInputLog
 * checks such text before it can be replayed. Frame times travel with the events, because the same
 * input at other time steps would give another run.
 */
#include "engine/input/InputLog.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/EngineSystem.h"
#include "engine/core/Json.h"
#include "engine/input/InputSystem.h"
#include "platform/Debug.h"
#include "platform/Digest.h"
#include "platform/Input.h"
#include "platform/Time.h"

using nlohmann::json;

namespace input {
namespace {

constexpr int kFormat = 1;
constexpr const char* kFormatKey = "longshotInputLog";

struct State {
    bool recording = false;
    InputLog record;
    // True while each recorded frame has had the same length, so that one number can stand for the
    // whole list.
    bool allFramesEqual = true;
    // Negative means that no time was noted for the coming frame.
    double notedDt = -1;
    bool replaying = false;
    InputLog replay;
    // Index of the first logged event not yet queued; it only moves forward during a replay.
    size_t nextEvent = 0;
    uint64_t played = 0;
    bool droppedLiveInput = false;
};

State& S() {
    static State s;
    return s;
}

// These words are the file format: ParseEvent compares against the same ones, so a change on one
// side alone makes written logs unreadable.
const char* KindName(InputEventType t) {
    switch (t) {
        case InputEventType::PointerDown: return "down";
        case InputEventType::PointerMove: return "move";
        case InputEventType::PointerUp: return "up";
        case InputEventType::KeyDown: return "keydown";
        case InputEventType::KeyUp: return "keyup";
        case InputEventType::TextInput: return "text";
        case InputEventType::Back: return "back";
        case InputEventType::Scroll: return "scroll";
    }
    return "?";
}

// One event becomes a flat array, such as [12, "down", 0, 300.5, 640] for pointer 0 pressed in
// frame 12. Member order and count must match what ParseEvent demands for that kind.
json EventJson(const LoggedEvent& le) {
    json row = json::array({le.frame});
    if (le.cancel) {
        row.push_back("cancel");
        return row;
    }
    const InputEvent& e = le.event;
    row.push_back(KindName(e.type));
    switch (e.type) {
        case InputEventType::PointerDown:
        case InputEventType::PointerMove:
        case InputEventType::PointerUp:
            row.push_back(e.pointerId);
            row.push_back(e.position.x);
            row.push_back(e.position.y);
            break;
        case InputEventType::KeyDown:
        case InputEventType::KeyUp: row.push_back((int)e.key); break;
        case InputEventType::TextInput: row.push_back(e.text); break;
        case InputEventType::Back: break;
        case InputEventType::Scroll:
            row.push_back(e.position.x);
            row.push_back(e.position.y);
            row.push_back(e.scroll);
            break;
    }
    return row;
}

// Readers that never throw: each says whether the value has the wanted shape.
bool AsFloat(const json& v, float& out) {
    // The negated test refuses NaN and infinity as well as doubles too large for a float, whose
    // conversion would be undefined.
    if (!v.is_number() || !(std::fabs(v.get<double>()) <= FLT_MAX)) return false;
    out = (float)v.get<double>();
    return true;
}
bool AsInt(const json& v, int& out) {
    // The JSON library keeps non-negative whole numbers from a text as unsigned, so these are
    // checked first: 3000000000 is refused here instead of wrapping to a negative int. A value
    // written as 12.0 is a float and fails both branches.
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() > (uint64_t)INT_MAX) return false;
        out = (int)v.get<uint64_t>();
        return true;
    }
    if (!v.is_number_integer()) return false;
    const int64_t i = v.get<int64_t>();
    if (i < INT_MIN || i > INT_MAX) return false;
    out = (int)i;
    return true;
}
bool AsCount(const json& v, uint64_t& out) {
    if (v.is_number_unsigned()) {
        out = v.get<uint64_t>();
        return true;
    }
    // Covers non-negative values held as signed, which happens when the JSON was built in code.
    if (v.is_number_integer() && v.get<int64_t>() >= 0) {
        out = (uint64_t)v.get<int64_t>();
        return true;
    }
    return false;
}
// Accepts 0 to 10 seconds, both ends included. out is written even when the result is false, so
// callers must not use it then.
bool AsFrameTime(const json& v, double& out) {
    if (!v.is_number()) return false;
    out = v.get<double>();
    return std::isfinite(out) && out >= 0 && out <= 10;
}

// Fills a freshly made LoggedEvent from one row. On false, why holds the reason and out may be
// half filled, so the caller drops it.
bool ParseEvent(const json& row, LoggedEvent& out, std::string& why) {
    if (!row.is_array() || row.size() < 2 || !AsCount(row[0], out.frame) || !row[1].is_string()) {
        why = "an event must be [frame, kind, ...]";
        return false;
    }
    const std::string kind = row[1].get<std::string>();
    InputEvent& e = out.event;
    // Demands the exact length. It must pass before row[2] and beyond are read, because indexing a
    // const JSON array past its end is undefined.
    auto want = [&](size_t n) {
        if (row.size() == n) return true;
        why = "a \"" + kind + "\" event has " + std::to_string(n) + " members, not " + std::to_string(row.size());
        return false;
    };
    if (kind == "cancel") {
        out.cancel = true;
        return want(2);
    }
    if (kind == "down" || kind == "move" || kind == "up") {
        e.type = kind == "down" ? InputEventType::PointerDown
                 : kind == "up" ? InputEventType::PointerUp
                                : InputEventType::PointerMove;
        if (!want(5)) return false;
        if (!AsInt(row[2], e.pointerId) || !AsFloat(row[3], e.position.x) || !AsFloat(row[4], e.position.y)) {
            why = "a pointer event is [frame, kind, pointer, x, y] in numbers";
            return false;
        }
        return true;
    }
    if (kind == "keydown" || kind == "keyup") {
        e.type = kind == "keydown" ? InputEventType::KeyDown : InputEventType::KeyUp;
        int key = 0;
        if (!want(3)) return false;
        // Codes too large for the key table are let through; OnKey ignores them later.
        if (!AsInt(row[2], key) || key < 0) {
            why = "a key event is [frame, kind, key code]";
            return false;
        }
        e.key = (KeyCode)key;
        return true;
    }
    if (kind == "text") {
        e.type = InputEventType::TextInput;
        if (!want(3)) return false;
        if (!row[2].is_string()) {
            why = "a text event is [frame, \"text\", text]";
            return false;
        }
        e.text = row[2].get<std::string>();
        return true;
    }
    if (kind == "back") {
        e.type = InputEventType::Back;
        return want(2);
    }
    if (kind == "scroll") {
        e.type = InputEventType::Scroll;
        if (!want(5)) return false;
        if (!AsFloat(row[2], e.position.x) || !AsFloat(row[3], e.position.y) || !AsFloat(row[4], e.scroll)) {
            why = "a scroll event is [frame, \"scroll\", x, y, amount] in numbers";
            return false;
        }
        return true;
    }
    why = "unknown event kind \"" + kind + "\"";
    return false;
}

// Between the producers of raw input (window 0, scenario driver earlier still) and the
// input system, which drains the queue.
class InputLogSystem final : public EngineSystem {
public:
    const char* systemName() const override { return "input log"; }
    // Ends both modes, so recording or replay has to be started after the systems have been told
    // of a new run.
    void NewRun() override { StopInputLog(); }
    void BeginFrame() override {
        State& s = S();
        if (s.replaying) PlayFrame(s);
        else if (s.recording) RecordFrame(s);
    }

private:
    // Frames count from 1. The queue is only copied, since the input system still has to handle
    // the same events this frame.
    static void RecordFrame(State& s) {
        InputLog& log = s.record;
        const uint64_t frame = ++log.frames;
        // A noted time serves one frame and is then forgotten; without one, the clock's unscaled
        // step is used.
        const double dt = s.notedDt >= 0 ? s.notedDt : Time::unscaledDeltaTime();
        s.notedDt = -1;
        if (frame == 1) log.frameTime = dt;
        // On the first frame that differs, the list is filled in for the frames before it: three
        // frames of 0.016 and then one of 0.02 give 0.016, 0.016, 0.016, 0.02. From then on each
        // frame adds its own time.
        if (s.allFramesEqual && dt != log.frameTime) {
            s.allFramesEqual = false;
            log.frameTimes.assign(frame - 1, log.frameTime);
        }
        if (!s.allFramesEqual) log.frameTimes.push_back(dt);
        // Logged ahead of the frame's events, as the input system also applies a cancel before
        // them.
        if (CancelPending()) log.events.push_back({frame, {}, true});
        for (const InputEvent& e : InputEventQueue()) log.events.push_back({frame, e, false});
    }

    // Queues the events of the next logged frame. Live input is dropped on each frame, with a
    // single warning per replay, since mixing it in would make the run differ from the recorded
    // one.
    static void PlayFrame(State& s) {
        auto& queue = InputEventQueue();
        if (!queue.empty() && !s.droppedLiveInput) {
            s.droppedLiveInput = true;
            Debug::LogWarning("Replay: live input is ignored while the log plays");
        }
        queue.clear();
        const uint64_t frame = ++s.played;
        const auto& events = s.replay.events;
        // Events are sorted by frame, so the walk stops at the first one of a later frame. With
        // events in frames 1, 1 and 3, the calls queue two, none and one.
        while (s.nextEvent < events.size() && events[s.nextEvent].frame <= frame) {
            const LoggedEvent& le = events[s.nextEvent++];
            if (le.cancel) CancelAll();
            else queue.push_back(le.event);
        }
        // The last frame's events are already queued at this point; live input gets through again
        // from the next frame on.
        if (s.played >= s.replay.frames) s.replaying = false;
    }
};

InputLogSystem g_system;
const bool kRegistered = RegisterEngineSystem(&g_system, SystemOrder::Window + 5);

}  // namespace

std::string WriteInputLog(const InputLog& log) {
    const RunSetup& r = log.setup;
    // The ordered variant keeps members in the order they are added, so the same log gives the
    // same text and the format key comes first.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j[kFormatKey] = kFormat;
    j["seed"] = r.seed;
    // A negative level marks a run started from a scene, and then the scene name is written
    // instead of level and rifle.
    if (r.level >= 0) {
        j["level"] = r.level;
        j["rifle"] = r.rifle;
    } else {
        j["scene"] = r.scene;
    }
    j["screen"] = json::array({r.width, r.height});
    j["autoplay"] = r.autoplay;
    j["rendered"] = r.rendered;
    if (!r.dataDigest.empty()) j["data"] = r.dataDigest;
    j["frames"] = log.frames;
    // An empty list means that the frames were equally long, so one number is enough.
    if (log.frameTimes.empty()) j["frameTime"] = log.frameTime;
    else j["frameTimes"] = log.frameTimes;
    if (!log.hash.empty()) j["hash"] = log.hash;
    // One member per line and one event per line: small, and a reader can follow a run frame
    // by frame.
    std::string out = "{";
    for (auto it = j.begin(); it != j.end(); ++it)
        out += (it == j.begin() ? "\n  " : ",\n  ") + json(it.key()).dump() + ": " + it.value().dump();
    out += ",\n  \"events\": [";
    for (size_t i = 0; i < log.events.size(); ++i) out += (i ? ",\n    " : "\n    ") + EventJson(log.events[i]).dump();
    out += log.events.empty() ? "]" : "\n  ]";
    out += "\n}\n";
    return out;
}

// Everything is read into a local log and moved to out only at the end, so on false out is
// unchanged and error says why.
bool ParseInputLog(const std::string& text, InputLog& out, std::string& error) {
    auto doc = ParseJsonLimited(text, error);
    if (!doc) return false;
    const json& j = *doc;
    auto fail = [&](std::string why) {
        error = std::move(why);
        return false;
    };
    if (!j.is_object() || !j.contains(kFormatKey)) return fail("not an input log (no \"longshotInputLog\")");
    int format = 0;
    if (!AsInt(j[kFormatKey], format) || format != kFormat)
        return fail("input log format " + j[kFormatKey].dump() + " is not known (this game writes " +
                    std::to_string(kFormat) + ")");
    InputLog log;
    RunSetup& r = log.setup;
    // Gives null for an absent member. A member whose value is JSON null counts as present and
    // then fails its type check.
    auto member = [&](const char* key) -> const json* {
        auto it = j.find(key);
        return it == j.end() ? nullptr : &*it;
    };
    const json* v = member("seed");
    if (!v || !AsCount(*v, r.seed)) return fail("\"seed\" must be a whole number of at least 0");
    // Level comes first and needs a rifle beside it; a scene is looked at only when there is no
    // level.
    if ((v = member("level"))) {
        if (!AsInt(*v, r.level) || r.level < 0) return fail("\"level\" must be a whole number of at least 0");
        const json* rifle = member("rifle");
        if (!rifle || !AsInt(*rifle, r.rifle) || r.rifle < 0) return fail("\"rifle\" must be a whole number of at least 0");
    } else if ((v = member("scene"))) {
        if (!v->is_string()) return fail("\"scene\" must be a text");
        r.scene = v->get<std::string>();
    } else {
        return fail("the log names neither a \"level\" nor a \"scene\"");
    }
    v = member("screen");
    // The order matters: type and size are checked before the two elements are read.
    if (!v || !v->is_array() || v->size() != 2 || !AsInt((*v)[0], r.width) || !AsInt((*v)[1], r.height) ||
        r.width <= 0 || r.height <= 0)
        return fail("\"screen\" must be [width, height] in whole pixels");
    if ((v = member("autoplay"))) {
        if (!v->is_boolean()) return fail("\"autoplay\" must be true or false");
        r.autoplay = v->get<bool>();
    }
    if ((v = member("rendered"))) {
        if (!v->is_boolean()) return fail("\"rendered\" must be true or false");
        r.rendered = v->get<bool>();
    }
    if ((v = member("data"))) {
        if (!v->is_string()) return fail("\"data\" must be a text");
        r.dataDigest = v->get<std::string>();
    }
    v = member("frames");
    if (!v || !AsCount(*v, log.frames)) return fail("\"frames\" must be a whole number of at least 0");
    // The list wins over the single time. If neither is given, the default of InputLog stands.
    if ((v = member("frameTimes"))) {
        if (!v->is_array() || v->size() != log.frames) return fail("\"frameTimes\" must list one time per frame");
        log.frameTimes.resize(v->size());
        for (size_t i = 0; i < v->size(); ++i)
            if (!AsFrameTime((*v)[i], log.frameTimes[i]))
                return fail("\"frameTimes\" entry " + std::to_string(i) + " is not a time of 0 to 10 s");
    } else if ((v = member("frameTime"))) {
        if (!AsFrameTime(*v, log.frameTime)) return fail("\"frameTime\" must be a time of 0 to 10 s");
    }
    if ((v = member("hash"))) {
        if (!v->is_string()) return fail("\"hash\" must be a text");
        log.hash = v->get<std::string>();
    }
    v = member("events");
    if (!v || !v->is_array()) return fail("\"events\" must be a list");
    uint64_t last = 0;
    for (size_t i = 0; i < v->size(); ++i) {
        LoggedEvent e;
        std::string why;
        if (!ParseEvent((*v)[i], e, why)) return fail("event " + std::to_string(i) + ": " + why);
        // Replay walks the events once, forward, so an event that stepped back would come late and
        // one past the last frame would never play. Frames 3, 3, 5 pass; 3, 5, 4 fail at the third
        // event.
        if (e.frame < 1 || e.frame > log.frames || e.frame < last)
            return fail("event " + std::to_string(i) + ": frame " + std::to_string(e.frame) +
                        " is out of order or outside the run's " + std::to_string(log.frames) + " frames");
        last = e.frame;
        log.events.push_back(std::move(e));
    }
    out = std::move(log);
    return true;
}

// Throws away a recording that was not taken, and counts frames from 1 again.
void StartRecording(const RunSetup& setup) {
    State& s = S();
    s.record = InputLog{};
    s.record.setup = setup;
    s.allFramesEqual = true;
    s.notedDt = -1;
    s.recording = true;
}

bool recording() { return S().recording; }

// Has to be called before the frame's BeginFrame, which uses the value up.
void NoteFrameTime(double realDt) { S().notedDt = realDt; }

InputLog TakeRecording() {
    State& s = S();
    s.recording = false;
    InputLog out = std::move(s.record);
    // A moved-from log has no dependable content, so a fresh one is put in its place.
    s.record = InputLog{};
    return out;
}

// A log without frames never starts, so replaying() is false straight away. The count of played
// frames starts over either way.
void StartReplay(InputLog log) {
    State& s = S();
    s.replay = std::move(log);
    s.nextEvent = 0;
    s.played = 0;
    s.droppedLiveInput = false;
    s.replaying = s.replay.frames > 0;
}

bool replaying() { return S().replaying; }

// Keeps its value after the replay ends, until the next StartReplay.
uint64_t replayedFrames() { return S().played; }

double ReplayNextFrameTime() {
    const State& s = S();
    if (s.replay.frameTimes.empty()) return s.replay.frameTime;
    // The number of frames played is also the index of the next one: after two frames, entry 2 is
    // the time of frame 3. Ask before that frame begins, as BeginFrame raises the count.
    return s.played < s.replay.frameTimes.size() ? s.replay.frameTimes[s.played] : s.replay.frameTime;
}

// Keeps what was gathered: TakeRecording can still fetch the log after a stop.
void StopInputLog() {
    State& s = S();
    s.recording = false;
    s.replaying = false;
}

// Lets two runs be compared by the saved data they started from. Names and separators are hashed
// along with the contents, and a file that cannot be read adds a marker, so it does not look like
// an empty one. Only these two files count, in this fixed order.
std::string DataFolderDigest(const std::string& dataDir) {
    std::string all;
    for (const char* name : {"SavedGame.json", "prefs.json"}) {
        all += name;
        all += '\n';
        if (auto text = ReadTextFile(dataDir + "/" + name)) all += *text;
        else all += "(none)";
        all += '\n';
    }
    return Digest::Sha256Hex(all);
}

}  // namespace input

// ---- the game's injected input ----

namespace {
// Pointer 0 doubles as the mouse: when the input system handles such an event, it also moves the
// mouse position and works button 0.
void PushPointer(InputEventType type, int pointerId, Vector2 position) {
    InputEvent e;
    e.type = type;
    e.pointerId = pointerId;
    e.position = position;
    PushInputEvent(e);
}
void PushKey(InputEventType type, KeyCode key) {
    InputEvent e;
    e.type = type;
    e.key = key;
    PushInputEvent(e);
}
}  // namespace

void InputInjection::PointerDown(int pointerId, Vector2 position) {
    PushPointer(InputEventType::PointerDown, pointerId, position);
}
void InputInjection::PointerMove(int pointerId, Vector2 position) {
    PushPointer(InputEventType::PointerMove, pointerId, position);
}
void InputInjection::PointerUp(int pointerId, Vector2 position) {
    PushPointer(InputEventType::PointerUp, pointerId, position);
}
void InputInjection::KeyDown(KeyCode key) { PushKey(InputEventType::KeyDown, key); }
void InputInjection::KeyUp(KeyCode key) { PushKey(InputEventType::KeyUp, key); }
// Asks the same query that decides whether a new touch steers, so a script can tell beforehand if
// a press would turn the view.
bool InputInjection::LandsOnControl(Vector2 position) { return input::LandsOnInteractiveUI(position); }
