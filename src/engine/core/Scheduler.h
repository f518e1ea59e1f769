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
    // Resumes one sequence. Sequences may start (and so resume) others inside: the slot being
    // resumed is kept as an index because the array can grow meanwhile.
    void Resume(uint32_t slot) {
        WaitSlot* prev = detail::g_waitSlot;
        const int64_t prevIndex = prev ? prev - hot_.data() : -1;
        Hot* e = &hot_[slot];
        detail::g_waitSlot = e;
        e->state |= kRunning;
        std::coroutine_handle<>::from_address(e->leaf).resume();
        e = &hot_[slot];
        e->state &= (uint8_t)~kRunning;
        detail::g_waitSlot = prevIndex >= 0 ? &hot_[(size_t)prevIndex] : nullptr;
        if (e->state & (kDone | kStopped)) Finish(slot);
    }
    // The frame scan's resume: nothing else is running around it.
    void ResumeTop(uint32_t slot) {
        Hot* e = &hot_[slot];
        detail::g_waitSlot = e;
        e->state = kLive | kRunning;
        std::coroutine_handle<>::from_address(e->leaf).resume();
        e = &hot_[slot];
        detail::g_waitSlot = nullptr;
        if (e->state != (kLive | kRunning)) {
            e->state &= (uint8_t)~kRunning;
            if (e->state & (kDone | kStopped)) Finish(slot);
        } else {
            e->state = kLive;
        }
    }
    void Finish(uint32_t slot);
    void Link(uint32_t slot);
    void Unlink(uint32_t slot);
    SequenceHandle HandleOf(uint32_t slot) const;
    bool Lookup(SequenceHandle h, uint32_t& slot) const;
    std::vector<Hot> hot_;
    std::vector<Cold> cold_;
    std::vector<std::function<bool()>> conditions_;  // only for WaitClock::Condition
    std::vector<uint32_t> free_;
    size_t liveCount_ = 0;
    struct InvokeEntry {
        Behaviour* owner;
        std::string method;
        double at;
        float rate;
        bool cancelled;
    };
    std::vector<InvokeEntry> invokes_;
};
