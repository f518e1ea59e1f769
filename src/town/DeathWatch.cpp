/*
 * Tests a required reference and logs its absence once; the caller keeps the reported flag, so
 * references with separate flags each get their own line.
 */
#include "town/DeathWatch.h"

#include <string>

#include "platform/Debug.h"

bool RequireReference(bool isSet, bool& reported, const Component& owner, std::string_view type,
                      std::string_view field, std::string_view consequence) {
    if (isSet) return true;
    if (!reported) {
        reported = true;
        Debug::LogError(std::string(type) + " on '" + owner.name() + "': " + std::string(field) +
                        " is not set; " + std::string(consequence));
    }
    return false;
}
