// Scenario steps for the headless driver. Each step is a JSON object {"do": "<op>", ...}.
// Systems add their own ops (click, drag, screenshot...) through RegisterScenarioStep.
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

class GameObject;

/// State of the step being run.
struct ScenarioContext {
    std::string file;              ///< scenario file
    int stepIndex = 0;             ///< 1-based step number
    uint64_t startFrame = 0;       ///< frame the step began
    double startTime = 0;          ///< game time the step began
    double startRealtime = 0;      ///< real time the step began
    int callCount = 0;             ///< how many frames this step has been run (0 on the first)
    nlohmann::json scratch;        ///< free storage for multi-frame steps
};

/// Outcome of running a step for one frame.
struct StepResult {
    enum Status { Done, Running, Failed } status = Done;
    std::string message;  ///< what was seen, for failures
    static StepResult Ok() { return {Done, {}}; }
    static StepResult Again() { return {Running, {}}; }
    static StepResult Fail(std::string m) { return {Failed, std::move(m)}; }
};

/// Runs one frame of a step.
using StepHandler = std::function<StepResult(const nlohmann::json& step, ScenarioContext& ctx)>;
/// A check: nothing when it holds, else what was seen. Usable as a step and inside "waitUntil".
using CheckHandler = std::function<std::optional<std::string>(const nlohmann::json& step)>;

/// Adds a step op.
bool RegisterScenarioStep(const std::string& op, StepHandler handler);
/// Adds a check op (an "expect..." step).
bool RegisterScenarioCheck(const std::string& op, CheckHandler handler);
/// Finds an object by path from the scene root ("Canvas/Menu/Play"), inactive ones included.
GameObject* FindObjectByPath(std::string_view path);
