#include "engine/core/Scheduler.h"

#include <algorithm>
#include <new>

#include "platform/Debug.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/SceneManager.h"
#include "platform/Time.h"

// A behaviour keeps the first slot of its sequence list (plus one; 0 for none).
class World;
struct SequenceCountAccess {
    static uint32_t& count(Behaviour* b);
};

uint32_t& SequenceCountAccess::count(Behaviour* b) { return b->sequenceCount_; }

namespace {
Scheduler g_scheduler;
constexpr size_t kReadAhead = 24;
}
Scheduler& Scheduler::Get() { return g_scheduler; }

void detail::LogFailure() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        Debug::LogError(std::string("A timed sequence failed: ") + e.what());
    } catch (...) {
        Debug::LogError("A timed sequence failed with an unknown exception");
    }
}

void Sequence::promise_type::unhandled_exception() { detail::LogFailure(); }

// ---- coroutine frame pool: size classes of 64 bytes, free lists, never returned to the heap ----

namespace {
constexpr size_t kClass = 64;
constexpr size_t kClasses = 32;  // frames up to 2 KiB come from the pool
struct FreeNode {
    FreeNode* next;
};
FreeNode* g_free[kClasses] = {};
size_t g_framesInUse = 0;
// Chunks start on a cache line, so a frame's first 64 bytes (where a resume reads and writes)
// share no line with another frame.
struct ChunkFree {
    void operator()(char* p) const { ::operator delete(p, std::align_val_t{kClass}); }
};
std::vector<std::unique_ptr<char, ChunkFree>>& Chunks() {
    static std::vector<std::unique_ptr<char, ChunkFree>> c;
    return c;
}
}  // namespace

void* detail::AllocateFrame(size_t size) {
    ++g_framesInUse;
    size_t c = (size + kClass - 1) / kClass;
    if (c == 0 || c > kClasses) return ::operator new(size);
    FreeNode*& head = g_free[c - 1];
    if (!head) {
        // Carve a chunk of 64 frames of this class.
        const size_t bytes = c * kClass, n = 64;
        Chunks().emplace_back(static_cast<char*>(::operator new(bytes * n, std::align_val_t{kClass})));
        char* base = Chunks().back().get();
        for (size_t i = n; i-- > 0;) {
            auto* node = reinterpret_cast<FreeNode*>(base + i * bytes);
            node->next = head;
            head = node;
        }
    }
    FreeNode* node = head;
    head = node->next;
    return node;
}

void detail::FreeFrame(void* p, size_t size) noexcept {
    --g_framesInUse;
    size_t c = (size + kClass - 1) / kClass;
    if (c == 0 || c > kClasses) {
        ::operator delete(p);
        return;
    }
    auto* node = static_cast<FreeNode*>(p);
    node->next = g_free[c - 1];
    g_free[c - 1] = node;
}

void* Sequence::promise_type::operator new(size_t size) { return detail::AllocateFrame(size); }
void Sequence::promise_type::operator delete(void* p, size_t size) { detail::FreeFrame(p, size); }
size_t Scheduler::FramesInUse() { return g_framesInUse; }

// ---- what the awaiters ask of the running sequence ----

namespace {
// Waits awaited outside a running sequence since the scheduler last reported them.
uint32_t g_strayWaits = 0;
}  // namespace

bool detail::NotInSequence() noexcept {
    ++g_strayWaits;
    return false;
}

std::coroutine_handle<> detail::EnterChild(PromiseBase& child, std::coroutine_handle<> childHandle,
                                           std::coroutine_handle<> parent) noexcept {
    child.continuation = parent;
    g_scheduler.SetLeaf(childHandle.address());
    return childHandle;
}

void detail::RunStray(PromiseBase& child, std::coroutine_handle<> childHandle) noexcept {
    child.stray = true;
    childHandle.resume();
    // Only a frame wait suspends a sequence this way; every other wait declines on its own.
    while (!childHandle.done()) {
        NotInSequence();
        childHandle.resume();
    }
}

std::coroutine_handle<> detail::EndOf(PromiseBase& p, bool parentMayGoOn) noexcept {
    if (p.stray) return std::noop_coroutine();  // RunStray sees it done and goes on
    if (!p.continuation) {
        // The outermost sequence of a slot.
        g_scheduler.MarkDone();
        return std::noop_coroutine();
    }
    if (!parentMayGoOn) return WithoutValue(false);
    g_scheduler.SetLeaf(p.continuation.address());
    return p.continuation;
}

std::coroutine_handle<> detail::WithoutValue(bool stray) noexcept {
    Debug::LogError("A sequence awaited a value sequence that gave no value; it ends");
    if (!stray) g_scheduler.MarkStopped();
    return std::noop_coroutine();
}

bool detail::SuspendTimed(WaitClock clock, double amount) noexcept {
    if (g_scheduler.RecordTimed(clock, amount)) return true;
    return NotInSequence();
}

bool detail::SuspendUntil(std::function<bool()>&& until, double timeout, WaitClock timeoutClock) noexcept {
    if (g_scheduler.RecordCondition(std::move(until), timeout, timeoutClock)) return true;
    return NotInSequence();
}

bool detail::TakeTimedOut() noexcept { return g_scheduler.TakeTimedOut(); }

bool detail::SuspendGroup(GroupWait& g, std::coroutine_handle<> h) noexcept {
    return g_scheduler.SuspendGroup(g, h.address());
}

void detail::ReleaseGroup(GroupWait& g) noexcept { g_scheduler.ReleaseGroup(g); }

void Scheduler::ReportStrayWaits() {
    if (g_strayWaits == 0) return;
    const uint32_t n = g_strayWaits;
    g_strayWaits = 0;
    Debug::LogError(n == 1 ? std::string("A wait was awaited outside a running sequence; it does not wait")
                           : std::to_string(n) + " waits were awaited outside a running sequence; they do not wait");
}

ConditionAwaiter WaitFor(std::shared_ptr<AsyncOperation> op) {
    // Built here, outside any co_await, and handed over as a function (see WaitUntil).
    std::function<bool()> done = [op] { return !op || op->isDone(); };
    return WaitUntil(std::move(done));
}

// Handles pack a slot (low 20 bits) and its generation (high 12 bits, never 0).
SequenceHandle Scheduler::HandleOf(uint32_t slot) const {
    return {(cold_[slot].generation << 20) | (slot & 0xFFFFF)};
}

bool Scheduler::Lookup(SequenceHandle h, uint32_t& slot) const {
    if (!h) return false;
    slot = h.id & 0xFFFFF;
    return slot < hot_.size() && (hot_[slot].state & kLive) && (cold_[slot].generation << 20 | slot) == h.id;
}

bool Scheduler::RecordTimed(WaitClock clock, double amount) {
    Hot* w = running_;
    if (!w) return false;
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

bool Scheduler::RecordCondition(std::function<bool()>&& until, double timeout, WaitClock timeoutClock) {
    if (!running_) return false;
    const size_t index = (size_t)(running_ - hot_.data());
    Hot& e = hot_[index];
    e.clock = (uint8_t)WaitClock::Condition;
    e.wakeFrame = Time::frameCount() + 1;
    if (timeout >= 0) {
        e.timeoutClock = (uint8_t)timeoutClock;
        e.wakeAt = (timeoutClock == WaitClock::RealTime ? Time::unscaledTimeAsDouble() : Time::timeAsDouble()) + timeout;
    } else {
        e.timeoutClock = kNoTimeout;
    }
    cold_[index].timedOut = false;
    conditions_[index] = std::move(until);
    return true;
}

bool Scheduler::TakeTimedOut() {
    if (!running_) return false;
    Cold& c = cold_[(size_t)(running_ - hot_.data())];
    const bool t = c.timedOut;
    c.timedOut = false;
    return t;
}

uint32_t Scheduler::Allocate(std::coroutine_handle<> root, Behaviour* owner) {
    uint32_t slot;
    if (!free_.empty()) {
        // The lowest free slot, so that live slots stay packed at the front of the scan.
        std::pop_heap(free_.begin(), free_.end(), std::greater<>());
        slot = free_.back();
        free_.pop_back();
    } else {
        if (hot_.size() >= 0xFFFFF) {
            Debug::LogError("Too many running sequences; this one does not start");
            root.destroy();
            return kNoSlot;
        }
        slot = (uint32_t)hot_.size();
        // Started from inside a step: the running slot pointer must follow the array if it moves.
        const int64_t running = running_ ? running_ - hot_.data() : -1;
        hot_.emplace_back();
        if (running >= 0) running_ = &hot_[(size_t)running];
        cold_.emplace_back();
        conditions_.emplace_back();
    }
    scanEnd_ = std::max(scanEnd_, (size_t)slot + 1);
    Cold& c = cold_[slot];
    c.generation = (c.generation + 1) & 0xFFF;
    if (c.generation == 0) c.generation = 1;
    c.owner = owner;
    c.root = root;
    c.watchers = nullptr;
    c.group = nullptr;
    c.timedOut = false;
    Hot& e = hot_[slot];
    e.leaf = root.address();
    e.fields = owner ? reinterpret_cast<const char*>(owner) + sizeof(Behaviour) : nullptr;
    e.state = kLive;
    e.clock = (uint8_t)WaitClock::Frames;
    e.timeoutClock = kNoTimeout;
    e.wakeFrame = 0;
    ++liveCount_;
    if (owner) Link(slot);
    return slot;
}

SequenceHandle Scheduler::Start(Sequence s, Behaviour* owner) {
    auto h = s.release();
    if (!h) return {};
    const uint32_t slot = Allocate(h, owner);
    if (slot == kNoSlot) return {};
    SequenceHandle handle = HandleOf(slot);
    Resume(slot);
    return handle;
}

void Scheduler::Finish(uint32_t slot) {
    Hot& e = hot_[slot];
    if (!(e.state & kLive)) return;
    Cold& c = cold_[slot];
    if (c.owner) Unlink(slot);
    // From here on the sequence counts as ended (handles no longer find it), but its slot is
    // not free yet: the operands watching it are told first, and their waits may stop others.
    const std::coroutine_handle<> root = c.root;
    c.root = {};
    c.owner = nullptr;
    c.group = nullptr;  // the group wait it was suspended on goes with its frame
    e.leaf = nullptr;
    e.fields = nullptr;
    e.state = 0;
    e.wakeFrame = UINT64_MAX;  // the scan passes a free slot with its first compare
    conditions_[slot] = nullptr;
    --liveCount_;
    const BranchEnd end = root.done() ? BranchEnd::Finished : BranchEnd::Stopped;
    while (detail::GroupBranch* b = cold_[slot].watchers) {
        Unwatch(*b);
        if (end == BranchEnd::Finished && b->take) b->take(root.address(), b->into);
        EndBranch(*b, end);
    }
    free_.push_back(slot);
    std::push_heap(free_.begin(), free_.end(), std::greater<>());
    // The scan stops after the last live slot: a burst of ended sequences costs nothing later.
    while (scanEnd_ > 0 && hot_[scanEnd_ - 1].state == 0) --scanEnd_;
    root.destroy();
}

void Scheduler::StopSlot(uint32_t slot) {
    if (!(hot_[slot].state & kLive)) return;
    hot_[slot].state |= kStopped;
    if (IsOnStack(slot))
        attention_ = true;
    else
        Finish(slot);
}

void Scheduler::Stop(SequenceHandle h) {
    uint32_t slot;
    if (Lookup(h, slot)) StopSlot(slot);
}

void Scheduler::Link(uint32_t slot) {
    Cold& e = cold_[slot];
    uint32_t& head = SequenceCountAccess::count(e.owner);
    e.ownerPrev = -1;
    e.ownerNext = head ? (int32_t)head - 1 : -1;
    if (e.ownerNext >= 0) cold_[(size_t)e.ownerNext].ownerPrev = (int32_t)slot;
    head = slot + 1;
}

void Scheduler::Unlink(uint32_t slot) {
    Cold& e = cold_[slot];
    uint32_t& head = SequenceCountAccess::count(e.owner);
    if (e.ownerPrev >= 0)
        cold_[(size_t)e.ownerPrev].ownerNext = e.ownerNext;
    else
        head = e.ownerNext >= 0 ? (uint32_t)e.ownerNext + 1 : 0;
    if (e.ownerNext >= 0) cold_[(size_t)e.ownerNext].ownerPrev = e.ownerPrev;
    e.ownerPrev = e.ownerNext = -1;
}

void Scheduler::StopAll(Behaviour* owner) {
    if (!owner) return;
    // Ending one sequence can end others of the same owner (the operands of its group wait), so
    // the list is walked from its head again after every stop. Sequences on the stack stay on
    // it, marked, until their step returns; they are passed over.
    for (;;) {
        int32_t i = (int32_t)SequenceCountAccess::count(owner) - 1;
        while (i >= 0 && (hot_[(size_t)i].state & kStopped)) i = cold_[(size_t)i].ownerNext;
        if (i < 0) return;
        StopSlot((uint32_t)i);
    }
}

bool Scheduler::IsRunning(SequenceHandle h) const {
    uint32_t slot;
    return Lookup(h, slot) && !(hot_[slot].state & kStopped);
}

// ---- group waits ----

void Scheduler::Watch(detail::GroupBranch& b, uint32_t slot) {
    detail::GroupBranch*& head = cold_[slot].watchers;
    b.slot = slot;
    b.prev = nullptr;
    b.next = head;
    if (head) head->prev = &b;
    head = &b;
}

void Scheduler::Unwatch(detail::GroupBranch& b) {
    if (b.slot == kNoSlot) return;
    if (b.prev)
        b.prev->next = b.next;
    else
        cold_[b.slot].watchers = b.next;
    if (b.next) b.next->prev = b.prev;
    b.prev = b.next = nullptr;
    b.slot = kNoSlot;
}

void Scheduler::EndBranch(detail::GroupBranch& b, BranchEnd end) {
    b.end = end;
    detail::GroupWait& g = *b.group;
    ++g.ended;
    if (g.decided) return;
    if (!g.all || g.ended == g.count) {
        g.index = (int)(&b - g.branches);
        Decide(g);
    }
}

void Scheduler::Decide(detail::GroupWait& g) {
    g.decided = true;
    // WaitForAny: what it started and what still runs is stopped; what it only watched goes on.
    for (uint32_t i = 0; i < g.count; ++i) {
        detail::GroupBranch& b = g.branches[i];
        if (b.slot == kNoSlot) continue;
        const uint32_t slot = b.slot;
        Unwatch(b);
        if (b.owned) StopSlot(slot);
    }
    if (g.waiting) {
        woken_.push_back(g.parent);
        attention_ = true;
    }
}

bool Scheduler::SuspendGroup(detail::GroupWait& g, void* leaf) {
    if (!running_) return detail::NotInSequence();
    const uint32_t parent = (uint32_t)(running_ - hot_.data());
    Behaviour* owner = cold_[parent].owner;
    g.parent = HandleOf(parent).id;
    g.decided = g.waiting = false;
    g.ended = 0;
    g.index = -1;
    // The operands start in order, each running its first part at once. A parent stopped
    // meanwhile (an operand deactivated its object) starts nothing more.
    for (uint32_t i = 0; i < g.count && !g.decided && !(hot_[parent].state & kStopped); ++i) {
        detail::GroupBranch& b = g.branches[i];
        b.group = &g;
        if (b.root) {
            b.owned = true;
            const uint32_t slot = Allocate(std::coroutine_handle<>::from_address(std::exchange(b.root, nullptr)), owner);
            if (slot == kNoSlot) {
                EndBranch(b, BranchEnd::Stopped);
                continue;
            }
            Watch(b, slot);
            Resume(slot);
        } else {
            uint32_t slot;
            if (Lookup({b.watched}, slot))
                Watch(b, slot);
            else
                EndBranch(b, BranchEnd::Finished);  // it has ended already, however it ended
        }
    }
    if (hot_[parent].state & kStopped) return true;  // it ends as its step returns, now
    if (g.decided) return false;                      // over at once: the parent goes on
    Hot& e = hot_[parent];
    e.clock = kGroupClock;
    e.wakeFrame = UINT64_MAX;  // only the operands wake it
    e.leaf = leaf;
    cold_[parent].group = &g;
    g.waiting = true;
    return true;
}

void Scheduler::ReleaseGroup(detail::GroupWait& g) {
    for (uint32_t i = 0; i < g.count; ++i) {
        detail::GroupBranch& b = g.branches[i];
        if (b.root) {
            std::coroutine_handle<>::from_address(b.root).destroy();  // never started
            b.root = nullptr;
        }
        if (b.slot == kNoSlot) continue;
        const uint32_t slot = b.slot;
        Unwatch(b);
        if (b.owned) StopSlot(slot);
    }
    if (g.waiting) {
        // Only a frame being destroyed drops a wait it is suspended on, and Finish has let go
        // of it first; keep the slot from pointing at it all the same.
        uint32_t slot;
        if (Lookup({g.parent}, slot) && cold_[slot].group == &g) cold_[slot].group = nullptr;
        g.waiting = false;
    }
}

void Scheduler::DrainWoken() {
    if (draining_ || woken_.empty()) return;
    draining_ = true;
    running_ = nullptr;
    for (size_t k = 0; k < woken_.size(); ++k) {
        uint32_t slot;
        if (!Lookup({woken_[k]}, slot) || (hot_[slot].state & kStopped)) continue;
        detail::GroupWait* g = cold_[slot].group;
        if (!g || !g->decided) continue;
        cold_[slot].group = nullptr;
        g->waiting = false;
        Resume(slot);
    }
    woken_.clear();
    draining_ = false;
}

// ---- the frame scan ----

void Scheduler::AfterStep(uint32_t slot) {
    attention_ = false;
    running_ = nullptr;
    if (hot_[slot].state & (kDone | kStopped)) Finish(slot);
    DrainWoken();
}

inline void Scheduler::ScanSlot(size_t i, uint64_t frame, double now, double real) {
    Hot* e = &hot_[i];
    // Every wait lasts at least to the frame it names, so most slots (free ones too) are decided
    // by one compare.
    if (frame < e->wakeFrame) return;
    if (e->clock != (uint8_t)WaitClock::Frames || e->state != kLive) [[unlikely]] {
        const bool due = e->state == kLive && Due(i, now, real);
        DrainWoken();  // a condition may have ended group waits
        e = &hot_[i];  // and started sequences, moving the array
        if (!due || e->state != kLive) return;
        e->clock = (uint8_t)WaitClock::Frames;
    }
    ResumeTop(e, i, frame + 1);
}

bool Scheduler::Due(size_t i, double now, double real) {
    const Hot& e = hot_[i];
    switch (e.clock) {
        case (uint8_t)WaitClock::GameTime: return now + 1e-9 >= e.wakeAt;
        case (uint8_t)WaitClock::RealTime: return real + 1e-9 >= e.wakeAt;
        case (uint8_t)WaitClock::Frames: return true;
        case (uint8_t)WaitClock::Condition: break;
        default: return false;  // a group wait: its operands wake it
    }
    if (!conditions_[i]) return true;
    // Condition checks run game code: no sequence counts as running meanwhile, and the check
    // is held outside the array, which grows when the code starts sequences.
    running_ = nullptr;
    std::function<bool()> until = std::move(conditions_[i]);
    conditions_[i] = nullptr;
    const uint32_t generation = cold_[i].generation;
    bool due = until();
    // The sequence may have ended meanwhile (its slot may even hold a new one).
    if (!(hot_[i].state & kLive) || cold_[i].generation != generation || conditions_[i]) return false;
    const Hot& after = hot_[i];
    if (!due && after.timeoutClock != kNoTimeout &&
        (after.timeoutClock == (uint8_t)WaitClock::RealTime ? real : now) + 1e-9 >= after.wakeAt) {
        cold_[i].timedOut = true;
        due = true;
    }
    if (!due) conditions_[i] = std::move(until);
    return due;
}

void Scheduler::Tick() {
    const uint64_t frame = Time::frameCount();
    const double now = Time::timeAsDouble(), real = Time::unscaledTimeAsDouble();
    // Group waits ended by stops since the last pass (in Update, at the end of the last frame).
    DrainWoken();
    // Sequences started during this pass have already run their first part; their wake frame is ahead.
    const size_t n = scanEnd_;
    // A step reads its coroutine frame and nearly always its behaviour's fields: the scan asks
    // for both well ahead, so that the misses of many slots overlap instead of queueing (frames
    // reused from the pool are not in address order). The last slots need no asking.
    const size_t ahead = n > kReadAhead ? n - kReadAhead : 0;
    size_t i = 0;
    for (; i < ahead; ++i) {
        __builtin_prefetch(hot_[i + kReadAhead].fields);
        __builtin_prefetch(hot_[i + kReadAhead].leaf);
        ScanSlot(i, frame, now, real);
    }
    for (; i < n; ++i) ScanSlot(i, frame, now, real);
    running_ = nullptr;
    ReportStrayWaits();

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
        DrainWoken();  // an invoked method may have stopped what a group wait watched
    }
}

void Scheduler::Clear() {
    running_ = nullptr;
    for (Hot& e : hot_) e.state &= (uint8_t)~kRunning;
    for (uint32_t i = 0; i < hot_.size(); ++i) Finish(i);
    woken_.clear();
    attention_ = false;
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
