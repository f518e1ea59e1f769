/*
 * Plays one animator controller: it holds the parameter values, the current state and, during a
 * cross-fade, the state being faded in. Reset comes first and sizes the values to the controller's
 * parameters. Update then moves the playing states forward and, when no fade is left running,
 * looks for a transition to take. Transitions and scripted calls both end in Fade or Jump, which
 * together with FinishFade keep the current state, next state and fade times consistent.
 */
#include "engine/animation/StateMachine.h"

#include <cmath>

void AnimatorStateMachine::Reset(std::shared_ptr<const AnimatorController> c) {
    controller_ = std::move(c);
    values_.clear();
    current_ = {-1, 0};
    next_ = {-1, 0};
    fadeDuration_ = fadeElapsed_ = 0;
    lastTransition_ = -1;
    if (!controller_) return;
    values_.resize(controller_->parameters.size());
    for (size_t i = 0; i < values_.size(); ++i) {
        const AnimatorParameter& p = controller_->parameters[i];
        values_[i].f = p.defaultFloat;
        values_[i].i = p.defaultInt;
        values_[i].b = p.defaultBool;
    }
    if (!controller_->states.empty()) {
        int s = controller_->defaultState;
        // An index outside the list falls back to the first state.
        current_.state = (s >= 0 && s < (int)controller_->states.size()) ? s : 0;
    }
}

// An invalid state has speed 0. Otherwise a speed of 1.5 with an Int parameter at 2 gives 3;
// without a parameter the factor is 1.
float AnimatorStateMachine::StateSpeed(int state) const {
    if (!controller_ || state < 0 || state >= (int)controller_->states.size()) return 0;
    const AnimatorState& s = controller_->states[state];
    float mult = 1;
    if (s.speedParameter >= 0 && s.speedParameter < (int)values_.size()) {
        const Value& v = values_[s.speedParameter];
        mult = controller_->parameters[s.speedParameter].type == AnimatorParameterType::Int ? (float)v.i : v.f;
    }
    return s.speed * mult;
}

void AnimatorStateMachine::Advance(Playing& p, float dt, float& prevOut) const {
    prevOut = p.normalized;
    if (p.state < 0) return;
    const AnimatorState& s = controller_->states[p.state];
    // Time is counted in loops and not wrapped, so 2.3 is 30% into the third loop. With dt 0.1,
    // speed 2 and length 0.5 it grows by 0.4.
    p.normalized += dt * StateSpeed(p.state) / s.length;
    // A state played backwards rests at its start rather than going negative.
    if (p.normalized < 0) p.normalized = 0;
}

float AnimatorStateMachine::blendWeight() const {
    if (!inTransition()) return 0;
    if (fadeDuration_ <= 0) return 1;
    float w = fadeElapsed_ / fadeDuration_;
    return w < 0 ? 0 : (w > 1 ? 1 : w);
}

void AnimatorStateMachine::Update(float dt) {
    if (!controller_ || current_.state < 0) return;
    float prevCurrent = 0;
    Advance(current_, dt, prevCurrent);
    if (inTransition()) {
        float prevNext = 0;
        Advance(next_, dt, prevNext);
        // A negative dt can move the states back but never the fade.
        if (dt > 0) fadeElapsed_ += dt;
        // No transition is tried while a fade is unfinished, so only a scripted Jump or Fade can
        // interrupt it.
        if (fadeElapsed_ < fadeDuration_) return;
        FinishFade();
        // The faded-in state may leave again in the same frame (its exit time may already be due).
        prevCurrent = prevNext;
    }
    TryTransitions(prevCurrent);
}

bool AnimatorStateMachine::ExitTimeReached(const AnimatorTransition& t, bool loop, float prev, float now) {
    const float e = t.exitTime;
    // Here the exit stays open once reached: a transition held back by its conditions can still
    // fire in a later frame.
    if (!loop || e >= 1) return now >= e;
    // A looping state offers an exit below 1 once per loop, in the frame that passes it.
    float a = prev - e, b = now - e;
    if (b < 0) return false;
    if (a < 0) return true;
    // Each whole number crossed is one more pass of the exit point. With exit time 0.25, going
    // from 1.2 to 1.3 moves a and b from 0.95 to 1.05, so it is reached; from 1.3 to 1.4 it is
    // not.
    return std::floor(b) > std::floor(a);
}

// An empty list holds, which lets a transition fire on its exit time alone.
bool AnimatorStateMachine::ConditionsHold(const AnimatorTransition& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        if (c.parameter < 0 || c.parameter >= (int)values_.size()) return false;
        const Value& v = values_[c.parameter];
        const AnimatorParameterType type = controller_->parameters[c.parameter].type;
        float num = 0;
        switch (type) {
            case AnimatorParameterType::Float: num = v.f; break;
            case AnimatorParameterType::Int: num = (float)v.i; break;
            case AnimatorParameterType::Bool:
            case AnimatorParameterType::Trigger: num = v.b ? 1.0f : 0.0f; break;
        }
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If: ok = num != 0; break;
            case AnimatorConditionMode::IfNot: ok = num == 0; break;
            case AnimatorConditionMode::Greater: ok = num > c.threshold; break;
            case AnimatorConditionMode::Less: ok = num < c.threshold; break;
            case AnimatorConditionMode::Equals: ok = num == c.threshold; break;
            case AnimatorConditionMode::NotEqual: ok = num != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

bool AnimatorStateMachine::TryTransitions(float prevCurrent) {
    const auto& ts = controller_->transitions;
    const AnimatorState& cur = controller_->states[current_.state];
    // The first match wins, so list order is priority.
    for (size_t i = 0; i < ts.size(); ++i) {
        const AnimatorTransition& t = ts[i];
        if (t.from >= 0 && t.from != current_.state) continue;
        // Without this, an any-state transition whose condition stays true would keep restarting
        // its own target.
        if (t.from < 0 && t.to == current_.state && !t.canTransitionToSelf) continue;
        if (t.hasExitTime && !ExitTimeReached(t, cur.loop, prevCurrent, current_.normalized)) continue;
        if (!ConditionsHold(t)) continue;
        Take((int)i);
        return true;
    }
    return false;
}

void AnimatorStateMachine::Take(int index) {
    const AnimatorTransition& t = controller_->transitions[index];
    // The transition that uses a trigger consumes it, so one SetTrigger fires one transition.
    for (const AnimatorCondition& c : t.conditions)
        if (c.parameter >= 0 && c.parameter < (int)values_.size() &&
            controller_->parameters[c.parameter].type == AnimatorParameterType::Trigger)
            values_[c.parameter].b = false;
    Fade(t.to, t.duration);
    // Must follow Fade, which resets lastTransition_ to -1 for scripted calls.
    lastTransition_ = index;
}

void AnimatorStateMachine::Jump(int state, float normalized) {
    if (!controller_ || state < 0 || state >= (int)controller_->states.size()) return;
    current_ = {state, normalized < 0 ? 0 : normalized};
    next_ = {-1, 0};
    fadeDuration_ = fadeElapsed_ = 0;
    lastTransition_ = -1;
}

void AnimatorStateMachine::Fade(int state, float duration) {
    if (!controller_ || state < 0 || state >= (int)controller_->states.size()) return;
    // Without a duration there is nothing to blend, so the state starts at once from 0.
    if (duration <= 0) {
        Jump(state, 0);
        return;
    }
    // Only two states can blend. Interrupting a fade from A to B with C drops A and fades from B,
    // at the time B has reached, to C.
    if (inTransition()) FinishFade();
    next_ = {state, 0};
    fadeDuration_ = duration;
    fadeElapsed_ = 0;
    lastTransition_ = -1;
}

void AnimatorStateMachine::FinishFade() {
    current_ = next_;
    next_ = {-1, 0};
    fadeDuration_ = fadeElapsed_ = 0;
}

const AnimatorState* AnimatorStateMachine::StateOf(const Playing& p) const {
    if (!controller_ || p.state < 0 || p.state >= (int)controller_->states.size()) return nullptr;
    return &controller_->states[p.state];
}

AnimatorStateInfo AnimatorStateMachine::Info(const Playing& p) const {
    // When no state is named, the default-constructed info is returned, so callers need no null
    // check.
    AnimatorStateInfo info;
    const AnimatorState* s = StateOf(p);
    if (!s) return info;
    info.name = s->name;
    info.normalizedTime = p.normalized;
    info.length = s->length;
    info.loop = s->loop;
    info.speed = StateSpeed(p.state);
    info.pose = s->pose;
    return info;
}

AnimatorPoseTime AnimatorStateMachine::PoseTime(const Playing& p) const {
    AnimatorPoseTime out;
    if (const AnimatorState* s = StateOf(p)) {
        out.pose = s->pose;
        out.normalizedTime = p.normalized;
    }
    return out;
}
