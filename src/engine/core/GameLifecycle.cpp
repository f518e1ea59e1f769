/*
 * Keeps the callbacks a game registers in one function-local static and lets the engine side run
 * them. Registration goes through the GameLifecycle functions, which log and refuse an empty
 * callable; the GameLifecycleRunner functions then read the same record. Start walks its list
 * forwards and Stop walks its own backwards, with one shared flag deciding whether either has work
 * to do. No lock guards the record.
 */
#include <string>
#include <utility>
#include <vector>

#include "engine/core/GameLifecycleRunner.h"
#include "platform/Debug.h"
#include "platform/GameLifecycle.h"

namespace {
struct Steps {
    std::vector<std::function<void()>> start;
    std::vector<std::function<void()>> stop;
    bool started = false;
    // A single slot, so a later registration replaces the earlier one, while start, stop and
    // checks grow with each call.
    std::function<std::string(int, int)> directMission;
    std::function<bool(bool)> autoPlay;
    std::string autoPlayGoal;
    std::vector<std::function<int()>> checks;
};

// Filled during static initialisation, so it must exist before the first registration.
Steps& Registry() {
    static Steps steps;
    return steps;
}

bool Add(std::vector<std::function<void()>>& list, std::function<void()> step, const char* kind) {
    if (!step) {
        Debug::LogError(std::string("GameLifecycle: an empty ") + kind + " step was registered; it is ignored");
        return false;
    }
    list.push_back(std::move(step));
    return true;
}
}  // namespace

bool GameLifecycle::OnStart(std::function<void()> step) { return Add(Registry().start, std::move(step), "start"); }

bool GameLifecycle::OnDirectMission(std::function<std::string(int level, int rifle)> handler) {
    if (!handler) {
        Debug::LogError("GameLifecycle: an empty direct-mission handler was set; it is ignored");
        return false;
    }
    Registry().directMission = std::move(handler);
    return true;
}

bool GameLifecycle::OnAutoPlay(std::function<bool(bool drive)> handler) {
    if (!handler) {
        Debug::LogError("GameLifecycle: an empty autoplay handler was set; it is ignored");
        return false;
    }
    Registry().autoPlay = std::move(handler);
    return true;
}

bool GameLifecycleRunner::AutoPlay(bool drive) {
    Steps& steps = Registry();
    if (!steps.autoPlay) {
        Debug::LogError("GameLifecycle: the game has no autoplay bot");
        return false;
    }
    return steps.autoPlay(drive);
}

// Returns the stored string by reference, so a caller that keeps the reference sees later
// SetAutoPlayGoal calls; it is empty until one is made.
const std::string& GameLifecycle::AutoPlayGoal() { return Registry().autoPlayGoal; }

void GameLifecycleRunner::SetAutoPlayGoal(std::string goal) { Registry().autoPlayGoal = std::move(goal); }

bool GameLifecycle::OnValidate(std::function<int()> check) {
    if (!check) {
        Debug::LogError("GameLifecycle: an empty content check was registered; it is ignored");
        return false;
    }
    Registry().checks.push_back(std::move(check));
    return true;
}

int GameLifecycleRunner::Validate() {
    int faults = 0;
    // The counts are summed in registration order, so a check that finds nothing must return 0;
    // with no checks registered the result is 0.
    for (const auto& check : Registry().checks) faults += check();
    return faults;
}

std::string GameLifecycleRunner::DirectMission(int level, int rifle) {
    Steps& steps = Registry();
    if (!steps.directMission) {
        Debug::LogError("GameLifecycle: the game has no direct mission start");
        return {};
    }
    return steps.directMission(level, rifle);
}

bool GameLifecycle::OnStop(std::function<void()> step) { return Add(Registry().stop, std::move(step), "stop"); }

void GameLifecycleRunner::Start() {
    Steps& steps = Registry();
    if (steps.started) return;
    steps.started = true;  // set first: a step that asks to start again must not run the list twice
    // By index: a step may register another one, which then runs in this pass.
    for (size_t i = 0; i < steps.start.size(); ++i) {
        // Copied out before the call: a step that registers another can make the vector
        // reallocate, which would destroy the function while it runs.
        std::function<void()> step = steps.start[i];
        step();
    }
}

void GameLifecycleRunner::Stop() {
    Steps& steps = Registry();
    if (!steps.started) return;
    // Cleared before the steps run, so a stop step that calls Stop again returns at once.
    steps.started = false;
    // Walks a copy, so a step registered meanwhile cannot invalidate the iterators and first runs
    // at the next Stop. Steps registered as A, B, C run as C, B, A.
    std::vector<std::function<void()>> stop = steps.stop;
    for (auto it = stop.rbegin(); it != stop.rend(); ++it) (*it)();
}

bool GameLifecycleRunner::started() { return Registry().started; }
