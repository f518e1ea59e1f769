// JSON documents for game code: a value tree with member order kept, a parser that reports
// faults as text, typed reads that tell a missing member from a wrong-typed one, and a
// pretty-printing writer. The save file is read and written with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

/// What a typed read found. The target is written only on Ok.
enum class JsonRead {
    Ok,          ///< present with the asked type, value stored
    Missing,     ///< no such member (or the value read from is not an object)
    WrongType,   ///< present with another JSON type
    OutOfRange,  ///< a number that does not fit the asked type
};

/// Deepest nesting of arrays and objects Parse accepts by default (the outermost one counts 1).
constexpr int kJsonDefaultMaxDepth = 64;

namespace json_detail {
/// An owning pointer that copies what it points to: keeps a JsonValue to 16 bytes while
/// strings, arrays and objects stay values.
template <class T>
class Box {
public:
    explicit Box(T v) : p_(new T(std::move(v))) {}
    Box(const Box& o) : p_(new T(*o.p_)) {}
    Box(Box&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Box& operator=(const Box& o) {
        if (this != &o) {
            T* copy = new T(*o.p_);
            delete p_;
            p_ = copy;
        }
        return *this;
    }
    Box& operator=(Box&& o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Box() { delete p_; }
    T& operator*() const { return *p_; }

private:
    T* p_;
};
}  // namespace json_detail

/// One JSON value: null, true/false, an integer, a floating-point number, a text, an array
/// or an object whose members keep the order they were added or read in.
class JsonValue {
public:
    enum class Type { Null, Bool, Int, Float, String, Array, Object };
    struct Member;
    using Items = std::vector<JsonValue>;
    using Members = std::vector<Member>;

    /// Null.
    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool v) : v_(v) {}
    /// Any integer type; an unsigned value beyond the 64-bit signed range becomes a float.
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) JsonValue(I v) {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(std::int64_t)) {
            if (v > static_cast<std::uint64_t>(INT64_MAX)) {
                v_ = static_cast<double>(v);
                return;
            }
        }
        v_ = static_cast<std::int64_t>(v);
    }
    JsonValue(double v) : v_(v) {}
    /// A float is written as the shortest decimal that reads back as the same float ("0.1"),
    /// not as its widened double ("0.10000000149011612").
    JsonValue(float v);
    JsonValue(std::string v) : v_(json_detail::Box<std::string>(std::move(v))) {}
    JsonValue(const char* v) : JsonValue(std::string(v ? v : "")) {}
    JsonValue(std::string_view v) : JsonValue(std::string(v)) {}
    /// An empty array.
    static JsonValue Array();
    /// An empty object.
    static JsonValue Object();

    JsonValue(const JsonValue&) = default;
    JsonValue& operator=(const JsonValue&) = default;
    /// A moved-from value is null.
    JsonValue(JsonValue&& o) noexcept;
    JsonValue& operator=(JsonValue&& o) noexcept;
    ~JsonValue() = default;

    Type type() const { return Type(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    /// Int or Float.
    bool isNumber() const { return type() == Type::Int || type() == Type::Float; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }
    /// "null", "bool", "int", "float", "string", "array" or "object", for messages.
    static const char* TypeName(Type t);

    // Reads of this value. Int takes an integer within the int range (4.0 and 4.5 are
    // floats, so the wrong type); Float takes any number within the float range.
    JsonRead AsBool(bool& out) const;
    JsonRead AsInt(int& out) const;
    JsonRead AsInt64(std::int64_t& out) const;
    JsonRead AsFloat(float& out) const;
    JsonRead AsDouble(double& out) const;
    JsonRead AsString(std::string& out) const;

    /// Items of an array, members of an object; 0 for anything else.
    std::size_t size() const;
    /// An array's items (empty for anything else).
    const Items& items() const;
    /// An item by index; null when this is not an array or the index is past the end.
    const JsonValue* At(std::size_t index) const;
    /// Appends to an array (a null becomes an empty array first); false for other types.
    bool Push(JsonValue item);

    /// An object's members in order (empty for anything else).
    const Members& members() const;
    /// A member by name; null when absent or when this is not an object.
    const JsonValue* Find(std::string_view key) const;
    JsonValue* Find(std::string_view key);
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    /// Sets a member: replaces the value in its place, or appends it (a null becomes an empty
    /// object first); false for other types.
    bool Set(std::string key, JsonValue value);
    /// Removes a member; false when there was none.
    bool Erase(std::string_view key);

    // Reads of a member: Missing when the member is absent or this is not an object.
    JsonRead ReadBool(std::string_view key, bool& out) const;
    JsonRead ReadInt(std::string_view key, int& out) const;
    JsonRead ReadInt64(std::string_view key, std::int64_t& out) const;
    JsonRead ReadFloat(std::string_view key, float& out) const;
    JsonRead ReadDouble(std::string_view key, double& out) const;
    JsonRead ReadString(std::string_view key, std::string& out) const;

    /// Parses a whole text. On a syntax fault, invalid UTF-8, or nesting deeper than maxDepth
    /// it returns nothing and, when error is given, says what and where. A member named twice
    /// keeps its first place and its last value. Integers beyond the 64-bit range read as floats.
    static std::optional<JsonValue> Parse(std::string_view text, std::string* error = nullptr,
                                          int maxDepth = kJsonDefaultMaxDepth);
    /// The text of this value: indent < 0 on one line; otherwise one item or member per line,
    /// indented by that many spaces per level, with no newline at the end. Texts are written
    /// as the UTF-8 they hold (an invalid byte becomes U+FFFD); a non-finite number as null.
    std::string Dump(int indent = -1) const;

    /// Same type and value, members compared in order (1 and 1.0 differ).
    bool operator==(const JsonValue& o) const;

private:
    struct Access;  // the engine's parser and writer
    friend struct Access;
    std::variant<std::monostate, bool, std::int64_t, double, json_detail::Box<std::string>,
                 json_detail::Box<Items>, json_detail::Box<Members>>
        v_;
};

/// A member of an object.
struct JsonValue::Member {
    std::string key;
    JsonValue value;
    bool operator==(const Member& o) const { return key == o.key && value == o.value; }
};
