/*
 * Keeps a mutex-guarded list of log lines, filled by a sink registered with Debug, and answers
 * queries from a copy of that list.
 */
#include "support/LogRecorder.h"

LogRecorder::LogRecorder() {
    sink_ = Debug::AddSink([this](LogLevel level, std::string_view message) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(level, std::string(message));
    });
}

// The sink's lambda holds this, so it has to be unregistered before the members are destroyed.
LogRecorder::~LogRecorder() { Debug::RemoveSink(sink_); }

std::vector<LogRecorder::Line> LogRecorder::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

int LogRecorder::Count(LogLevel level, const std::string& text) const {
    int n = 0;
    // The loop walks a copy, so mutex_ is free while it searches; an empty text matches every line
    // of the level.
    for (const auto& [l, m] : lines())
        if (l == level && m.find(text) != std::string::npos) ++n;
    return n;
}

bool LogRecorder::Logged(const std::string& text) const {
    for (const auto& [l, m] : lines())
        if (m.find(text) != std::string::npos) return true;
    return false;
}

bool LogRecorder::Logged(const std::string& text, LogLevel level) const { return Count(level, text) > 0; }

std::string LogRecorder::Dump() const {
    std::string out;
    for (const auto& [l, m] : lines())
        out += (l == LogLevel::Error ? "E " : l == LogLevel::Warning ? "W " : "I ") + m + "\n";
    return out;
}

void LogRecorder::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}
