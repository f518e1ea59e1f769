// Reflection: designer fields and bindable methods of components and plain records,
// registered by name. The scene loader, the validator, SendMessage and UI bindings use it.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"

/// What a reflected value is, for the loader.
enum class ValueKind {
    Bool, Int, Float, String, Enum, Vector2, Vector3, Vector4, Color, Quaternion, Rect,
    ObjectRef,     ///< Ref<GameObject>
    ComponentRef,  ///< Ref<T> for a component type T
    Prefab,        ///< a prefab by name
    Asset,         ///< std::shared_ptr<T> of an asset type (clip, material, sprite, controller, text)
    Array,         ///< std::vector<E>
    Record,        ///< a plain reflected struct
    Event,         ///< UIEvent: a list of target/method/argument bindings
};

/// Names and values of an enum.
struct EnumDesc {
    std::string name;                                        ///< enum type name
    std::vector<std::pair<std::string, int64_t>> members;    ///< member names and values
    /// Value of a member by name.
    bool Lookup(std::string_view member, int64_t& out) const;
    /// Name of a value, or empty text when it has none.
    std::string_view NameOf(int64_t v) const;
    /// Builds from the stringised member list of LONGSHOT_ENUM.
    static EnumDesc Parse(const char* type, const char* names, const int64_t* values, size_t n);
};

/// Enum description of E; specialised by LONGSHOT_ENUM.
template <class E>
const EnumDesc& EnumOf();

/// Text of an enum value ("SplashScreen" for Scenes::SplashScreen).
template <class E>
std::string ToString(E v) {
    return std::string(EnumOf<E>().NameOf((int64_t)v));
}

/// Asset kind tag of an asset type; asset headers specialise it (kind = "audio", "material", ...).
template <class T>
struct AssetTraits;

struct TypeDesc;

/// A bound argument or a value passed to a bindable method.
using Arg = std::variant<std::monostate, bool, int, float, std::string>;

/// Limits of a numeric designer value; every number of a vector or list field is held to them.
struct FieldRange {
    double min = -std::numeric_limits<double>::infinity();  ///< lowest value (-inf: none)
    double max = std::numeric_limits<double>::infinity();   ///< highest value (+inf: none)
    bool minExclusive = false;   ///< min itself is refused
    bool maxExclusive = false;   ///< max itself is refused
    /// True when the field has a limit at all.
    bool limited() const {
        return min != -std::numeric_limits<double>::infinity() || max != std::numeric_limits<double>::infinity();
    }
    /// True when v lies within the limits.
    bool Contains(double v) const {
        if (v != v) return false;
        if (minExclusive ? v <= min : v < min) return false;
        return maxExclusive ? v < max : v <= max;
    }
    /// The limits as a designer reads them ("0 to 1", "at least 0", "above 0 and below 180").
    std::string Describe() const;
};

/// One reflected field.
struct FieldInfo {
    std::string name;                  ///< designer name, letter for letter
    const TypeDesc* type = nullptr;    ///< value description
    void* (*address)(void* owner, const void* accessor) = nullptr;  ///< field address inside owner
    std::shared_ptr<const void> accessor;  ///< member pointer storage used by address
    FieldRange range;                  ///< designer values outside are refused
    std::string unit;                  ///< unit of the value for designers ("kg", "s", "deg"), or empty
    /// Stores a value through the type's setter (null when the field is written directly).
    void (*assign)(void* owner, const void* value, const void* setter) = nullptr;
    std::shared_ptr<const void> setter;    ///< setter storage used by assign
    /// Address of this field inside owner (a Component* for components, the record itself otherwise).
    void* Get(void* owner) const { return address(owner, accessor.get()); }
    /// Stores value (of the field's type) through the setter; only when assign is set.
    void Set(void* owner, const void* value) const { assign(owner, value, setter.get()); }
};

/// One bindable method.
struct MethodInfo {
    std::string name;                 ///< method name
    int argKind = 0;                  ///< index into Arg: 0 none, 1 bool, 2 int, 3 float, 4 string
    /// Calls it with the argument converted to argKind; an argument that does not convert is logged
    /// and the call skipped (false).
    std::function<bool(void* owner, const Arg& arg)> call;
};

/// Reflection data of one component or record type.
struct TypeInfo {
    std::string name;                                   ///< registered name
    const TypeInfo* base = nullptr;                     ///< reflected base type
    bool isComponent = false;                           ///< derives Component
    std::unique_ptr<Component> (*create)() = nullptr;   ///< factory (components)
    std::shared_ptr<void> (*createRecord)() = nullptr;  ///< a default value (plain records)
    uint32_t callbacks = 0;                             ///< overridden callbacks (behaviours)
    bool (*isInstance)(const Component*) = nullptr;     ///< dynamic type test
    void (*reflect)(TypeInfo&) = nullptr;               ///< fills fields and methods once
    /// Fields in order, the base's first.
    const std::vector<FieldInfo>& fields() const;
    /// Methods, the base's first.
    const std::vector<MethodInfo>& methods() const;
    /// Components this one cannot work without on its own object (a walker's NavAgent), the
    /// base's first; the loader reports an object that lacks one.
    const std::vector<const TypeInfo*>& companions() const;
    /// Field by name, searching bases; null when absent.
    const FieldInfo* FindField(std::string_view n) const;
    /// Method by name, searching bases; null when absent.
    const MethodInfo* FindMethod(std::string_view n) const;
    /// True when this type is t or derives it.
    bool IsA(const TypeInfo* t) const;

    mutable std::vector<FieldInfo> fields_;
    mutable std::vector<MethodInfo> methods_;
    mutable std::vector<const TypeInfo*> companions_;
    mutable bool reflected_ = false;
};

/// Value description used by the loader to read and copy a field.
struct TypeDesc {
    ValueKind kind = ValueKind::Int;              ///< what it is
    std::string name;                             ///< readable type name for errors
    const EnumDesc* enumDesc = nullptr;           ///< Enum
    const TypeInfo* target = nullptr;             ///< ComponentRef target type, Record type
    const TypeDesc* element = nullptr;            ///< Array element
    std::string assetKind;                        ///< Asset kind tag
    int enumSize = 4;                             ///< Enum storage size in bytes
    size_t (*arraySize)(const void*) = nullptr;   ///< Array length
    void (*arrayResize)(void*, size_t) = nullptr; ///< Array resize
    void* (*arrayAt)(void*, size_t) = nullptr;    ///< Array element address
    bool (*refSet)(void*, Object*) = nullptr;     ///< ObjectRef/ComponentRef: bind (false on type mismatch)
    Object* (*refGet)(const void*) = nullptr;     ///< ObjectRef/ComponentRef: current target
    void (*assetSet)(void*, std::shared_ptr<void>) = nullptr;  ///< Asset: store
    bool (*assetIsSet)(const void*) = nullptr;                 ///< Asset: true when it holds one
    void (*copy)(void* dst, const void* src) = nullptr;        ///< copies one value
    std::shared_ptr<void> (*duplicate)(const void* src) = nullptr;  ///< a new value equal to src
};

namespace detail {
template <class T>
TypeInfo& MutableTypeInfo();
}

/// Description of a value type; specialised below for every supported field type.
template <class T, class = void>
struct TypeDescOf;

/// The value description of T.
template <class T>
const TypeDesc& DescOf() {
    static const TypeDesc d = [] {
        TypeDesc made = TypeDescOf<T>::Make();
        made.duplicate = [](const void* src) -> std::shared_ptr<void> {
            return std::make_shared<T>(*static_cast<const T*>(src));
        };
        return made;
    }();
    return d;
}

template <class T>
inline void CopyValue(void* d, const void* s) {
    *static_cast<T*>(d) = *static_cast<const T*>(s);
}

#define LONGSHOT_SIMPLE_DESC(T, K, N)                                  \
    template <>                                                        \
    struct TypeDescOf<T> {                                             \
        static TypeDesc Make() {                                       \
            TypeDesc d;                                                \
            d.kind = ValueKind::K;                                     \
            d.name = N;                                                \
            d.copy = &CopyValue<T>;                                    \
            return d;                                                  \
        }                                                              \
    };
LONGSHOT_SIMPLE_DESC(bool, Bool, "bool")
LONGSHOT_SIMPLE_DESC(int, Int, "int")
LONGSHOT_SIMPLE_DESC(float, Float, "float")
LONGSHOT_SIMPLE_DESC(std::string, String, "string")
LONGSHOT_SIMPLE_DESC(Vector2, Vector2, "Vector2")
LONGSHOT_SIMPLE_DESC(Vector3, Vector3, "Vector3")
LONGSHOT_SIMPLE_DESC(Vector4, Vector4, "Vector4")
LONGSHOT_SIMPLE_DESC(Color, Color, "Color")
LONGSHOT_SIMPLE_DESC(Quaternion, Quaternion, "Quaternion")
LONGSHOT_SIMPLE_DESC(Rect, Rect, "Rect")
#undef LONGSHOT_SIMPLE_DESC

template <class E>
struct TypeDescOf<E, std::enable_if_t<std::is_enum_v<E>>> {
    static TypeDesc Make() {
        TypeDesc d;
        d.kind = ValueKind::Enum;
        d.enumDesc = &EnumOf<E>();
        d.name = d.enumDesc->name;
        d.enumSize = sizeof(E);
        d.copy = &CopyValue<E>;
        return d;
    }
};

template <>
struct TypeDescOf<Ref<GameObject>> {
    static TypeDesc Make() {
        TypeDesc d;
        d.kind = ValueKind::ObjectRef;
        d.name = "GameObject";
        d.copy = &CopyValue<Ref<GameObject>>;
        d.refSet = [](void* p, Object* o) {
            auto* go = dynamic_cast<GameObject*>(o);
            if (o && !go) return false;
            *static_cast<Ref<GameObject>*>(p) = Ref<GameObject>(go);
            return true;
        };
        d.refGet = [](const void* p) -> Object* { return static_cast<const Ref<GameObject>*>(p)->get(); };
        return d;
    }
};

template <class T>
struct TypeDescOf<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static TypeDesc Make() {
        TypeDesc d;
        d.kind = ValueKind::ComponentRef;
        d.target = &detail::MutableTypeInfo<T>();
        d.name = "component";
        d.copy = &CopyValue<Ref<T>>;
        d.refSet = [](void* p, Object* o) {
            T* c = dynamic_cast<T*>(o);
            if (o && !c) return false;
            *static_cast<Ref<T>*>(p) = Ref<T>(c);
            return true;
        };
        d.refGet = [](const void* p) -> Object* { return static_cast<const Ref<T>*>(p)->get(); };
        return d;
    }
};

template <class E>
struct TypeDescOf<std::vector<E>> {
    static TypeDesc Make() {
        TypeDesc d;
        d.kind = ValueKind::Array;
        d.element = &DescOf<E>();
        d.name = "array of " + d.element->name;
        d.copy = &CopyValue<std::vector<E>>;
        d.arraySize = [](const void* p) { return static_cast<const std::vector<E>*>(p)->size(); };
        d.arrayResize = [](void* p, size_t n) { static_cast<std::vector<E>*>(p)->resize(n); };
        d.arrayAt = [](void* p, size_t i) -> void* { return &(*static_cast<std::vector<E>*>(p))[i]; };
        return d;
    }
};

template <class T>
struct TypeDescOf<std::shared_ptr<T>, std::void_t<decltype(AssetTraits<T>::kind)>> {
    static TypeDesc Make() {
        TypeDesc d;
        d.kind = ValueKind::Asset;
        d.assetKind = AssetTraits<T>::kind;
        d.name = d.assetKind;
        d.copy = &CopyValue<std::shared_ptr<T>>;
        d.assetSet = [](void* p, std::shared_ptr<void> v) {
            *static_cast<std::shared_ptr<T>*>(p) = std::static_pointer_cast<T>(v);
        };
        d.assetIsSet = [](const void* p) { return *static_cast<const std::shared_ptr<T>*>(p) != nullptr; };
        return d;
    }
};

/// Plain reflected records (types with a static Reflect(Reflector<T>&)).
template <class T>
class Reflector;
template <class T>
struct TypeDescOf<T, std::enable_if_t<!std::is_base_of_v<Component, T> &&
                                      std::is_same_v<decltype(&T::Reflect), void (*)(Reflector<T>&)>>> {
    static TypeDesc Make() {
        TypeDesc d;
        d.kind = ValueKind::Record;
        d.target = &detail::MutableTypeInfo<T>();
        d.name = d.target->name;
        d.copy = &CopyValue<T>;
        return d;
    }
};

namespace detail {
/// Converts a bound or sent argument to a method's parameter type; false when it does not parse as one
/// (a text that is no number, a fraction for an int). No argument converts to false, 0 or "".
bool ArgToBool(const Arg& a, bool& out);
bool ArgToInt(const Arg& a, int& out);
bool ArgToFloat(const Arg& a, float& out);
bool ArgToString(const Arg& a, std::string& out);
/// True when a converts to the parameter type argKind (an index into Arg).
bool ArgConverts(int argKind, const Arg& a);
/// Name of a parameter type by its index into Arg ("none", "bool", "int", "float", "string").
const char* ArgKindName(int argKind);
/// Logs a call skipped because its argument does not convert.
void LogBadArgument(std::string_view type, std::string_view method, std::string_view object, int argKind,
                    const Arg& a);
/// Logs a misuse of a Reflector inside a Reflect function (a limit with no field before it).
void LogReflectMisuse(std::string_view type, std::string_view what);
}  // namespace detail

/// Builds a type's reflection data; used inside each type's static Reflect function.
///
/// One line per field: `.field("mass", &Rigidbody::mass_, &Rigidbody::SetMass).min(0).unit("kg")`.
/// The limits and the unit apply to the field just declared; a field with a setter is stored through it.
template <class T>
class Reflector {
public:
    explicit Reflector(TypeInfo& info) : info_(info) {}
    /// Reflects the base type's fields and methods first.
    template <class B>
    Reflector& base() {
        static_assert(std::is_base_of_v<B, T>);
        info_.base = &detail::MutableTypeInfo<B>();
        return *this;
    }
    /// A designer field written directly.
    template <class M>
    Reflector& field(std::string name, M T::*member) {
        FieldInfo f;
        f.name = std::move(name);
        f.type = &DescOf<M>();
        f.accessor = std::make_shared<M T::*>(member);
        f.address = [](void* owner, const void* acc) -> void* {
            auto mp = *static_cast<M T::* const*>(acc);
            return &(Cast(owner)->*mp);
        };
        info_.fields_.push_back(std::move(f));
        lastField_ = info_.fields_.size() - 1;
        return *this;
    }
    /// A designer field the loader stores through a setter (so the setter's own rules apply).
    template <class M, class P>
    Reflector& field(std::string name, M T::*member, void (T::*set)(P)) {
        static_assert(std::is_same_v<std::remove_cvref_t<P>, M>, "a field's setter takes the field's type");
        field(std::move(name), member);
        FieldInfo& f = info_.fields_.back();
        f.setter = std::make_shared<void (T::*)(P)>(set);
        f.assign = [](void* owner, const void* value, const void* s) {
            auto fn = *static_cast<void (T::* const*)(P)>(s);
            (Cast(owner)->*fn)(*static_cast<const M*>(value));
        };
        return *this;
    }
    /// Limits the field to lo..hi, both allowed.
    Reflector& range(double lo, double hi) { return min(lo).max(hi); }
    /// Limits the field to lo or more.
    Reflector& min(double lo) { return limit(lo, false, true); }
    /// Limits the field to more than lo.
    Reflector& above(double lo) { return limit(lo, true, true); }
    /// Limits the field to hi or less.
    Reflector& max(double hi) { return limit(hi, false, false); }
    /// Limits the field to less than hi.
    Reflector& below(double hi) { return limit(hi, true, false); }
    /// The unit of the field for designers ("kg", "s", "deg", "units/s").
    Reflector& unit(std::string u) {
        if (FieldInfo* f = last("unit")) f->unit = std::move(u);
        return *this;
    }
    /// A component C that this one cannot work without on the same object (`r.needs<NavAgent>()`).
    template <class C>
    Reflector& needs() {
        static_assert(std::is_base_of_v<Component, C>, "a companion is a component");
        info_.companions_.push_back(&detail::MutableTypeInfo<C>());
        lastField_ = SIZE_MAX;
        return *this;
    }
    /// A bindable method with no argument.
    Reflector& method(std::string name, void (T::*fn)()) {
        return add(std::move(name), 0, [fn](void* o, const Arg&) {
            (Cast(o)->*fn)();
            return true;
        });
    }
    /// A bindable method with a bool argument.
    Reflector& method(std::string name, void (T::*fn)(bool)) { return typed<bool>(std::move(name), 1, fn); }
    /// A bindable method with an int argument.
    Reflector& method(std::string name, void (T::*fn)(int)) { return typed<int>(std::move(name), 2, fn); }
    /// A bindable method with a float argument.
    Reflector& method(std::string name, void (T::*fn)(float)) { return typed<float>(std::move(name), 3, fn); }
    /// A bindable method with a text argument.
    Reflector& method(std::string name, void (T::*fn)(std::string)) {
        return typed<std::string>(std::move(name), 4, fn);
    }
    /// A bindable method with a text argument.
    Reflector& method(std::string name, void (T::*fn)(const std::string&)) {
        return typed<std::string>(std::move(name), 4, fn);
    }

private:
    static T* Cast(void* owner) {
        if constexpr (std::is_base_of_v<Component, T>)
            return static_cast<T*>(static_cast<Component*>(owner));
        else
            return static_cast<T*>(owner);
    }
    static bool Convert(const Arg& a, bool& v) { return detail::ArgToBool(a, v); }
    static bool Convert(const Arg& a, int& v) { return detail::ArgToInt(a, v); }
    static bool Convert(const Arg& a, float& v) { return detail::ArgToFloat(a, v); }
    static bool Convert(const Arg& a, std::string& v) { return detail::ArgToString(a, v); }
    template <class V, class F>
    Reflector& typed(std::string name, int kind, F fn) {
        std::string type = info_.name, method = name;
        return add(std::move(name), kind, [fn, kind, type, method](void* o, const Arg& a) {
            V v{};
            if (!Convert(a, v)) {
                std::string object;
                if constexpr (std::is_base_of_v<Component, T>) object = Cast(o)->name();
                detail::LogBadArgument(type, method, object, kind, a);
                return false;
            }
            (Cast(o)->*fn)(v);
            return true;
        });
    }
    Reflector& add(std::string name, int kind, std::function<bool(void*, const Arg&)> fn) {
        info_.methods_.push_back(MethodInfo{std::move(name), kind, std::move(fn)});
        lastField_ = SIZE_MAX;
        return *this;
    }
    FieldInfo* last(std::string_view what) {
        if (lastField_ < info_.fields_.size()) return &info_.fields_[lastField_];
        detail::LogReflectMisuse(info_.name, what);
        return nullptr;
    }
    Reflector& limit(double v, bool exclusive, bool lower) {
        if (FieldInfo* f = last("range")) {
            if (lower) {
                f->range.min = v;
                f->range.minExclusive = exclusive;
            } else {
                f->range.max = v;
                f->range.maxExclusive = exclusive;
            }
        }
        return *this;
    }
    TypeInfo& info_;
    size_t lastField_ = SIZE_MAX;
};

/// The registry of component and record types by name.
class TypeRegistry {
public:
    /// Registered type by name, or null.
    static const TypeInfo* Find(std::string_view name);
    /// Every registered type.
    static std::vector<const TypeInfo*> All();
    /// Adds a type under its name.
    static void Add(TypeInfo* info);
    /// Creates a component by registered name; null when unknown or not a component.
    static std::unique_ptr<Component> Create(std::string_view name);
    /// Calls a reflected method on a component or, for "SetActive", on a game object. False when absent.
    static bool Invoke(Object* target, std::string_view method, const Arg& arg);
};

namespace detail {
template <class T>
TypeInfo& MutableTypeInfo() {
    static TypeInfo info = [] {
        TypeInfo i;
        i.name = typeid(T).name();
        if constexpr (std::is_base_of_v<Component, T>) {
            i.isComponent = true;
            if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
                i.create = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
            i.callbacks = CallbackMask<T>();
            i.isInstance = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
        } else if constexpr (std::is_default_constructible_v<T>) {
            i.createRecord = []() -> std::shared_ptr<void> { return std::make_shared<T>(); };
        }
        if constexpr (requires(Reflector<T>& r) { T::Reflect(r); }) {
            i.reflect = [](TypeInfo& self) {
                Reflector<T> r(self);
                T::Reflect(r);
            };
        }
        return i;
    }();
    return info;
}
template <class T>
const TypeInfo* TypeInfoFor() {
    return &MutableTypeInfo<T>();
}
template <class T>
struct AddComponentNeedsPlatformReflectH {};
/// Registers T under name; used by the registration macros.
template <class T>
bool RegisterType(const char* name) {
    TypeInfo& i = MutableTypeInfo<T>();
    i.name = name;
    TypeRegistry::Add(&i);
    return true;
}
}  // namespace detail

#define LONGSHOT_CONCAT_INNER(a, b) a##b
#define LONGSHOT_CONCAT(a, b) LONGSHOT_CONCAT_INNER(a, b)
/// Registers a component type by its name (place in the type's .cpp file).
#define LONGSHOT_COMPONENT(T) \
    static const bool LONGSHOT_CONCAT(longshot_registered_, __COUNTER__) = ::detail::RegisterType<T>(#T);
/// Registers a plain record type by its name.
#define LONGSHOT_RECORD(T) LONGSHOT_COMPONENT(T)
/// Describes an enum's members by name, after the enum is declared (place in a header).
#define LONGSHOT_ENUM(E, ...)                                                                   \
    template <>                                                                                 \
    inline const EnumDesc& EnumOf<E>() {                                                        \
        static const EnumDesc d = [] {                                                          \
            using enum E;                                                                       \
            const E vals[] = {__VA_ARGS__};                                                     \
            int64_t raw[sizeof(vals) / sizeof(vals[0])];                                        \
            for (size_t i = 0; i < sizeof(vals) / sizeof(vals[0]); ++i) raw[i] = (int64_t)vals[i]; \
            return EnumDesc::Parse(#E, #__VA_ARGS__, raw, sizeof(vals) / sizeof(vals[0]));      \
        }();                                                                                    \
        return d;                                                                               \
    }

/// A designer-made object template, built anew by Instantiate.
class Prefab {
public:
    Prefab() = default;
    /// True when it names a loaded prefab.
    explicit operator bool() const { return data_ != nullptr; }
    /// The prefab's name ("pedestrian_a").
    const std::string& name() const;
    /// Loads content/prefabs/<name>.json (cached); empty with an error logged when missing or broken.
    static Prefab Load(std::string_view name);
    /// Opaque parsed data (engine side).
    const std::shared_ptr<const void>& data() const { return data_; }
    /// Wraps parsed data (engine side).
    explicit Prefab(std::shared_ptr<const void> d) : data_(std::move(d)) {}

private:
    std::shared_ptr<const void> data_;
};
template <>
struct TypeDescOf<Prefab> {
    static TypeDesc Make() {
        TypeDesc d;
        d.kind = ValueKind::Prefab;
        d.name = "prefab";
        d.copy = &CopyValue<Prefab>;
        return d;
    }
};

/// One binding of a UI event: a target object or component, a method and an optional argument.
struct EventCall {
    ObjectHandle target;  ///< component or game object
    std::string method;   ///< reflected method name ("SetActive" for game objects)
    Arg arg;              ///< bound argument; monostate passes the event's own value
};

/// A UI event: designer bindings plus listeners added in code.
class UIEvent {
public:
    /// Runs every binding and listener.
    void Invoke() const { Invoke(Arg{}); }
    /// Runs every binding and listener; bindings without their own argument receive value.
    void Invoke(const Arg& value) const;
    /// Adds a code listener.
    void AddListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
    /// Removes the code listeners (designer bindings stay).
    void RemoveAllListeners() { listeners_.clear(); }
    /// Designer bindings.
    std::vector<EventCall> calls;

private:
    std::vector<std::function<void()>> listeners_;
};
template <>
struct TypeDescOf<UIEvent> {
    static TypeDesc Make() {
        TypeDesc d;
        d.kind = ValueKind::Event;
        d.name = "event";
        d.copy = &CopyValue<UIEvent>;
        return d;
    }
};
