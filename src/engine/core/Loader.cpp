#include "engine/core/Loader.h"

#include <algorithm>
#include <filesystem>
#include <map>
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
int g_faults = 0;

struct PrefabData {
    std::string name;
    std::string file;
    json root;
};

std::map<std::string, std::shared_ptr<const PrefabData>, std::less<>>& PrefabCache() {
    static std::map<std::string, std::shared_ptr<const PrefabData>, std::less<>> c;
    return c;
}

std::shared_ptr<const PrefabData> LoadPrefabData(std::string_view name, bool reportMissing);

void Fault(const std::string& msg) {
    ++g_faults;
    Debug::LogError(msg);
}

// Ids are local to one file (a scene, or one prefab instance).
struct Scope {
    std::unordered_map<std::string, GameObject*> ids;
};

struct PendingFields {
    Component* component;
    const json* fields;
    Scope* scope;
    std::string where;  // "file: object path: Type"
};

struct PendingActive {
    GameObject* go;
    bool active;
};

class Builder {
public:
    GameObject* BuildNode(const json& node, Transform* parent, Scope& scope, const std::string& parentPath,
                          const std::string& file, int depth);
    void ResolveAll();
    void ApplyActive() {
        for (auto it = actives_.rbegin(); it != actives_.rend(); ++it) it->go->SetActive(it->active);
    }
    std::vector<std::unique_ptr<Scope>> scopes;

private:
    void ApplyTransform(GameObject* go, const json& node, const std::string& where);
    void AddComponents(GameObject* go, const json& list, Scope& scope, const std::string& where);
    void ApplyOverrides(GameObject* root, const json& overrides, Scope& scope, const std::string& where);
    std::vector<PendingFields> pending_;
    std::vector<PendingActive> actives_;
};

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
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        if (s.size() != 7 && s.size() != 9) return false;
        if (s[0] != '#') return false;
        auto hex = [&](size_t i, float& out) {
            char* end = nullptr;
            std::string part = s.substr(i, 2);
            long val = std::strtol(part.c_str(), &end, 16);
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

class ValueReader {
public:
    ValueReader(Scope& scope, std::string where) : scope_(scope), where_(std::move(where)) {}

    void Read(const TypeDesc& d, void* p, const json& v, const std::string& field) {
        switch (d.kind) {
            case ValueKind::Bool:
                if (!v.is_boolean()) return Wrong(field, "bool", v);
                *static_cast<bool*>(p) = v.get<bool>();
                return;
            case ValueKind::Int:
                if (v.is_number_integer() || (v.is_number_float() && v.get<double>() == (double)(long long)v.get<double>()))
                    *static_cast<int*>(p) = (int)v.get<double>();
                else
                    Wrong(field, "int", v);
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
                Object* target = Target(v.get<std::string>(), d.kind == ValueKind::ComponentRef ? d.target : nullptr,
                                        field);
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
                if (name.rfind("prefab:", 0) == 0) name = name.substr(7);
                auto data = LoadPrefabData(name, false);
                if (!data) return Error(field, "missing prefab \"" + name + "\"");
                *static_cast<Prefab*>(p) = Prefab(std::static_pointer_cast<const void>(data));
                return;
            }
            case ValueKind::Asset: {
                if (v.is_null()) return;
                std::string err;
                auto asset = LoadAsset(d.assetKind, v, err);
                if (!asset) return Error(field, err.empty() ? "cannot load " + d.assetKind + " asset" : err);
                d.assetSet(p, asset);
                return;
            }
            case ValueKind::Array: {
                if (!v.is_array()) return Wrong(field, d.name, v);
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
                    Read(*f->type, f->Get(p), it.value(), field + "." + it.key());
                }
                return;
            }
            case ValueKind::Event: {
                if (!v.is_array()) return Wrong(field, "list of {target, method, arg}", v);
                auto* ev = static_cast<UIEvent*>(p);
                ev->calls.clear();
                for (size_t i = 0; i < v.size(); ++i) {
                    const json& c = v[i];
                    std::string f = field + "[" + std::to_string(i) + "]";
                    if (!c.is_object() || !c.contains("target") || !c["target"].is_string() || !c.contains("method") ||
                        !c["method"].is_string()) {
                        Error(f, "a binding needs \"target\" and \"method\" texts");
                        continue;
                    }
                    Object* target = Target(c["target"].get<std::string>(), nullptr, f);
                    if (!target) continue;
                    EventCall call;
                    call.target = target->handle();
                    call.method = c["method"].get<std::string>();
                    if (c.contains("arg")) {
                        const json& a = c["arg"];
                        if (a.is_boolean())
                            call.arg = a.get<bool>();
                        else if (a.is_number_integer())
                            call.arg = a.get<int>();
                        else if (a.is_number())
                            call.arg = a.get<float>();
                        else if (a.is_string())
                            call.arg = a.get<std::string>();
                        else
                            Error(f, "an argument is a bool, number or text");
                    }
                    if (!CheckMethod(target, call.method)) Error(f, "target has no method \"" + call.method + "\"");
                    ev->calls.push_back(std::move(call));
                }
                return;
            }
        }
    }

private:
    static bool CheckMethod(Object* target, const std::string& m) {
        if (auto* go = dynamic_cast<GameObject*>(target)) {
            if (m == "SetActive" || m == "SendMessage") return true;
            for (auto& c : go->components())
                if (c->typeInfo() && c->typeInfo()->FindMethod(m)) return true;
            return false;
        }
        auto* c = dynamic_cast<Component*>(target);
        if (!c) return false;
        if (m == "SetEnabled" || m == "enabled") return dynamic_cast<Behaviour*>(c) != nullptr;
        return c->typeInfo() && c->typeInfo()->FindMethod(m);
    }

    Object* Target(const std::string& text, const TypeInfo* wanted, const std::string& field) {
        RefTarget rt;
        std::string err;
        if (!ResolveRef(text, scope_, rt, err)) {
            Error(field, err);
            return nullptr;
        }
        if (!rt.componentType.empty()) {
            Component* c = rt.object->GetComponent(rt.componentType);
            if (!c) Error(field, "\"" + text + "\": the object has no " + rt.componentType);
            return c;
        }
        if (wanted) {
            if (wanted == detail::TypeInfoFor<Transform>()) return rt.object->transform();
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
        Error(field, "expected " + expected + ", found " + std::string(v.type_name()) + " " + v.dump().substr(0, 60));
    }
    void Error(const std::string& field, const std::string& msg) { Fault(where_ + "." + field + ": " + msg); }
    Scope& scope_;
    std::string where_;
};

// reportMissing is false when the caller reports a missing prefab with its own context.
std::shared_ptr<const PrefabData> LoadPrefabData(std::string_view name, bool reportMissing) {
    auto& cache = PrefabCache();
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    std::string n(name);
    if (n.empty() || n.find("..") != std::string::npos || n.find('\\') != std::string::npos) {
        Fault("Invalid prefab name \"" + n + "\"");
        return nullptr;
    }
    auto path = Resources::ResolvePath("prefabs/" + n + ".json");
    if (!path) {
        Fault("Invalid prefab name \"" + n + "\"");
        return nullptr;
    }
    auto text = ReadTextFile(*path);
    if (!text) {
        if (reportMissing) Fault("Missing prefab \"" + n + "\" (" + *path + ")");
        return nullptr;
    }
    std::string err;
    auto doc = ParseJsonLimited(*text, err);
    if (!doc || !doc->is_object()) {
        Fault(*path + ": " + (doc ? std::string("a prefab is one object") : err));
        return nullptr;
    }
    auto data = std::make_shared<PrefabData>();
    data->name = n;
    data->file = *path;
    data->root = std::move(*doc);
    cache[n] = data;
    return data;
}

void Builder::ApplyTransform(GameObject* go, const json& node, const std::string& where) {
    Transform* t = go->transform();
    float f[4];
    if (auto it = node.find("position"); it != node.end()) {
        if (ReadVec(*it, f, 3))
            t->SetLocalPosition({f[0], f[1], f[2]});
        else
            Fault(where + ".position: expected [x, y, z]");
    }
    if (auto it = node.find("rotation"); it != node.end()) {
        if (it->is_array() && it->size() == 3 && ReadVec(*it, f, 3))
            t->SetLocalRotation(Quaternion::Euler(f[0], f[1], f[2]));
        else if (ReadVec(*it, f, 4))
            t->SetLocalRotation(Quaternion{f[0], f[1], f[2], f[3]}.normalized());
        else
            Fault(where + ".rotation: expected Euler degrees [x, y, z]");
    }
    if (auto it = node.find("scale"); it != node.end()) {
        if (it->is_number())
            t->SetLocalScale(Vector3::one() * it->get<float>());
        else if (ReadVec(*it, f, 3))
            t->SetLocalScale({f[0], f[1], f[2]});
        else
            Fault(where + ".scale: expected [x, y, z]");
    }
    if (auto it = node.find("tag"); it != node.end()) {
        if (it->is_string())
            go->SetTag(it->get<std::string>());
        else
            Fault(where + ".tag: expected a text");
    }
    if (auto it = node.find("layer"); it != node.end()) {
        if (it->is_number_integer() && it->get<int>() >= 0 && it->get<int>() <= 31)
            go->SetLayer(it->get<int>());
        else
            Fault(where + ".layer: expected an integer 0..31");
    }
    if (auto it = node.find("name"); it != node.end() && it->is_string()) go->SetName(it->get<std::string>());
    if (auto it = node.find("active"); it != node.end()) {
        if (it->is_boolean())
            actives_.push_back({go, it->get<bool>()});
        else
            Fault(where + ".active: expected true or false");
    }
}

void Builder::AddComponents(GameObject* go, const json& list, Scope& scope, const std::string& where) {
    if (!list.is_array()) {
        Fault(where + ".components: expected a list");
        return;
    }
    for (const json& c : list) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            Fault(where + ".components: each component needs a \"type\"");
            continue;
        }
        std::string type = c["type"].get<std::string>();
        Component* comp = nullptr;
        if (type == "Transform") {
            comp = go->transform();
        } else {
            const TypeInfo* info = TypeRegistry::Find(type);
            if (!info || !info->isComponent || !info->create) {
                Fault(where + ": unknown component type \"" + type + "\"");
                continue;
            }
            comp = go->AddComponent(type);
            if (!comp) continue;
        }
        if (auto e = c.find("enabled"); e != c.end()) {
            auto* b = dynamic_cast<Behaviour*>(comp);
            if (!e->is_boolean() || !b)
                Fault(where + "/" + type + ".enabled: expected true or false on a behaviour");
            else
                b->SetEnabled(e->get<bool>());
        }
        if (auto f = c.find("fields"); f != c.end()) {
            if (!f->is_object())
                Fault(where + "/" + type + ".fields: expected an object");
            else
                pending_.push_back({comp, &*f, &scope, where + "/" + type});
        }
        for (auto it = c.begin(); it != c.end(); ++it)
            if (it.key() != "type" && it.key() != "enabled" && it.key() != "fields")
                Fault(where + "/" + type + ": unknown member \"" + it.key() + "\" (fields go under \"fields\")");
    }
}

void Builder::ApplyOverrides(GameObject* root, const json& overrides, Scope& scope, const std::string& where) {
    if (!overrides.is_object()) {
        Fault(where + ".overrides: expected an object of child paths");
        return;
    }
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        Transform* t = it.key().empty() ? root->transform() : root->transform()->Find(it.key());
        if (!t) {
            Fault(where + ".overrides: no child \"" + it.key() + "\" in the prefab");
            continue;
        }
        if (!it.value().is_object()) {
            Fault(where + ".overrides[\"" + it.key() + "\"]: expected {\"Type\": {fields}}");
            continue;
        }
        for (auto ct = it.value().begin(); ct != it.value().end(); ++ct) {
            Component* c = t->gameObject()->GetComponent(ct.key());
            if (!c) {
                Fault(where + ".overrides[\"" + it.key() + "\"]: the prefab object has no " + ct.key());
                continue;
            }
            if (!ct.value().is_object()) {
                Fault(where + ".overrides[\"" + it.key() + "\"]." + ct.key() + ": expected an object of fields");
                continue;
            }
            pending_.push_back({c, &ct.value(), &scope, where + ">" + it.key() + "/" + ct.key()});
        }
    }
}

GameObject* Builder::BuildNode(const json& node, Transform* parent, Scope& scope, const std::string& parentPath,
                               const std::string& file, int depth) {
    if (!node.is_object()) {
        Fault(file + ": " + parentPath + ": an object entry must be a JSON object");
        return nullptr;
    }
    if (depth > 48) {
        Fault(file + ": " + parentPath + ": objects nested too deeply (or a prefab includes itself)");
        return nullptr;
    }
    std::string name = node.value("name", std::string());
    GameObject* go = nullptr;
    if (auto pf = node.find("prefab"); pf != node.end()) {
        std::string pname = pf->is_string() ? pf->get<std::string>() : std::string();
        if (pname.rfind("prefab:", 0) == 0) pname = pname.substr(7);
        auto data = pname.empty() ? nullptr : LoadPrefabData(pname, false);
        std::string path = parentPath.empty() ? (name.empty() ? pname : name) : parentPath + "/" + (name.empty() ? pname : name);
        if (!data) {
            Fault(file + ": " + path + ": missing prefab \"" + pname + "\"");
            return nullptr;
        }
        scopes.push_back(std::make_unique<Scope>());
        Scope& inner = *scopes.back();
        go = BuildNode(data->root, parent, inner, "", data->file, depth + 1);
        if (!go) return nullptr;
        if (name.empty() && !data->root.contains("name")) go->SetName(pname);
        std::string where = file + ": " + path;
        ApplyTransform(go, node, where);
        if (auto o = node.find("overrides"); o != node.end()) ApplyOverrides(go, *o, scope, where);
        if (auto c = node.find("components"); c != node.end()) AddComponents(go, *c, scope, where);
        if (auto ch = node.find("children"); ch != node.end() && ch->is_array())
            for (const json& k : *ch) BuildNode(k, go->transform(), scope, path, file, depth + 1);
    } else {
        go = GameObject::Create(name.empty() ? "GameObject" : name, parent);
        std::string path = parentPath.empty() ? go->name() : parentPath + "/" + go->name();
        std::string where = file + ": " + path;
        ApplyTransform(go, node, where);
        if (auto c = node.find("components"); c != node.end()) AddComponents(go, *c, scope, where);
        if (auto ch = node.find("children"); ch != node.end()) {
            if (!ch->is_array())
                Fault(where + ".children: expected a list");
            else
                for (const json& k : *ch) BuildNode(k, go->transform(), scope, path, file, depth + 1);
        }
        static const char* known[] = {"id", "name", "tag", "layer", "active", "position", "rotation",
                                      "scale", "components", "children"};
        for (auto it = node.begin(); it != node.end(); ++it) {
            bool ok = false;
            for (const char* k : known) ok = ok || it.key() == k;
            if (!ok) Fault(where + ": unknown member \"" + it.key() + "\"");
        }
    }
    if (auto id = node.find("id"); id != node.end()) {
        if (!id->is_string() || id->get<std::string>().empty()) {
            Fault(file + ": " + go->name() + ": an id is a non-empty text");
        } else if (!scope.ids.emplace(id->get<std::string>(), go).second) {
            Fault(file + ": " + go->name() + ": duplicate id \"" + id->get<std::string>() + "\"");
        }
    }
    return go;
}

void Builder::ResolveAll() {
    for (auto& p : pending_) {
        const TypeInfo* info = p.component->typeInfo();
        if (!info) continue;
        ValueReader reader(*p.scope, p.where);
        for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
            const FieldInfo* f = info->FindField(it.key());
            if (!f) {
                Fault(p.where + "." + it.key() + ": unknown field of " + info->name);
                continue;
            }
            reader.Read(*f->type, f->Get(static_cast<Component*>(p.component)), it.value(), it.key());
        }
    }
}

// ---- cloning live objects ----

void RemapRefs(const TypeDesc& d, void* p, const std::unordered_map<Object*, Object*>& map) {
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
        default: return;
    }
}

GameObject* CloneNode(GameObject* src, Transform* parent, std::unordered_map<Object*, Object*>& map,
                      std::vector<std::pair<Component*, Component*>>& comps) {
    GameObject* go = GameObject::Create(src->name(), parent);
    map[src] = go;
    map[src->transform()] = go->transform();
    go->SetTag(src->tag());
    go->SetLayer(src->layer());
    go->transform()->SetLocalPosition(src->transform()->localPosition());
    go->transform()->SetLocalRotation(src->transform()->localRotation());
    go->transform()->SetLocalScale(src->transform()->localScale());
    for (auto& c : src->components()) {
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
    go->SetActive(src->activeSelf());
    return go;
}

void PlaceRoot(GameObject* go, const Vector3* position, const Quaternion* rotation) {
    if (position) go->transform()->SetPosition(*position);
    if (rotation) go->transform()->SetRotation(*rotation);
}
}  // namespace

// ---- public ----

const std::string& Prefab::name() const {
    static const std::string empty;
    return data_ ? static_cast<const PrefabData*>(data_.get())->name : empty;
}

Prefab Prefab::Load(std::string_view name) {
    auto d = LoadPrefabData(name, true);
    return d ? Prefab(std::static_pointer_cast<const void>(d)) : Prefab();
}

std::shared_ptr<ParsedScene> SceneLoader::ParseSceneText(const std::string& name, const std::string& text) {
    std::string err;
    auto doc = ParseJsonLimited(text, err);
    if (!doc || !doc->is_object()) {
        Fault("scene " + name + ": " + (doc ? std::string("a scene file is one JSON object") : err));
        return nullptr;
    }
    auto s = std::make_shared<ParsedScene>();
    s->name = name;
    s->file = "scenes/" + name + ".json";
    s->root = std::move(*doc);
    if (auto it = s->root.find("settings"); it != s->root.end()) s->settings = *it;
    return s;
}

std::shared_ptr<ParsedScene> SceneLoader::ParseScenePath(const std::string& path) {
    auto text = ReadTextFile(path);
    if (!text) {
        Fault("Cannot read scene file " + path);
        return nullptr;
    }
    std::string stem = std::filesystem::path(path).stem().string();
    auto s = ParseSceneText(stem, *text);
    if (s) s->file = path;
    return s;
}

std::shared_ptr<ParsedScene> SceneLoader::ParseSceneFile(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        Fault("Invalid scene name \"" + name + "\"");
        return nullptr;
    }
    auto path = Resources::ResolvePath("scenes/" + name + ".json");
    if (!path) return nullptr;
    auto text = ReadTextFile(*path);
    if (!text) return nullptr;
    auto s = ParseSceneText(name, *text);
    if (s) s->file = *path;
    return s;
}

std::vector<GameObject*> SceneLoader::Instantiate(const ParsedScene& scene) {
    World& w = World::Get();
    Builder b;
    Scope scope;
    std::vector<GameObject*> roots;
    w.BeginLoading();
    auto it = scene.root.find("objects");
    if (it != scene.root.end()) {
        if (!it->is_array()) {
            Fault(scene.file + ": \"objects\" must be a list");
        } else {
            for (const json& node : *it)
                if (GameObject* go = b.BuildNode(node, nullptr, scope, "", scene.file, 0)) roots.push_back(go);
        }
    }
    for (auto m = scene.root.begin(); m != scene.root.end(); ++m)
        if (m.key() != "objects" && m.key() != "settings" && m.key() != "name")
            Fault(scene.file + ": unknown member \"" + m.key() + "\"");
    b.ResolveAll();
    b.ApplyActive();
    w.EndLoading(roots);
    return roots;
}

GameObject* SceneLoader::InstantiatePrefab(const Prefab& prefab, Transform* parent, const Vector3* position,
                                           const Quaternion* rotation) {
    if (!prefab) {
        Debug::LogError("Instantiate: the prefab is empty");
        return nullptr;
    }
    auto data = std::static_pointer_cast<const PrefabData>(prefab.data());
    World& w = World::Get();
    Builder b;
    Scope scope;
    w.BeginLoading();
    GameObject* go = b.BuildNode(data->root, parent, scope, "", data->file, 0);
    if (go) {
        if (!data->root.contains("name")) go->SetName(data->name);
        PlaceRoot(go, position, rotation);
    }
    b.ResolveAll();
    b.ApplyActive();
    std::vector<GameObject*> roots;
    if (go) roots.push_back(go);
    w.EndLoading(roots);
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
    GameObject* go = CloneNode(original, parent, map, comps);
    go->SetName(original->name() + "(Clone)");
    for (auto& [src, dst] : comps) {
        const TypeInfo* info = src->typeInfo();
        for (auto& f : info->fields()) {
            void* d = f.Get(static_cast<Component*>(dst));
            f.type->copy(d, f.Get(static_cast<Component*>(src)));
            RemapRefs(*f.type, d, map);
        }
    }
    if (position || rotation) {
        PlaceRoot(go, position, rotation);
    } else if (!parent) {
        go->transform()->SetPosition(original->transform()->position());
        go->transform()->SetRotation(original->transform()->rotation());
    }
    w.EndLoading({go});
    return go;
}

void SceneLoader::DefinePrefab(const std::string& name, const std::string& text) {
    std::string err;
    auto doc = ParseJsonLimited(text, err);
    if (!doc || !doc->is_object()) {
        Fault("prefab " + name + ": " + (doc ? std::string("a prefab is one object") : err));
        return;
    }
    auto data = std::make_shared<PrefabData>();
    data->name = name;
    data->file = "prefabs/" + name + ".json";
    data->root = std::move(*doc);
    PrefabCache()[name] = data;
}

void SceneLoader::ClearCache() { PrefabCache().clear(); }
int SceneLoader::faultCount() { return g_faults; }
void SceneLoader::ResetFaultCount() { g_faults = 0; }

int SceneLoader::ValidateAll() {
    namespace fs = std::filesystem;
    int before = g_faults;
    World& w = World::Get();
    auto check = [&](const std::string& kind, const std::string& name) {
        w.BeginLoading();
        std::vector<GameObject*> made;
        if (kind == "scene") {
            auto s = ParseSceneFile(name);
            if (!s) {
                Fault("scenes/" + name + ".json: cannot be read");
            } else {
                Builder b;
                Scope scope;
                if (auto it = s->root.find("objects"); it != s->root.end() && it->is_array())
                    for (const json& node : *it)
                        if (GameObject* go = b.BuildNode(node, nullptr, scope, "", s->file, 0)) made.push_back(go);
                b.ResolveAll();
            }
        } else {
            Prefab p = Prefab::Load(name);
            if (p) {
                // Every prefab file is checked on its own; instances inside it are built too.
                auto data = std::static_pointer_cast<const PrefabData>(p.data());
                Builder b;
                Scope scope;
                if (GameObject* go = b.BuildNode(data->root, nullptr, scope, "", data->file, 0)) made.push_back(go);
                b.ResolveAll();
            }
        }
        // Nothing was woken, so tearing down runs no game code.
        for (GameObject* go : made) Object::Destroy(go);
        w.FlushEndOfFrame();
        w.EndLoading({});
    };
    const std::string& content = Application::contentPath();
    for (const char* sub : {"scenes", "prefabs"}) {
        fs::path dir = fs::path(content) / sub;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
        std::sort(names.begin(), names.end());
        for (auto& n : names) check(std::string(sub) == "scenes" ? "scene" : "prefab", n);
    }
    return g_faults - before;
}
