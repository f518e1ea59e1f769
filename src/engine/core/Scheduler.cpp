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

void Sequence::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Debug::LogError(std::string("A timed sequence failed: ") + e.what());
    } catch (...) {
        Debug::LogError("A timed sequence failed with an unknown exception");
    }
}

// ---- coroutine frame pool: size classes of 64 bytes, free lists, never returned to the heap ----

namespace {
constexpr size_t kClass = 64;
constexpr size_t kClasses = 32;  // frames up to 2 KiB come from the pool
struct FreeNode {
    FreeNode* next;
};
FreeNode* g_free[kClasses] = {};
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

void* Sequence::promise_type::operator new(size_t size) {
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

void Sequence::promise_type::operator delete(void* p, size_t size) {
    size_t c = (size + kClass - 1) / kClass;
    if (c == 0 || c > kClasses) {
        ::operator delete(p);
        return;
    }
    auto* node = static_cast<FreeNode*>(p);
    node->next = g_free[c - 1];
    g_free[c - 1] = node;
}

WaitSlot* detail::g_waitSlot = nullptr;

uint32_t detail::g_strayWaits = 0;

bool detail::SuspendUntil(std::coroutine_handle<> h, std::function<bool()>&& until) noexcept {
    if (Scheduler::Get().RecordCondition(h, std::move(until))) return true;
    return NotInSequence();
}

void Scheduler::ReportStrayWaits() {
    if (detail::g_strayWaits == 0) return;
    const uint32_t n = detail::g_strayWaits;
    detail::g_strayWaits = 0;
    Debug::LogError(n == 1 ? std::string("A wait was awaited outside a running sequence; it does not wait")
                           : std::to_string(n) + " waits were awaited outside a running sequence; they do not wait");
}

ConditionAwaiter WaitFor(std::shared_ptr<AsyncOperation> op) {
    return WaitUntil([op] { return !op || op->isDone(); });
}

void Sequence::promise_type::RootFinished() noexcept { Scheduler::Get().MarkDone(); }

// Handles pack a slot (low 20 bits) and its generation (high 12 bits, never 0).
SequenceHandle Scheduler::HandleOf(uint32_t slot) const {
    return {(cold_[slot].generation << 20) | (slot & 0xFFFFF)};
}

bool Scheduler::Lookup(SequenceHandle h, uint32_t& slot) const {
    if (!h) return false;
    slot = h.id & 0xFFFFF;
    return slot < hot_.size() && (hot_[slot].state & kLive) && (cold_[slot].generation << 20 | slot) == h.id;
}

bool Scheduler::RecordCondition(std::coroutine_handle<> h, std::function<bool()>&& until) {
    if (!detail::g_waitSlot) return false;
    const size_t index = (size_t)(detail::g_waitSlot - hot_.data());
    Hot& e = hot_[index];
    e.leaf = h.address();
    e.clock = (uint8_t)WaitClock::Condition;
    e.wakeFrame = Time::frameCount() + 1;
    conditions_[index] = std::move(until);
    return true;
}

SequenceHandle Scheduler::Start(Sequence s, Behaviour* owner) {
    auto h = s.release();
    if (!h) return {};
    uint32_t slot;
    if (!free_.empty()) {
        // The lowest free slot, so that live slots stay packed at the front of the scan.
        std::pop_heap(free_.begin(), free_.end(), std::greater<>());
        slot = free_.back();
        free_.pop_back();
    } else {
        if (hot_.size() >= 0xFFFFF) {
            Debug::LogError("Too many running sequences; this one does not start");
            h.destroy();
            return {};
        }
        slot = (uint32_t)hot_.size();
        // Started from inside a step: the running slot pointer must follow the array if it moves.
        const int64_t running = detail::g_waitSlot ? detail::g_waitSlot - hot_.data() : -1;
        hot_.emplace_back();
        if (running >= 0) detail::g_waitSlot = &hot_[(size_t)running];
        cold_.emplace_back();
        conditions_.emplace_back();
    }
    scanEnd_ = std::max(scanEnd_, (size_t)slot + 1);
    Cold& c = cold_[slot];
    c.generation = (c.generation + 1) & 0xFFF;
    if (c.generation == 0) c.generation = 1;
    c.owner = owner;
    c.root = h;
    Hot& e = hot_[slot];
    e.leaf = h.address();
    e.fields = owner ? reinterpret_cast<const char*>(owner) + sizeof(Behaviour) : nullptr;
    e.state = kLive;
    e.clock = (uint8_t)WaitClock::Frames;
    e.wakeFrame = 0;
    ++liveCount_;
    if (owner) Link(slot);
    SequenceHandle handle = HandleOf(slot);
    Resume(slot);
    return handle;
}

void Scheduler::Finish(uint32_t slot) {
    Hot& e = hot_[slot];
    if (!(e.state & kLive)) return;
    Cold& c = cold_[slot];
    if (c.owner) Unlink(slot);
    auto root = c.root;
    c.root = {};
    c.owner = nullptr;
    e.leaf = nullptr;
    e.fields = nullptr;
    e.state = 0;
    e.wakeFrame = UINT64_MAX;  // the scan passes a free slot with its first compare
    conditions_[slot] = nullptr;
    --liveCount_;
    free_.push_back(slot);
    std::push_heap(free_.begin(), free_.end(), std::greater<>());
    // The scan stops after the last live slot: a burst of ended sequences costs nothing later.
    while (scanEnd_ > 0 && hot_[scanEnd_ - 1].state == 0) --scanEnd_;
    root.destroy();
}

void Scheduler::Stop(SequenceHandle h) {
    uint32_t slot;
    if (!Lookup(h, slot)) return;
    hot_[slot].state |= kStopped;
    if (IsOnStack(slot))
        attention_ = true;
    else
        Finish(slot);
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
    int32_t i = (int32_t)SequenceCountAccess::count(owner) - 1;
    while (i >= 0) {
        int32_t next = cold_[(size_t)i].ownerNext;
        hot_[(size_t)i].state |= kStopped;
        if (IsOnStack((uint32_t)i))
            attention_ = true;
        else
            Finish((uint32_t)i);
        i = next;
    }
}

bool Scheduler::IsRunning(SequenceHandle h) const {
    uint32_t slot;
    return Lookup(h, slot) && !(hot_[slot].state & kStopped);
}

inline void Scheduler::ScanSlot(size_t i, uint64_t frame, double now, double real) {
    Hot* e = &hot_[i];
    // Every wait lasts at least to the frame it names, so most slots (free ones too) are decided
    // by one compare.
    if (frame < e->wakeFrame) return;
    if (e->clock != (uint8_t)WaitClock::Frames || e->state != kLive) [[unlikely]] {
        if (e->state != kLive || !Due(i, now, real)) return;
        e = &hot_[i];  // a condition may have started sequences and moved the array
        if (e->state != kLive) return;
        e->clock = (uint8_t)WaitClock::Frames;
    }
    ResumeTop(e, i, frame + 1);
}

bool Scheduler::Due(size_t i, double now, double real) {
    const Hot& e = hot_[i];
    switch ((WaitClock)e.clock) {
        case WaitClock::GameTime: return now + 1e-9 >= e.wakeAt;
        case WaitClock::RealTime: return real + 1e-9 >= e.wakeAt;
        case WaitClock::Frames: return true;
        case WaitClock::Condition: break;
    }
    if (!conditions_[i]) return true;
    // Condition checks run game code: no sequence counts as running meanwhile, and the check
    // is held outside the array, which grows when the code starts sequences.
    detail::g_waitSlot = nullptr;
    std::function<bool()> until = std::move(conditions_[i]);
    conditions_[i] = nullptr;
    const uint32_t generation = cold_[i].generation;
    const bool due = until();
    // Put it back unless the sequence ended meanwhile (its slot may even hold a new one).
    if (!due && (hot_[i].state & kLive) && cold_[i].generation == generation && !conditions_[i])
        conditions_[i] = std::move(until);
    return due;
}

void Scheduler::Tick() {
    const uint64_t frame = Time::frameCount();
    const double now = Time::timeAsDouble(), real = Time::unscaledTimeAsDouble();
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
    detail::g_waitSlot = nullptr;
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
    }
}

void Scheduler::Clear() {
    for (uint32_t i = 0; i < hot_.size(); ++i)
        if (hot_[i].state & kLive) {
            hot_[i].state &= (uint8_t)~kRunning;
            Finish(i);
        }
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
