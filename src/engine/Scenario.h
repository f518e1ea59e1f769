// Scenario steps for the headless driver. Each step is a JSON object {"do": "<op>", ...}.
// Systems add their own ops (click, drag, screenshot...) through RegisterScenarioStep.
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// Reads a step's members by type. A member of the wrong type is never used: the first such
/// fault is kept, naming the member, and the step fails with it. Members that are absent give
/// the fallback. Nothing here throws, whatever the file holds.
class StepArgs {
public:
    explicit StepArgs(const nlohmann::json& step) : step_(step) {}
    /// True when the step has the member, whatever its type.
    bool has(const std::string& key) const;
    /// A text member.
    std::string text(const std::string& key, std::string fallback = {});
    /// Any finite number.
    double number(const std::string& key, double fallback);
    /// A finite number within the float range.
    float real(const std::string& key, float fallback);
    /// A whole number within the int range (3 or 3.0).
    int integer(const std::string& key, int fallback);
    /// true or false.
    bool flag(const std::string& key, bool fallback);
    /// The member when it is an object; nullptr when absent or of another type (a fault then).
    const nlohmann::json* object(const std::string& key);
    /// The member when it is a list; nullptr when absent or of another type (a fault then).
    const nlohmann::json* array(const std::string& key);
    /// Records a fault of the step's own, when none was recorded before. A check that records
    /// one fails a waitUntil at once (it would never hold).
    void Fault(std::string text);
    /// The first fault, or nothing.
    const std::optional<std::string>& fault() const { return fault_; }

private:
    const nlohmann::json* Find(const std::string& key) const;
    void Wrong(const std::string& key, const char* want, const nlohmann::json& seen);
    const nlohmann::json& step_;
    std::optional<std::string> fault_;
};

/// A data-folder path from a step's "file" member (fallback when absent). Names that leave the
/// folder ("..", absolute paths) are faults, recorded in args.
std::optional<std::string> DataFilePath(StepArgs& args, const std::string& fallback = {});

/// Runs one frame of a step.
using StepHandler = std::function<StepResult(const nlohmann::json& step, ScenarioContext& ctx)>;
/// A check: nothing when it holds, else what was seen. Usable as a step and inside "waitUntil".
using CheckHandler = std::function<std::optional<std::string>(const nlohmann::json& step)>;

/// Adds a step op.
bool RegisterScenarioStep(const std::string& op, StepHandler handler);
/// Adds a check op (an "expect..." step).
bool RegisterScenarioCheck(const std::string& op, CheckHandler handler);
/// Every step and check op registered, in name order.
std::vector<std::string> ScenarioOps();
/// Finds an object by path from the scene root ("Canvas/Menu/Play"), inactive ones included.
GameObject* FindObjectByPath(std::string_view path);
