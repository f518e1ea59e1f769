// The game's JSON documents on nlohmann-json: its parser fills a JsonValue through the SAX
// interface (faults come back as text, no exception crosses into game code), and its
// ordered writer prints one, so the save file keeps the exact layout it always had.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "platform/Json.h"

using ordered_json = nlohmann::ordered_json;

namespace {
// Largest magnitude that still rounds to a finite float: FLT_MAX plus half its last place.
// ("3.4028235e+38", the written form of FLT_MAX, lies above FLT_MAX itself.)
constexpr double kFloatLimit = 0x1.ffffffp127;

// What items() hands out for a value that is not an array, so it can return a reference in every
// case and loops over it simply do nothing. kNoMembers does the same for members().
const JsonValue::Items kNoItems;
const JsonValue::Members kNoMembers;
}  // namespace

// The parser's builder and the writer's conversion reach the stored alternatives directly.
struct JsonValue::Access {
    // These accessors do not test the type: std::get throws when another alternative is held, so
    // callers check type() first.
    static Items& items(JsonValue& v) { return *std::get<json_detail::Box<Items>>(v.v_); }
    static Members& members(JsonValue& v) { return *std::get<json_detail::Box<Members>>(v.v_); }
    static const std::string& string(const JsonValue& v) {
        return *std::get<json_detail::Box<std::string>>(v.v_);
    }
    static bool boolean(const JsonValue& v) { return std::get<bool>(v.v_); }
    static std::int64_t integer(const JsonValue& v) { return std::get<std::int64_t>(v.v_); }
    static double number(const JsonValue& v) { return std::get<double>(v.v_); }

    // Builds the tree as the parser reports it. Containers on the stack are the last element of
    // their parent, which does not grow until they close, so the pointers stay valid.
    class Builder {
    public:
        explicit Builder(int maxDepth) : maxDepth_(maxDepth) {}

        bool null() { return Place(JsonValue()); }
        bool boolean(bool v) { return Place(JsonValue(v)); }
        bool number_integer(std::int64_t v) { return Place(JsonValue(v)); }
        bool number_unsigned(std::uint64_t v) { return Place(JsonValue(v)); }
        bool number_float(double v, const std::string&) { return Place(JsonValue(v)); }
        bool string(std::string& v) { return Place(JsonValue(std::move(v))); }
        // JSON text has no binary values; the SAX interface merely asks for the function.
        bool binary(ordered_json::binary_t&) { return Place(JsonValue()); }
        bool start_object(std::size_t) { return Open(JsonValue::Object()); }
        // The name waits here until its value is reported. Place then moves it into a new member,
        // or just compares it when the name repeats an earlier one.
        bool key(std::string& k) {
            key_ = std::move(k);
            return true;
        }
        bool end_object() { return Close(); }
        bool start_array(std::size_t) { return Open(JsonValue::Array()); }
        bool end_array() { return Close(); }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
            // "[json.exception.parse_error.101] parse error at line 1, column 5: ..." without the tag.
            std::string what = ex.what();
            if (!what.empty() && what[0] == '[') {
                auto end = what.find("] ");
                if (end != std::string::npos) what.erase(0, end + 2);
            }
            error_ = what;
            return false;
        }

        JsonValue root;
        std::string error_;
        bool tooDeep = false;

    private:
        struct Frame {
            JsonValue* value;
            // Members by name, built once an object is big enough for a linear search to hurt
            // (a hostile file with a million keys in one object).
            std::unordered_map<std::string, std::size_t> index;
        };
        // Objects with fewer members than this are searched name by name; from here on Lookup
        // builds the index and Place keeps it up to date.
        static constexpr std::size_t kIndexFrom = 16;

        // Stores v where the parser stands: as the root, at the end of the open array, or under
        // key_ in the open object. It returns the stored place, which Open pushes as the next
        // frame. A repeated name overwrites the value but keeps the first position:
        // {"a":1,"b":2,"a":3} ends as a = 3, b = 2.
        JsonValue* Place(JsonValue v) {
            if (stack_.empty()) {
                root = std::move(v);
                return &root;
            }
            Frame& f = stack_.back();
            if (f.value->isArray()) {
                auto& items = Access::items(*f.value);
                items.push_back(std::move(v));
                return &items.back();
            }
            auto& members = Access::members(*f.value);
            std::size_t at = Lookup(f, members);
            if (at < members.size()) {
                members[at].value = std::move(v);
                return &members[at].value;
            }
            members.push_back({std::move(key_), std::move(v)});
            // An index is extended, not started, here: one begun at this point would lack the
            // earlier members. The name is read back from the member because key_ has been moved
            // from.
            if (!f.index.empty()) f.index.emplace(members.back().key, members.size() - 1);
            return &members.back().value;
        }
        // Returns the position of key_ among the members, or members.size() when the name is new.
        std::size_t Lookup(Frame& f, const JsonValue::Members& members) {
            if (members.size() < kIndexFrom) {
                for (std::size_t i = 0; i < members.size(); ++i)
                    if (members[i].key == key_) return i;
                return members.size();
            }
            // Built once per object. At the 17th distinct name the object holds 16 members; those
            // are indexed here and Place adds the new one.
            if (f.index.empty())
                for (std::size_t i = 0; i < members.size(); ++i) f.index.emplace(members[i].key, i);
            auto it = f.index.find(key_);
            return it == f.index.end() ? members.size() : it->second;
        }
        bool Open(JsonValue container) {
            // The 1 stands for the container about to open. With maxDepth 2, [[1]] is read and
            // [[[1]]] stops at its third bracket, before anything is placed.
            if ((int)stack_.size() + 1 > maxDepth_) {
                tooDeep = true;
                return false;
            }
            // The frame must point at the container inside its parent, since the local one has
            // been moved away.
            JsonValue* placed = Place(std::move(container));
            stack_.push_back({placed, {}});
            return true;
        }
        bool Close() {
            stack_.pop_back();
            return true;
        }

        int maxDepth_;
        std::vector<Frame> stack_;
        std::string key_;
    };

    // Copies the tree into the library's own document, one level of recursion per level of
    // nesting, so that the library can print it.
    static ordered_json ToOrdered(const JsonValue& v) {
        switch (v.type()) {
            case JsonValue::Type::Null:
                return nullptr;
            case JsonValue::Type::Bool:
                return Access::boolean(v);
            case JsonValue::Type::Int:
                return Access::integer(v);
            case JsonValue::Type::Float:
                return Access::number(v);
            case JsonValue::Type::String:
                return Access::string(v);
            case JsonValue::Type::Array: {
                ordered_json a = ordered_json::array();
                for (const JsonValue& item : v.items()) a.push_back(ToOrdered(item));
                return a;
            }
            case JsonValue::Type::Object: {
                ordered_json o = ordered_json::object();
                // Keys are unique already (Set replaces): append without the writer's own linear search.
                auto& container =
                    static_cast<ordered_json::object_t::Container&>(o.get_ref<ordered_json::object_t&>());
                for (const auto& m : v.members()) container.emplace_back(m.key, ToOrdered(m.value));
                return o;
            }
        }
        return nullptr;
    }
};

// Widening 0.1f directly gives 0.10000000149011612, which would be printed that way. Going through
// the text "0.1" stores the double 0.1 instead. The plain widening in d remains as the result if
// the text cannot be read back.
JsonValue::JsonValue(float v) {
    // The shortest decimal that reads back as this float, then that decimal as a double.
    char buf[64];
    auto written = std::to_chars(buf, buf + sizeof buf, v);
    double d = v;
    std::from_chars(buf, written.ptr, d);
    v_ = d;
}

JsonValue JsonValue::Array() {
    JsonValue v;
    v.v_ = json_detail::Box<Items>(Items{});
    return v;
}

JsonValue JsonValue::Object() {
    JsonValue v;
    v.v_ = json_detail::Box<Members>(Members{});
    return v;
}

// A moved-from variant still holds its old alternative, so the source is reset and reads as null
// afterwards.
JsonValue::JsonValue(JsonValue&& o) noexcept : v_(std::move(o.v_)) {
    o.v_ = std::monostate{};
}

JsonValue& JsonValue::operator=(JsonValue&& o) noexcept {
    // Without this test a self-move would reach the reset below and wipe the value.
    if (this != &o) {
        v_ = std::move(o.v_);
        o.v_ = std::monostate{};
    }
    return *this;
}

const char* JsonValue::TypeName(Type t) {
    switch (t) {
        case Type::Null:
            return "null";
        case Type::Bool:
            return "bool";
        case Type::Int:
            return "int";
        case Type::Float:
            return "float";
        case Type::String:
            return "string";
        case Type::Array:
            return "array";
        case Type::Object:
            return "object";
    }
    return "?";
}

// Like the other As functions, writes out just on Ok, so a caller can preset a default and ignore
// the result.
JsonRead JsonValue::AsBool(bool& out) const {
    if (!isBool()) return JsonRead::WrongType;
    out = Access::boolean(*this);
    return JsonRead::Ok;
}

// A Float is refused even when it is whole: 3.0 gives WrongType, not 3.
JsonRead JsonValue::AsInt(int& out) const {
    if (type() != Type::Int) return JsonRead::WrongType;
    std::int64_t v = Access::integer(*this);
    if (v < INT_MIN || v > INT_MAX) return JsonRead::OutOfRange;
    out = (int)v;
    return JsonRead::Ok;
}

JsonRead JsonValue::AsInt64(std::int64_t& out) const {
    if (type() != Type::Int) return JsonRead::WrongType;
    out = Access::integer(*this);
    return JsonRead::Ok;
}

JsonRead JsonValue::AsFloat(float& out) const {
    double d = 0;
    if (AsDouble(d) != JsonRead::Ok) return JsonRead::WrongType;
    // Tested before the cast, because converting a double outside float's range is undefined.
    // 3.4028235e38 passes and 3.5e38 does not. The limit itself is refused as well: it is a tie,
    // and rounding to even there gives infinity.
    if (!std::isfinite(d) || std::fabs(d) >= kFloatLimit) return JsonRead::OutOfRange;
    out = (float)d;
    return JsonRead::Ok;
}

// Whole numbers are accepted too. Beyond 2^53 they may be rounded: 9007199254740993 comes out as
// 9007199254740992.
JsonRead JsonValue::AsDouble(double& out) const {
    if (type() == Type::Int)
        out = (double)Access::integer(*this);
    else if (type() == Type::Float)
        out = Access::number(*this);
    else
        return JsonRead::WrongType;
    return JsonRead::Ok;
}

JsonRead JsonValue::AsString(std::string& out) const {
    if (!isString()) return JsonRead::WrongType;
    out = Access::string(*this);
    return JsonRead::Ok;
}

// Counts the direct entries of an array or object; everything else, a string included, gives 0.
std::size_t JsonValue::size() const {
    if (isArray()) return items().size();
    if (isObject()) return members().size();
    return 0;
}

const JsonValue::Items& JsonValue::items() const {
    return isArray() ? *std::get<json_detail::Box<Items>>(v_) : kNoItems;
}

// Null both for an index past the end and for a value that is not an array, because items() is
// then empty.
const JsonValue* JsonValue::At(std::size_t index) const {
    const Items& list = items();
    return index < list.size() ? &list[index] : nullptr;
}

// A null value turns into an array first, so pushing 1 onto a fresh value gives [1]. Any other
// non-array is left alone and the item is dropped.
bool JsonValue::Push(JsonValue item) {
    if (isNull()) *this = Array();
    if (!isArray()) return false;
    Access::items(*this).push_back(std::move(item));
    return true;
}

const JsonValue::Members& JsonValue::members() const {
    return isObject() ? *std::get<json_detail::Box<Members>>(v_) : kNoMembers;
}

// Searches in stored order. The pointer leads into the member list, so setting a new key or
// erasing one may invalidate it.
const JsonValue* JsonValue::Find(std::string_view key) const {
    for (const Member& m : members())
        if (m.key == key) return &m.value;
    return nullptr;
}

JsonValue* JsonValue::Find(std::string_view key) {
    // The cast only takes back the const added for the shared search; this object itself is not
    // const.
    return const_cast<JsonValue*>(static_cast<const JsonValue*>(this)->Find(key));
}

// Replacing keeps the member's position and a new name goes to the end, so setting values again
// does not reorder the written text. A null value becomes an object first.
bool JsonValue::Set(std::string key, JsonValue value) {
    if (isNull()) *this = Object();
    if (!isObject()) return false;
    if (JsonValue* existing = Find(key)) {
        *existing = std::move(value);
        return true;
    }
    Access::members(*this).push_back({std::move(key), std::move(value)});
    return true;
}

bool JsonValue::Erase(std::string_view key) {
    if (!isObject()) return false;
    auto& list = Access::members(*this);
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->key == key) {
            list.erase(it);
            return true;
        }
    return false;
}

namespace {
template <class T>
JsonRead ReadMember(const JsonValue& obj, std::string_view key, T& out, JsonRead (JsonValue::*as)(T&) const) {
    // Find returns null for an absent name and for a value that is not an object, so both read as
    // Missing. A member present with the value null gives WrongType.
    const JsonValue* v = obj.Find(key);
    return v ? (v->*as)(out) : JsonRead::Missing;
}
}  // namespace

JsonRead JsonValue::ReadBool(std::string_view key, bool& out) const {
    return ReadMember(*this, key, out, &JsonValue::AsBool);
}
JsonRead JsonValue::ReadInt(std::string_view key, int& out) const {
    return ReadMember(*this, key, out, &JsonValue::AsInt);
}
JsonRead JsonValue::ReadInt64(std::string_view key, std::int64_t& out) const {
    return ReadMember(*this, key, out, &JsonValue::AsInt64);
}
JsonRead JsonValue::ReadFloat(std::string_view key, float& out) const {
    return ReadMember(*this, key, out, &JsonValue::AsFloat);
}
JsonRead JsonValue::ReadDouble(std::string_view key, double& out) const {
    return ReadMember(*this, key, out, &JsonValue::AsDouble);
}
JsonRead JsonValue::ReadString(std::string_view key, std::string& out) const {
    return ReadMember(*this, key, out, &JsonValue::AsString);
}

std::optional<JsonValue> JsonValue::Parse(std::string_view text, std::string* error, int maxDepth) {
    Access::Builder b(maxDepth);
    bool ok = ordered_json::sax_parse(text.begin(), text.end(), &b);
    if (ok) return std::move(b.root);
    // When Open stops the parser for depth, no parse error is reported and error_ is empty, so the
    // reason is made here from the flag.
    if (error) *error = b.tooDeep ? "nesting deeper than " + std::to_string(maxDepth) + " levels" : b.error_;
    return std::nullopt;
}

std::string JsonValue::Dump(int indent) const {
    return Access::ToOrdered(*this).dump(indent, ' ', false, ordered_json::error_handler_t::replace);
}

bool JsonValue::operator==(const JsonValue& o) const {
    // Int 1 and Float 1.0 differ here because their types do. Objects are compared in stored
    // order, so the same members in another order are unequal.
    if (type() != o.type()) return false;
    switch (type()) {
        case Type::Null:
            return true;
        case Type::Bool:
            return Access::boolean(*this) == Access::boolean(o);
        case Type::Int:
            return Access::integer(*this) == Access::integer(o);
        case Type::Float:
            return Access::number(*this) == Access::number(o);
        case Type::String:
            return Access::string(*this) == Access::string(o);
        case Type::Array:
            return items() == o.items();
        case Type::Object:
            return members() == o.members();
    }
    return false;
}
