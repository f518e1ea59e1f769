// The tween runner: target-agnostic tweens advanced by hand, so timing rules can be tested
// without a world. The Tween API of platform/Tween.h sits on one global runner.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Tween.h"

namespace tween {

/// One tween's state.
struct TweenState {
    uint32_t id = 0;
    float duration = 0;          ///< seconds on its clock
    float delay = 0;             ///< seconds before it starts
    double waited = 0;           ///< delay time passed
    double elapsed = 0;          ///< time since it started
    Ease ease = Ease::OutQuad;   ///< curve
    bool realTime = false;       ///< counts real time
    bool started = false;        ///< begin has run
    bool done = false;           ///< ended (no further calls)
    std::vector<ObjectHandle> links;    ///< ends the tween silently when one is gone
    std::function<void()> begin;        ///< captures the start value
    std::function<void(float)> apply;   ///< writes the value for an eased progress
    std::function<void()> onComplete;   ///< completion action
};

/// Owns and advances tweens.
class TweenRunner {
public:
    /// Adds a tween; it first moves at the next Advance.
    TweenState& Add(float duration, std::function<void()> begin, std::function<void(float)> apply);
    /// The live tween with this id, or null.
    TweenState* Find(uint32_t id);
    /// Advances game-time tweens by gameDt and real-time tweens by realDt; runs completion actions.
    void Advance(float gameDt, float realDt);
    /// Jumps a tween to its end and runs its completion action.
    void Complete(uint32_t id);
    /// Ends a tween silently.
    void Kill(uint32_t id);
    /// Ends every tween silently.
    void KillAll();
    /// Ends the tweens for which pred is true (silently, or completing them); returns how many.
    int KillWhere(const std::function<bool(const TweenState&)>& pred, bool complete);
    /// Number of tweens not yet ended.
    int ActiveCount() const;

private:
    bool LinksAlive(const TweenState& t) const;
    void Finish(TweenState& t);
    void Compact();
    std::vector<std::unique_ptr<TweenState>> tweens_;
    std::unordered_map<uint32_t, TweenState*> byId_;
    uint32_t nextId_ = 1;
    int advancing_ = 0;
};

/// The runner behind the Tween API.
TweenRunner& Runner();

/// Text shown after `visible` characters of markup have been typed: whole tags only, and the
/// tags still open closed at the end. With rich false every character counts (tags included).
std::string TypedPrefix(std::string_view markup, size_t visible, bool rich);
/// Number of characters typing shows in markup (code points, supported tags not counted).
size_t TypedLength(std::string_view markup, bool rich);
/// Text shown at a fraction 0..1 of the typing: the full markup exactly at 1.
std::string TypedText(std::string_view markup, float fraction, bool rich);

}  // namespace tween
