// Timed sequences: C++20 coroutines owned by a behaviour. Every wait names its clock.
//
//   Sequence Splash::StartGame() {
//       co_await Wait(WaitTime);            // game time: stretches with the time scale
//       co_await WaitRealtime(0.5f);        // real time
//       SceneManager::LoadScene("MainMenu");
//   }
//   StartSequence(StartGame());
#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Time.h"

class Behaviour;
class AsyncOperation;

/// A timed sequence. Created suspended; runs when started or awaited by another sequence.
class Sequence {
public:
    /// Coroutine promise.
    struct promise_type {
        std::coroutine_handle<> continuation;  ///< the awaiting parent sequence, if any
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
                auto c = h.promise().continuation;
                if (c) return c;
                RootFinished();
                return std::noop_coroutine();
            }
            /// Nothing to return.
            void await_resume() const noexcept {}
        };
        /// Final suspension point.
        FinalAwaiter final_suspend() noexcept { return {}; }
        /// Sequences return nothing.
        void return_void() {}
        /// Logs the exception and ends the sequence.
        void unhandled_exception();
        /// Tells the scheduler that the outermost sequence has run to its end.
        static void RootFinished() noexcept;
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
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
        h_.promise().continuation = parent;
        return h_;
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

/// Identifies a started sequence for StopSequence.
struct SequenceHandle {
    uint32_t id = 0;  ///< 0 for none
    /// True when it names a sequence.
    explicit operator bool() const { return id != 0; }
    bool operator==(const SequenceHandle&) const = default;  ///< same sequence
};

/// Which clock a wait counts on.
enum class WaitClock { GameTime, RealTime, Frames, Condition };

/// What the scheduler keeps of a running sequence's wait (one per sequence, in one array).
/// Before each resume the scheduler arms the slot for one frame (clock Frames, wake frame the
/// next one), so that a step ending in NextFrame only has to say where it stopped.
struct WaitSlot {
    uint64_t wakeFrame = 0;  ///< first frame it may resume in
    double wakeAt = 0;       ///< game or real time it may resume at
    void* leaf = nullptr;    ///< innermost suspended coroutine
    const void* fields = nullptr;  ///< where the owning behaviour's own fields start (read ahead by the scan)
    uint8_t clock = 0;       ///< a WaitClock
    uint8_t state = 0;       ///< scheduler flags
};

namespace detail {
/// The wait slot of the sequence being resumed, or null outside a sequence.
extern WaitSlot* g_waitSlot;
/// Waits awaited outside a running sequence since the scheduler last reported them.
extern uint32_t g_strayWaits;
/// Counts a wait awaited outside a running sequence (reported by the next scheduler pass);
/// returns false, so the wait does not suspend.
inline bool NotInSequence() noexcept {
    ++g_strayWaits;
    return false;
}
/// Records a condition wait for the running sequence; false outside a sequence.
bool SuspendUntil(std::coroutine_handle<> h, std::function<bool()>&& until) noexcept;
}  // namespace detail

/// An awaitable wait on game time, real time or frames; build it with Wait, WaitRealtime or NextFrame.
struct WaitAwaiter {
    WaitClock clock;     ///< the clock
    double amount = 0;   ///< seconds or frames
    /// Never ready at once: every wait lasts at least until the next frame.
    bool await_ready() const noexcept { return false; }
    /// Registers the wait with the running sequence.
    bool await_suspend(std::coroutine_handle<> h) noexcept {
        WaitSlot* w = detail::g_waitSlot;
        if (!w) [[unlikely]]
            return detail::NotInSequence();
        w->leaf = h.address();
        w->clock = (uint8_t)clock;
        const uint64_t frame = Time::frameCount();
        if (clock == WaitClock::Frames) {
            w->wakeFrame = frame + (amount > 1 ? (uint64_t)amount : 1);
        } else {
            w->wakeFrame = frame + 1;
            w->wakeAt = (clock == WaitClock::GameTime ? Time::timeAsDouble() : Time::unscaledTimeAsDouble()) + amount;
        }
        return true;
    }
    /// Nothing to return.
    void await_resume() const noexcept {}
};

/// The wait of one frame; it carries nothing, so awaiting it stores nothing in the coroutine frame.
struct NextFrameAwaiter {
    /// Never ready at once.
    bool await_ready() const noexcept { return false; }
    /// Registers the wait with the running sequence.
    bool await_suspend(std::coroutine_handle<> h) noexcept {
        WaitSlot* w = detail::g_waitSlot;
        if (!w) [[unlikely]]
            return detail::NotInSequence();
        w->leaf = h.address();  // the slot is armed for one frame already
        return true;
    }
    /// Nothing to return.
    void await_resume() const noexcept {}
};

/// An awaitable wait on a condition; build it with WaitUntil or WaitFor.
struct ConditionAwaiter {
    std::function<bool()> until;  ///< checked once a frame
    /// Never ready at once.
    bool await_ready() const noexcept { return false; }
    /// Registers the wait with the running sequence.
    bool await_suspend(std::coroutine_handle<> h) noexcept { return detail::SuspendUntil(h, std::move(until)); }
    /// Nothing to return.
    void await_resume() const noexcept {}
};

/// Waits seconds of game time (stretches with the time scale; never ends at scale 0).
inline WaitAwaiter Wait(float seconds) { return WaitAwaiter{WaitClock::GameTime, seconds}; }
/// Waits seconds of real time.
inline WaitAwaiter WaitRealtime(float seconds) { return WaitAwaiter{WaitClock::RealTime, seconds}; }
/// Waits until the next frame's sequence step.
inline NextFrameAwaiter NextFrame() { return {}; }
/// Waits a number of frames.
inline WaitAwaiter WaitFrames(int frames) { return WaitAwaiter{WaitClock::Frames, (double)frames}; }
/// Waits until the condition holds (checked once a frame from the next frame on).
inline ConditionAwaiter WaitUntil(std::function<bool()> cond) { return ConditionAwaiter{std::move(cond)}; }
/// Waits until an asynchronous operation (a background scene load) is done.
ConditionAwaiter WaitFor(std::shared_ptr<AsyncOperation> op);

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
