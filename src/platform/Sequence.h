// Timed sequences: C++20 coroutines owned by a behaviour. Every wait names its clock.
//
//   Sequence Splash::StartGame() {
//       co_await Wait(WaitTime);            // game time: stretches with the time scale
//       co_await WaitRealtime(0.5f);        // real time
//       SceneManager::LoadScene("MainMenu");
//   }
//   StartSequence(StartGame());
//
//   ValueSequence<bool> Shot::Fly() { ...; co_return hit; }
//   auto r = co_await WaitForAny(Fly(), Wait(lifetime));  // r.index: 0 hit first, 1 time ran out
//
// Inside a co_await, build nothing with braces or a lambda that owns something (a string, a
// shared_ptr, a function): the compiler we build with destroys such a temporary twice. Name it
// on the line before. WaitUntil refuses such a condition outright (see detail::TakeCondition).
//
// The scheduler's own bookkeeping (wake times, the running sequence) stays in the engine: the
// awaiters below only call it. A sequence's innermost coroutine is always the one the scheduler
// resumes next, so a wait of one frame has nothing to record at all.
#pragma once
#include <array>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/Time.h"

class Behaviour;
class AsyncOperation;

/// Which clock a wait counts on.
enum class WaitClock { GameTime, RealTime, Frames, Condition };

namespace detail {
/// What every sequence coroutine's promise carries.
struct PromiseBase {
    std::coroutine_handle<> continuation;  ///< the awaiting parent sequence, if any
    /// Awaited by a coroutine the scheduler does not run: it runs through, its waits end at once.
    bool stray = false;
};
/// A promise of a sequence coroutine (Sequence or ValueSequence).
template <class P>
concept SequencePromise = std::is_base_of_v<PromiseBase, P>;
/// True when the awaiting coroutine is not a sequence the scheduler runs.
template <class P>
bool Strays(std::coroutine_handle<P> h) noexcept {
    if constexpr (SequencePromise<P>)
        return h.promise().stray;
    else
        return true;
}

/// Counts a wait awaited outside a running sequence (reported by the next scheduler pass);
/// returns false, so the wait does not suspend.
bool NotInSequence() noexcept;
/// Frames of sequence coroutines come from the scheduler's pool.
void* AllocateFrame(size_t size);
/// Returns a frame to the pool.
void FreeFrame(void* p, size_t size) noexcept;
/// Logs the exception being handled as a failed sequence.
void LogFailure() noexcept;
/// Runs child as the innermost part of the awaiting sequence; returns the coroutine to run.
std::coroutine_handle<> EnterChild(PromiseBase& child, std::coroutine_handle<> childHandle,
                                   std::coroutine_handle<> parent) noexcept;
/// Runs a sequence awaited by a coroutine the scheduler does not run through to its end, here
/// and now: nothing would resume it later, so each of its waits ends at once (and is reported).
void RunStray(PromiseBase& child, std::coroutine_handle<> childHandle) noexcept;
/// A sequence coroutine has run to its end: returns what runs next (its parent, or nothing).
/// A parent that cannot go on (a value sequence ended without a value) ends with it.
std::coroutine_handle<> EndOf(PromiseBase& p, bool parentMayGoOn) noexcept;
/// A value sequence gave no value to the sequence awaiting it: logs it and ends that one.
std::coroutine_handle<> WithoutValue(bool stray) noexcept;
/// Records a wait on game time, real time or frames for the running sequence.
bool SuspendTimed(WaitClock clock, double amount) noexcept;
/// Records a condition wait, with a timeout in seconds on a clock unless timeout < 0.
bool SuspendUntil(std::function<bool()>&& until, double timeout, WaitClock timeoutClock) noexcept;
/// True once when the running sequence's last condition wait ended by its timeout.
bool TakeTimedOut() noexcept;
}  // namespace detail

/// A timed sequence. Created suspended; runs when started or awaited by another sequence.
class Sequence {
public:
    /// Coroutine promise.
    struct promise_type : detail::PromiseBase {
        /// The sequence object for a new coroutine.
        Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
        /// Sequences start lazily.
        std::suspend_always initial_suspend() noexcept { return {}; }
        /// Hands control back to the parent when one awaits this sequence.
        struct FinalAwaiter {
            /// Always suspends.
            bool await_ready() const noexcept { return false; }
            /// Transfers to the parent or to nobody.
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                return detail::EndOf(h.promise(), true);
            }
            /// Nothing to return.
            void await_resume() const noexcept {}
        };
        /// Final suspension point.
        FinalAwaiter final_suspend() noexcept { return {}; }
        /// Sequences return nothing.
        void return_void() {}
        /// Logs the exception and ends the sequence (a parent awaiting it goes on).
        void unhandled_exception();
        /// Frames come from a pool so that many running sequences stay close in memory.
        static void* operator new(size_t size);
        /// Returns a frame to the pool.
        static void operator delete(void* p, size_t size);
    };
    Sequence() = default;
    /// Takes ownership of a coroutine.
    explicit Sequence(std::coroutine_handle<promise_type> h) : h_(h) {}
    Sequence(Sequence&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    /// Move assignment.
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    ~Sequence() {
        if (h_) h_.destroy();
    }
    /// True when the sequence has nothing left to run.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    /// Runs this sequence as a child of the awaiting one.
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
        if (detail::Strays(parent)) [[unlikely]] {
            detail::RunStray(h_.promise(), h_);
            return parent;
        }
        return detail::EnterChild(h_.promise(), h_, parent);
    }
    /// Nothing to return.
    void await_resume() const noexcept {}
    /// Releases the coroutine to the scheduler.
    std::coroutine_handle<promise_type> release() {
        auto h = h_;
        h_ = {};
        return h;
    }

private:
    std::coroutine_handle<promise_type> h_;
};

/// A timed sequence that ends with a value: `co_return value;` hands it to the sequence that
/// awaits it (`T v = co_await Aim();`). If it ends without one (an exception escaped it, logged),
/// the awaiting sequence cannot go on and ends too. Awaiting consumes it.
template <class T>
class ValueSequence {
    static_assert(!std::is_reference_v<T> && !std::is_void_v<T>, "a value sequence returns a value (use Sequence for none)");

public:
    /// Coroutine promise.
    struct promise_type : detail::PromiseBase {
        std::optional<T> value;  ///< what co_return gave
        /// The sequence object for a new coroutine.
        ValueSequence get_return_object() {
            return ValueSequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        /// Sequences start lazily.
        std::suspend_always initial_suspend() noexcept { return {}; }
        /// Hands control (and the value) back to the parent.
        struct FinalAwaiter {
            /// Always suspends.
            bool await_ready() const noexcept { return false; }
            /// Transfers to the parent, or ends it when there is no value to give.
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                return detail::EndOf(h.promise(), h.promise().value.has_value());
            }
            /// Nothing to return.
            void await_resume() const noexcept {}
        };
        /// Final suspension point.
        FinalAwaiter final_suspend() noexcept { return {}; }
        /// Keeps the value for the parent.
        template <class U = T>
            requires std::is_constructible_v<T, U&&>
        void return_value(U&& v) {
            value.emplace(std::forward<U>(v));
        }
        /// Logs the exception and ends the sequence without a value.
        void unhandled_exception() noexcept { detail::LogFailure(); }
        /// Frames come from the sequence pool.
        static void* operator new(size_t size) { return detail::AllocateFrame(size); }
        /// Returns a frame to the pool.
        static void operator delete(void* p, size_t size) { detail::FreeFrame(p, size); }
    };
    using Handle = std::coroutine_handle<promise_type>;  ///< the coroutine

    ValueSequence() = default;
    /// Takes ownership of a coroutine.
    explicit ValueSequence(Handle h) : h_(h) {}
    ValueSequence(ValueSequence&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    /// Move assignment.
    ValueSequence& operator=(ValueSequence&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ValueSequence(const ValueSequence&) = delete;
    ~ValueSequence() {
        if (h_) h_.destroy();
    }

    /// Runs the sequence as a child of the awaiting one and gives its value.
    class Awaiter {
    public:
        /// Owns the child from now on.
        explicit Awaiter(Handle h) : h_(h) {}
        Awaiter(const Awaiter&) = delete;
        ~Awaiter() {
            if (h_) h_.destroy();
        }
        /// The child always runs first.
        bool await_ready() const noexcept { return false; }
        /// Transfers to the child.
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            const bool stray = detail::Strays(parent);
            if (!h_) return detail::WithoutValue(stray);
            if (stray) [[unlikely]] {
                detail::RunStray(h_.promise(), h_);
                return h_.promise().value ? std::coroutine_handle<>(parent) : detail::WithoutValue(true);
            }
            return detail::EnterChild(h_.promise(), h_, parent);
        }
        /// The child's value (the parent only goes on when there is one).
        T await_resume() { return std::move(*h_.promise().value); }

    private:
        Handle h_;
    };
    /// Awaiting takes the coroutine over.
    Awaiter operator co_await() && noexcept { return Awaiter(std::exchange(h_, {})); }
    /// Releases the coroutine to the scheduler.
    Handle release() noexcept { return std::exchange(h_, {}); }

private:
    Handle h_;
};

/// Identifies a started sequence for StopSequence.
struct SequenceHandle {
    uint32_t id = 0;  ///< 0 for none
    /// True when it names a sequence.
    explicit operator bool() const { return id != 0; }
    bool operator==(const SequenceHandle&) const = default;  ///< same sequence
};

/// An awaitable wait on game time, real time or frames; build it with Wait, WaitRealtime or WaitFrames.
struct WaitAwaiter {
    WaitClock clock;     ///< the clock
    double amount = 0;   ///< seconds or frames
    /// Never ready at once: every wait lasts at least until the next frame.
    bool await_ready() const noexcept { return false; }
    /// Registers the wait with the running sequence.
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) noexcept {
        if (detail::Strays(h)) [[unlikely]]
            return detail::NotInSequence();
        return detail::SuspendTimed(clock, amount);
    }
    /// Nothing to return.
    void await_resume() const noexcept {}
};

/// The wait of one frame. It carries nothing and records nothing: before each step the
/// scheduler has already armed the sequence for the next frame. (A sequence awaited by a
/// coroutine the scheduler does not run is driven by RunStray, which resumes it at once.)
struct NextFrameAwaiter {
    /// Never ready at once.
    bool await_ready() const noexcept { return false; }
    /// Suspends a sequence; anything else does not wait.
    template <class P>
    bool await_suspend(std::coroutine_handle<P>) noexcept {
        if constexpr (detail::SequencePromise<P>)
            return true;
        else
            return detail::NotInSequence();
    }
    /// Nothing to return.
    void await_resume() const noexcept {}
};

/// An awaitable wait on a condition, perhaps with a timeout; build it with WaitUntil,
/// WaitUntilRealtime or WaitFor. Awaiting it gives true when the condition held, false when
/// the timeout ran out first.
struct ConditionAwaiter {
    std::function<bool()> until;  ///< checked once a frame
    double timeout = -1;          ///< seconds before giving up; negative for never
    WaitClock timeoutClock = WaitClock::GameTime;  ///< the clock of the timeout
    bool suspended = false;       ///< the wait was recorded (false outside a running sequence)
    /// Never ready at once.
    bool await_ready() const noexcept { return false; }
    /// Registers the wait with the running sequence.
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) noexcept {
        if (detail::Strays(h)) [[unlikely]]
            return detail::NotInSequence();
        suspended = detail::SuspendUntil(std::move(until), timeout, timeoutClock);
        return suspended;
    }
    /// True when the condition held, false when the timeout ran out. A wait that did not
    /// suspend (outside a sequence) checks the condition once.
    bool await_resume() {
        if (suspended) return !detail::TakeTimedOut();
        return !until || until();
    }
};

/// Waits seconds of game time (stretches with the time scale; never ends at scale 0).
inline WaitAwaiter Wait(float seconds) { return WaitAwaiter{WaitClock::GameTime, seconds}; }
/// Waits seconds of real time.
inline WaitAwaiter WaitRealtime(float seconds) { return WaitAwaiter{WaitClock::RealTime, seconds}; }
/// Waits until the next frame's sequence step.
inline NextFrameAwaiter NextFrame() { return {}; }
/// Waits a number of frames.
inline WaitAwaiter WaitFrames(int frames) { return WaitAwaiter{WaitClock::Frames, (double)frames}; }
namespace detail {
/// A condition written in the wait itself may own nothing that needs destroying.
///
/// The compiler we build with (GCC 12) destroys a brace-built temporary of a co_await
/// expression twice: a lambda or aggregate made there is copied into the coroutine frame
/// bit for bit, and both the copy and the original are destroyed. For a lambda that captures
/// `this` or nothing that costs nothing; for one that captures a std::shared_ptr (the
/// AsyncOperation of LoadSceneAsync), a string or a function it drops a reference it never
/// took, and the object is freed while its owner still uses it (the scene switch that sets
/// the operation done, for one). No awaiter can mend that from inside, so such a condition
/// is refused here: name it before the wait and hand it over by name, or wait with WaitFor(op).
/// A std::function passed on by value or std::move is no such temporary and is taken as it is.
template <class F>
constexpr bool kConditionMayBeTemporary = std::is_lvalue_reference_v<F> ||
                                          std::is_trivially_destructible_v<std::remove_cvref_t<F>> ||
                                          std::is_same_v<std::remove_cvref_t<F>, std::function<bool()>>;
template <class F>
std::function<bool()> TakeCondition(F&& cond) {
    static_assert(kConditionMayBeTemporary<F>,
                  "a wait condition that owns something (a captured shared_ptr, string or function) must "
                  "not be written inside the co_await: name it first (auto done = [op] { return op->isDone(); }; "
                  "co_await WaitUntil(done);) or use WaitFor(op)");
    return std::function<bool()>(std::forward<F>(cond));
}
}  // namespace detail

/// Waits until the condition holds (checked once a frame from the next frame on).
template <class F>
ConditionAwaiter WaitUntil(F&& cond) {
    return ConditionAwaiter{detail::TakeCondition(std::forward<F>(cond))};
}
/// Waits until the condition holds or timeout seconds of game time have passed; gives false on
/// timeout. The condition is checked first, so one that holds on the last frame still counts.
/// A negative timeout counts as none left: the condition gets its one check on the next frame.
template <class F>
ConditionAwaiter WaitUntil(F&& cond, float timeout) {
    return ConditionAwaiter{detail::TakeCondition(std::forward<F>(cond)), timeout < 0 ? 0.0 : (double)timeout,
                            WaitClock::GameTime};
}
/// As WaitUntil with a timeout, counted in real time.
template <class F>
ConditionAwaiter WaitUntilRealtime(F&& cond, float timeout) {
    return ConditionAwaiter{detail::TakeCondition(std::forward<F>(cond)), timeout < 0 ? 0.0 : (double)timeout,
                            WaitClock::RealTime};
}
/// Waits until an asynchronous operation (a background scene load) is done.
ConditionAwaiter WaitFor(std::shared_ptr<AsyncOperation> op);

// ---- waiting on several things at once ----

/// How one operand of WaitForAny / WaitForAll ended.
enum class BranchEnd : uint8_t {
    NotEnded,  ///< still running when the wait ended (a sequence the wait started is then stopped)
    Finished,  ///< ran to its end; for a wait, its time came or its condition held
    Stopped,   ///< stopped first: StopSequence, or its owner deactivated or destroyed
};

namespace detail {
struct GroupWait;
/// One operand of a group wait. While the operand runs, the scheduler keeps it on the list of
/// the sequence it watches.
struct GroupBranch {
    void* root = nullptr;      ///< the operand's own coroutine, until the wait starts it
    uint32_t watched = 0;      ///< or a sequence started elsewhere (a SequenceHandle id)
    bool owned = false;        ///< started by the wait (and stopped by it when WaitForAny ends first)
    BranchEnd end = BranchEnd::NotEnded;  ///< how it ended
    /// Moves a value sequence's result from its promise into `into`; false when there was none.
    bool (*take)(void* root, void* into) = nullptr;
    void* into = nullptr;                 ///< where take puts the value
    GroupWait* group = nullptr;           ///< the wait it belongs to
    uint32_t slot = UINT32_MAX;           ///< the watched sequence's slot while on its list
    GroupBranch* prev = nullptr;          ///< neighbours on that list
    GroupBranch* next = nullptr;
};
/// What the scheduler keeps of a WaitForAny / WaitForAll while the awaiting sequence waits.
struct GroupWait {
    GroupBranch* branches = nullptr;  ///< the operands, in order
    uint32_t count = 0;               ///< number of operands
    bool all = false;                 ///< WaitForAll (else WaitForAny)
    bool decided = false;             ///< the wait is over
    bool waiting = false;             ///< the parent is suspended on it
    uint32_t ended = 0;               ///< operands that have ended
    int index = -1;                   ///< the operand whose end ended the wait
    uint32_t parent = 0;              ///< the awaiting sequence (a SequenceHandle id)
};
/// Starts the operands of a group wait from the running sequence; false when the wait is over
/// at once (or outside a sequence), so the parent goes on.
bool SuspendGroup(GroupWait& g, std::coroutine_handle<> h) noexcept;
/// Detaches a group wait that goes away: operands it started and that still run are stopped,
/// operands never started are destroyed.
void ReleaseGroup(GroupWait& g) noexcept;

/// Runs any other awaitable as an operand of its own.
template <class A>
Sequence AwaitIn(A a) {
    co_await std::move(a);
}
template <class T>
struct IsValueSequence : std::false_type {};
template <class T>
struct IsValueSequence<ValueSequence<T>> : std::true_type {
    using type = T;
};
/// What a group wait keeps of an operand's result: the value of a value sequence, nothing else.
template <class Op>
struct BranchValueOf {
    using type = std::monostate;
};
template <class T>
struct BranchValueOf<ValueSequence<T>> {
    using type = std::optional<T>;
};
template <class T>
bool TakeValue(void* root, void* into) {
    auto& v = ValueSequence<T>::Handle::from_address(root).promise().value;
    if (!v) return false;
    static_cast<std::optional<T>*>(into)->emplace(std::move(*v));
    return true;
}
/// Turns one operand into a branch: a sequence runs as its own, a handle is watched, any other
/// awaitable is awaited by a small sequence of its own.
template <class Op>
void MakeBranch(GroupBranch& b, Op&& op) {
    using D = std::decay_t<Op>;
    if constexpr (std::is_same_v<D, SequenceHandle>) {
        b.watched = op.id;
    } else if constexpr (std::is_same_v<D, Sequence>) {
        b.root = op.release().address();
    } else if constexpr (IsValueSequence<D>::value) {
        b.root = op.release().address();
        b.take = &TakeValue<typename IsValueSequence<D>::type>;
    } else {
        b.root = AwaitIn<D>(std::forward<Op>(op)).release().address();
    }
}
}  // namespace detail

/// What WaitForAny / WaitForAll give: which operand ended the wait, how each ended, and the
/// values of value sequences that ran to their end.
template <class... Ops>
struct GroupResult {
    /// The operand (from 0, in order) whose end ended the wait: the first for WaitForAny, the
    /// last for WaitForAll; -1 when the wait did not run (awaited outside a sequence).
    int index = -1;
    std::array<BranchEnd, sizeof...(Ops)> ends{};  ///< how each operand ended
    /// Per operand: std::optional of a value sequence's value, std::monostate for the others.
    std::tuple<typename detail::BranchValueOf<Ops>::type...> values;
    /// WaitForAny: the operand that ended the wait was stopped rather than finished.
    /// WaitForAll: some operand was stopped.
    bool stopped() const {
        for (BranchEnd e : ends)
            if (e == BranchEnd::Stopped) return true;
        return false;
    }
    /// The value of operand I (a value sequence), empty unless it ran to its end with one.
    template <size_t I>
    auto& value() {
        return std::get<I>(values);
    }
    /// The value of operand I, read only.
    template <size_t I>
    const auto& value() const {
        return std::get<I>(values);
    }
};

/// The awaitable of WaitForAny / WaitForAll. The operands start in order when it is awaited,
/// each running its first part at once; a sequence among them runs as a sequence of its own
/// with the awaiting sequence's owner.
template <bool All, class... Ops>
class GroupAwaiter : detail::GroupWait {
    static constexpr size_t N = sizeof...(Ops);

public:
    using Result = GroupResult<Ops...>;  ///< what awaiting it gives
    /// Takes the operands over.
    template <class... Args>
        requires(sizeof...(Args) == N && !(std::is_same_v<std::decay_t<Args>, GroupAwaiter> || ...))
    explicit GroupAwaiter(Args&&... args) {
        Attach();
        size_t i = 0;
        (detail::MakeBranch(branches_[i++], std::forward<Args>(args)), ...);
    }
    /// Moves operands that have not started.
    GroupAwaiter(GroupAwaiter&& o) noexcept : branches_(o.branches_), result_(std::move(o.result_)) {
        Attach();
        for (auto& b : o.branches_) b = {};
    }
    GroupAwaiter(const GroupAwaiter&) = delete;
    ~GroupAwaiter() { detail::ReleaseGroup(*this); }
    /// Never ready at once.
    bool await_ready() const noexcept { return false; }
    /// Starts the operands; suspends unless the wait is over at once.
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) noexcept {
        if (detail::Strays(h)) [[unlikely]]
            return detail::NotInSequence();
        Attach();
        PointValues(std::make_index_sequence<N>{});
        return detail::SuspendGroup(*this, h);
    }
    /// The outcome.
    Result await_resume() {
        result_.index = index;
        for (size_t i = 0; i < N; ++i) result_.ends[i] = branches_[i].end;
        return std::move(result_);
    }

private:
    void Attach() {
        branches = branches_.data();
        count = (uint32_t)N;
        all = All;
    }
    template <size_t... I>
    void PointValues(std::index_sequence<I...>) {
        ((branches_[I].into = &std::get<I>(result_.values)), ...);
    }
    std::array<detail::GroupBranch, N> branches_{};
    Result result_;
};

namespace detail {
template <class Op>
constexpr bool kOperandOk = !(std::is_lvalue_reference_v<Op> &&
                              (std::is_same_v<std::decay_t<Op>, Sequence> || IsValueSequence<std::decay_t<Op>>::value));
}

/// Waits until one of the operands ends: sequences (run side by side, each as its own),
/// handles of sequences started elsewhere, and waits of any clock. The operands the wait
/// started and that still run are stopped; watched handles go on. `index` says which ended it.
template <class... Ops>
GroupAwaiter<false, std::decay_t<Ops>...> WaitForAny(Ops&&... ops) {
    static_assert(sizeof...(Ops) > 0, "WaitForAny needs something to wait on");
    static_assert((detail::kOperandOk<Ops> && ...), "a sequence operand is taken over: pass it as a temporary or std::move it");
    return GroupAwaiter<false, std::decay_t<Ops>...>(std::forward<Ops>(ops)...);
}
/// Waits until every operand has ended (finished or stopped); operands as for WaitForAny.
template <class... Ops>
GroupAwaiter<true, std::decay_t<Ops>...> WaitForAll(Ops&&... ops) {
    static_assert(sizeof...(Ops) > 0, "WaitForAll needs something to wait on");
    static_assert((detail::kOperandOk<Ops> && ...), "a sequence operand is taken over: pass it as a temporary or std::move it");
    return GroupAwaiter<true, std::decay_t<Ops>...>(std::forward<Ops>(ops)...);
}
/// Waits until a sequence started elsewhere (perhaps by another object) ends; `stopped()` on the
/// result tells a stop from a finish. A handle naming no running sequence ends the wait at once.
inline GroupAwaiter<true, SequenceHandle> WaitFor(SequenceHandle h) { return GroupAwaiter<true, SequenceHandle>(h); }

/// Starting and stopping sequences outside a behaviour (engine and tools).
class Sequences {
public:
    /// Starts a sequence owned by owner (may be null); it runs at once until its first wait.
    static SequenceHandle Start(Sequence s, Behaviour* owner);
    /// Stops a sequence; stopping one that has ended is harmless.
    static void Stop(SequenceHandle h);
    /// True while the sequence is running.
    static bool IsRunning(SequenceHandle h);
    /// Stops every sequence owned by owner.
    static void StopAll(Behaviour* owner);
    /// Number of running sequences.
    static size_t Count();
};
