// Warnings about designer data that a screen meets again on every refresh: each text is
// logged the first time only, so the log names the fault without repeating it every frame.
#pragma once
#include <set>
#include <string>

/// Logs each warning text once for the lifetime of the owner.
class OnceLog {
public:
    /// Logs text as a warning unless it was logged before; true when it was logged now.
    bool Warn(const std::string& text);

private:
    std::set<std::string> said_;
};
