// The Tween API over the global runner, its frame hook, and the UI conveniences.
#include "platform/Tween.h"

#include <memory>

#include "engine/EngineSystem.h"
#include "engine/tween/TweenRunner.h"
#include "platform/Debug.h"
#include "platform/Time.h"
#include "platform/UI.h"

using tween::Runner;
using tween::TweenState;

// ---- handle ----

TweenHandle& TweenHandle::SetDelay(float seconds) {
    // The handle holds an id, not a pointer, so once the tween has ended Find returns null and the
    // call just hands back the handle for chaining. A delay set after the start is ignored, and a
    // negative one counts as 0.
    if (TweenState* t = Runner().Find(id_))
        if (!t->started) t->delay = seconds < 0 ? 0 : seconds;
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
    // A tween holds one completion action, so a second call replaces the first.
    if (TweenState* t = Runner().Find(id_)) t->onComplete = std::move(fn);
    return *this;
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
    // Advance reads the curve on each step, so a change in mid-flight shows at the next one.
    if (TweenState* t = Runner().Find(id_)) t->ease = ease;
    return *this;
}

TweenHandle& TweenHandle::SetRealTime(bool realTime) {
    // Switching clocks keeps the time already waited or elapsed; later steps add the other delta.
    if (TweenState* t = Runner().Find(id_)) t->realTime = realTime;
    return *this;
}

TweenHandle& TweenHandle::SetLink(Object* obj) {
    // Links are appended, so the target that Start put in front stays the one Tween::Kill matches.
    // On a tween made without a target, the first object linked here takes that place.
    if (TweenState* t = Runner().Find(id_))
        if (obj) t->links.push_back(obj->handle());
    return *this;
}

void TweenHandle::Complete() { Runner().Complete(id_); }

void TweenHandle::Kill() { Runner().Kill(id_); }

bool TweenHandle::IsActive() const { return id_ != 0 && Runner().Find(id_) != nullptr; }

bool TweenHandle::IsStarted() const {
    TweenState* t = Runner().Find(id_);
    return t && t->started;
}

float TweenHandle::progress() const {
    // This is the plain time fraction, not the eased value: 0.5 s into a 2 s tween gives 0.25. It
    // is 0 before the start and again after the end, when Find no longer returns the tween. The
    // min is needed because the last step can carry elapsed past the duration.
    TweenState* t = Runner().Find(id_);
    if (!t || !t->started) return 0;
    if (t->duration <= 0) return 1;
    return (float)std::min(1.0, t->elapsed / t->duration);
}

// ---- starting tweens ----

namespace {

// Common path of the factories below. The target must be the first link pushed, because
// Tween::Kill compares links.front() alone. Nothing is called yet: begin runs from a later
// Advance, or from Complete.
TweenHandle Start(Object* target, float duration, std::function<void()> begin, std::function<void(float)> apply,
                  Ease ease = Ease::OutQuad) {
    TweenState& t = Runner().Add(duration, std::move(begin), std::move(apply));
    t.ease = ease;
    if (target) t.links.push_back(target->handle());
    return TweenHandle(t.id);
}

// Takes a void pointer so that one check serves every target type. When it returns true the caller
// gives back an empty handle.
bool Missing(const void* target, const char* what) {
    if (target) return false;
    Debug::LogError(std::string("Tween::") + what + ": no target; nothing is animated");
    return true;
}

}  // namespace

TweenHandle Tween::Custom(Object* target, float duration, std::function<void()> begin,
                          std::function<void(float)> apply) {
    return Start(target, duration, std::move(begin), std::move(apply));
}

TweenHandle Tween::Float(float from, float to, float duration, std::function<void(float)> setter) {
    if (!setter) return {};
    // At progress 1 the setter gets `to` itself, since from + (to - from) can differ from it by
    // float rounding.
    return Start(nullptr, duration, nullptr, [=](float p) { setter(p >= 1 ? to : from + (to - from) * p); });
}

TweenHandle Tween::To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
    if (!getter || !setter) return {};
    // The two lambdas are separate objects, so the start value lives in a shared float that the
    // first writes and the second reads. The getter runs after the delay, so the tween sets out
    // from the value of that moment.
    auto from = std::make_shared<float>(0.0f);
    return Start(
        nullptr, duration, [=] { *from = getter(); },
        [=](float p) { setter(p >= 1 ? end : *from + (end - *from) * p); });
}

TweenHandle Tween::Call(float delay, std::function<void()> fn) {
    // A tween of no duration with nothing to apply ends in the same Advance that starts it, which
    // runs fn. With a delay of 0 that is still the next Advance, not this call. Having no link, it
    // is killed when a scene unloads.
    TweenHandle h = Start(nullptr, 0, nullptr, nullptr, Ease::Linear);
    h.SetDelay(delay).OnComplete(std::move(fn));
    return h;
}

TweenHandle Tween::Move(Transform* target, Vector3 end, float duration) {
    if (Missing(target, "Move")) return {};
    // The lambdas use ref without a test because the target is also a link, and the runner checks
    // the links before it begins or steps a tween.
    Ref<Transform> ref(target);
    auto from = std::make_shared<Vector3>();
    return Start(
        target, duration, [=] { *from = ref->position(); },
        [=](float p) { ref->SetPosition(p >= 1 ? end : Vector3::LerpUnclamped(*from, end, p)); });
}

TweenHandle Tween::LocalMove(Transform* target, Vector3 end, float duration) {
    // Works in the parent's space, so the object keeps following a parent that moves meanwhile.
    if (Missing(target, "LocalMove")) return {};
    Ref<Transform> ref(target);
    auto from = std::make_shared<Vector3>();
    return Start(
        target, duration, [=] { *from = ref->localPosition(); },
        [=](float p) { ref->SetLocalPosition(p >= 1 ? end : Vector3::LerpUnclamped(*from, end, p)); });
}

TweenHandle Tween::LocalScale(Transform* target, Vector3 end, float duration) {
    if (Missing(target, "LocalScale")) return {};
    Ref<Transform> ref(target);
    auto from = std::make_shared<Vector3>();
    return Start(
        target, duration, [=] { *from = ref->localScale(); },
        [=](float p) { ref->SetLocalScale(p >= 1 ? end : Vector3::LerpUnclamped(*from, end, p)); });
}

TweenHandle Tween::AnchorPos(RectTransform* target, Vector2 end, float duration) {
    if (Missing(target, "AnchorPos")) return {};
    Ref<RectTransform> ref(target);
    auto from = std::make_shared<Vector2>();
    return Start(
        target, duration, [=] { *from = ref->anchoredPosition; },
        [=](float p) { ref->anchoredPosition = p >= 1 ? end : *from + (end - *from) * p; });
}

TweenHandle Tween::Text(::Text* target, std::string endText, float duration) {
    // The old text stays up during the delay and is cleared only when the tween starts. Each step
    // rebuilds the text from the whole markup: 10 visible characters at progress 0.35 show 3.
    if (Missing(target, "Text")) return {};
    Ref<::Text> ref(target);
    auto markup = std::make_shared<const std::string>(std::move(endText));
    // Typing reads best at an even pace, so the default curve here is linear.
    return Start(
        target, duration, [=] { ref->text.clear(); },
        [=](float p) { ref->text = tween::TypedText(*markup, p, ref->richText); }, Ease::Linear);
}

TweenHandle Tween::Alpha(Graphic* target, float end, float duration) {
    // Writes the alpha channel alone, so the other channels can be changed by other code while
    // this runs.
    if (Missing(target, "Alpha")) return {};
    Ref<Graphic> ref(target);
    auto from = std::make_shared<float>();
    return Start(
        target, duration, [=] { *from = ref->color.a; },
        [=](float p) { ref->color.a = p >= 1 ? end : *from + (end - *from) * p; });
}

TweenHandle Tween::Alpha(CanvasGroup* target, float end, float duration) {
    if (Missing(target, "Alpha")) return {};
    Ref<CanvasGroup> ref(target);
    auto from = std::make_shared<float>();
    return Start(
        target, duration, [=] { *from = ref->alpha; },
        [=](float p) { ref->alpha = p >= 1 ? end : *from + (end - *from) * p; });
}

TweenHandle Tween::ColorTo(Graphic* target, ::Color end, float duration) {
    // Writes the whole colour, alpha included. If an Alpha tween runs on the same graphic, the one
    // added later has the last word on alpha in each frame.
    if (Missing(target, "ColorTo")) return {};
    Ref<Graphic> ref(target);
    auto from = std::make_shared<::Color>();
    return Start(
        target, duration, [=] { *from = ref->color; },
        [=](float p) { ref->color = p >= 1 ? end : ::Color::Lerp(*from, end, p); });
}

int Tween::Kill(Object* target, bool complete) {
    if (!target) return 0;
    // Compares against the first link only, so tweens that merely name this object through SetLink
    // after their target are left running.
    ObjectHandle h = target->handle();
    return Runner().KillWhere(
        [h](const TweenState& t) { return !t.links.empty() && t.links.front() == h; }, complete);
}

void Tween::KillAll() { Runner().KillAll(); }

// Tweens still waiting out their delay are counted too.
int Tween::ActiveCount() { return Runner().ActiveCount(); }

// ---- the frame hook ----

namespace {

// True when the object is kept across scene loads.
bool Persistent(const ObjectHandle& h) {
    // A component answers through its GameObject. A handle whose object is gone yields null, fails
    // both casts and so counts as not persistent.
    Object* o = h.get();
    if (auto* go = dynamic_cast<GameObject*>(o)) return go->sceneIndex() == -1;
    if (auto* c = dynamic_cast<Component*>(o)) return c->gameObject() && c->gameObject()->sceneIndex() == -1;
    return false;
}

class TweenSystem final : public EngineSystem {
public:
    const char* systemName() const override { return "tweens"; }
    void Animate(float dt) override { Runner().Advance(dt, Time::unscaledDeltaTime()); }
    void SceneUnloading() override {
        Runner().KillWhere(
            [](const TweenState& t) {
                // One link that does not outlive the scene is enough to end the tween, and so is
                // having none, since its callbacks may then refer to anything in the scene. The
                // kill is silent: no completion action runs while objects are being torn down.
                if (t.links.empty()) return true;
                for (const ObjectHandle& h : t.links)
                    if (!Persistent(h)) return true;
                return false;
            },
            false);
    }
};
TweenSystem g_tweenSystem;
// Registration happens as a side effect of initialising this constant, so it must stay below
// g_tweenSystem, whose address it passes on.
const bool kRegistered = RegisterEngineSystem(&g_tweenSystem, SystemOrder::Tweens);

}  // namespace
