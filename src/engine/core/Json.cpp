#include "engine/core/Json.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error) {
    namespace fs = std::filesystem;
    fs::path target(path);
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + tmp + ": " + std::strerror(errno);
        return false;
    }
    size_t off = 0;
    bool ok = true;
    while (off < data.size()) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot write " + tmp + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        off += (size_t)n;
    }
    if (ok && ::fsync(fd) != 0) {
        error = "cannot flush " + tmp + ": " + std::strerror(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = "cannot close " + tmp + ": " + std::strerror(errno);
        ok = false;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}
