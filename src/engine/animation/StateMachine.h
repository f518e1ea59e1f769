// The animator's state machine as plain data and logic, with no object model, so that
// transition rules can be exercised directly.
#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "platform/Animation.h"

/// Runtime of one AnimatorController: parameter values, current state, cross-fade.
class AnimatorStateMachine {
public:
    /// Value of one parameter (bools and triggers use b, ints i, floats f).
    struct Value {
        float f = 0;
        int i = 0;
        bool b = false;
    };
    /// One state as it plays.
    struct Playing {
        int state = -1;       ///< state index, -1 when none
        float normalized = 0; ///< loops played so far
    };

    AnimatorStateMachine() = default;
    /// Starts on a controller: defaults and the default state.
    explicit AnimatorStateMachine(std::shared_ptr<const AnimatorController> c) { Reset(std::move(c)); }
    /// Restarts on a controller (null empties the machine).
    void Reset(std::shared_ptr<const AnimatorController> c);
    /// The controller in use.
    const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }

    /// Parameter value by index (unchecked range is the caller's business: use FindParameter).
    Value& value(int index) { return values_[index]; }
    /// Parameter value by index.
    const Value& value(int index) const { return values_[index]; }
    /// Number of parameters.
    int parameterCount() const { return (int)values_.size(); }

    /// Advances by dt seconds (already multiplied by the animator's speed) and takes at most one transition.
    void Update(float dt);

    /// The current (source) state.
    const Playing& current() const { return current_; }
    /// The state being faded in (state -1 when none).
    const Playing& next() const { return next_; }
    /// True while a cross-fade runs.
    bool inTransition() const { return next_.state >= 0; }
    /// Fade length of the running transition.
    float transitionDuration() const { return fadeDuration_; }
    /// Weight of the next state, 0..1.
    float blendWeight() const;
    /// Index of the transition taken most recently (-1 when none or a scripted cross-fade).
    int lastTransition() const { return lastTransition_; }

    /// Effective speed of a state: its speed times its multiplier parameter.
    float StateSpeed(int state) const;
    /// Snapshot of a playing state.
    AnimatorStateInfo Info(const Playing& p) const;
    /// The pose and normalised time of Info(p).
    AnimatorPoseTime PoseTime(const Playing& p) const;

    /// Jumps to a state now (cancels a running fade).
    void Jump(int state, float normalized);
    /// Starts a cross-fade to a state now.
    void Fade(int state, float duration);

    /// True when every condition of a transition holds for the current parameter values.
    bool ConditionsHold(const AnimatorTransition& t) const;
    /// True when the exit time of a transition is reached between normalised times prev and now.
    static bool ExitTimeReached(const AnimatorTransition& t, bool loop, float prev, float now);

private:
    // The state a playing record names, or null when it names none.
    const AnimatorState* StateOf(const Playing& p) const;
    void Advance(Playing& p, float dt, float& prevOut) const;
    bool TryTransitions(float prevCurrent);
    void Take(int index);
    void FinishFade();

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<Value> values_;
    Playing current_;
    Playing next_{-1, 0};
    float fadeDuration_ = 0;
    float fadeElapsed_ = 0;
    int lastTransition_ = -1;
};
