#include "engine/core/Json.h"

#include "platform/Files.h"

#include <utility>

namespace {
template <class J>
std::optional<J> ParseLimited(const std::string& text, std::string& error, int maxDepth) {
    bool tooDeep = false;
    typename J::parser_callback_t cb = [&](int depth, typename J::parse_event_t, J&) {
        if (depth > maxDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    J j = J::parse(text, cb, /*allow_exceptions=*/false);
    if (tooDeep) {
        error = "nesting deeper than " + std::to_string(maxDepth) + " levels";
        return std::nullopt;
    }
    if (j.is_discarded()) {
        // Parse again with exceptions for a message with the position.
        try {
            (void)J::parse(text);
            error = "invalid JSON";
        } catch (const std::exception& e) {
            error = e.what();
        }
        return std::nullopt;
    }
    return j;
}
}  // namespace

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
