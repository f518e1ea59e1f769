// The one log recorder of the tests: every line logged while it lives, safe to read while a
// worker thread (the analytics check, a loader) is still logging.
#pragma once
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Debug.h"

/// Records every log line from its construction to its destruction.
class LogRecorder {
public:
    /// One recorded line: its level and its text exactly as logged.
    using Line = std::pair<LogLevel, std::string>;

    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    /// A copy of every line so far, in the order logged.
    std::vector<Line> lines() const;
    /// Lines of a level containing text.
    int Count(LogLevel level, const std::string& text) const;
    /// Lines of a level.
    int Count(LogLevel level) const { return Count(level, ""); }
    /// True when a line containing text was logged, at any level.
    bool Logged(const std::string& text) const;
    /// True when a line containing text was logged at this level.
    bool Logged(const std::string& text, LogLevel level) const;
    /// Every line, one per row with its level's letter, for failure messages.
    std::string Dump() const;
    /// Forgets the lines so far.
    void Clear();

private:
    int sink_ = 0;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};
