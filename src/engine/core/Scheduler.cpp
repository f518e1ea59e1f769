#include "engine/core/Scheduler.h"

#include <algorithm>

#include "platform/Debug.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/SceneManager.h"
#include "platform/Time.h"

// Behaviour keeps a count of its sequences so deactivation skips the search when it has none.
class World;
struct SequenceCountAccess {
    static uint32_t& count(Behaviour* b);
};

uint32_t& SequenceCountAccess::count(Behaviour* b) { return b->sequenceCount_; }

Scheduler& Scheduler::Get() {
    static Scheduler s;
    return s;
}

void Sequence::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Debug::LogError(std::string("A timed sequence failed: ") + e.what());
    } catch (...) {
        Debug::LogError("A timed sequence failed with an unknown exception");
    }
}

bool WaitAwaiter::await_suspend(std::coroutine_handle<> h) {
    Scheduler::Entry* e = Scheduler::Get().current();
    if (!e) {
        Debug::LogError("A wait was awaited outside a running sequence; it does not wait");
        return false;
    }
    e->leaf = h;
    e->clock = clock;
    e->wakeFrame = Time::frameCount() + 1;
    switch (clock) {
        case WaitClock::GameTime: e->wakeAt = Time::timeAsDouble() + amount; break;
        case WaitClock::RealTime: e->wakeAt = Time::unscaledTimeAsDouble() + amount; break;
        case WaitClock::Frames:
            e->wakeFrame = Time::frameCount() + (uint64_t)std::max(1.0, amount);
            break;
        case WaitClock::Condition: e->until = std::move(until); break;
    }
    return true;
}

WaitAwaiter WaitFor(std::shared_ptr<AsyncOperation> op) {
    return WaitUntil([op] { return !op || op->isDone(); });
}

SequenceHandle Scheduler::Start(Sequence s, Behaviour* owner) {
    auto h = s.release();
    if (!h) return {};
    std::unique_ptr<Entry> e;
    if (!pool_.empty()) {
        e = std::move(pool_.back());
        pool_.pop_back();
        *e = Entry{};
    } else {
        e = std::make_unique<Entry>();
    }
    e->id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    e->owner = owner;
    e->root = h;
    e->leaf = h;
    Entry* raw = e.get();
    entries_.push_back(std::move(e));
    if (owner) ++SequenceCountAccess::count(owner);
    SequenceHandle handle{raw->id};
    Resume(raw);
    return handle;
}

void Scheduler::Resume(Entry* e) {
    Entry* prev = current_;
    current_ = e;
    e->running = true;
    e->until = nullptr;
    e->leaf.resume();
    e->running = false;
    current_ = prev;
    if (e->root.done() || e->stopped) Finish(e);
}

void Scheduler::Finish(Entry* e) {
    if (!e->root) return;
    if (e->owner) {
        uint32_t& c = SequenceCountAccess::count(e->owner);
        if (c) --c;
    }
    auto root = e->root;
    e->root = {};
    e->leaf = {};
    e->until = nullptr;
    e->stopped = true;
    root.destroy();
    if (!ticking_) {
        // Outside the tick the entry can be recycled at once.
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].get() == e) {
                pool_.push_back(std::move(entries_[i]));
                entries_[i] = std::move(entries_.back());
                entries_.pop_back();
                break;
            }
    }
}

void Scheduler::Stop(SequenceHandle h) {
    if (!h) return;
    for (auto& e : entries_)
        if (e->id == h.id && e->root) {
            e->stopped = true;
            if (!e->running) Finish(e.get());
            return;
        }
}

void Scheduler::StopAll(Behaviour* owner) {
    if (!owner) return;
    std::vector<Entry*> mine;
    for (auto& e : entries_)
        if (e->owner == owner && e->root) mine.push_back(e.get());
    for (Entry* e : mine) {
        e->stopped = true;
        if (!e->running) Finish(e);
    }
}

bool Scheduler::IsRunning(SequenceHandle h) const {
    if (!h) return false;
    for (auto& e : entries_)
        if (e->id == h.id) return e->root && !e->stopped;
    return false;
}

size_t Scheduler::Count() const {
    size_t n = 0;
    for (auto& e : entries_)
        if (e->root && !e->stopped) ++n;
    return n;
}

void Scheduler::Tick() {
    ticking_ = true;
    const uint64_t frame = Time::frameCount();
    const double now = Time::timeAsDouble(), real = Time::unscaledTimeAsDouble();
    // Sequences started during this pass have already run their first part; they wait.
    const size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        Entry* e = entries_[i].get();
        if (!e->root || e->stopped || e->running || frame < e->wakeFrame) continue;
        bool due = false;
        switch (e->clock) {
            case WaitClock::Frames: due = true; break;
            case WaitClock::GameTime: due = now + 1e-9 >= e->wakeAt; break;
            case WaitClock::RealTime: due = real + 1e-9 >= e->wakeAt; break;
            case WaitClock::Condition: due = !e->until || e->until(); break;
        }
        if (due) Resume(e);
    }
    ticking_ = false;
    // Recycle finished entries.
    size_t w = 0;
    for (size_t r = 0; r < entries_.size(); ++r) {
        if (entries_[r]->root) {
            if (w != r) entries_[w] = std::move(entries_[r]);
            ++w;
        } else {
            pool_.push_back(std::move(entries_[r]));
        }
    }
    entries_.resize(w);

    if (!invokes_.empty()) {
        const size_t m = invokes_.size();
        for (size_t i = 0; i < m; ++i) {
            if (invokes_[i].cancelled || invokes_[i].at > now + 1e-9) continue;
            Behaviour* owner = invokes_[i].owner;
            std::string method = invokes_[i].method;
            if (invokes_[i].rate > 0)
                invokes_[i].at += invokes_[i].rate;
            else
                invokes_[i].cancelled = true;
            const MethodInfo* mi = owner->typeInfo() ? owner->typeInfo()->FindMethod(method) : nullptr;
            if (!mi) {
                Debug::LogError("Invoke: " + owner->name() + " has no method named " + method);
                invokes_[i].cancelled = true;
                continue;
            }
            mi->call(static_cast<Component*>(owner), Arg{});
        }
        invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](const InvokeEntry& e) { return e.cancelled; }),
                       invokes_.end());
    }
}

void Scheduler::Clear() {
    for (auto& e : entries_)
        if (e->root) {
            if (e->owner) {
                uint32_t& c = SequenceCountAccess::count(e->owner);
                if (c) --c;
            }
            e->root.destroy();
            e->root = {};
        }
    entries_.clear();
    invokes_.clear();
}

void Scheduler::AddInvoke(Behaviour* owner, std::string method, float delay, float rate) {
    invokes_.push_back({owner, std::move(method), Time::timeAsDouble() + std::max(0.0f, delay), rate, false});
}

void Scheduler::CancelInvokes(Behaviour* owner, const std::string& method) {
    for (auto& i : invokes_)
        if (i.owner == owner && (method.empty() || i.method == method)) i.cancelled = true;
}

bool Scheduler::IsInvoking(const Behaviour* owner, const std::string& method) const {
    for (auto& i : invokes_)
        if (!i.cancelled && i.owner == owner && (method.empty() || i.method == method)) return true;
    return false;
}

SequenceHandle Sequences::Start(Sequence s, Behaviour* owner) { return Scheduler::Get().Start(std::move(s), owner); }
void Sequences::Stop(SequenceHandle h) { Scheduler::Get().Stop(h); }
bool Sequences::IsRunning(SequenceHandle h) { return Scheduler::Get().IsRunning(h); }
void Sequences::StopAll(Behaviour* owner) { Scheduler::Get().StopAll(owner); }
size_t Sequences::Count() { return Scheduler::Get().Count(); }
