/*
 * Turns scene, block and prefab JSON into live objects, copies live objects, checks a content
 * folder and describes the registered types. Text passes through the limited content parser into a
 * ParsedScene or a cached FileData, which a Load then builds. Building runs in phases: objects and
 * components are created while their fields and active flags are queued, then fields are read,
 * companions checked and flags applied, and the objects wake or are torn down. The phases let a
 * reference point forward in its file. Queued entries point into the parsed JSON, which must
 * outlive them. Caches, fault total and failed assets are process-wide and unlocked.
 */
#include "engine/core/Loader.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "engine/Assets.h"
#include "engine/core/Json.h"
#include "engine/core/World.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

using nlohmann::json;

namespace {
// Runs on across passes until ResetFaultCount. Code here compares it before and after a step to
// learn whether the step reported anything, which works even when the tally held the message back.
int g_faults = 0;

// A parsed prefab or shared block file.
struct FileData {
    std::string name;
    std::string file;
    json root;
    size_t values = 0;  // JSON values in root, what one copy costs a load
};

// Values in a document, each array and object counted too.
size_t CountValues(const json& v) {
    // Starts at 1 for v itself: {"a": [1, 2]} counts 4, the object, the list and two numbers.
    size_t n = 1;
    if (v.is_array() || v.is_object())
        for (const json& e : v) n += CountValues(e);
    return n;
}
using PrefabData = FileData;

using FileCache = std::map<std::string, std::shared_ptr<const FileData>, std::less<>>;
// Maps a name to its parsed file; a null entry marks a file that did not parse. The entries are
// shared pointers, so a Prefab keeps its data after the cache is cleared. The transparent
// comparison in FileCache permits lookup by string_view without building a string.
FileCache& PrefabCache() {
    static FileCache c;
    return c;
}
FileCache& BlockCache() {
    static FileCache c;
    return c;
}

// Declared early because ValueReader turns prefab fields into file data further up than the
// definition.
std::shared_ptr<const PrefabData> LoadPrefabData(std::string_view name, bool reportMissing);

// Faults per file in the current load or validation: the first kMaxFaultsPerFile of a file are
// logged, the rest counted and summed up in one line when the outermost pass ends.
struct FaultTally {
    // How many FaultPass objects are open; at 0 Fault logs straight away and keeps no count per
    // file.
    int passes = 0;
    std::map<std::string, int> perFile;
};
FaultTally& Tally() {
    static FaultTally t;
    return t;
}

// One fault of file (the file whose text is at fault; msg names it too).
void Fault(const std::string& file, const std::string& msg) {
    // Counted before the bound is applied, so faultCount and ValidateAll include the faults whose
    // messages are held back.
    ++g_faults;
    FaultTally& t = Tally();
    if (t.passes == 0) {
        Debug::LogError(msg);
        return;
    }
    if (++t.perFile[file] <= kMaxFaultsPerFile) Debug::LogError(msg);
}

// Assets that failed in this run (or validation), by content folder, kind and value, with their
// error; and the errors reported. A broken material that a hundred objects use, in one scene or
// in prefab copies made later, is read and reported once.
struct AssetFailures {
    std::map<std::string, std::string> byValue;
    std::set<std::string> reported;
};
AssetFailures& FailedAssets() {
    static AssetFailures f;
    return f;
}

// Every public entry of the loader runs as one pass; nested ones join the outermost.
class FaultPass {
public:
    FaultPass() { ++Tally().passes; }
    FaultPass(const FaultPass&) = delete;
    FaultPass& operator=(const FaultPass&) = delete;
    ~FaultPass() {
        FaultTally& t = Tally();
        // Just the outermost pass writes the summary. Doing it in a nested one would clear the
        // counts early and let the same file log its first faults again.
        if (--t.passes > 0) return;
        for (const auto& [file, n] : t.perFile) {
            if (n <= kMaxFaultsPerFile) continue;
            // With three faults over the bound the line ends "and 3 more faults"; with one over
            // it, "and 1 more fault".
            const int more = n - kMaxFaultsPerFile;
            Debug::LogError(file + ": and " + std::to_string(more) + " more fault" + (more == 1 ? "" : "s"));
        }
        t.perFile.clear();
    }
};

// An asset for a field value; null with error set when it cannot be had. reportedBefore is set when
// the same failure was reported already, so the caller stays silent.
std::shared_ptr<void> LoadAssetOnce(const std::string& kind, const json& value, std::string& error,
                                    bool& reportedBefore) {
    reportedBefore = false;
    // A value that is not a text has no key to be remembered by, so it is loaded anew and its
    // failure goes back to the caller as a fresh one.
    if (!value.is_string()) return LoadAsset(kind, value, error);
    AssetFailures& f = FailedAssets();
    // The content folder is part of the key, so failures in one folder do not answer for another.
    // The line breaks keep folder, kind and value from running into each other.
    const std::string folder = Application::contentPath() + "\n" + kind + "\n";
    const std::string key = folder + value.get<std::string>();
    // A remembered failure is final: the file is not read again until ClearCache or ValidateAll
    // empties the table, so a corrected file is picked up only after one of them.
    if (auto it = f.byValue.find(key); it != f.byValue.end()) {
        error = it->second;
    } else {
        if (auto asset = LoadAsset(kind, value, error)) return asset;
        // A loader that fails without a reason still needs one, because the text is also what
        // marks the failure as reported.
        if (error.empty()) error = "cannot load " + kind + " asset \"" + value.get<std::string>() + "\"";
        f.byValue[key] = error;
    }
    // Two spellings of one file ("brick_red", "materials/brick_red.json") fail with one text.
    reportedBefore = !f.reported.insert(folder + error).second;
    return nullptr;
}

// Members a designer may write in each kind of entry; anything else is a misspelling.
using Members = std::initializer_list<const char*>;
// A Members value is a view of a constant array. At namespace scope that array lives as long as
// the variable, so passing these lists by value is cheap and valid; a list built in a function and
// kept afterwards would dangle.
const Members kSceneMembers = {"name", "settings", "objects", "include"};
const Members kBlockMembers = {"settings", "objects", "include"};
const Members kObjectMembers = {"id", "name", "tag", "layer", "active", "position", "rotation", "scale",
                                "components", "children"};
// Used when an entry has a "prefab" member. An entry with "overrides" but no "prefab" is checked
// against kObjectMembers, so the overrides are reported as an unknown member.
const Members kInstanceMembers = {"prefab", "overrides", "id", "name", "tag", "layer", "active", "position",
                                  "rotation", "scale", "components", "children"};
const Members kComponentMembers = {"type", "enabled", "fields"};
const Members kBindingMembers = {"target", "method", "arg"};

bool Known(const std::string& key, Members known) {
    for (const char* k : known)
        if (key == k) return true;
    return false;
}

// One fault per unknown member: "<where>: unknown member "positon"".
void CheckMembers(const json& entry, const std::string& file, const std::string& where, Members known,
                  const char* hint = "") {
    if (!entry.is_object()) return;
    for (auto it = entry.begin(); it != entry.end(); ++it)
        if (!Known(it.key(), known)) Fault(file, where + ": unknown member \"" + it.key() + "\"" + hint);
}

// Appends v as JSON text until out holds limit characters; a long list or text is not written whole.
void AppendBrief(const json& v, std::string& out, size_t limit) {
    if (out.size() >= limit) return;
    if (v.is_string()) {
        out += json(v.get_ref<const std::string&>().substr(0, limit)).dump();
    } else if (v.is_array() || v.is_object()) {
        out += v.is_array() ? '[' : '{';
        // The length is tested before each member, so one member may run past the limit and the
        // closing bracket is still added. Brief makes the final cut.
        for (auto it = v.begin(); it != v.end() && out.size() < limit; ++it) {
            if (it != v.begin()) out += ',';
            if (v.is_object()) {
                out += json(it.key()).dump();
                out += ':';
            }
            AppendBrief(*it, out, limit);
        }
        out += v.is_array() ? ']' : '}';
    } else {
        out += v.dump();
    }
}

// A value for a message: its JSON text, cut at 60 characters.
std::string Brief(const json& v) {
    constexpr size_t kShown = 60;
    std::string out;
    AppendBrief(v, out, kShown);
    return out.substr(0, kShown);
}

// "12 entries, at most 10" when a list is longer than its bound.
bool TooLong(size_t size, size_t limit, std::string& why) {
    // why is written just when the list is too long, so callers declare it in the if itself.
    if (size <= limit) return false;
    why = std::to_string(size) + " entries, at most " + std::to_string(limit);
    return true;
}

// Ids are local to one file (a scene with its blocks, or one prefab instance).
struct Scope {
    std::unordered_map<std::string, GameObject*> ids;
};

// A component's fields, kept until every object exists. The pointers lead into the parsed JSON and
// to a Scope, so both must stay where they are until ResolveAll has run.
struct PendingFields {
    Component* component;
    const json* fields;
    Scope* scope;
    std::string file;   // the file the fields are written in
    std::string where;  // "file: object path/Type"
};

// A component the file adds, checked for its companions once every object is built.
struct AddedComponent {
    Component* component;
    std::string file;
    std::string where;  // "file: object path/Type"
};

struct PendingActive {
    GameObject* go;
    bool active;
};

class Builder {
public:
    std::string loadFile;  // the scene or prefab this load is for, named when it builds too much
    GameObject* BuildNode(const json& node, Transform* parent, Scope& scope, const std::string& parentPath,
                          const std::string& file, int depth);
    GameObject* BuildPrefab(const PrefabData& data, Transform* parent, int depth);
    void ResolveAll();
    // Reports each added component whose companions are missing from its object.
    void CheckCompanions();
    void ApplyActive() {
        // A parent is noted before its children, so walking backwards sets the children first.
        for (auto it = actives_.rbegin(); it != actives_.rend(); ++it) it->go->SetActive(it->active);
    }

private:
    void ApplyTransform(GameObject* go, const json& node, const std::string& file, const std::string& where);
    void AddComponents(GameObject* go, const json& list, Scope& scope, const std::string& file,
                       const std::string& where);
    void ApplyOverrides(GameObject* root, const json& overrides, Scope& scope, const std::string& file,
                        const std::string& where);
    void BuildChildren(const json& node, GameObject* go, Scope& scope, const std::string& path,
                       const std::string& where, const std::string& file, int depth);
    // False (reported once) when this load has built as many objects, or added as many components,
    // as it may.
    bool RoomForAnObject(const std::string& file);
    bool RoomForAComponent(const std::string& file);
    // False (reported once) when a copy of this prefab would take the load past its values.
    bool RoomForACopy(const PrefabData& data);
    // One fault per bound, naming the file the load is for, when a bound of the whole load is reached.
    enum Bound { kObjects = 1, kComponents = 2, kValues = 4 };
    // The Bound values are separate bits, so full_ can remember several at once: after the object
    // and the value bound it holds 1 | 4 = 5.
    void ReportFull(const std::string& file, Bound bound, const std::string& what);
    // Held by pointer so that a Scope keeps its address when the vector grows; PendingFields
    // entries point at them.
    std::vector<std::unique_ptr<Scope>> scopes_;
    std::vector<PendingFields> pending_;
    std::vector<PendingActive> actives_;
    std::vector<AddedComponent> added_;
    // These totals belong to one Builder and so to one Load: the scene, its blocks and the prefab
    // copies inside it share them, and the next load starts from 0.
    int objects_ = 0;
    int components_ = 0;
    size_t values_ = 0;
    int full_ = 0;  // the bounds reached, reported once each
};

// Takes a list of exactly n numbers, or an object with the first n of x, y, z and w, where further
// members are ignored; n must not exceed 4. On failure out may be partly written, so callers read
// into a local array and store the result on success.
bool ReadVec(const json& v, float* out, size_t n) {
    if (v.is_array()) {
        if (v.size() != n) return false;
        for (size_t i = 0; i < n; ++i) {
            if (!v[i].is_number()) return false;
            out[i] = v[i].get<float>();
        }
        return true;
    }
    if (v.is_object()) {
        static const char* keys[] = {"x", "y", "z", "w"};
        for (size_t i = 0; i < n; ++i) {
            auto it = v.find(keys[i]);
            if (it == v.end() || !it->is_number()) return false;
            out[i] = it->get<float>();
        }
        return true;
    }
    return false;
}

bool ReadColor(const json& v, Color& c) {
    // Hex pairs are scaled to 0..1: "#ff8000" gives r = 1, g = 128/255, about 0.502, b = 0 and a =
    // 1. Nine characters carry alpha as a fourth pair. The list and object forms below are taken
    // as written, without scaling.
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        if (s.size() != 7 && s.size() != 9) return false;
        if (s[0] != '#') return false;
        auto hex = [&](size_t i, float& out) {
            char* end = nullptr;
            std::string part = s.substr(i, 2);
            long val = std::strtol(part.c_str(), &end, 16);
            // Both characters must have been used: for "1g" strtol stops after one, so the colour
            // is refused instead of read as 1.
            if (end != part.c_str() + 2) return false;
            out = (float)val / 255.0f;
            return true;
        };
        c.a = 1;
        return hex(1, c.r) && hex(3, c.g) && hex(5, c.b) && (s.size() == 7 || hex(7, c.a));
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        float f[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number()) return false;
            f[i] = v[i].get<float>();
        }
        c = {f[0], f[1], f[2], f[3]};
        return true;
    }
    if (v.is_object()) {
        float f[4] = {0, 0, 0, 1};
        static const char* keys[] = {"r", "g", "b", "a"};
        for (int i = 0; i < 4; ++i) {
            auto it = v.find(keys[i]);
            if (it == v.end()) {
                // Red, green and blue must be present; a missing alpha keeps the 1 preset in f.
                if (i < 3) return false;
                continue;
            }
            if (!it->is_number()) return false;
            f[i] = it->get<float>();
        }
        c = {f[0], f[1], f[2], f[3]};
        return true;
    }
    return false;
}

// "#id", "#id/Type", "#id>Child/Path", "#id>Child/Path/Type" (a last segment naming a component type).
struct RefTarget {
    // Null until resolved. An empty componentType means the reference names the object itself.
    GameObject* object = nullptr;
    std::string componentType;
};

bool ResolveRef(const std::string& text, Scope& scope, RefTarget& out, std::string& err) {
    if (text.empty() || text[0] != '#') {
        err = "a reference must start with '#': \"" + text + "\"";
        return false;
    }
    std::string rest = text.substr(1);
    std::string id, childPath, type;
    size_t gt = rest.find('>');
    size_t slash = rest.find('/');
    // Whichever separator comes first decides the form. "#lamp/Light" gives id lamp and type
    // Light, while "#lamp>Arm/Hand" gives id lamp and child path Arm/Hand, where the later slash
    // belongs to the path.
    if (gt != std::string::npos && (slash == std::string::npos || gt < slash)) {
        id = rest.substr(0, gt);
        childPath = rest.substr(gt + 1);
    } else if (slash != std::string::npos) {
        id = rest.substr(0, slash);
        type = rest.substr(slash + 1);
    } else {
        id = rest;
    }
    auto it = scope.ids.find(id);
    if (it == scope.ids.end()) {
        err = "dangling reference \"" + text + "\": no object with id \"" + id + "\"";
        return false;
    }
    GameObject* go = it->second;
    if (!childPath.empty()) {
        Transform* t = go->transform()->Find(childPath);
        // The whole path is tried as a child first, so a child named like a component type wins.
        // If "#lamp>Arm/Light" finds no such child, it splits into child Arm and type Light,
        // provided Light is registered. "#lamp>Light" has no head and then means the component on
        // lamp itself.
        if (!t) {
            // The last segment may name a component type.
            size_t ls = childPath.rfind('/');
            std::string last = ls == std::string::npos ? childPath : childPath.substr(ls + 1);
            std::string head = ls == std::string::npos ? std::string() : childPath.substr(0, ls);
            Transform* ht = head.empty() ? go->transform() : go->transform()->Find(head);
            if (ht && TypeRegistry::Find(last)) {
                t = ht;
                type = last;
            }
        }
        if (!t) {
            err = "dangling reference \"" + text + "\": no child \"" + childPath + "\"";
            return false;
        }
        go = t->gameObject();
    }
    out.object = go;
    out.componentType = type;
    return true;
}

// The first number in v outside the limits (each number of a vector, a list or an {x, y} form).
const json* OutOfRange(const FieldRange& r, const json& v) {
    // Returns the offending number itself so that the message can show it. Values that are not
    // numbers pass here, because Read reports a wrong kind afterwards.
    if (v.is_number()) return r.Contains(v.get<double>()) ? nullptr : &v;
    if (v.is_array() || v.is_object())
        for (const json& e : v)
            if (const json* bad = OutOfRange(r, e)) return bad;
    return nullptr;
}

// A whole number that fits an int: 3 or 3.0, not 3.5 or 3e10.
bool ReadInt(const json& v, int& out) {
    // Tested first because the library also calls an unsigned number an integer, and reading
    // 18446744073709551615 as int64_t would wrap to -1 and pass the test below.
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() > (uint64_t)INT32_MAX) return false;
        out = (int)v.get<uint64_t>();
        return true;
    }
    if (v.is_number_integer()) {
        int64_t i = v.get<int64_t>();
        if (i < INT32_MIN || i > INT32_MAX) return false;
        out = (int)i;
        return true;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // The range comes first, since casting a double beyond int64_t is undefined; the negated
        // form also turns a NaN away. Then 3.0 equals its truncated value and passes, while 3.5
        // becomes 3 and is refused.
        if (!(d >= INT32_MIN && d <= INT32_MAX) || d != (double)(int64_t)d) return false;
        out = (int)d;
        return true;
    }
    return false;
}

// Writes JSON values into typed memory as a TypeDesc lays it out, with references looked up in one
// Scope and faults named after one component. A bad list element or record member is reported and
// the reading goes on with the next, so one run shows as many faults as it can.
class ValueReader {
public:
    ValueReader(Scope& scope, std::string file, std::string where)
        : scope_(scope), file_(std::move(file)), where_(std::move(where)) {}

    // A designer value for one field: refused when out of its range, stored through its setter if it has one.
    void ReadField(const FieldInfo& f, void* owner, const json& v, const std::string& path) {
        // Checked on the JSON before anything is stored, so an out-of-range field keeps its
        // earlier value.
        if (f.range.limited()) {
            if (const json* bad = OutOfRange(f.range, v)) {
                std::string unit = f.unit.empty() ? std::string() : " " + f.unit;
                return Error(path, bad->dump() + unit + " is out of range (" + f.range.Describe() + unit + ")");
            }
        }
        // Without a setter the value is read straight into the field, so the good elements of a
        // partly wrong list stay there.
        if (!f.assign) return Read(*f.type, f.Get(owner), v, path);
        // Read into a copy so that a value with a fault never reaches the setter.
        std::shared_ptr<void> value = f.type->duplicate(f.Get(owner));
        // Two counters are needed because a value can be refused silently: an asset that failed
        // earlier raises skipped_ but adds no fault. A list with one wrong element raises g_faults
        // by 1, so its copy is dropped and the whole field keeps its old value.
        int before = g_faults, skippedBefore = skipped_;
        Read(*f.type, value.get(), v, path);
        if (g_faults == before && skipped_ == skippedBefore) f.Set(owner, value.get());
    }

    void Read(const TypeDesc& d, void* p, const json& v, const std::string& field) {
        switch (d.kind) {
            case ValueKind::Bool:
                if (!v.is_boolean()) return Wrong(field, "bool", v);
                *static_cast<bool*>(p) = v.get<bool>();
                return;
            case ValueKind::Int:
                // ReadInt writes the field on success alone, so a refused number leaves it
                // unchanged.
                if (!ReadInt(v, *static_cast<int*>(p))) Wrong(field, "int", v);
                return;
            case ValueKind::Float:
                if (!v.is_number()) return Wrong(field, "float", v);
                *static_cast<float*>(p) = v.get<float>();
                return;
            case ValueKind::String:
                if (!v.is_string()) return Wrong(field, "string", v);
                *static_cast<std::string*>(p) = v.get<std::string>();
                return;
            case ValueKind::Enum: {
                int64_t val = 0;
                if (v.is_string()) {
                    if (!d.enumDesc->Lookup(v.get<std::string>(), val))
                        return Error(field, "\"" + v.get<std::string>() + "\" is not a member of " + d.enumDesc->name);
                } else if (v.is_number_integer()) {
                    val = v.get<int64_t>();
                } else {
                    return Wrong(field, d.enumDesc->name, v);
                }
                // Stores exactly as many bytes as the enum has: a four-byte write into a one-byte
                // enum would overwrite its neighbours. Sizes other than 1, 2 and 8 are treated as
                // 4.
                switch (d.enumSize) {
                    case 1: *static_cast<int8_t*>(p) = (int8_t)val; break;
                    case 2: *static_cast<int16_t*>(p) = (int16_t)val; break;
                    case 8: *static_cast<int64_t*>(p) = val; break;
                    default: *static_cast<int32_t*>(p) = (int32_t)val; break;
                }
                return;
            }
            case ValueKind::Vector2: {
                float f[2];
                if (!ReadVec(v, f, 2)) return Wrong(field, "Vector2 [x, y]", v);
                *static_cast<Vector2*>(p) = {f[0], f[1]};
                return;
            }
            case ValueKind::Vector3: {
                float f[3];
                if (!ReadVec(v, f, 3)) return Wrong(field, "Vector3 [x, y, z]", v);
                *static_cast<Vector3*>(p) = {f[0], f[1], f[2]};
                return;
            }
            case ValueKind::Vector4: {
                float f[4];
                if (!ReadVec(v, f, 4)) return Wrong(field, "Vector4 [x, y, z, w]", v);
                *static_cast<Vector4*>(p) = {f[0], f[1], f[2], f[3]};
                return;
            }
            case ValueKind::Rect: {
                float f[4];
                if (!ReadVec(v, f, 4)) return Wrong(field, "Rect [x, y, width, height]", v);
                *static_cast<Rect*>(p) = {f[0], f[1], f[2], f[3]};
                return;
            }
            case ValueKind::Color: {
                Color c;
                if (!ReadColor(v, c)) return Wrong(field, "colour [r, g, b, a] or \"#rrggbb\"", v);
                *static_cast<Color*>(p) = c;
                return;
            }
            case ValueKind::Quaternion: {
                float f[4];
                // Three numbers in a list are Euler degrees and four are a quaternion, normalised
                // so that rounded hand-written numbers still give a unit rotation. An {x, y, z}
                // object is not taken as degrees: it goes on to the four-number read, lacks w and
                // is refused.
                if (v.is_array() && v.size() == 3 && ReadVec(v, f, 3))
                    *static_cast<Quaternion*>(p) = Quaternion::Euler(f[0], f[1], f[2]);
                else if (ReadVec(v, f, 4))
                    *static_cast<Quaternion*>(p) = Quaternion{f[0], f[1], f[2], f[3]}.normalized();
                else
                    Wrong(field, "rotation [ex, ey, ez] in degrees", v);
                return;
            }
            case ValueKind::ObjectRef:
            case ValueKind::ComponentRef: {
                if (v.is_null()) {
                    d.refSet(p, nullptr);
                    return;
                }
                if (!v.is_string()) return Wrong(field, "reference \"#id\"", v);
                // For a component field the wanted type is passed, so a plain "#id" finds the
                // matching component. For an object field it is null and Target returns what the
                // text names; refSet then turns down a wrong type.
                Object* target = Target(v.get<std::string>(), d.kind == ValueKind::ComponentRef ? d.target : nullptr,
                                        field);
                // Target has reported the reason already.
                if (!target) return;
                if (!d.refSet(p, target)) Error(field, "\"" + v.get<std::string>() + "\" is not of the field's type");
                return;
            }
            case ValueKind::Prefab: {
                if (v.is_null()) {
                    *static_cast<Prefab*>(p) = Prefab();
                    return;
                }
                if (!v.is_string()) return Wrong(field, "prefab \"prefab:name\"", v);
                std::string name = v.get<std::string>();
                // The prefix is optional: "prefab:door" and "door" both look up door.
                if (name.rfind("prefab:", 0) == 0) name = name.substr(7);
                auto data = LoadPrefabData(name, false);
                if (!data) return Error(field, "missing prefab \"" + name + "\"");
                *static_cast<Prefab*>(p) = Prefab(std::static_pointer_cast<const void>(data));
                return;
            }
            case ValueKind::Asset: {
                // Unlike a null reference, a null asset leaves the field as it is.
                if (v.is_null()) return;
                std::string err;
                bool reportedBefore = false;
                auto asset = LoadAssetOnce(d.assetKind, v, err, reportedBefore);
                if (!asset && reportedBefore) {
                    ++skipped_;  // left at its default, as at the first use that reported it
                    return;
                }
                if (!asset) return Error(field, err.empty() ? "cannot load " + d.assetKind + " asset" : err);
                d.assetSet(p, asset);
                return;
            }
            case ValueKind::Array: {
                if (!v.is_array()) return Wrong(field, d.name, v);
                if (std::string why; TooLong(v.size(), kMaxListEntries, why)) return Error(field, why);
                // Sized once before the loop, so the element addresses hold while they are filled.
                // The list takes the length written in the file, whatever its default had.
                d.arrayResize(p, v.size());
                for (size_t i = 0; i < v.size(); ++i)
                    Read(*d.element, d.arrayAt(p, i), v[i], field + "[" + std::to_string(i) + "]");
                return;
            }
            case ValueKind::Record: {
                if (!v.is_object()) return Wrong(field, d.name, v);
                for (auto it = v.begin(); it != v.end(); ++it) {
                    const FieldInfo* f = d.target->FindField(it.key());
                    if (!f) {
                        Error(field + "." + it.key(), "unknown field of " + d.target->name);
                        continue;
                    }
                    // Goes through ReadField again so that ranges and setters inside a record
                    // apply too, with the record itself as the owner.
                    ReadField(*f, p, it.value(), field + "." + it.key());
                }
                return;
            }
            case ValueKind::Event: {
                if (!v.is_array()) return Wrong(field, "list of {target, method, arg}", v);
                if (std::string why; TooLong(v.size(), kMaxListEntries, why)) return Error(field, why);
                auto* ev = static_cast<UIEvent*>(p);
                // Bindings in the file replace those the component started with. A dropped binding
                // leaves no gap: one bad entry of three leaves two calls.
                ev->calls.clear();
                for (size_t i = 0; i < v.size(); ++i) {
                    EventCall call;
                    if (ReadBinding(v[i], field + "[" + std::to_string(i) + "]", call)) ev->calls.push_back(std::move(call));
                }
                return;
            }
        }
    }

private:
    // One {target, method, arg} binding; false (fault reported) when it is dropped. A binding to a
    // missing method is kept so that the fault is also seen when it fires.
    bool ReadBinding(const json& c, const std::string& f, EventCall& call) {
        if (!c.is_object() || !c.contains("target") || !c["target"].is_string() || !c.contains("method") ||
            !c["method"].is_string()) {
            Error(f, "a binding needs \"target\" and \"method\" texts");
            return false;
        }
        for (auto it = c.begin(); it != c.end(); ++it)
            if (!Known(it.key(), kBindingMembers)) Error(f, "unknown member \"" + it.key() + "\"");
        Object* target = Target(c["target"].get<std::string>(), nullptr, f);
        if (!target) return false;
        // Keeps a handle, not the pointer; RemapRefs later asks the handle for the object when a
        // component is cloned.
        call.target = target->handle();
        call.method = c["method"].get<std::string>();
        std::vector<int> kinds = ParameterKinds(target, call.method);
        if (kinds.empty()) Error(f, "target has no method \"" + call.method + "\"");
        auto a = c.find("arg");
        // A binding without "arg" is complete, and its argument keeps its initial state.
        if (a == c.end()) return true;
        if (!ToArg(*a, call.arg)) {
            Error(f + ".arg", "an argument is a bool, number or text, found " + Brief(*a));
            return false;
        }
        // An object binding can reach several components, and the argument has to suit the method
        // on each; the first misfit drops the binding.
        for (int kind : kinds) {
            if (ArgFits(kind, *a, call.arg)) continue;
            Error(f + ".arg", kind == 0 ? "\"" + call.method + "\" takes no argument, found " + Brief(*a)
                                        : "\"" + call.method + "\" takes " + (kind == 2 ? "an " : "a ") +
                                              detail::ArgKindName(kind) + ", found " + Brief(*a));
            return false;
        }
        return true;
    }

    static bool ToArg(const json& a, Arg& out) {
        // The order of the tests picks the type: 3 becomes an int, 3.5 a float, and 3000000000,
        // which does not fit an int, falls through to float as well.
        int i = 0;
        if (a.is_boolean())
            out = a.get<bool>();
        else if (a.is_number_integer() && ReadInt(a, i))
            out = i;
        else if (a.is_number())
            out = a.get<float>();
        else if (a.is_string())
            out = a.get<std::string>();
        else
            return false;
        return true;
    }

    // True when a designer's argument suits a parameter type; a fraction for an int is a slip, not a
    // value to round.
    static bool ArgFits(int kind, const json& a, const Arg& arg) {
        if (kind == 0) return false;
        int i = 0;
        // Asks the JSON number, not the converted argument: 3.0 has become a float in ToArg but
        // still suits an int parameter, while 3.5 does not.
        if (kind == 2 && a.is_number()) return ReadInt(a, i);
        return detail::ArgConverts(kind, arg);
    }

    // Parameter types of every method a binding reaches (an object binding reaches each component
    // that has the method); empty when none does.
    static std::vector<int> ParameterKinds(Object* target, const std::string& m) {
        std::vector<int> kinds;
        if (auto* go = dynamic_cast<GameObject*>(target)) {
            // These two names are answered before the components are searched, so a component
            // method of the same name is not considered. The kinds stand for a bool and a text,
            // matching what DescribeTypes lists as built in.
            if (m == "SetActive") return {1};
            if (m == "SendMessage") return {4};
            for (auto& c : go->components())
                if (c->typeInfo())
                    if (const MethodInfo* mi = c->typeInfo()->FindMethod(m)) kinds.push_back(mi->argKind);
            return kinds;
        }
        auto* c = dynamic_cast<Component*>(target);
        if (!c) return kinds;
        // Enabling exists on behaviours alone; on another component the name is looked up among
        // its reflected methods.
        if ((m == "SetEnabled" || m == "enabled") && dynamic_cast<Behaviour*>(c)) return {1};
        if (c->typeInfo())
            if (const MethodInfo* mi = c->typeInfo()->FindMethod(m)) kinds.push_back(mi->argKind);
        return kinds;
    }

    Object* Target(const std::string& text, const TypeInfo* wanted, const std::string& field) {
        RefTarget rt;
        std::string err;
        if (!ResolveRef(text, scope_, rt, err)) {
            Error(field, err);
            return nullptr;
        }
        // A type written in the reference decides by itself and wanted is not consulted; the
        // caller's refSet then judges whether the component fits the field.
        if (!rt.componentType.empty()) {
            Component* c = rt.object->GetComponent(rt.componentType);
            if (!c) Error(field, "\"" + text + "\": the object has no " + rt.componentType);
            return c;
        }
        if (wanted) {
            // Answered directly, since each object has a transform.
            if (wanted == detail::TypeInfoFor<Transform>()) return rt.object->transform();
            // Two passes: the registered type chain first, then the isInstance test, which can
            // still match a component that has no type info or whose chain does not lead to the
            // wanted type. With several matches the first in component order is taken.
            for (auto& c : rt.object->components())
                if (c->typeInfo() && c->typeInfo()->IsA(wanted)) return c.get();
            for (auto& c : rt.object->components())
                if (wanted->isInstance && wanted->isInstance(c.get())) return c.get();
            Error(field, "\"" + text + "\": the object has no " + wanted->name);
            return nullptr;
        }
        return rt.object;
    }
    void Wrong(const std::string& field, const std::string& expected, const json& v) {
        Error(field, "expected " + expected + ", found " + std::string(v.type_name()) + " " + Brief(v));
    }
    void Error(const std::string& field, const std::string& msg) { Fault(file_, where_ + "." + field + ": " + msg); }
    Scope& scope_;
    std::string file_;
    std::string where_;
    int skipped_ = 0;  // values refused without a fault of their own
};

// ---- prefab and block files ----

// A prefab or block file by name from content/<folder>/<name>.json, parsed once and cached.
// reportMissing is false when the caller reports a missing file with its own context.
std::shared_ptr<const FileData> LoadFileData(FileCache& cache, const char* folder, const char* kind,
                                             std::string_view name, bool reportMissing) {
    // A file that did not parse is cached as null: reported once, however many objects use it.
    auto it = cache.find(name);
    // Returns a cached null as well, which callers handle like a missing file.
    if (it != cache.end()) return it->second;
    std::string n(name);
    const std::string rel = std::string(folder) + "/" + n + ".json";
    // Refused before a path is made from the name. A plain slash passes, so "props/door" reads
    // door.json in the props subfolder.
    if (n.empty() || n.find("..") != std::string::npos || n.find('\\') != std::string::npos) {
        Fault(rel, std::string("Invalid ") + kind + " name \"" + n + "\"");
        return nullptr;
    }
    auto path = Resources::ResolvePath(rel);
    if (!path) {
        Fault(rel, std::string("Invalid ") + kind + " name \"" + n + "\"");
        return nullptr;
    }
    auto text = ReadTextFile(*path);
    if (!text) {
        // A missing file is not cached, unlike one that fails to parse, so it is looked for again
        // at the next use and found if it has appeared by then.
        if (reportMissing) Fault(*path, std::string("Missing ") + kind + " \"" + n + "\" (" + *path + ")");
        return nullptr;
    }
    std::string err;
    auto doc = ParseContentJson(*text, err);
    // Covers two faults: text that does not parse, where err holds the reason, and valid JSON that
    // is a list or a plain value.
    if (!doc || !doc->is_object()) {
        Fault(*path, *path + ": " + (doc ? std::string("a ") + kind + " is one object" : err));
        cache[n] = nullptr;
        return nullptr;
    }
    auto data = std::make_shared<FileData>();
    data->name = n;
    data->file = *path;
    data->root = std::move(*doc);
    // Counted once here, so that checking the cost of a copy or an include needs no walk through
    // the document.
    data->values = CountValues(data->root);
    cache[n] = data;
    return data;
}

std::shared_ptr<const PrefabData> LoadPrefabData(std::string_view name, bool reportMissing) {
    return LoadFileData(PrefabCache(), "prefabs", "prefab", name, reportMissing);
}

// Puts text into the cache under a name without reading a file, so later lookups of that name find
// it first. It replaces an earlier entry, while broken text is reported and leaves the earlier
// entry in place. Prefabs already handed out keep the data they share.
void DefineFile(FileCache& cache, const char* folder, const char* kind, const std::string& name,
                const std::string& text) {
    const std::string file = std::string(folder) + "/" + name + ".json";
    std::string err;
    auto doc = ParseContentJson(text, err);
    if (!doc || !doc->is_object()) {
        Fault(file, std::string(kind) + " " + name + ": " + (doc ? std::string("a ") + kind + " is one object" : err));
        return;
    }
    auto data = std::make_shared<FileData>();
    data->name = name;
    data->file = file;
    data->root = std::move(*doc);
    data->values = CountValues(data->root);
    cache[name] = data;
}

// ---- parsing: a scene or block with the blocks it includes ----

// Settings of a later file replace those of an earlier one member by member, so a scene can change
// one value of a block's render settings and keep the rest.
void MergeSettings(json& into, const json& from) {
    if (into.is_null()) into = json::object();
    for (auto it = from.begin(); it != from.end(); ++it) {
        auto mine = into.find(it.key());
        // Two objects are merged and anything else is replaced whole, lists included. A block with
        // {"fog": {"on": true, "far": 50}} and a scene with {"fog": {"far": 80}} give {"fog":
        // {"on": true, "far": 80}}.
        if (mine != into.end() && mine->is_object() && it->is_object())
            MergeSettings(*mine, *it);
        else
            into[it.key()] = *it;
    }
}

// Takes a document's settings and the blocks it includes into the parsed scene; blocks a block
// includes come before it. chain holds the blocks being included, to catch a block including itself.
void TakeDocument(const json& doc, const std::string& file, std::vector<std::string>& chain, ParsedScene& out,
                  json& settings) {
    if (auto inc = doc.find("include"); inc != doc.end()) {
        std::vector<std::string> names;
        if (inc->is_string()) {
            names.push_back(inc->get<std::string>());
        } else if (std::string why; inc->is_array() && TooLong(inc->size(), kMaxListEntries, why)) {
            Fault(file, file + ".include: " + why);
        } else if (inc->is_array()) {
            for (size_t i = 0; i < inc->size(); ++i) {
                if ((*inc)[i].is_string())
                    names.push_back((*inc)[i].get<std::string>());
                else
                    Fault(file, file + ".include[" + std::to_string(i) + "]: expected a block name");
            }
        } else {
            Fault(file, file + ".include: expected a block name or a list of them");
        }
        for (const std::string& name : names) {
            // chain is the path down to this document, not a list of all blocks seen, so two
            // neighbours may include the same block and each gets its objects. When a includes b
            // and b includes a, the message shows a > b > a.
            if (std::find(chain.begin(), chain.end(), name) != chain.end()) {
                std::string path;
                for (const std::string& c : chain) path += c + " > ";
                Fault(file, file + ".include: block \"" + name + "\" includes itself (" + path + name + ")");
                continue;
            }
            auto block = LoadFileData(BlockCache(), "blocks", "block", name, false);
            if (!block) {
                Fault(file, file + ".include: missing block \"" + name + "\" (content/blocks/" + name + ".json)");
                continue;
            }
            // Tested before the block is taken, against a total shared by the nested includes; a
            // block included twice costs twice. It ends the loop, so the later blocks of this
            // document are left out too.
            if (out.includedValues + block->values > kMaxValuesPerLoad) {
                Fault(file, file + ".include: the blocks hold more than " + std::to_string(kMaxValuesPerLoad) +
                                " JSON values; \"" + name + "\" and the rest are skipped");
                break;
            }
            out.includedValues += block->values;
            CheckMembers(block->root, block->file, block->file, kBlockMembers);
            chain.push_back(name);
            TakeDocument(block->root, block->file, chain, out, settings);
            // Removed again once the block is done; left in the chain, it would make a second
            // include beside this one look like a cycle.
            chain.pop_back();
            // Added after the recursion, so the blocks this one includes already stand before it.
            // The objects are copied out of the cached file, so the parsed scene does not depend
            // on the cache afterwards.
            IncludedObjects part;
            part.file = block->file;
            if (auto o = block->root.find("objects"); o != block->root.end()) part.objects = *o;
            out.includes.push_back(std::move(part));
        }
    }
    // Merged after the includes so that the document's own settings win over those of its blocks.
    if (auto s = doc.find("settings"); s != doc.end()) {
        if (s->is_object())
            MergeSettings(settings, *s);
        else if (!s->is_null())
            Fault(file, file + ".settings: expected an object");
    }
}

// chain is taken by value because TakeDocument pushes and pops on it. A scene starts with an empty
// one; a block checked alone starts with its own name, so including itself is caught at the first
// step.
std::shared_ptr<ParsedScene> ParseDocument(const std::string& name, const std::string& file, json doc,
                                           Members members, std::vector<std::string> chain) {
    auto s = std::make_shared<ParsedScene>();
    s->name = name;
    s->file = file;
    s->root = std::move(doc);
    CheckMembers(s->root, file, file, members);
    TakeDocument(s->root, file, chain, *s, s->settings);
    return s;
}

// ---- building ----

void PlaceRoot(GameObject* go, const Vector3* position, const Quaternion* rotation) {
    // Sets the world pose, and a null part keeps what the prefab gave. It runs after building,
    // when the parent is already in place.
    if (position) go->transform()->SetPosition(*position);
    if (rotation) go->transform()->SetRotation(*rotation);
}

void Builder::ApplyTransform(GameObject* go, const json& node, const std::string& file, const std::string& where) {
    // For a prefab instance this runs on a root the prefab has already set up, so members written
    // on the instance replace the prefab's and absent ones keep them.
    Transform* t = go->transform();
    float f[4];
    if (auto it = node.find("position"); it != node.end()) {
        if (ReadVec(*it, f, 3))
            t->SetLocalPosition({f[0], f[1], f[2]});
        else
            Fault(file, where + ".position: expected [x, y, z]");
    }
    if (auto it = node.find("rotation"); it != node.end()) {
        // Accepts the same forms as a rotation field in ValueReader: three listed numbers are
        // degrees, four are a quaternion.
        if (it->is_array() && it->size() == 3 && ReadVec(*it, f, 3))
            t->SetLocalRotation(Quaternion::Euler(f[0], f[1], f[2]));
        else if (ReadVec(*it, f, 4))
            t->SetLocalRotation(Quaternion{f[0], f[1], f[2], f[3]}.normalized());
        else
            Fault(file, where + ".rotation: expected Euler degrees [x, y, z]");
    }
    if (auto it = node.find("scale"); it != node.end()) {
        // A single number scales all three axes alike: 2 gives (2, 2, 2).
        if (it->is_number())
            t->SetLocalScale(Vector3::one() * it->get<float>());
        else if (ReadVec(*it, f, 3))
            t->SetLocalScale({f[0], f[1], f[2]});
        else
            Fault(file, where + ".scale: expected [x, y, z]");
    }
    if (auto it = node.find("tag"); it != node.end()) {
        if (it->is_string())
            go->SetTag(it->get<std::string>());
        else
            Fault(file, where + ".tag: expected a text");
    }
    if (auto it = node.find("layer"); it != node.end()) {
        int layer = -1;
        // ReadInt fills layer before the comparisons use it, so the order of the tests matters. -1
        // and 32 are refused, as is 3.0, which is not stored as an integer.
        if (it->is_number_integer() && ReadInt(*it, layer) && layer >= 0 && layer <= 31)
            go->SetLayer(layer);
        else
            Fault(file, where + ".layer: expected an integer 0..31");
    }
    if (auto it = node.find("name"); it != node.end()) {
        if (it->is_string())
            go->SetName(it->get<std::string>());
        else
            Fault(file, where + ".name: expected a text");
    }
    // Noted rather than set, so the flag takes effect after fields and references have been read.
    if (auto it = node.find("active"); it != node.end()) {
        if (it->is_boolean())
            actives_.push_back({go, it->get<bool>()});
        else
            Fault(file, where + ".active: expected true or false");
    }
}

void Builder::AddComponents(GameObject* go, const json& list, Scope& scope, const std::string& file,
                            const std::string& where) {
    if (!list.is_array()) {
        Fault(file, where + ".components: expected a list");
        return;
    }
    size_t count = list.size();
    if (std::string why; TooLong(count, kMaxComponentsPerObject, why)) {
        Fault(file, where + ".components: " + why + " on one object; the rest are skipped");
        // Reports the excess once and still adds the first entries up to the bound.
        count = kMaxComponentsPerObject;
    }
    // Room is asked for before each entry, so a load that fills up stops in the middle of the
    // list.
    for (size_t i = 0; i < count && RoomForAComponent(file); ++i) {
        const json& c = list[i];
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            Fault(file, where + ".components: each component needs a \"type\"");
            continue;
        }
        std::string type = c["type"].get<std::string>();
        Component* comp = nullptr;
        // The object has its transform from the start, so this entry addresses the existing one
        // and does not count as an added component.
        if (type == "Transform") {
            comp = go->transform();
        } else {
            const TypeInfo* info = TypeRegistry::Find(type);
            // A registered type that is no component, or has no create function, as an abstract
            // one, cannot be added by name.
            if (!info || !info->isComponent || !info->create) {
                Fault(file, where + ": unknown component type \"" + type + "\"");
                continue;
            }
            comp = go->AddComponent(type);
            if (!comp) continue;
            ++components_;
        }
        if (auto e = c.find("enabled"); e != c.end()) {
            auto* b = dynamic_cast<Behaviour*>(comp);
            if (!e->is_boolean() || !b)
                Fault(file, where + "/" + type + ".enabled: expected true or false on a behaviour");
            else
                b->SetEnabled(e->get<bool>());
        }
        // Queued, not read: a "#id" in here may name an object that comes later in the file.
        if (auto f = c.find("fields"); f != c.end()) {
            if (!f->is_object())
                Fault(file, where + "/" + type + ".fields: expected an object");
            else
                pending_.push_back({comp, &*f, &scope, file, where + "/" + type});
        }
        added_.push_back({comp, file, where + "/" + type});
        CheckMembers(c, file, where + "/" + type, kComponentMembers, " (fields go under \"fields\")");
    }
}

// Keys are child paths from the prefab's root, with "" for the root itself, and each value maps
// component types to fields, as in {"Arm/Hand": {"Light": {"range": 5}}}. The scope is that of the
// file writing the override, so a "#id" means an object there and not one inside the prefab.
void Builder::ApplyOverrides(GameObject* root, const json& overrides, Scope& scope, const std::string& file,
                             const std::string& where) {
    if (!overrides.is_object()) {
        Fault(file, where + ".overrides: expected an object of child paths");
        return;
    }
    if (std::string why; TooLong(overrides.size(), kMaxListEntries, why)) {
        Fault(file, where + ".overrides: " + why);
        return;
    }
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        Transform* t = it.key().empty() ? root->transform() : root->transform()->Find(it.key());
        if (!t) {
            Fault(file, where + ".overrides: no child \"" + it.key() + "\" in the prefab");
            continue;
        }
        if (!it.value().is_object()) {
            Fault(file, where + ".overrides[\"" + it.key() + "\"]: expected {\"Type\": {fields}}");
            continue;
        }
        for (auto ct = it.value().begin(); ct != it.value().end(); ++ct) {
            Component* c = t->gameObject()->GetComponent(ct.key());
            if (!c) {
                Fault(file, where + ".overrides[\"" + it.key() + "\"]: the prefab object has no " + ct.key());
                continue;
            }
            if (!ct.value().is_object()) {
                Fault(file, where + ".overrides[\"" + it.key() + "\"]." + ct.key() + ": expected an object of fields");
                continue;
            }
            // The prefab's own fields were queued while it was built, before this entry.
            // ResolveAll goes through the queue in order, so the override is written last and
            // wins.
            pending_.push_back({c, &ct.value(), &scope, file, where + ">" + it.key() + "/" + ct.key()});
        }
    }
}

void Builder::BuildChildren(const json& node, GameObject* go, Scope& scope, const std::string& path,
                            const std::string& where, const std::string& file, int depth) {
    auto ch = node.find("children");
    if (ch == node.end()) return;
    if (!ch->is_array()) {
        Fault(file, where + ".children: expected a list");
        return;
    }
    // A child that cannot be built is reported and skipped, and its siblings are still built.
    for (const json& k : *ch) BuildNode(k, go->transform(), scope, path, file, depth + 1);
}

// A prefab's own objects, with their own ids: references inside point into this copy.
GameObject* Builder::BuildPrefab(const PrefabData& data, Transform* parent, int depth) {
    if (!RoomForACopy(data)) return nullptr;
    // Two copies of one prefab use the same ids, so each copy needs its own table; a shared one
    // would report duplicates and point references into the first copy.
    scopes_.push_back(std::make_unique<Scope>());
    GameObject* go = BuildNode(data.root, parent, *scopes_.back(), "", data.file, depth);
    // An unnamed root would otherwise be called "GameObject". A name written on the instance is
    // applied afterwards and replaces this one.
    if (go && !data.root.contains("name")) go->SetName(data.name);
    return go;
}

GameObject* Builder::BuildNode(const json& node, Transform* parent, Scope& scope, const std::string& parentPath,
                               const std::string& file, int depth) {
    if (!node.is_object()) {
        Fault(file, file + ": " + parentPath + ": an object entry must be a JSON object");
        return nullptr;
    }
    // Both a child and the root of a nested prefab count one level deeper, so a prefab that
    // includes itself ends here instead of recursing without end. Depth 48 is still built, 49 is
    // not.
    if (depth > 48) {
        Fault(file, file + ": " + parentPath + ": objects nested too deeply (or a prefab includes itself)");
        return nullptr;
    }
    if (!RoomForAnObject(file)) return nullptr;
    auto nameIt = node.find("name");
    std::string name = nameIt != node.end() && nameIt->is_string() ? nameIt->get<std::string>() : std::string();
    GameObject* go = nullptr;
    std::string path;
    if (auto pf = node.find("prefab"); pf != node.end()) {
        std::string pname = pf->is_string() ? pf->get<std::string>() : std::string();
        if (pname.rfind("prefab:", 0) == 0) pname = pname.substr(7);
        // An unnamed instance appears in messages under its prefab's name, so the path still leads
        // to it.
        const std::string& shown = name.empty() ? pname : name;
        path = parentPath.empty() ? shown : parentPath + "/" + shown;
        auto data = pname.empty() ? nullptr : LoadPrefabData(pname, false);
        if (!data) {
            Fault(file, file + ": " + path + ": missing prefab \"" + pname + "\"");
            return nullptr;
        }
        // The prefab is built first so that the instance's transform, overrides, extra components
        // and children apply on top of it. Its objects are counted while it builds, so the
        // instance adds none of its own.
        go = BuildPrefab(*data, parent, depth + 1);
        if (!go) return nullptr;
        std::string where = file + ": " + path;
        CheckMembers(node, file, where, kInstanceMembers);
        ApplyTransform(go, node, file, where);
        if (auto o = node.find("overrides"); o != node.end()) ApplyOverrides(go, *o, scope, file, where);
        if (auto c = node.find("components"); c != node.end()) AddComponents(go, *c, scope, file, where);
        BuildChildren(node, go, scope, path, where, file, depth);
    } else {
        go = GameObject::Create(name.empty() ? "GameObject" : name, parent);
        ++objects_;
        path = parentPath.empty() ? go->name() : parentPath + "/" + go->name();
        std::string where = file + ": " + path;
        CheckMembers(node, file, where, kObjectMembers);
        ApplyTransform(go, node, file, where);
        if (auto c = node.find("components"); c != node.end()) AddComponents(go, *c, scope, file, where);
        BuildChildren(node, go, scope, path, where, file, depth);
    }
    if (auto id = node.find("id"); id != node.end()) {
        if (!id->is_string() || id->get<std::string>().empty()) {
            Fault(file, file + ": " + path + ": an id is a non-empty text");
        } else if (!scope.ids.emplace(id->get<std::string>(), go).second) {
            Fault(file, file + ": " + path + ": duplicate id \"" + id->get<std::string>() + "\"");
        }
    }
    return go;
}

void Builder::ResolveAll() {
    // Goes in the order queued, which lets overrides follow the fields they replace. By now each
    // scope holds its full set of ids.
    for (auto& p : pending_) {
        const TypeInfo* info = p.component->typeInfo();
        if (!info) continue;
        ValueReader reader(*p.scope, p.file, p.where);
        for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
            const FieldInfo* f = info->FindField(it.key());
            if (!f) {
                Fault(p.file, p.where + "." + it.key() + ": unknown field of " + info->name);
                continue;
            }
            // The owner travels as void*, so it must be exactly a Component*; the other calls that
            // read a component's fields cast the same way. A pointer to the derived type could
            // hold a different address.
            reader.ReadField(*f, static_cast<Component*>(p.component), it.value(), it.key());
        }
    }
}

// A companion counts when the object has a component of that type or one derived from it.
bool HasComponentOf(GameObject* go, const TypeInfo* type) {
    // Each object has a transform, so the need for one is met without a search.
    if (type == detail::TypeInfoFor<Transform>()) return true;
    for (auto& c : go->components())
        if (c->typeInfo() && c->typeInfo()->IsA(type)) return true;
    return false;
}

void Builder::CheckCompanions() {
    // Run after building, so the order of components in a list does not matter and one added on a
    // prefab instance can supply what the prefab's own component needs.
    for (const AddedComponent& a : added_) {
        const TypeInfo* info = a.component->typeInfo();
        if (!info) continue;
        GameObject* go = a.component->gameObject();
        for (const TypeInfo* needed : info->companions())
            if (!HasComponentOf(go, needed))
                Fault(a.file, a.where + ": needs a " + needed->name + " on the same object");
    }
}

bool Builder::RoomForAnObject(const std::string& file) {
    // Exactly the maximum may be built; the request after it is the first to be refused.
    if (objects_ < kMaxObjectsPerLoad) return true;
    ReportFull(file, kObjects, std::to_string(kMaxObjectsPerLoad) + " objects");
    return false;
}

bool Builder::RoomForAComponent(const std::string& file) {
    if (components_ < kMaxComponentsPerLoad) return true;
    ReportFull(file, kComponents, std::to_string(kMaxComponentsPerLoad) + " components");
    return false;
}

bool Builder::RoomForACopy(const PrefabData& data) {
    // The cost is added per copy: a prefab of 200 values used three times takes 600. A refused
    // copy adds nothing, so a smaller prefab may still fit afterwards.
    if (values_ + data.values <= kMaxValuesPerLoad) {
        values_ += data.values;
        return true;
    }
    ReportFull(data.file, kValues, std::to_string(kMaxValuesPerLoad) + " JSON values");
    return false;
}

void Builder::ReportFull(const std::string& file, Bound bound, const std::string& what) {
    if (full_ & bound) return;
    full_ |= bound;
    // Names the file the load began with, because the bound concerns the whole load and the file
    // reached last may hold very little.
    const std::string& top = loadFile.empty() ? file : loadFile;
    Fault(top, top + ": more than " + what + " with its blocks and prefab copies; the rest are skipped");
}

// ---- the one build path ----

// Scenes, prefab copies and the validator all build through this: every object is created, then
// references and designer values are resolved (they may point anywhere in the file), then the
// objects wake, or for the validator are torn down without ever waking.
class Load {
public:
    enum class Then { Wake, TearDown };
    // Puts the world into its loading state, which Finish ends; a Load must therefore be finished
    // even when it built nothing.
    explicit Load(Then then) : then_(then) { World::Get().BeginLoading(); }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

    // A scene's objects: those of its blocks first, then its own; all share the scene's ids.
    void Scene(const ParsedScene& scene) {
        if (builder_.loadFile.empty()) builder_.loadFile = scene.file;
        // Blocks and scene are built with one shared scope, so the scene can refer to ids in its
        // blocks and an id used in both is a duplicate.
        for (const IncludedObjects& part : scene.includes) Objects(part.objects, part.file);
        auto it = scene.root.find("objects");
        if (it != scene.root.end()) Objects(*it, scene.file);
    }
    // A prefab copy, placed at a world pose when one is given.
    GameObject* PrefabCopy(const PrefabData& data, Transform* parent, const Vector3* position,
                           const Quaternion* rotation) {
        if (builder_.loadFile.empty()) builder_.loadFile = data.file;
        GameObject* go = builder_.BuildPrefab(data, parent, 0);
        if (!go) return nullptr;
        // Placed before waking, so code that runs on waking sees the final position and rotation.
        PlaceRoot(go, position, rotation);
        roots_.push_back(go);
        return go;
    }
    // Completes the load and must run once, after the last object is built. Fields come before the
    // active flags, and both before waking, so a woken object finds its values and references in
    // place.
    std::vector<GameObject*> Finish() {
        builder_.ResolveAll();
        builder_.CheckCompanions();
        builder_.ApplyActive();
        World& w = World::Get();
        if (then_ == Then::Wake) {
            w.EndLoading(roots_);
            return roots_;
        }
        // Nothing was woken, so tearing down runs no game code.
        for (GameObject* go : roots_) Object::Destroy(go);
        // Carries out the requested destruction before loading ends, so none of these objects is
        // left to wake.
        w.FlushEndOfFrame();
        w.EndLoading({});
        return {};
    }

private:
    void Objects(const json& list, const std::string& file) {
        if (list.is_null()) return;
        if (!list.is_array()) {
            Fault(file, file + ": \"objects\" must be a list");
            return;
        }
        for (const json& node : list)
            if (GameObject* go = builder_.BuildNode(node, nullptr, scope_, "", file, 0)) roots_.push_back(go);
    }
    Then then_;
    Builder builder_;
    Scope scope_;
    std::vector<GameObject*> roots_;
};
// ---- cloning live objects ----

void RemapRefs(const TypeDesc& d, void* p, const std::unordered_map<Object*, Object*>& map) {
    // A copied field still points at the original's objects. Those inside the cloned tree are
    // replaced by their copies; the rest, null included, are not in the map and stay. A reference
    // from a lamp to its own bulb thus moves to the new bulb, while one to a shared switch does
    // not.
    switch (d.kind) {
        case ValueKind::ObjectRef:
        case ValueKind::ComponentRef: {
            Object* cur = d.refGet(p);
            auto it = map.find(cur);
            if (it != map.end()) d.refSet(p, it->second);
            return;
        }
        case ValueKind::Array: {
            size_t n = d.arraySize(p);
            for (size_t i = 0; i < n; ++i) RemapRefs(*d.element, d.arrayAt(p, i), map);
            return;
        }
        case ValueKind::Record:
            for (auto& f : d.target->fields()) RemapRefs(*f.type, f.Get(p), map);
            return;
        case ValueKind::Event: {
            auto* ev = static_cast<UIEvent*>(p);
            for (auto& c : ev->calls) {
                auto it = map.find(c.target.get());
                if (it != map.end()) c.target = it->second->handle();
            }
            return;
        }
        // The remaining kinds are not remapped and keep what the copy gave them.
        default: return;
    }
}

// Copies the tree's shape, its poses and its bare components, and records who became whom. Field
// values wait for Clone, because a field may refer to an object further on that has no copy yet.
GameObject* CloneNode(GameObject* src, Transform* parent, std::unordered_map<Object*, Object*>& map,
                      std::vector<std::pair<Component*, Component*>>& comps) {
    GameObject* go = GameObject::Create(src->name(), parent);
    map[src] = go;
    // Mapped here because the component loop skips the transform; references to it would otherwise
    // keep pointing at the original.
    map[src->transform()] = go->transform();
    go->SetTag(src->tag());
    go->SetLayer(src->layer());
    go->transform()->SetLocalPosition(src->transform()->localPosition());
    go->transform()->SetLocalRotation(src->transform()->localRotation());
    go->transform()->SetLocalScale(src->transform()->localScale());
    for (auto& c : src->components()) {
        // A component already due for destruction is left out, as are such children further down.
        if (c.get() == src->transform() || c->destroyRequested()) continue;
        const TypeInfo* info = c->typeInfo();
        if (!info || !info->create) {
            Debug::LogError("Cannot copy component of unregistered type on " + src->name());
            continue;
        }
        Component* copy = go->AddComponent(info->name);
        if (!copy) continue;
        map[c.get()] = copy;
        comps.push_back({c.get(), copy});
        if (auto* sb = dynamic_cast<Behaviour*>(c.get())) static_cast<Behaviour*>(copy)->SetEnabled(sb->enabled());
    }
    for (Transform* child : src->transform()->children())
        if (!child->gameObject()->destroyRequested()) CloneNode(child->gameObject(), go->transform(), map, comps);
    // Copies the object's own flag, not whether its parents let it be active.
    go->SetActive(src->activeSelf());
    return go;
}


// ---- the registry for designers ----

// A float as it was written (0.3, not 0.30000001192092896).
json ShortFloat(float f) {
    // JSON has no form for infinity or NaN, so they are written as null.
    if (!std::isfinite(f)) return nullptr;
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    if (ec != std::errc()) return (double)f;
    double d = 0;
    std::from_chars(buf, end, d);
    return d;
}

json Floats(std::initializer_list<float> fs) {
    json a = json::array();
    for (float f : fs) a.push_back(ShortFloat(f));
    return a;
}

// A value in the form the loader reads it.
json WriteValue(const TypeDesc& d, const void* p) {
    switch (d.kind) {
        case ValueKind::Bool: return *static_cast<const bool*>(p);
        case ValueKind::Int: return *static_cast<const int*>(p);
        case ValueKind::Float: return ShortFloat(*static_cast<const float*>(p));
        case ValueKind::String: return *static_cast<const std::string*>(p);
        case ValueKind::Enum: {
            int64_t v = 0;
            switch (d.enumSize) {
                case 1: v = *static_cast<const int8_t*>(p); break;
                case 2: v = *static_cast<const int16_t*>(p); break;
                case 8: v = *static_cast<const int64_t*>(p); break;
                default: v = *static_cast<const int32_t*>(p); break;
            }
            std::string_view n = d.enumDesc->NameOf(v);
            // A value no member names is written as its number, which the enum reader also
            // accepts.
            return n.empty() ? json(v) : json(std::string(n));
        }
        case ValueKind::Vector2: {
            auto& v = *static_cast<const Vector2*>(p);
            return Floats({v.x, v.y});
        }
        case ValueKind::Vector3: {
            auto& v = *static_cast<const Vector3*>(p);
            return Floats({v.x, v.y, v.z});
        }
        case ValueKind::Vector4: {
            auto& v = *static_cast<const Vector4*>(p);
            return Floats({v.x, v.y, v.z, v.w});
        }
        case ValueKind::Color: {
            auto& c = *static_cast<const Color*>(p);
            return Floats({c.r, c.g, c.b, c.a});
        }
        case ValueKind::Quaternion: {
            auto& q = *static_cast<const Quaternion*>(p);
            return Floats({q.x, q.y, q.z, q.w});
        }
        case ValueKind::Rect: {
            auto& r = *static_cast<const Rect*>(p);
            return Floats({r.x, r.y, r.width, r.height});
        }
        case ValueKind::ObjectRef:
        case ValueKind::ComponentRef: {
            Object* o = d.refGet(p);
            return o ? json(o->name()) : json(nullptr);
        }
        case ValueKind::Prefab: {
            auto& pf = *static_cast<const Prefab*>(p);
            return pf ? json("prefab:" + pf.name()) : json(nullptr);
        }
        case ValueKind::Asset: return d.assetIsSet(p) ? json("built in") : json(nullptr);
        case ValueKind::Array: {
            json a = json::array();
            // arrayAt takes a mutable pointer; nothing is written through it here.
            void* arr = const_cast<void*>(p);
            for (size_t i = 0; i < d.arraySize(p); ++i) a.push_back(WriteValue(*d.element, d.arrayAt(arr, i)));
            return a;
        }
        case ValueKind::Record: {
            json o = json::object();
            for (const FieldInfo& f : d.target->fields()) o[f.name] = WriteValue(*f.type, f.Get(const_cast<void*>(p)));
            return o;
        }
        case ValueKind::Event: return json::array();
    }
    return nullptr;
}

// The type of a field as a designer reads it; records met on the way are noted for their own entry.
json DescribeValueType(const TypeDesc& d, std::map<std::string, const TypeInfo*>& records) {
    json t = json::object();
    switch (d.kind) {
        case ValueKind::Enum: {
            t["type"] = d.enumDesc->name;
            json members = json::array();
            for (auto& [name, value] : d.enumDesc->members) members.push_back(name);
            t["members"] = members;
            return t;
        }
        case ValueKind::ObjectRef: t["type"] = "GameObject reference \"#id\""; return t;
        case ValueKind::ComponentRef: t["type"] = d.target->name + " reference \"#id\""; return t;
        case ValueKind::Prefab: t["type"] = "prefab \"prefab:name\""; return t;
        case ValueKind::Asset: t["type"] = d.assetKind + " asset"; return t;
        case ValueKind::Event: t["type"] = "bindings [{target, method, arg}]"; return t;
        case ValueKind::Record:
            // Noted by name and not described on the spot, so a record that contains itself does
            // not recurse without end; DescribeTypes works through the notes later.
            records.emplace(d.target->name, d.target);
            t["type"] = d.target->name;
            return t;
        case ValueKind::Array: {
            // Takes the element's type text, so a list of Vector3 reads "array of Vector3". For
            // enum elements the member names are lifted to the list's own entry.
            json e = DescribeValueType(*d.element, records);
            t["type"] = "array of " + e["type"].get<std::string>();
            if (e.contains("members")) t["members"] = e["members"];
            return t;
        }
        default: t["type"] = d.name; return t;
    }
}

json DescribeRange(const FieldRange& r) {
    json out = json::object();
    // An infinite bound means no limit on that side and is left out. A minimum of 0 that is itself
    // excluded, with no maximum, gives {"above": 0}.
    if (r.min != -std::numeric_limits<double>::infinity()) out[r.minExclusive ? "above" : "min"] = r.min;
    if (r.max != std::numeric_limits<double>::infinity()) out[r.maxExclusive ? "below" : "max"] = r.max;
    return out;
}

// Fields and methods of a type; defaults are read from owner (a fresh instance) when there is one.
json DescribeType(const TypeInfo& t, void* owner, std::map<std::string, const TypeInfo*>& records) {
    json out = json::object();
    const std::vector<FieldInfo>& all = t.fields();  // reflects the type, which names its base
    if (t.base) out["base"] = t.base->name;
    if (t.isComponent && !t.create) out["abstract"] = true;
    json fields = json::object();
    for (const FieldInfo& f : all) {
        json d = DescribeValueType(*f.type, records);
        if (f.range.limited()) d["range"] = DescribeRange(f.range);
        if (!f.unit.empty()) d["unit"] = f.unit;
        // Without an instance, as for an abstract component, the entry carries no default.
        if (owner) d["default"] = WriteValue(*f.type, f.Get(owner));
        fields[f.name] = d;
    }
    out["fields"] = fields;
    if (!t.companions().empty()) {
        json needs = json::array();
        for (const TypeInfo* c : t.companions()) needs.push_back(c->name);
        out["needs"] = needs;
    }
    json methods = json::object();
    for (const MethodInfo& m : t.methods()) methods[m.name] = {{"arg", detail::ArgKindName(m.argKind)}};
    out["methods"] = methods;
    return out;
}
}  // namespace

// ---- public ----

const std::string& Prefab::name() const {
    // The function returns a reference, so an empty prefab needs a string that outlives the call.
    static const std::string empty;
    return data_ ? static_cast<const PrefabData*>(data_.get())->name : empty;
}

Prefab Prefab::Load(std::string_view name) {
    FaultPass pass;
    // Nothing above this call adds its own context, so a missing file is reported by the lookup
    // itself.
    auto d = LoadPrefabData(name, true);
    return d ? Prefab(std::static_pointer_cast<const void>(d)) : Prefab();
}

namespace {
std::shared_ptr<ParsedScene> ParseScene(const std::string& name, const std::string& file, const std::string& text) {
    std::string err;
    auto doc = ParseContentJson(text, err);
    if (!doc || !doc->is_object()) {
        Fault(file, file + ": " + (doc ? std::string("a scene file is one JSON object") : err));
        return nullptr;
    }
    return ParseDocument(name, file, std::move(*doc), kSceneMembers, {});
}
}  // namespace

std::shared_ptr<ParsedScene> SceneLoader::ParseSceneText(const std::string& name, const std::string& text) {
    FaultPass pass;
    return ParseScene(name, "scenes/" + name + ".json", text);
}

std::shared_ptr<ParsedScene> SceneLoader::ParseScenePath(const std::string& path) {
    FaultPass pass;
    auto text = ReadTextFile(path);
    if (!text) {
        Fault(path, "Cannot read scene file " + path);
        return nullptr;
    }
    // The scene takes the file's name without folder and extension: "levels/town.json" becomes
    // town.
    return ParseScene(std::filesystem::path(path).stem().string(), path, *text);
}

std::shared_ptr<ParsedScene> SceneLoader::ParseSceneFile(const std::string& name) {
    FaultPass pass;
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        Fault("scenes/" + name + ".json", "Invalid scene name \"" + name + "\"");
        return nullptr;
    }
    auto path = Resources::ResolvePath("scenes/" + name + ".json");
    // An unresolved or unreadable file returns null without a fault, leaving the report to the
    // caller; ValidateAll notices the silence by comparing fault counts.
    if (!path) return nullptr;
    auto text = ReadTextFile(*path);
    if (!text) return nullptr;
    return ParseScene(name, *path, *text);
}

std::vector<GameObject*> SceneLoader::Instantiate(const ParsedScene& scene) {
    FaultPass pass;
    Load load(Load::Then::Wake);
    load.Scene(scene);
    return load.Finish();
}

GameObject* SceneLoader::InstantiatePrefab(const Prefab& prefab, Transform* parent, const Vector3* position,
                                           const Quaternion* rotation) {
    if (!prefab) {
        // Logged directly, so an empty prefab does not count as a content fault.
        Debug::LogError("Instantiate: the prefab is empty");
        return nullptr;
    }
    FaultPass pass;
    Load load(Load::Then::Wake);
    GameObject* go = load.PrefabCopy(*std::static_pointer_cast<const PrefabData>(prefab.data()), parent, position,
                                     rotation);
    // Needed even when the copy was refused, because the Load has opened the world's loading
    // state.
    load.Finish();
    return go;
}

GameObject* SceneLoader::Clone(GameObject* original, Transform* parent, const Vector3* position,
                               const Quaternion* rotation) {
    if (!original || original->destroyRequested()) {
        Debug::LogError("Instantiate: the original object no longer exists");
        return nullptr;
    }
    World& w = World::Get();
    std::unordered_map<Object*, Object*> map;
    std::vector<std::pair<Component*, Component*>> comps;
    w.BeginLoading();
    // Builds the whole tree before any field is copied, so the map is complete when references are
    // redirected.
    GameObject* go = CloneNode(original, parent, map, comps);
    go->SetName(original->name() + "(Clone)");
    for (auto& [src, dst] : comps) {
        const TypeInfo* info = src->typeInfo();
        for (auto& f : info->fields()) {
            void* d = f.Get(static_cast<Component*>(dst));
            // The copy brings the original's references along, so the remapping has to follow it.
            f.type->copy(d, f.Get(static_cast<Component*>(src)));
            RemapRefs(*f.type, d, map);
        }
    }
    if (position || rotation) {
        PlaceRoot(go, position, rotation);
    } else if (!parent) {
        // CloneNode copied the local pose, which means something else without the old parent. An
        // unrotated, unscaled parent at (10, 0, 0) with the original at local (1, 0, 0) puts the
        // clone at (11, 0, 0). With a parent given, the local pose is kept.
        go->transform()->SetPosition(original->transform()->position());
        go->transform()->SetRotation(original->transform()->rotation());
    }
    w.EndLoading({go});
    return go;
}

void SceneLoader::DefinePrefab(const std::string& name, const std::string& text) {
    FaultPass pass;
    DefineFile(PrefabCache(), "prefabs", "prefab", name, text);
}

void SceneLoader::DefineBlock(const std::string& name, const std::string& text) {
    FaultPass pass;
    DefineFile(BlockCache(), "blocks", "block", name, text);
}

void SceneLoader::ClearCache() {
    PrefabCache().clear();
    BlockCache().clear();
    // Forgets failed assets too, so they are tried and reported again after the cache is dropped.
    FailedAssets() = {};
}
int SceneLoader::faultCount() { return g_faults; }
void SceneLoader::ResetFaultCount() { g_faults = 0; }

// Builds each scene, prefab and block in the content folder without waking it, reads the materials
// and animators, and returns how many faults that added. The file lists come from the folder
// itself and not from its subfolders.
int SceneLoader::ValidateAll() {
    namespace fs = std::filesystem;
    // The passes opened further in join this one, so the bound on messages per file holds for the
    // whole validation.
    FaultPass pass;
    const int before = g_faults;
    // Each broken asset and file is reported once in a validation, however many objects use it.
    FailedAssets() = {};
    for (FileCache* cache : {&PrefabCache(), &BlockCache()})
        std::erase_if(*cache, [](const auto& entry) { return entry.second == nullptr; });
    auto scene = [](const std::string& name) {
        const int faultsBefore = g_faults;
        auto s = ParseSceneFile(name);
        if (!s) {
            // ParseSceneFile can fail without a fault; if the count has not moved, nobody has told
            // the reader yet.
            if (g_faults == faultsBefore) Fault("scenes/" + name + ".json", "scenes/" + name + ".json: cannot be read");
            return;
        }
        Load load(Load::Then::TearDown);
        load.Scene(*s);
        load.Finish();
        // What the engine systems would say of the settings when the scene loads.
        for (const std::string& p : World::CheckSceneSettings(s->settings))
            Fault("scenes/" + name + ".json", "scenes/" + name + ".json: " + p);
    };
    auto prefab = [](const std::string& name) {
        // Every prefab file is checked on its own; instances inside it are built too.
        Prefab p = Prefab::Load(name);
        // Load has reported the reason.
        if (!p) return;
        Load load(Load::Then::TearDown);
        load.PrefabCopy(*std::static_pointer_cast<const PrefabData>(p.data()), nullptr, nullptr, nullptr);
        load.Finish();
    };
    auto block = [](const std::string& name) {
        // A block is checked on its own too, so one no scene includes yet is not left unread.
        auto data = LoadFileData(BlockCache(), "blocks", "block", name, true);
        if (!data) return;
        // The cached root is copied, since ParseDocument takes the document over. The chain starts
        // with the block's own name.
        auto s = ParseDocument(name, data->file, data->root, kBlockMembers, {name});
        Load load(Load::Then::TearDown);
        load.Scene(*s);
        load.Finish();
        for (const std::string& p : World::CheckSceneSettings(s->settings)) Fault(data->file, data->file + ": " + p);
    };
    // Materials and animator controllers are read whether or not anything uses them yet; one a
    // scene uses was already reported there, with the object that uses it.
    auto asset = [](const char* kind, const std::string& rel) {
        std::string err;
        bool reportedBefore = false;
        // Leaves when the asset loads or when its failure was reported before, so what follows is
        // a first report.
        if (LoadAssetOnce(kind, json(rel), err, reportedBefore) || reportedBefore) return;
        const std::string file = Resources::ResolvePath(rel).value_or(rel);
        Fault(file, file + ": " + err);
    };
    const std::string& content = Application::contentPath();
    // The order matters for messages: scenes, prefabs and blocks come first, so a broken material
    // is reported with the object that uses it and the later reading of its file stays silent.
    for (const std::string sub : {"scenes", "prefabs", "blocks", "materials", "animators"}) {
        fs::path dir = fs::path(content) / sub;
        std::error_code ec;
        // A content folder need not have all of these subfolders.
        if (!fs::is_directory(dir, ec)) continue;
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
        // Directory order is unspecified, so sorting keeps the reports in the same order from run
        // to run.
        std::sort(names.begin(), names.end());
        for (auto& n : names) {
            if (sub == "scenes") scene(n);
            else if (sub == "prefabs") prefab(n);
            else if (sub == "blocks") block(n);
            else if (sub == "materials") asset("material", sub + "/" + n + ".json");
            else asset("animator", sub + "/" + n + ".json");
        }
    }
    return g_faults - before;
}

json SceneLoader::DescribeTypes() {
    World& w = World::Get();
    std::map<std::string, const TypeInfo*> records;
    json components = json::object();
    // Defaults come from a fresh component on a scratch object that never wakes.
    w.BeginLoading();
    std::vector<GameObject*> scratch;
    for (const TypeInfo* t : TypeRegistry::All()) {
        if (!t->isComponent) {
            // A registered type that is no component is described among the records.
            records.emplace(t->name, t);
            continue;
        }
        Component* c = nullptr;
        if (t->create) {
            // Each component type gets its own scratch object, so components added for other types
            // cannot affect its defaults.
            scratch.push_back(GameObject::Create("DescribeTypes", nullptr));
            c = scratch.back()->AddComponent(t->name);
        }
        components[t->name] = DescribeType(*t, c ? static_cast<void*>(static_cast<Component*>(c)) : nullptr, records);
    }
    json recs = json::object();
    // Describing a record may meet further records, so go on until none is new.
    for (size_t done = 0; done != records.size();) {
        // Remembers the size before the round. If record A holds a B, the first round describes A
        // and adds B, the size goes from 1 to 2, and a second round describes B; that round adds
        // nothing, so the loop ends.
        done = records.size();
        // Walks a copy, because DescribeType adds the records it meets to the map itself.
        for (auto [name, t] : std::map<std::string, const TypeInfo*>(records)) {
            if (recs.contains(name)) continue;
            std::shared_ptr<void> value = t->createRecord ? t->createRecord() : nullptr;
            recs[name] = DescribeType(*t, value.get(), records);
        }
    }
    // Destroyed and flushed before loading ends, so no scratch object is left to wake.
    for (GameObject* go : scratch) Object::Destroy(go);
    w.FlushEndOfFrame();
    w.EndLoading({});
    json out = json::object();
    out["components"] = components;
    out["records"] = recs;
    // What a binding can call besides the reflected methods.
    out["builtinMethods"] = {{"GameObject", {{"SetActive", {{"arg", "bool"}}}, {"SendMessage", {{"arg", "string"}}}}},
                             {"Behaviour", {{"SetEnabled", {{"arg", "bool"}}}}}};
    return out;
}
