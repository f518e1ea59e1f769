/*
 * Turns a stored picture number into a sprite, falling back to picture 0 or to none, and remembers
 * which misses were already reported.
 */
#include "menus/ProfilePictures.h"

#include <set>

#include "core/GameSession.h"
#include "platform/Debug.h"
#include "platform/UI.h"

namespace {
// The set is built on the first call, so it is usable whatever order static objects are
// initialized in.
std::set<std::string>& Warned() {
    static std::set<std::string> warned;
    return warned;
}
const bool inSession = GameSession::Register("ProfilePictures warnings", [] { Warned().clear(); });
}  // namespace

namespace ProfilePictures {
bool Holds(const List& pictures, int number) { return number >= 0 && number < (int)pictures.size(); }

std::shared_ptr<const Sprite> Pick(const List& pictures, int number, const std::string& listName) {
    (void)inSession;
    if (Holds(pictures, number)) return pictures[number];
    // Keyed by list and number, so number 7 missing from two lists warns twice, once per list.
    if (Warned().insert(listName + "#" + std::to_string(number)).second)
        Debug::LogWarning(listName + " has no picture " + std::to_string(number) + " (it holds " +
                          std::to_string(pictures.size()) + "); " +
                          (pictures.empty() ? std::string("none is shown") : std::string("picture 0 is shown")));
    return pictures.empty() ? nullptr : pictures[0];
}
}  // namespace ProfilePictures
