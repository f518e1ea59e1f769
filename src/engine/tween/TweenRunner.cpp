/*
 * Moves tweens along their own clocks: each waits out its delay, has begin called once, then apply
 * with the eased progress, and finally its completion action. The states are owned by tweens_ and
 * looked up through byId_. An ended tween leaves byId_ at once, but its state stays until no
 * Advance is running, which lets callbacks add, kill or complete tweens in the middle of a step.
 */
#include "engine/tween/TweenRunner.h"

#include <algorithm>
#include <cmath>

float EaseProgress(Ease ease, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const float pi = Mathf::PI;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        // The second half mirrors the first: 0.75 gives 1 - 0.25 / 2 = 0.875.
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
        case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        case Ease::InSine: return 1 - std::cos(t * pi / 2);
        case Ease::OutSine: return std::sin(t * pi / 2);
        case Ease::InOutSine: return -(std::cos(pi * t) - 1) / 2;
        case Ease::OutBack: {
            // With c3 = c1 + 1 the curve starts at 1 - c3 + c1 = 0. It rises past 1 on the way, to
            // about 1.09 at t = 0.5, and comes back to 1.
            const float c1 = 1.70158f, c3 = c1 + 1;
            return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
        }
    }
    return t;
}

namespace tween {

namespace {
// Frame times add up in float steps; a tween of 2 s driven by 120 frames of 1/60 s must end on
// the 120th frame, not one frame late because the sum came out a hair short.
constexpr double kEndTolerance = 1e-6;
}  // namespace

TweenRunner& Runner() {
    // Left undeleted on purpose, so handles used during static destruction still find a runner.
    static auto* r = new TweenRunner();
    return *r;
}

TweenState& TweenRunner::Add(float duration, std::function<void()> begin, std::function<void(float)> apply) {
    auto t = std::make_unique<TweenState>();
    t->id = nextId_++;
    // Id 0 stands for no tween, so the counter skips it when it wraps.
    if (nextId_ == 0) nextId_ = 1;
    t->duration = duration < 0 ? 0 : duration;
    t->begin = std::move(begin);
    t->apply = std::move(apply);
    TweenState* p = t.get();
    byId_[p->id] = p;
    tweens_.push_back(std::move(t));
    return *p;
}

TweenState* TweenRunner::Find(uint32_t id) {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

bool TweenRunner::LinksAlive(const TweenState& t) const {
    for (const ObjectHandle& h : t.links)
        if (!h.get()) return false;
    return true;
}

void TweenRunner::Finish(TweenState& t) {
    // The tween is marked ended before its action runs, so the action sees it as inactive. The
    // action is moved to a local because it may call KillAll, which outside Advance destroys t.
    t.done = true;
    byId_.erase(t.id);
    auto fn = std::move(t.onComplete);
    t.onComplete = nullptr;
    if (fn) fn();
}

void TweenRunner::Kill(uint32_t id) {
    if (TweenState* t = Find(id)) {
        t->done = true;
        t->onComplete = nullptr;
        byId_.erase(id);
    }
}

void TweenRunner::Complete(uint32_t id) {
    TweenState* t = Find(id);
    if (!t) return;
    if (!LinksAlive(*t)) return Kill(id);
    // A tween completed during its delay still needs begin, or apply would have no start value.
    // Begin may itself kill the tween, hence the check after it.
    if (!t->started) {
        t->started = true;
        if (t->begin) t->begin();
        if (t->done) return;
    }
    t->elapsed = t->duration;
    if (t->apply) t->apply(1.0f);
    if (!t->done) Finish(*t);
}

void TweenRunner::Advance(float gameDt, float realDt) {
    ++advancing_;
    // Tweens added by completion actions first move next frame.
    const size_t n = tweens_.size();
    for (size_t i = 0; i < n; ++i) {
        TweenState* t = tweens_[i].get();
        if (t->done) continue;
        if (!LinksAlive(*t)) {
            Kill(t->id);
            continue;
        }
        double dt = std::max(0.0f, t->realTime ? realDt : gameDt);
        if (!t->started) {
            t->waited += dt;
            if (t->waited + kEndTolerance < t->delay) continue;
            // The part of the step beyond the delay counts as tween time: delay 0.5, waited 0.4,
            // step 0.2 leaves 0.1 s.
            dt = std::max(0.0, t->waited - t->delay);
            t->started = true;
            if (t->begin) t->begin();
            if (t->done) continue;
        }
        t->elapsed += dt;
        bool end = t->duration <= 0 || t->elapsed + kEndTolerance >= t->duration;
        float p = end ? 1.0f : EaseProgress(t->ease, (float)(t->elapsed / t->duration));
        if (t->apply) t->apply(p);
        if (end && !t->done) Finish(*t);
    }
    // A callback may call Advance again, so only the outermost call removes ended states.
    if (--advancing_ == 0) Compact();
}

void TweenRunner::Compact() {
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(),
                                 [](const std::unique_ptr<TweenState>& t) { return t->done; }),
                  tweens_.end());
}

void TweenRunner::KillAll() {
    for (auto& t : tweens_) {
        t->done = true;
        t->onComplete = nullptr;
    }
    byId_.clear();
    // During Advance the loop still indexes tweens_, so the states are only marked and Compact
    // drops them later.
    if (advancing_ == 0) tweens_.clear();
}

int TweenRunner::KillWhere(const std::function<bool(const TweenState&)>& pred, bool complete) {
    // Ids are gathered first because completing runs callbacks that can change tweens_. An id that
    // ended meanwhile is skipped by Find but still counted.
    std::vector<uint32_t> ids;
    for (auto& t : tweens_)
        if (!t->done && pred(*t)) ids.push_back(t->id);
    for (uint32_t id : ids) complete ? Complete(id) : Kill(id);
    return (int)ids.size();
}

int TweenRunner::ActiveCount() const { return (int)byId_.size(); }

}  // namespace tween
