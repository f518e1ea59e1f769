/*
 * Gives game code access to an animator's parameters and states by name, while an
 * AnimatorStateMachine holds the running state. Nearly every call goes through machine(), which
 * creates the state machine on first use and resets it when the controller has changed, so a newly
 * assigned controller takes effect at the next call. Parameter calls then find an index with
 * Lookup and read or write that value; a failed lookup ends in a warning and a neutral result. The
 * frame loop moves time on through Advance, using the registry that the constructor and destructor
 * maintain.
 */
#include <algorithm>
#include <set>

#include "engine/animation/AnimationSystem.h"
#include "engine/animation/StateMachine.h"
#include "platform/Animation.h"
#include "platform/Debug.h"

namespace {

// One warning per controller and parameter name: the same typo on fifty pedestrians is one line.
bool FirstWarning(const std::string& key) {
    // Never freed, so a warning raised while statics are torn down still finds the set.
    static auto* seen = new std::set<std::string>();
    return seen->insert(key).second;
}

// Triggers count as bool-like because both kinds keep their state in the value's b field. SetBool
// therefore also works on a trigger, and SetTrigger on a bool.
bool IsBoolType(AnimatorParameterType t) {
    return t == AnimatorParameterType::Bool || t == AnimatorParameterType::Trigger;
}

}  // namespace

// ---- Animator ----

void AnimatorParameterValue::Reflect(Reflector<AnimatorParameterValue>& r) {
    r.field("name", &AnimatorParameterValue::name).field("value", &AnimatorParameterValue::value);
}
LONGSHOT_RECORD(AnimatorParameterValue)

Animator::Animator() { animation::MutableAnimators().push_back(this); }

Animator::~Animator() {
    // The registry holds raw pointers, so an entry left behind would be dereferenced by the next
    // AdvanceAll. Erasing this way keeps the others in creation order.
    auto& v = animation::MutableAnimators();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Animator::Reflect(Reflector<Animator>& r) {
    r.field("controller", &Animator::controller)
        .field("speed", &Animator::speed).min(0)
        .field("initialParameters", &Animator::initialParameters)
        .method("Rebind", &Animator::Rebind);
}

// Const because the getters need it too, although it may create or reset the machine. Take the
// reference anew in each call rather than keeping it, since this is where a controller change is
// noticed.
AnimatorStateMachine& Animator::machine() const {
    if (!machine_) machine_ = std::make_unique<AnimatorStateMachine>();
    if (machine_->controller() != controller) {
        // A new controller (set by the loader or by code) starts from its defaults.
        machine_->Reset(controller);
        for (const AnimatorParameterValue& pv : initialParameters) {
            int i = controller ? controller->FindParameter(pv.name) : -1;
            if (i < 0) {
                Warn("initialParameters", pv.name, false);
                continue;
            }
            // The parameter's type isn't checked here, so all three forms are filled in and later
            // reads find the one they need: 2.7 is stored as true, 2 and 2.7.
            auto& v = machine_->value(i);
            v.b = pv.value != 0;
            v.i = (int)pv.value;
            v.f = pv.value;
        }
    }
    return *machine_;
}

void Animator::Warn(std::string_view call, std::string_view param, bool typeMismatch) const {
    std::string ctrl = controller ? controller->name : std::string("<no controller>");
    // The key leaves out the call and the object, so SetBool and GetBool on the same missing name
    // give one warning between them.
    if (!FirstWarning(ctrl + "|" + std::string(param))) return;
    std::string owner = gameObject() ? name() : std::string("?");
    std::string what = std::string(call) + "(\"" + std::string(param) + "\")";
    if (!controller)
        Debug::LogWarning("Animator on \"" + owner + "\" has no controller; " + what + " is ignored");
    else if (typeMismatch)
        Debug::LogWarning("Animator on \"" + owner + "\": " + what + " is ignored: the parameter has another type in " +
                          ctrl);
    else
        Debug::LogWarning("Animator on \"" + owner + "\": " + what + " is ignored: no such parameter in " + ctrl);
}

namespace {
// Index of a parameter whose type belongs to the wanted family (bool-like or numeric), else -1.
int Lookup(const AnimatorStateMachine& m, std::string_view name, bool wantBool) {
    // Returns -1 without a controller or without such a name, and -2 when the name exists in the
    // other family. Callers test for any negative value and pass i == -2 to Warn to choose the
    // message.
    const auto& c = m.controller();
    if (!c) return -1;
    int i = c->FindParameter(name);
    if (i < 0) return -1;
    return IsBoolType(c->parameters[i].type) == wantBool ? i : -2;
}
}  // namespace

void Animator::SetBool(std::string_view n, bool value) {
    auto& m = machine();
    int i = Lookup(m, n, true);
    if (i < 0) return Warn("SetBool", n, i == -2);
    m.value(i).b = value;
}

void Animator::SetTrigger(std::string_view n) {
    auto& m = machine();
    int i = Lookup(m, n, true);
    if (i < 0) return Warn("SetTrigger", n, i == -2);
    m.value(i).b = true;
}

void Animator::ResetTrigger(std::string_view n) {
    auto& m = machine();
    int i = Lookup(m, n, true);
    if (i < 0) return Warn("ResetTrigger", n, i == -2);
    m.value(i).b = false;
}

void Animator::SetInteger(std::string_view n, int value) {
    auto& m = machine();
    int i = Lookup(m, n, false);
    if (i < 0) return Warn("SetInteger", n, i == -2);
    // Both numeric forms are written, so the call works on Int and Float parameters alike.
    m.value(i).i = value;
    m.value(i).f = (float)value;
}

void Animator::SetFloat(std::string_view n, float value) {
    auto& m = machine();
    int i = Lookup(m, n, false);
    if (i < 0) return Warn("SetFloat", n, i == -2);
    m.value(i).f = value;
    // The cast drops the fraction: 2.7 set on an Int parameter reads back as 2, even through
    // GetFloat.
    m.value(i).i = (int)value;
}

bool Animator::GetBool(std::string_view n) const {
    auto& m = machine();
    int i = Lookup(m, n, true);
    if (i < 0) {
        Warn("GetBool", n, i == -2);
        return false;
    }
    return m.value(i).b;
}

int Animator::GetInteger(std::string_view n) const {
    auto& m = machine();
    int i = Lookup(m, n, false);
    if (i < 0) {
        Warn("GetInteger", n, i == -2);
        return 0;
    }
    // The declared type decides which form counts; the other is only converted from it.
    return m.controller()->parameters[i].type == AnimatorParameterType::Int ? m.value(i).i : (int)m.value(i).f;
}

float Animator::GetFloat(std::string_view n) const {
    auto& m = machine();
    int i = Lookup(m, n, false);
    if (i < 0) {
        Warn("GetFloat", n, i == -2);
        return 0;
    }
    return m.controller()->parameters[i].type == AnimatorParameterType::Int ? (float)m.value(i).i : m.value(i).f;
}

// Asks the controller directly, so probing for a name neither warns nor creates the machine. The
// parameter's type plays no part.
bool Animator::HasParameter(std::string_view n) const { return controller && controller->FindParameter(n) >= 0; }

AnimatorStateInfo Animator::GetCurrentStateInfo(int) const {
    auto& m = machine();
    return m.Info(m.current());
}

AnimatorStateInfo Animator::GetNextStateInfo(int) const {
    auto& m = machine();
    return m.Info(m.next());
}

AnimatorPoseTime Animator::currentPoseTime() const {
    auto& m = machine();
    return m.PoseTime(m.current());
}

AnimatorPoseTime Animator::nextPoseTime() const {
    auto& m = machine();
    return m.PoseTime(m.next());
}

bool Animator::IsInTransition(int) const { return machine().inTransition(); }

AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int) const {
    auto& m = machine();
    if (!m.inTransition()) return {};
    return {m.transitionDuration(), m.blendWeight()};
}

float Animator::blendWeight() const { return machine().blendWeight(); }

void Animator::Play(std::string_view stateName, float normalizedTime) {
    // Fetched before the state lookup so that a pending controller change is applied first;
    // otherwise a later reset would undo the jump.
    auto& m = machine();
    int s = controller ? controller->FindState(stateName) : -1;
    if (s < 0) {
        Debug::LogError("Animator on \"" + name() + "\": no state named \"" + std::string(stateName) + "\"");
        return;
    }
    m.Jump(s, normalizedTime);
}

void Animator::CrossFade(std::string_view stateName, float duration) {
    auto& m = machine();
    // Without a controller the index stays -1 and ends in the same error. Unlike parameter
    // warnings, this one is logged on every call.
    int s = controller ? controller->FindState(stateName) : -1;
    if (s < 0) {
        Debug::LogError("Animator on \"" + name() + "\": no state named \"" + std::string(stateName) + "\"");
        return;
    }
    m.Fade(s, duration);
}

void Animator::Rebind() {
    // Dropping the machine's controller makes it differ from the animator's, so the machine() call
    // below resets it and applies initialParameters again.
    if (machine_) machine_->Reset(nullptr);
    machine();
}

void Animator::Advance(float dt) { machine().Update(dt * speed); }

LONGSHOT_COMPONENT(Animator)
