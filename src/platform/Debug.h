// The engine log: three levels, several sinks.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

/// Severity of a log line.
enum class LogLevel { Info, Warning, Error };

/// The engine log. Message texts are written exactly as given.
class Debug {
public:
    /// Logs information.
    static void Log(std::string_view message);
    /// Logs a warning.
    static void LogWarning(std::string_view message);
    /// Logs an error.
    static void LogError(std::string_view message);
    /// Logs at a level.
    static void Write(LogLevel level, std::string_view message);
    /// A sink receives every line; returns an id for RemoveSink.
    using Sink = std::function<void(LogLevel, std::string_view)>;
    /// Adds a sink.
    static int AddSink(Sink sink);
    /// Removes a sink by id.
    static void RemoveSink(int id);
    /// Turns the stderr sink on or off (on by default).
    static void SetStderr(bool on);
    /// Largest size of the log file by default.
    static constexpr uint64_t kLogFileCap = 4u << 20;
    /// Also appends every line to a file (empty path closes it). The file stays under maxBytes:
    /// when it is full, at open or while writing, it becomes path + ".1" (replacing the older
    /// one) and a new file is started. False, with the reason in why, when it cannot be opened.
    static bool SetLogFile(const std::string& path, std::string* why = nullptr, uint64_t maxBytes = kLogFileCap);
};
