// Runs timed sequences and delayed method calls (engine side).
#pragma once
#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Sequence.h"

class Behaviour;

/// The sequence and invoke scheduler.
class Scheduler {
public:
    /// The one scheduler.
    static Scheduler& Get();

    /// One running sequence.
    struct Entry {
        uint32_t id = 0;
        Behaviour* owner = nullptr;
        std::coroutine_handle<Sequence::promise_type> root;
        std::coroutine_handle<> leaf;
        WaitClock clock = WaitClock::Frames;
        double wakeAt = 0;
        uint64_t wakeFrame = 0;
        std::function<bool()> until;
        bool stopped = false;
        bool running = false;
    };

    /// Starts a sequence; it runs until its first wait.
    SequenceHandle Start(Sequence s, Behaviour* owner);
    /// Stops one sequence.
    void Stop(SequenceHandle h);
    /// Stops all of an owner's sequences.
    void StopAll(Behaviour* owner);
    /// True while the sequence runs.
    bool IsRunning(SequenceHandle h) const;
    /// Number of running sequences.
    size_t Count() const;
    /// The entry being resumed right now (null outside a sequence).
    Entry* current() const { return current_; }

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
    void Resume(Entry* e);
    void Finish(Entry* e);
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<std::unique_ptr<Entry>> pool_;
    Entry* current_ = nullptr;
    uint32_t nextId_ = 1;
    bool ticking_ = false;
    struct InvokeEntry {
        Behaviour* owner;
        std::string method;
        double at;
        float rate;
        bool cancelled;
    };
    std::vector<InvokeEntry> invokes_;
};
