/*
 * Lets the set's insert result decide whether a text is new and gets logged.
 */
#include "menus/OnceLog.h"

#include "platform/Debug.h"

bool OnceLog::Warn(const std::string& text) {
    if (!said_.insert(text).second) return false;
    Debug::LogWarning(text);
    return true;
}
