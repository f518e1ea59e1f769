// Runs a scenario file's steps, one frame at a time, from the frame's input phase (engine side).
#pragma once
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Debug.h"

/// The scenario driver.
class ScenarioRunner {
public:
    /// The one driver.
    static ScenarioRunner& Get();
    /// Loads a scenario file; launch is 1-based for files with several launches. False on error.
    bool Load(const std::string& file, int launch);
    /// Loads steps directly (tests).
    void LoadSteps(const nlohmann::json& steps, const std::string& label);
    /// True while steps remain.
    bool active() const { return active_; }
    /// True once a step failed.
    bool failed() const { return failed_; }
    /// True when every step passed.
    bool passed() const { return loaded_ && !active_ && !failed_; }
    /// What the failed step saw, as reported ("step 3 (wait) failed: ..."); empty while none failed.
    const std::string& failure() const { return failure_; }
    /// Number of launches in the loaded file.
    int launchCount() const { return launchCount_; }
    /// Scene named by the file ("scene"), or empty.
    const std::string& startScene() const { return startScene_; }
    /// Runs steps until one needs more frames (called at the start of each frame).
    void Tick();
    /// Every log line seen since start-up (a copy: lines may arrive from a worker thread).
    std::vector<std::pair<LogLevel, std::string>> logLines() const {
        std::lock_guard<std::mutex> lock(linesMutex_);
        return lines_;
    }
    /// Starts capturing log lines.
    void CaptureLog();
    /// Stops capturing log lines (those captured so far are kept).
    void StopCapturingLog();

private:
    std::string file_;
    nlohmann::json steps_;
    size_t index_ = 0;
    bool active_ = false, failed_ = false, loaded_ = false;
    int launchCount_ = 1;
    std::string startScene_;
    std::string failure_;
    int sink_ = 0;
    std::vector<std::pair<LogLevel, std::string>> lines_;
    mutable std::mutex linesMutex_;
    nlohmann::json scratch_;
    uint64_t stepStartFrame_ = 0;
    double stepStartTime_ = 0, stepStartReal_ = 0;
    int callCount_ = 0;
};
