/*
 * Lets code reach component types, their fields and their methods by name at run time. Types enter
 * a name-sorted registry, and each fills its tables on the first query, merged with those of its
 * base. TypeRegistry::Invoke looks a method up in these tables and calls it with a loosely typed
 * Arg, which the conversion helpers turn into bool, int, float or string. UIEvent::Invoke sits on
 * top and runs a UI element's bindings through that path. The lazy fill and the registry take no
 * lock, so first queries from several threads at once would race.
 */
#include "platform/Reflect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "platform/Debug.h"

// ---- enums ----

bool EnumDesc::Lookup(std::string_view member, int64_t& out) const {
    // The match is exact, including case, and out is left untouched when there is none.
    for (auto& [n, v] : members)
        if (n == member) {
            out = v;
            return true;
        }
    return false;
}

// If two members share a value, the one declared first is returned. An unknown value gives an
// empty view; otherwise the view points into this description and must not outlive it.
std::string_view EnumDesc::NameOf(int64_t v) const {
    for (auto& [n, val] : members)
        if (val == v) return n;
    return {};
}

// Pairs a comma-separated list of names with values by position: "Red, Green" with {0, 5} gives
// Red = 0 and Green = 5. The loop ends with whichever runs out first, so a trailing comma adds no
// empty member.
EnumDesc EnumDesc::Parse(const char* type, const char* names, const int64_t* values, size_t n) {
    EnumDesc d;
    d.name = type;
    std::string_view all(names);
    size_t i = 0;
    while (!all.empty() && i < n) {
        size_t comma = all.find(',');
        std::string_view tok = all.substr(0, comma);
        while (!tok.empty() && (tok.front() == ' ' || tok.front() == '\n' || tok.front() == '\t')) tok.remove_prefix(1);
        while (!tok.empty() && (tok.back() == ' ' || tok.back() == '\n' || tok.back() == '\t')) tok.remove_suffix(1);
        d.members.emplace_back(std::string(tok), values[i++]);
        if (comma == std::string_view::npos) break;
        all.remove_prefix(comma + 1);
    }
    return d;
}

// ---- type info ----

namespace {
void EnsureReflected(const TypeInfo& t) {
    if (t.reflected_) return;
    // Set before reflect runs, so a query made during reflection returns at once instead of
    // recursing without end.
    t.reflected_ = true;
    if (t.reflect) t.reflect(const_cast<TypeInfo&>(t));
    if (t.base) {
        // The base is completed first, so its tables already hold everything from further up and
        // one merge per level is enough.
        EnsureReflected(*t.base);
        // Starting from a copy of the base's list puts inherited fields first and replaces a
        // re-declared one in its old place. With base fields hp, speed and own fields speed, ammo
        // the result is hp, the own speed, ammo. Methods follow the same rule below.
        auto f = t.base->fields_;
        for (auto& own : t.fields_) {
            // A subclass may re-declare a base field; the subclass's accessor wins.
            auto it = std::find_if(f.begin(), f.end(), [&](const FieldInfo& b) { return b.name == own.name; });
            if (it != f.end())
                *it = own;
            else
                f.push_back(own);
        }
        t.fields_ = std::move(f);
        auto m = t.base->methods_;
        for (auto& own : t.methods_) {
            auto it = std::find_if(m.begin(), m.end(), [&](const MethodInfo& b) { return b.name == own.name; });
            if (it != m.end())
                *it = own;
            else
                m.push_back(own);
        }
        t.methods_ = std::move(m);
        auto c = t.base->companions_;
        for (const TypeInfo* own : t.companions_)
            if (std::find(c.begin(), c.end(), own) == c.end()) c.push_back(own);
        t.companions_ = std::move(c);
    }
}
}  // namespace

const std::vector<FieldInfo>& TypeInfo::fields() const {
    EnsureReflected(*this);
    return fields_;
}

const std::vector<MethodInfo>& TypeInfo::methods() const {
    EnsureReflected(*this);
    return methods_;
}

const std::vector<const TypeInfo*>& TypeInfo::companions() const {
    EnsureReflected(*this);
    return companions_;
}

// The returned pointer leads into the type's own table, which is filled before the search starts.
const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (auto& f : fields())
        if (f.name == n) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
    for (auto& m : methods())
        if (m.name == n) return &m;
    return nullptr;
}

// Walks up the base chain, counting the type as its own kind. Each type is reflected before its
// base is followed, since reflect receives the type info as mutable and may set the base there.
bool TypeInfo::IsA(const TypeInfo* t) const {
    EnsureReflected(*this);
    for (const TypeInfo* i = this; i; i = i->base) {
        if (i == t) return true;
        EnsureReflected(*i);
    }
    return false;
}

// ---- registry ----

namespace {
// A function-local static is built on first use, so types can register from static initializers in
// any order. The transparent comparison allows lookups by string_view without building a string.
std::map<std::string, TypeInfo*, std::less<>>& Types() {
    static std::map<std::string, TypeInfo*, std::less<>> m;
    return m;
}
}  // namespace

// Registering the same info twice is harmless. A different info under a taken name is refused with
// an error, and the first one stays.
void TypeRegistry::Add(TypeInfo* info) {
    auto& m = Types();
    auto it = m.find(info->name);
    if (it != m.end() && it->second != info) {
        Debug::LogError("Two component types registered under one name: " + info->name);
        return;
    }
    m[info->name] = info;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
    auto& m = Types();
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::All() {
    std::vector<const TypeInfo*> out;
    for (auto& [n, t] : Types()) out.push_back(t);
    return out;
}

// The component comes back unattached and owned by the caller; GameObject::AttachComponent is what
// gives it an object and type info.
std::unique_ptr<Component> TypeRegistry::Create(std::string_view name) {
    const TypeInfo* t = Find(name);
    if (!t || !t->create) return nullptr;
    return t->create();
}

// True means the name was recognized, not that the call took effect: a SetActive with an unusable
// argument logs an error and still returns true. When false is returned, no handler has run.
bool TypeRegistry::Invoke(Object* target, std::string_view method, const Arg& arg) {
    if (!target) return false;
    if (auto* go = dynamic_cast<GameObject*>(target)) {
        if (method == "SetActive") {
            bool on = false;
            if (detail::ArgToBool(arg, on))
                go->SetActive(on);
            else
                detail::LogBadArgument("GameObject", method, go->name(), 1, arg);
            return true;
        }
        if (method == "SendMessage") {
            // Here the argument is the name of the message, which is then sent without an argument
            // of its own.
            std::string message;
            detail::ArgToString(arg, message);
            go->SendMessage(message);
            return true;
        }
        // A binding to an object reaches every component of it that has the method.
        std::vector<ObjectHandle> targets;
        for (const auto& c : go->components())
            if (c->typeInfo() && c->typeInfo()->FindMethod(method)) targets.push_back(c->handle());
        // The targets were collected beforehand because a handler may destroy components; each
        // handle is resolved again, and one that is gone is skipped.
        for (const ObjectHandle& h : targets)
            if (auto* c = dynamic_cast<Component*>(h.get())) c->typeInfo()->FindMethod(method)->call(c, arg);
        return !targets.empty();
    }
    auto* c = dynamic_cast<Component*>(target);
    if (!c) return false;
    // Handled before the method table so that any Behaviour can be switched by a binding.
    // Components that aren't Behaviours fall through to their own methods.
    if (method == "SetEnabled" || method == "enabled") {
        if (auto* b = dynamic_cast<Behaviour*>(c)) {
            bool on = false;
            if (detail::ArgToBool(arg, on))
                b->SetEnabled(on);
            else
                detail::LogBadArgument(c->typeInfo() ? c->typeInfo()->name : "Behaviour", method, c->name(), 1, arg);
            return true;
        }
    }
    if (!c->typeInfo()) return false;
    const MethodInfo* m = c->typeInfo()->FindMethod(method);
    if (!m) return false;
    m->call(static_cast<Component*>(c), arg);
    return true;
}

// ---- arguments ----

namespace {
// The whole text must be the number: "12abc" or "" is no int.
bool ParseInt(const std::string& s, int& out) {
    // from_chars ignores the locale and takes neither leading spaces nor a plus sign, so " 5" and
    // "+5" fail. For "12abc" it has already written 12 to out, so callers must not use out after a
    // false result.
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end && !s.empty();
}
bool ParseFloat(const std::string& s, float& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    // from_chars accepts "inf" and "nan" as floats; the finite test refuses them.
    return ec == std::errc() && p == end && !s.empty() && std::isfinite(out);
}
// Text for log messages; strings are quoted so that an empty one is visible. The case numbers
// follow the order of types in Arg, so reordering that variant breaks this switch, those below and
// ArgKindName.
std::string ArgText(const Arg& a) {
    switch (a.index()) {
        case 1: return std::get<bool>(a) ? "true" : "false";
        case 2: return std::to_string(std::get<int>(a));
        case 3: {
            char buf[32];
            auto [p, ec] = std::to_chars(buf, buf + sizeof buf, std::get<float>(a));
            return ec == std::errc() ? std::string(buf, p) : std::string("?");
        }
        case 4: return "\"" + std::get<std::string>(a) + "\"";
        default: return "none";
    }
}
// Bounds as short as they can be written: 1000000, not 1e+06; 0.5, not 0.500000.
std::string Number(double v) {
    // The limit keeps the cast within the range of long long. Larger values, infinities and
    // fractions take the shortest form that reads back as the same number.
    if (v == std::trunc(v) && std::fabs(v) < 1e15) return std::to_string((long long)v);
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : std::string("?");
}
}  // namespace

// An infinite bound counts as none. From 0 to 1 inclusive reads "0 to 1", with 0 excluded "above 0
// and at most 1", with a lower bound alone "at least 0", and without bounds "any value".
std::string FieldRange::Describe() const {
    const bool lo = min != -std::numeric_limits<double>::infinity();
    const bool hi = max != std::numeric_limits<double>::infinity();
    if (lo && hi && !minExclusive && !maxExclusive) return Number(min) + " to " + Number(max);
    std::string out;
    if (lo) out = (minExclusive ? "above " : "at least ") + Number(min);
    if (lo && hi) out += " and ";
    if (hi) out += (maxExclusive ? "below " : "at most ") + Number(max);
    return out.empty() ? "any value" : out;
}

namespace detail {
// No argument counts as false, and numbers are true unless zero. Text must be exactly true, 1,
// false or 0; "True" is refused and leaves out untouched.
bool ArgToBool(const Arg& a, bool& out) {
    switch (a.index()) {
        case 0: out = false; return true;
        case 1: out = std::get<bool>(a); return true;
        case 2: out = std::get<int>(a) != 0; return true;
        case 3: out = std::get<float>(a) != 0.0f; return true;
        default: {
            const std::string& s = std::get<std::string>(a);
            if (s == "true" || s == "1") out = true;
            else if (s == "false" || s == "0") out = false;
            else return false;
            return true;
        }
    }
}
bool ArgToInt(const Arg& a, int& out) {
    switch (a.index()) {
        case 0: out = 0; return true;
        case 1: out = std::get<bool>(a) ? 1 : 0; return true;
        case 2: out = std::get<int>(a); return true;
        case 3: {
            // A float value (a slider's) rounds to the nearest int; one beyond the int range is refused.
            float f = std::get<float>(a);
            // As a float the upper limit is 2147483648, and the next float below it is 2147483520,
            // so whatever passes fits an int. Halves round away from zero: 2.5 becomes 3 and -2.5
            // becomes -3.
            if (!std::isfinite(f) || f < -2147483648.0f || f >= 2147483647.5f) return false;
            out = (int)std::lround(f);
            return true;
        }
        default: return ParseInt(std::get<std::string>(a), out);
    }
}
bool ArgToFloat(const Arg& a, float& out) {
    switch (a.index()) {
        case 0: out = 0.0f; return true;
        case 1: out = std::get<bool>(a) ? 1.0f : 0.0f; return true;
        // Ints beyond 2^24 may lose their last digits: 16777217 becomes 16777216.
        case 2: out = (float)std::get<int>(a); return true;
        case 3: out = std::get<float>(a); return true;
        default: return ParseFloat(std::get<std::string>(a), out);
    }
}
bool ArgToString(const Arg& a, std::string& out) {
    switch (a.index()) {
        case 0: out.clear(); return true;
        case 4: out = std::get<std::string>(a); return true;
        // to_string writes six decimals, so 0.5 becomes "0.500000", unlike the shortest form used
        // in log messages.
        case 3: out = std::to_string(std::get<float>(a)); return true;
        default: out = ArgText(a); return true;
    }
}
// Tries the conversion into a throwaway value, so the answer agrees with what a real call would
// accept. Kinds other than bool, int and float take any argument.
bool ArgConverts(int argKind, const Arg& a) {
    switch (argKind) {
        case 1: { bool v; return ArgToBool(a, v); }
        case 2: { int v; return ArgToInt(a, v); }
        case 3: { float v; return ArgToFloat(a, v); }
        default: return true;
    }
}
const char* ArgKindName(int argKind) {
    static const char* names[] = {"none", "bool", "int", "float", "string"};
    return argKind >= 0 && argKind < 5 ? names[argKind] : "?";
}
// Produces messages such as: Player/Mover.SetSpeed: the argument "abc" is not a float; call
// skipped.
void LogBadArgument(std::string_view type, std::string_view method, std::string_view object, int argKind,
                    const Arg& a) {
    std::string where = object.empty() ? std::string(type) : std::string(object) + "/" + std::string(type);
    Debug::LogError(where + "." + std::string(method) + ": the argument " + ArgText(a) + " is not " +
                    (argKind == 2 ? "an " : "a ") + ArgKindName(argKind) + "; call skipped");
}
void LogReflectMisuse(std::string_view type, std::string_view what) {
    Debug::LogError("Reflect of " + std::string(type) + ": " + std::string(what) +
                    " given before any field; it is ignored");
}
}  // namespace detail

// ---- UI events ----

void UIEvent::Invoke(const Arg& value) const {
    // Copy: a handler may rebind this event (or destroy its owner).
    auto calls_copy = calls;
    auto listeners_copy = listeners_;
    for (const EventCall& c : calls_copy) {
        // The target is resolved at its turn, so one destroyed by an earlier binding of the same
        // event is skipped with a warning.
        Object* t = c.target.get();
        if (!t) {
            Debug::LogWarning("UI binding to a missing object (method " + c.method + ") skipped");
            continue;
        }
        // An argument fixed in the binding wins over the event's own value: a slider at 0.7 passes
        // 0.7 to a binding without an argument, but 5 to one that is set to 5.
        const Arg& arg = c.arg.index() == 0 ? value : c.arg;
        // Using t in the error text relies on Invoke returning false before any handler has run,
        // so the target can't have been destroyed by the call.
        if (!TypeRegistry::Invoke(t, c.method, arg))
            Debug::LogError("UI binding: " + t->name() + " has no method " + c.method);
    }
    // Listeners run after the bindings and receive no value; empty ones are skipped.
    for (auto& l : listeners_copy)
        if (l) l();
}

// Transform is a component like any other for the registry.
LONGSHOT_COMPONENT(Transform)
