#include "core/GameSession.h"

#include <utility>
#include <vector>

#include "platform/Debug.h"

namespace {
struct Entry {
    std::string name;
    std::function<void()> reset;
};

// Filled during static initialisation, so it must exist before the first registration.
std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}
}  // namespace

bool GameSession::Register(std::string name, std::function<void()> reset) {
    if (!reset) {
        Debug::LogError("GameSession: " + name + " registered without a reset; it is ignored");
        return false;
    }
    Entries().push_back({std::move(name), std::move(reset)});
    return true;
}

void GameSession::Reset() {
    // A copy: a reset that registers another piece must not invalidate the walk.
    const std::vector<Entry> entries = Entries();
    for (const Entry& e : entries) e.reset();
}
