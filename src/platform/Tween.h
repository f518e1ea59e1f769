// Tweens: a value animated from where it is when the tween starts to an end value over a
// duration, with delay, easing and a completion action.
//
//   Tween::Alpha(label, 1, 0.3f).OnComplete([label] { ... });
//   TweenHandle typing = Tween::Text(briefing, message, 2.0f);
//   typing.Complete();   // the text jumps to the end and the completion action runs
//
// Clock: game time by default (a time scale of 0 freezes a tween, slow motion slows it);
// SetRealTime() counts real time instead. Tweens advance in the animation phase of the frame.
// A tween whose target (or a linked object) is destroyed ends silently: no completion action.
// Loading a scene ends every tween whose targets are not all kept across loads, and every
// tween without a target.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Math.h"
#include "platform/Object.h"

class Text;
class Graphic;
class CanvasGroup;
class RectTransform;

/// Easing curves: how the progress 0..1 of time maps to the progress of the value.
enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InSine, OutSine, InOutSine, OutBack };

/// The eased progress for a time progress t in 0..1 (0 and 1 map to themselves).
float EaseProgress(Ease ease, float t);

/// Controls one tween; a default handle, or one whose tween ended, does nothing.
class TweenHandle {
public:
    TweenHandle() = default;
    /// Wraps a tween id (engine side).
    explicit TweenHandle(uint32_t id) : id_(id) {}
    /// Waits this long (on the tween's clock) before starting; ignored once started.
    TweenHandle& SetDelay(float seconds);
    /// Runs fn when the tween reaches its end (or is completed); replaces an earlier action.
    TweenHandle& OnComplete(std::function<void()> fn);
    /// Sets the easing curve.
    TweenHandle& SetEase(Ease ease);
    /// Counts real time (true) or game time (false, the default).
    TweenHandle& SetRealTime(bool realTime = true);
    /// Ends the tween silently when obj is destroyed (for objects the completion action uses).
    TweenHandle& SetLink(Object* obj);
    /// Jumps to the end value now and runs the completion action.
    void Complete();
    /// Ends the tween where it is, without the completion action.
    void Kill();
    /// True until the tween ends (completed, killed or its target destroyed).
    bool IsActive() const;
    /// True once the delay is over and the value moves.
    bool IsStarted() const;
    /// Time progress 0..1 (0 during the delay).
    float progress() const;
    /// True while active.
    explicit operator bool() const { return IsActive(); }
    /// The tween id (0 for none).
    uint32_t id() const { return id_; }

private:
    uint32_t id_ = 0;
};

/// Starts tweens.
class Tween {
public:
    /// Animates a value from `from` to `to`, handing every step to setter.
    static TweenHandle Float(float from, float to, float duration, std::function<void(float)> setter);
    /// Animates a value read by getter when the tween starts to `end`.
    static TweenHandle To(std::function<float()> getter, std::function<void(float)> setter, float end,
                          float duration);
    /// The general form: begin runs when the delay is over, apply receives the eased progress 0..1
    /// (exactly 1 at the end); target, when given, ends the tween silently once destroyed.
    static TweenHandle Custom(Object* target, float duration, std::function<void()> begin,
                              std::function<void(float)> apply);
    /// Runs fn after delay seconds (game time unless SetRealTime).
    static TweenHandle Call(float delay, std::function<void()> fn);
    /// Moves a transform's world position.
    static TweenHandle Move(Transform* target, Vector3 end, float duration);
    /// Moves a transform's local position.
    static TweenHandle LocalMove(Transform* target, Vector3 end, float duration);
    /// Scales a transform's local scale.
    static TweenHandle LocalScale(Transform* target, Vector3 end, float duration);
    /// Moves a UI element's anchored position.
    static TweenHandle AnchorPos(RectTransform* target, Vector2 end, float duration);
    /// Types endText into a text from empty: characters appear one by one, rich-text tags whole.
    static TweenHandle Text(::Text* target, std::string endText, float duration);
    /// Fades a UI graphic's colour alpha.
    static TweenHandle Alpha(Graphic* target, float end, float duration);
    /// Fades a canvas group's alpha.
    static TweenHandle Alpha(CanvasGroup* target, float end, float duration);
    /// Blends a UI graphic's colour.
    static TweenHandle ColorTo(Graphic* target, ::Color end, float duration);
    /// Ends every tween on target (completing them when complete); returns how many.
    static int Kill(Object* target, bool complete = false);
    /// Ends every tween silently.
    static void KillAll();
    /// Number of active tweens.
    static int ActiveCount();
};
