#include "engine/core/Json.h"

#include "platform/Files.h"

#include <utility>
#include <vector>

namespace {
// Builds the document from the parser's events and stops at the first level too deep. The
// library's own depth hook (a parse callback) rescans an object's members at every closing
// brace, which made a list of a hundred thousand objects take minutes; this stays linear.
template <class J>
class LimitedDocument {
public:
    using number_integer_t = typename J::number_integer_t;
    using number_unsigned_t = typename J::number_unsigned_t;
    using number_float_t = typename J::number_float_t;
    using string_t = typename J::string_t;
    using binary_t = typename J::binary_t;

    explicit LimitedDocument(int maxDepth) : maxDepth_(maxDepth) {}

    bool null() { return Put(J(nullptr)); }
    bool boolean(bool v) { return Put(J(v)); }
    bool number_integer(number_integer_t v) { return Put(J(v)); }
    bool number_unsigned(number_unsigned_t v) { return Put(J(v)); }
    bool number_float(number_float_t v, const string_t&) { return Put(J(v)); }
    bool string(string_t& v) { return Put(J(std::move(v))); }
    bool binary(binary_t& v) { return Put(J::binary(std::move(v))); }
    bool start_object(std::size_t) { return Open(J::object()); }
    bool start_array(std::size_t) { return Open(J::array()); }
    bool key(string_t& k) {
        // A member named twice keeps its last value, as the library's own parser does.
        member_ = &(*open_.back())[k];
        return true;
    }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const typename J::exception& e) {
        error_ = e.what();
        return false;
    }

    J root;
    bool tooDeep() const { return tooDeep_; }
    const std::string& error() const { return error_; }

private:
    // Where the next value goes: the root, the end of the open array, or the member just named.
    J* Slot() {
        if (open_.empty()) return &root;
        J& top = *open_.back();
        if (top.is_array()) {
            top.push_back(J());
            return &top.back();
        }
        return member_;
    }
    bool Put(J v) {
        *Slot() = std::move(v);
        return true;
    }
    bool Open(J v) {
        if ((int)open_.size() >= maxDepth_) {
            tooDeep_ = true;
            return false;
        }
        J* slot = Slot();
        *slot = std::move(v);
        // Only the innermost open value grows, so pointers to the outer ones stay valid.
        open_.push_back(slot);
        return true;
    }
    bool Close() {
        open_.pop_back();
        return true;
    }
    int maxDepth_;
    std::vector<J*> open_;
    J* member_ = nullptr;
    bool tooDeep_ = false;
    std::string error_;
};

template <class J>
std::optional<J> ParseLimited(std::string_view text, std::string& error, int maxDepth) {
    LimitedDocument<J> doc(maxDepth);
    if (J::sax_parse(text.begin(), text.end(), &doc)) return std::move(doc.root);
    if (doc.tooDeep())
        error = "nesting deeper than " + std::to_string(maxDepth) + " levels";
    else
        error = doc.error().empty() ? std::string("invalid JSON") : doc.error();
    return std::nullopt;
}
}  // namespace

std::optional<nlohmann::json> ParseContentJson(std::string_view text, std::string& error) {
    if (text.size() > kContentMaxBytes) {
        error = std::to_string(text.size()) + " bytes is over the limit of " + std::to_string(kContentMaxBytes >> 20) +
                " MiB for a content file";
        return std::nullopt;
    }
    return ParseLimited<nlohmann::json>(text, error, kContentMaxDepth);
}

std::optional<nlohmann::json> ParseJsonLimited(const std::string& text, std::string& error, int maxDepth) {
    return ParseLimited<nlohmann::json>(text, error, maxDepth);
}

std::optional<nlohmann::ordered_json> ParseOrderedJsonLimited(const std::string& text, std::string& error,
                                                              int maxDepth) {
    return ParseLimited<nlohmann::ordered_json>(text, error, maxDepth);
}

std::optional<std::string> ReadTextFile(const std::string& path) {
    FileText file = Files::ReadRegular(path, kMaxContentFileBytes);
    if (!file.ok()) return std::nullopt;
    return std::move(file.text);
}

bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error) {
    return AtomicFile::Write(path, data, &error);
}
