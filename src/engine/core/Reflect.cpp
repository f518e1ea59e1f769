#include "platform/Reflect.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/Debug.h"

// ---- enums ----

bool EnumDesc::Lookup(std::string_view member, int64_t& out) const {
    for (auto& [n, v] : members)
        if (n == member) {
            out = v;
            return true;
        }
    return false;
}

std::string_view EnumDesc::NameOf(int64_t v) const {
    for (auto& [n, val] : members)
        if (val == v) return n;
    return {};
}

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
    t.reflected_ = true;
    if (t.reflect) t.reflect(const_cast<TypeInfo&>(t));
    if (t.base) {
        EnsureReflected(*t.base);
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
std::map<std::string, TypeInfo*, std::less<>>& Types() {
    static std::map<std::string, TypeInfo*, std::less<>> m;
    return m;
}
}  // namespace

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

std::unique_ptr<Component> TypeRegistry::Create(std::string_view name) {
    const TypeInfo* t = Find(name);
    if (!t || !t->create) return nullptr;
    return t->create();
}

bool TypeRegistry::Invoke(Object* target, std::string_view method, const Arg& arg) {
    if (!target) return false;
    if (auto* go = dynamic_cast<GameObject*>(target)) {
        if (method == "SetActive") {
            go->SetActive(detail::ArgToBool(arg));
            return true;
        }
        if (method == "SendMessage") {
            go->SendMessage(detail::ArgToString(arg));
            return true;
        }
        // A binding to an object reaches every component of it that has the method.
        std::vector<ObjectHandle> targets;
        for (const auto& c : go->components())
            if (c->typeInfo() && c->typeInfo()->FindMethod(method)) targets.push_back(c->handle());
        for (const ObjectHandle& h : targets)
            if (auto* c = dynamic_cast<Component*>(h.get())) c->typeInfo()->FindMethod(method)->call(c, arg);
        return !targets.empty();
    }
    auto* c = dynamic_cast<Component*>(target);
    if (!c) return false;
    if (method == "SetEnabled" || method == "enabled") {
        if (auto* b = dynamic_cast<Behaviour*>(c)) {
            b->SetEnabled(detail::ArgToBool(arg));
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

namespace detail {
bool ArgToBool(const Arg& a) {
    switch (a.index()) {
        case 1: return std::get<bool>(a);
        case 2: return std::get<int>(a) != 0;
        case 3: return std::get<float>(a) != 0.0f;
        case 4: return std::get<std::string>(a) == "true" || std::get<std::string>(a) == "1";
        default: return false;
    }
}
int ArgToInt(const Arg& a) {
    switch (a.index()) {
        case 1: return std::get<bool>(a) ? 1 : 0;
        case 2: return std::get<int>(a);
        case 3: return (int)std::lround(std::get<float>(a));
        case 4: {
            try {
                return std::stoi(std::get<std::string>(a));
            } catch (...) {
                return 0;
            }
        }
        default: return 0;
    }
}
float ArgToFloat(const Arg& a) {
    switch (a.index()) {
        case 1: return std::get<bool>(a) ? 1.0f : 0.0f;
        case 2: return (float)std::get<int>(a);
        case 3: return std::get<float>(a);
        case 4: {
            try {
                return std::stof(std::get<std::string>(a));
            } catch (...) {
                return 0.0f;
            }
        }
        default: return 0.0f;
    }
}
std::string ArgToString(const Arg& a) {
    switch (a.index()) {
        case 1: return std::get<bool>(a) ? "true" : "false";
        case 2: return std::to_string(std::get<int>(a));
        case 3: {
            std::string s = std::to_string(std::get<float>(a));
            return s;
        }
        case 4: return std::get<std::string>(a);
        default: return {};
    }
}
}  // namespace detail

// ---- UI events ----

void UIEvent::Invoke(const Arg& value) const {
    // Copy: a handler may rebind this event (or destroy its owner).
    auto calls_copy = calls;
    auto listeners_copy = listeners_;
    for (const EventCall& c : calls_copy) {
        Object* t = c.target.get();
        if (!t) {
            Debug::LogWarning("UI binding to a missing object (method " + c.method + ") skipped");
            continue;
        }
        const Arg& arg = c.arg.index() == 0 ? value : c.arg;
        if (!TypeRegistry::Invoke(t, c.method, arg))
            Debug::LogError("UI binding: " + t->name() + " has no method " + c.method);
    }
    for (auto& l : listeners_copy)
        if (l) l();
}

// Transform is a component like any other for the registry.
LONGSHOT_COMPONENT(Transform)
