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
    /// Sequence coroutine frames taken from the pool and not yet given back (tests look for leaks).
    static size_t FramesInUse();

    // What the awaiters of platform/Sequence.h ask of the running sequence (see there).
    /// Records a wait on game time, real time or frames; false outside a sequence.
    bool RecordTimed(WaitClock clock, double amount);
    /// Records a condition wait with an optional timeout; false outside a sequence.
    bool RecordCondition(std::function<bool()>&& until, double timeout, WaitClock timeoutClock);
    /// True once after the running sequence's condition wait ended by its timeout.
    bool TakeTimedOut();
    /// The innermost coroutine of the running sequence changed (a child began or ended).
    void SetLeaf(void* leaf) {
        if (running_) running_->leaf = leaf;
    }
    /// Marks the sequence being resumed as finished.
    void MarkDone() {
        if (running_) running_->state |= kDone;
        attention_ = true;
    }
    /// Marks the sequence being resumed as stopped: it ends when its step returns.
    void MarkStopped() {
        if (running_) running_->state |= kStopped;
        attention_ = true;
    }
    /// Starts a group wait's operands for the running sequence (see detail::SuspendGroup).
    bool SuspendGroup(detail::GroupWait& g, void* leaf);
    /// Detaches a group wait that goes away (see detail::ReleaseGroup).
    void ReleaseGroup(detail::GroupWait& g);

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
    // A slot's clock: the WaitClock values, and a group wait (woken by its operands, never by the scan).
    static constexpr uint8_t kGroupClock = 4;
    static constexpr uint8_t kNoTimeout = 0xFF;
    static constexpr uint32_t kNoSlot = UINT32_MAX;
    // What the frame scan reads of a running sequence. Before each resume the slot is armed for
    // one frame (clock Frames, wake frame the next one), so that a step ending in NextFrame
    // leaves it as it is.
    struct Hot {
        uint64_t wakeFrame = 0;        // first frame it may resume in
        double wakeAt = 0;             // game or real time it may resume at (or time out at)
        void* leaf = nullptr;          // innermost suspended coroutine
        const void* fields = nullptr;  // where the owning behaviour's own fields start (read ahead by the scan)
        uint8_t clock = 0;             // a WaitClock, or kGroupClock
        uint8_t state = 0;             // flags above
        uint8_t timeoutClock = kNoTimeout;  // a condition wait's timeout clock
    };
    struct Cold {
        Behaviour* owner = nullptr;
        std::coroutine_handle<> root;
        uint32_t generation = 0;
        int32_t ownerPrev = -1, ownerNext = -1;  // the owner's sequences form a list
        detail::GroupBranch* watchers = nullptr;  // group waits' operands that wait for this one
        detail::GroupWait* group = nullptr;       // the group wait this one is suspended on
        bool timedOut = false;                    // its last condition wait ran out of time
    };
    // Arms a slot for a one-frame wait before its sequence runs (see Hot).
    static void Arm(Hot& e, uint64_t nextFrame) {
        e.clock = (uint8_t)WaitClock::Frames;
        e.wakeFrame = nextFrame;
    }
    // Logs the waits awaited outside a running sequence since the last report.
    static void ReportStrayWaits();
    // A sequence is on the stack while it runs: the one being resumed (running_) and every one
    // below it that started another and waits for that one's first part (kRunning). Stopping a
    // sequence on the stack only marks it; it ends when its step returns.
    bool IsOnStack(uint32_t slot) const { return (hot_[slot].state & kRunning) || &hot_[slot] == running_; }
    // Resumes one sequence from inside another's step, from Start or from the wake list. The
    // slots are kept as indices because the array can grow meanwhile.
    void Resume(uint32_t slot) {
        Hot* prev = running_;
        const int64_t prevIndex = prev ? prev - hot_.data() : -1;
        const bool prevMarked = prev && (prev->state & kRunning);
        if (prev) prev->state |= kRunning;
        Arm(hot_[slot], Time::frameCount() + 1);
        running_ = &hot_[slot];
        std::coroutine_handle<>::from_address(hot_[slot].leaf).resume();
        if (prevIndex >= 0) {
            prev = &hot_[(size_t)prevIndex];
            if (!prevMarked) prev->state &= (uint8_t)~kRunning;
        }
        running_ = prev;
        if (hot_[slot].state & (kDone | kStopped)) Finish(slot);
    }
    // The frame scan's resume: nothing else is on the stack. The scan clears running_ once at
    // its end; a slot that ended clears it before its frame goes. A step that ends or stops a
    // sequence on the stack, or ends a group wait, raises attention_; only then is the slot
    // looked at.
    void ResumeTop(Hot* e, size_t slot, uint64_t nextFrame) {
        e->wakeFrame = nextFrame;  // the scan resumes only slots on the frame clock, or arms them first
        running_ = e;
        std::coroutine_handle<>::from_address(e->leaf).resume();
        if (!attention_) [[likely]]
            return;
        AfterStep((uint32_t)slot);
    }
    // Finishes a slot whose step ended or stopped something, and resumes woken group waits.
    void AfterStep(uint32_t slot);
    // Resumes one slot of the frame scan when its wait is over.
    void ScanSlot(size_t slot, uint64_t frame, double now, double real);
    // True when a slot's timed or conditional wait is over.
    bool Due(size_t slot, double now, double real);
    // Takes a free slot for a root coroutine (not run yet); kNoSlot when none is left.
    uint32_t Allocate(std::coroutine_handle<> root, Behaviour* owner);
    void StopSlot(uint32_t slot);
    void Finish(uint32_t slot);
    void Link(uint32_t slot);
    void Unlink(uint32_t slot);
    // Group waits: an operand watches a slot; the first (any) or last (all) end decides the wait.
    void Watch(detail::GroupBranch& b, uint32_t slot);
    void Unwatch(detail::GroupBranch& b);
    void EndBranch(detail::GroupBranch& b, BranchEnd end);
    void Decide(detail::GroupWait& g);
    // Resumes the sequences whose group wait is over, right after the step that ended it.
    void DrainWoken();
    SequenceHandle HandleOf(uint32_t slot) const;
    bool Lookup(SequenceHandle h, uint32_t& slot) const;
    std::vector<Hot> hot_;
    std::vector<Cold> cold_;
    std::vector<std::function<bool()>> conditions_;  // only for WaitClock::Condition
    std::vector<uint32_t> free_;    // a min-heap: the lowest free slot is reused first
    std::vector<uint32_t> woken_;   // handles of sequences whose group wait is over
    Hot* running_ = nullptr;        // the slot being resumed, or null outside a step
    size_t scanEnd_ = 0;            // one past the last live slot
    size_t liveCount_ = 0;
    bool attention_ = false;  // a sequence on the stack ended or was stopped, or a group wait ended
    bool draining_ = false;
    struct InvokeEntry {
        Behaviour* owner;
        std::string method;
        double at;
        float rate;
        bool cancelled;
    };
    std::vector<InvokeEntry> invokes_;
};
