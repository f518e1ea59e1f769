// Runs timed sequences and delayed method calls (engine side).
#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Sequence.h"
#include "platform/Time.h"

class Behaviour;

/// The sequence and invoke scheduler. Sequences live in generational slots; what the frame
/// scan reads (wake time and state) is kept apart from the rest, so resuming thousands of
/// sequences walks a small array in order.
class Scheduler {
public:
    /// The one scheduler.
    static Scheduler& Get();

    /// Starts a sequence; it runs until its first wait.
    SequenceHandle Start(Sequence s, Behaviour* owner);
    /// Stops one sequence.
    void Stop(SequenceHandle h);
    /// Stops all of an owner's sequences.
    void StopAll(Behaviour* owner);
    /// True while the sequence runs.
    bool IsRunning(SequenceHandle h) const;
    /// Number of running sequences.
    size_t Count() const { return liveCount_; }

    /// Records a condition wait; false outside a sequence.
    bool RecordCondition(std::coroutine_handle<> h, std::function<bool()>&& until);
    /// Marks the sequence being resumed as finished.
    void MarkDone() {
        if (detail::g_waitSlot) detail::g_waitSlot->state |= kDone;
        attention_ = true;
    }

    /// Adds a delayed (rate < 0) or repeating call of a reflected method.
    void AddInvoke(Behaviour* owner, std::string method, float delay, float rate);
    /// Cancels an owner's invokes (all when method is empty).
    void CancelInvokes(Behaviour* owner, const std::string& method);
    /// True when an owner has a pending invoke (of method, or any when empty).
    bool IsInvoking(const Behaviour* owner, const std::string& method) const;

    /// Resumes due sequences and runs due invokes (frame phase 4).
    void Tick();
    /// Drops everything (shutdown, tests).
    void Clear();

private:
    enum : uint8_t { kLive = 1, kStopped = 2, kRunning = 4, kDone = 8 };
    using Hot = WaitSlot;
    struct Cold {
        Behaviour* owner = nullptr;
        std::coroutine_handle<Sequence::promise_type> root;
        uint32_t generation = 0;
        int32_t ownerPrev = -1, ownerNext = -1;  // the owner's sequences form a list
    };
    // Arms a slot for a one-frame wait before its sequence runs (see WaitSlot).
    static void Arm(Hot& e, uint64_t nextFrame) {
        e.clock = (uint8_t)WaitClock::Frames;
        e.wakeFrame = nextFrame;
    }
    // Logs the waits awaited outside a running sequence since the last report.
    static void ReportStrayWaits();
    // A sequence is on the stack while it runs: the one being resumed (the running slot pointer)
    // and every one below it that started another and waits for that one's first part (kRunning).
    // Stopping a sequence on the stack only marks it; it ends when its step returns.
    bool IsOnStack(uint32_t slot) const {
        return (hot_[slot].state & kRunning) || &hot_[slot] == detail::g_waitSlot;
    }
    // Resumes one sequence from inside another's step (or from Start). The slots are kept as
    // indices because the array can grow meanwhile.
    void Resume(uint32_t slot) {
        WaitSlot* prev = detail::g_waitSlot;
        const int64_t prevIndex = prev ? prev - hot_.data() : -1;
        const bool prevMarked = prev && (prev->state & kRunning);
        if (prev) prev->state |= kRunning;
        Arm(hot_[slot], Time::frameCount() + 1);
        detail::g_waitSlot = &hot_[slot];
        std::coroutine_handle<>::from_address(hot_[slot].leaf).resume();
        if (prevIndex >= 0) {
            prev = &hot_[(size_t)prevIndex];
            if (!prevMarked) prev->state &= (uint8_t)~kRunning;
        }
        detail::g_waitSlot = prev;
        if (hot_[slot].state & (kDone | kStopped)) Finish(slot);
    }
    // The frame scan's resume: nothing else is on the stack. The scan clears the running slot
    // pointer once at its end; a slot that ended clears it before its frame goes. A step that
    // ends or stops a sequence on the stack raises attention_; only then is the slot looked at.
    void ResumeTop(Hot* e, size_t slot, uint64_t nextFrame) {
        e->wakeFrame = nextFrame;  // the scan resumes only slots on the frame clock, or arms them first
        detail::g_waitSlot = e;
        std::coroutine_handle<>::from_address(e->leaf).resume();
        if (!attention_) [[likely]]
            return;
        attention_ = false;
        detail::g_waitSlot = nullptr;
        if (hot_[slot].state & (kDone | kStopped)) Finish((uint32_t)slot);
    }
    // Resumes one slot of the frame scan when its wait is over.
    void ScanSlot(size_t slot, uint64_t frame, double now, double real);
    // True when a slot's timed or conditional wait is over.
    bool Due(size_t slot, double now, double real);
    void Finish(uint32_t slot);
    void Link(uint32_t slot);
    void Unlink(uint32_t slot);
    SequenceHandle HandleOf(uint32_t slot) const;
    bool Lookup(SequenceHandle h, uint32_t& slot) const;
    std::vector<Hot> hot_;
    std::vector<Cold> cold_;
    std::vector<std::function<bool()>> conditions_;  // only for WaitClock::Condition
    std::vector<uint32_t> free_;  // a min-heap: the lowest free slot is reused first
    size_t scanEnd_ = 0;          // one past the last live slot
    size_t liveCount_ = 0;
    bool attention_ = false;  // a sequence on the stack ended or was stopped
    struct InvokeEntry {
        Behaviour* owner;
        std::string method;
        double at;
        float rate;
        bool cancelled;
    };
    std::vector<InvokeEntry> invokes_;
};
