#include "engine/traffic/TrafficSim.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kMaxStep = 0.05f;      // longer steps are cut into pieces
constexpr int kMaxPieces = 8;          // a hitch longer than 0.4 s is driven as 0.4 s
constexpr float kLookAhead = 80.0f;    // how far ahead a driver looks for cars, stops and bends
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kCrossingEpsilon = 0.05f;
constexpr float kWaitingSpeed = 0.5f;  // slower than this, a held car counts as waiting
constexpr int kPopulateTries = 40;     // draws per car before Populate gives up on it

/// How far before a junction's stop line a driver asks for the junction: where it would have to
/// start braking comfortably to wait at the line, and a little more. Asking earlier would hold
/// the junction for cross traffic long before the car gets there.
float RequestDistance(float v, float b) { return std::clamp(v * v / (2.0f * b) + 6.0f, 8.0f, 50.0f); }

uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

TrafficSim::TrafficSim(std::shared_ptr<const TrafficNetwork> net, const TrafficParams& params, int capacity,
                       uint64_t seed)
    : net_(std::move(net)), params_(params) {
    cars_.resize((size_t)std::max(0, capacity));
    free_.reserve(cars_.size());
    freeAt_.assign(cars_.size(), -1);
    const size_t lanes = net_->lanes.size();
    laneCars_.resize(lanes);
    held_.assign(lanes, 0);
    pendingRoom_.assign(lanes, 0.0f);
    crossingState_.assign(net_->crossings.size(), -1);
    // Room enough that no step ever grows a list: a lane holds at most one car per
    // shortest car length plus the hard gap, and never more than there are cars.
    const float tightest = std::max(0.5f, net_->carLength * 0.5f + params_.hardGap);
    for (size_t i = 0; i < lanes; ++i) {
        const size_t fit = (size_t)(net_->lanes[i].length / tightest) + 2;
        laneCars_[i].reserve(std::min(fit, cars_.size()));
    }
    requests_.reserve(cars_.size());
    waiting_.reserve(16);
    float run = 0;
    for (size_t i = 0; i < lanes; ++i) {
        const TrafficLane& l = net_->lanes[i];
        if (!l.usable || l.junction >= 0) continue;
        run += l.length;
        streets_.push_back((int)i);
        streetWeights_.push_back(run);
    }
    spawnTimer_.assign(net_->entries.size(), 0.0f);
    Reset(seed);
}

void TrafficSim::Reset(uint64_t seed) {
    Clear();
    rng_ = seed;
    time_ = 0;
    entered_ = left_ = 0;
    for (float& t : spawnTimer_) t = (float)Uniform() * spawnInterval_;
}

uint64_t TrafficSim::NextBits() { return SplitMix(rng_); }

double TrafficSim::Uniform() { return (double)(NextBits() >> 11) * (1.0 / 9007199254740992.0); }

void TrafficSim::SetCarLength(int slot, float length) {
    if (slot < 0 || slot >= capacity() || !(length > 0.1f) || !std::isfinite(length)) return;
    cars_[(size_t)slot].length = length;
    maxLength_ = 0;
    for (const TrafficCar& c : cars_) maxLength_ = std::max(maxLength_, c.length);
}

void TrafficSim::SetSlotUsable(int slot, bool usable) {
    if (slot < 0 || slot >= capacity()) return;
    if (!usable && cars_[(size_t)slot].active) Despawn(slot);
    cars_[(size_t)slot].usable = usable;
    if (usable && !cars_[(size_t)slot].active) FreeSlotUp(slot);
    else TakeSlot(slot);
}

void TrafficSim::SetDesiredSpeed(int slot, float v) {
    if (slot < 0 || slot >= capacity() || !(v > 0) || !std::isfinite(v)) return;
    cars_[(size_t)slot].desired = v;
}

void TrafficSim::SetSpawning(bool on, float meanInterval) {
    if (on && !spawning_)
        for (float& t : spawnTimer_) t = (float)Uniform() * std::max(0.01f, meanInterval);
    spawning_ = on;
    spawnInterval_ = std::max(0.01f, meanInterval);
}

void TrafficSim::Clear() {
    for (int i = 0; i < capacity(); ++i) {
        TrafficCar& c = cars_[(size_t)i];
        if (c.active) {
            c.active = false;
            c.held = c.pendingExit = -1;
            c.requestTime = -1;
        }
        if (c.usable) FreeSlotUp(i);
    }
    for (auto& l : laneCars_) l.clear();
    std::fill(held_.begin(), held_.end(), 0);
    std::fill(pendingRoom_.begin(), pendingRoom_.end(), 0.0f);
    active_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Placing cars

float TrafficSim::DesiredDraw() {
    const float spread = std::clamp(params_.speedSpread, 0.0f, 0.9f);
    return std::max(0.5f, params_.desiredSpeed * (1.0f + spread * (float)(2.0 * Uniform() - 1.0)));
}

int TrafficSim::ChooseNext(int lane) {
    const TrafficLane& l = net_->lanes[(size_t)lane];
    if (l.next.empty()) return -1;
    if (l.next.size() == 1) return l.next[0];
    const float u = (float)Uniform();
    for (size_t k = 0; k < l.next.size(); ++k)
        if (u < l.weights[k]) return l.next[k];
    return l.next.back();
}

int TrafficSim::FreeSlot() {
    if (free_.empty()) return -1;
    return free_[(size_t)(NextBits() % (uint64_t)free_.size())];
}

void TrafficSim::TakeSlot(int slot) {
    const int at = freeAt_[(size_t)slot];
    if (at < 0) return;
    const int last = free_.back();
    free_[(size_t)at] = last;
    freeAt_[(size_t)last] = at;
    free_.pop_back();
    freeAt_[(size_t)slot] = -1;
}

void TrafficSim::FreeSlotUp(int slot) {
    if (freeAt_[(size_t)slot] >= 0) return;
    freeAt_[(size_t)slot] = (int)free_.size();
    free_.push_back(slot);
}

void TrafficSim::Insert(int slot) {
    TrafficCar& c = cars_[(size_t)slot];
    auto& list = laneCars_[(size_t)c.lane];
    // Front first: a car coming onto a lane is nearly always its last.
    size_t at = list.size();
    while (at > 0 && cars_[(size_t)list[at - 1]].s < c.s) --at;
    list.insert(list.begin() + (long)at, slot);
}

void TrafficSim::RemoveFromLane(int slot) {
    auto& list = laneCars_[(size_t)cars_[(size_t)slot].lane];
    auto it = std::find(list.begin(), list.end(), slot);
    if (it != list.end()) list.erase(it);
}

bool TrafficSim::GapFree(int lane, float s, float length) const {
    const TrafficLane& l = net_->lanes[(size_t)lane];
    if (!l.usable || s < length || s > l.length) return false;
    const float gap = params_.minimumGap;
    for (int q : laneCars_[(size_t)lane]) {
        const TrafficCar& o = cars_[(size_t)q];
        const bool ahead = o.s - o.length >= s + gap;
        const bool behind = o.s + gap <= s - length;
        if (!ahead && !behind) return false;
    }
    // The rear of a car on a lane further on may still reach back onto this one.
    for (int n : l.next)
        for (int q : laneCars_[(size_t)n])
            if (l.length + cars_[(size_t)q].s - cars_[(size_t)q].length < s + gap) return false;
    // And a car on a lane before it may already be partly on this one.
    for (int p : l.prev)
        if (!laneCars_[(size_t)p].empty()) {
            const TrafficCar& o = cars_[(size_t)laneCars_[(size_t)p].front()];
            if (o.s > net_->lanes[(size_t)p].length) return false;
        }
    // Nobody starts on a zebra.
    for (const TrafficLaneCrossing& x : l.crossings)
        if (s > x.stop && s - length < x.end) return false;
    return true;
}

int TrafficSim::Place(int lane, float s, float v) { return Place(lane, s, v, FreeSlot()); }

int TrafficSim::Place(int lane, float s, float v, int slot) {
    if (lane < 0 || lane >= (int)net_->lanes.size() || slot < 0 || freeAt_[(size_t)slot] < 0) return -1;
    TrafficCar& c = cars_[(size_t)slot];
    if (!GapFree(lane, s, c.length)) return -1;
    c = TrafficCar{true, true, lane, -1, -1, s, 0.0f, c.length, DesiredDraw()};
    TakeSlot(slot);
    c.next = ChooseNext(lane);
    Insert(slot);
    ++active_;
    ++entered_;
    c.v = v >= 0 ? v : SafeSpeed(slot);
    return slot;
}

float TrafficSim::SafeSpeed(int slot) const {
    // Fast enough to look like traffic, slow enough to stop comfortably before whatever is
    // ahead on its lane: the car in front, or the lane's end when a junction follows.
    const TrafficCar& c = cars_[(size_t)slot];
    const TrafficLane& l = net_->lanes[(size_t)c.lane];
    float room = l.next.empty() ? kInf : l.length - c.s;
    const auto& list = laneCars_[(size_t)c.lane];
    auto it = std::find(list.begin(), list.end(), slot);
    if (it != list.end() && it != list.begin()) {
        const TrafficCar& o = cars_[(size_t)*(it - 1)];
        room = std::min(room, o.s - o.length - c.s);
    }
    const float v0 = std::min(c.desired, l.speed);
    const float stop = std::sqrt(2.0f * params_.deceleration * std::max(0.0f, room - params_.minimumGap));
    return std::min(0.8f * v0, stop);
}

int TrafficSim::Populate(int count) {
    int placed = 0;
    if (streets_.empty()) return 0;
    const float total = streetWeights_.back();
    for (int n = 0; n < count; ++n) {
        bool done = false;
        for (int tries = 0; tries < kPopulateTries && !done; ++tries) {
            const float pick = (float)Uniform() * total;
            const size_t k = std::min(streets_.size() - 1,
                                      (size_t)(std::upper_bound(streetWeights_.begin(), streetWeights_.end(), pick) -
                                               streetWeights_.begin()));
            const int lane = streets_[k];
            const TrafficLane& l = net_->lanes[(size_t)lane];
            const float length = net_->carLength;
            // Not right at the stop line: a car standing there would hold up the first frame.
            const float hi = l.length - 1.0f;
            if (hi <= length + 0.5f) continue;
            const float s = length + 0.5f + (float)Uniform() * (hi - length - 0.5f);
            done = Place(lane, s) >= 0;
        }
        if (!done) break;
        ++placed;
    }
    // Speeds once everyone is there: each car safe behind the one now in front of it.
    for (int i = 0; i < capacity(); ++i)
        if (cars_[(size_t)i].active) cars_[(size_t)i].v = std::min(cars_[(size_t)i].v, SafeSpeed(i));
    return placed;
}

bool TrafficSim::SpawnAtEntry(int entry) {
    const int lane = net_->entries[(size_t)entry];
    const TrafficLane& l = net_->lanes[(size_t)lane];
    if (free_.empty()) return false;
    // Room for the longest body first: a full edge costs nothing but this look.
    const auto& list = laneCars_[(size_t)lane];
    float v = l.speed;
    if (!list.empty()) {
        // A new car comes in no faster than the last one, and only where it leaves that car the
        // gap a driver keeps at that speed; until then it waits beyond the edge.
        const TrafficCar& last = cars_[(size_t)list.back()];
        v = std::min(v, last.v);
        if (last.s - last.length - maxLength_ < params_.minimumGap + v * params_.timeHeadway) return false;
    }
    const int slot = FreeSlot();
    const float s = std::min(cars_[(size_t)slot].length, l.length);
    const float desired = DesiredDraw();
    const int placed = Place(lane, s, std::min(v, desired), slot);
    if (placed < 0) return false;
    cars_[(size_t)placed].desired = desired;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The step

void TrafficSim::Step(float dt, TrafficCrossingProbe* probe) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    probe_ = probe;
    int pieces = (int)std::ceil(dt / kMaxStep);
    pieces = std::clamp(pieces, 1, kMaxPieces);
    const float h = std::min(dt / (float)pieces, kMaxStep);
    for (int i = 0; i < pieces; ++i) SubStep(h);
    probe_ = nullptr;
}

void TrafficSim::SubStep(float h) {
    time_ += h;
    std::fill(crossingState_.begin(), crossingState_.end(), (int8_t)-1);
    UpdateRequests();
    Grant();
    for (int i = 0; i < capacity(); ++i)
        if (cars_[(size_t)i].active) Drive(i);
    for (int i = 0; i < capacity(); ++i)
        if (cars_[(size_t)i].active) Move(i, h);
    Transitions();
    Releases();
    Spawns(h);
}

bool TrafficSim::Occupied(int crossing) {
    int8_t& st = crossingState_[(size_t)crossing];
    if (st < 0) st = (probe_ && probe_->Occupied(crossing)) ? 1 : 0;
    return st == 1;
}

float TrafficSim::Idm(float v, float v0, float gap, float dv) const {
    const float a = params_.acceleration, b = params_.deceleration;
    const float ratio = v / std::max(0.1f, v0);
    const float r2 = ratio * ratio;
    const float free = 1.0f - r2 * r2;
    const float sStar = params_.minimumGap + std::max(0.0f, v * params_.timeHeadway + v * dv / (2.0f * std::sqrt(a * b)));
    const float q = sStar / std::max(gap, 0.01f);
    return a * (free - q * q);
}

void TrafficSim::UpdateRequests() {
    requests_.clear();
    for (int i = 0; i < capacity(); ++i) {
        TrafficCar& c = cars_[(size_t)i];
        if (!c.active) continue;
        bool asking = false;
        if (c.held < 0 && c.next >= 0 && net_->lanes[(size_t)c.next].junction >= 0 &&
            laneCars_[(size_t)c.lane].front() == i) {
            const TrafficLane& l = net_->lanes[(size_t)c.lane];
            asking = l.length - c.s <= RequestDistance(c.v, params_.deceleration);
            // A car that may still be held at a crossing of its lane does not hold the junction up.
            for (const TrafficLaneCrossing& x : l.crossings)
                if (c.s <= x.stop + kCrossingEpsilon) asking = false;
        }
        if (!asking) {
            c.requestTime = -1;
            continue;
        }
        if (c.requestTime < 0) c.requestTime = time_;
        requests_.push_back({net_->lanes[(size_t)c.next].junction, c.requestTime, i});
    }
    std::sort(requests_.begin(), requests_.end(), [](const Request& a, const Request& b) {
        if (a.junction != b.junction) return a.junction < b.junction;
        if (a.time != b.time) return a.time < b.time;
        return a.slot < b.slot;
    });
}

void TrafficSim::Grant() {
    // First come, first served, per junction: a movement is granted when no car holds a movement
    // that crosses or merges with it, no driver who asked earlier waits for one that does, and
    // there is room for the car past the junction (nobody stops inside it).
    size_t i = 0;
    while (i < requests_.size()) {
        const int junction = requests_[i].junction;
        waiting_.clear();
        for (; i < requests_.size() && requests_[i].junction == junction; ++i) {
            TrafficCar& c = cars_[(size_t)requests_[i].slot];
            const int move = c.next;
            const TrafficLane& m = net_->lanes[(size_t)move];
            bool ok = true;
            for (int k : m.conflicts)
                if (held_[(size_t)k] > 0) ok = false;
            for (int w : waiting_)
                if (ok && std::find(m.conflicts.begin(), m.conflicts.end(), w) != m.conflicts.end()) ok = false;
            const int exit = m.next.size() == 1 ? m.next[0] : -1;
            if (ok && exit >= 0) {
                const auto& onExit = laneCars_[(size_t)exit];
                float room = net_->lanes[(size_t)exit].length;
                if (!onExit.empty()) {
                    const TrafficCar& last = cars_[(size_t)onExit.back()];
                    room = last.s - last.length;
                }
                ok = room - pendingRoom_[(size_t)exit] >= c.length + params_.minimumGap;
            }
            if (!ok) {
                waiting_.push_back(move);
                continue;
            }
            c.held = move;
            c.requestTime = -1;
            ++held_[(size_t)move];
            if (exit >= 0) {
                c.pendingExit = exit;
                pendingRoom_[(size_t)exit] += c.length + params_.minimumGap;
            }
        }
    }
}

void TrafficSim::Drive(int slot) {
    TrafficCar& c = cars_[(size_t)slot];
    const auto& lanes = net_->lanes;
    const TrafficLane& own = lanes[(size_t)c.lane];
    const float v = c.v;
    const float v0 = std::min(c.desired, own.speed);
    const float a = params_.acceleration, b = params_.deceleration, bMax = params_.maxDeceleration;
    const float ratio = v / std::max(0.1f, v0);
    float acc = a * (1.0f - ratio * ratio * ratio * ratio);
    float room = kInf;
    TrafficHold limiter = TrafficHold::None;
    // A stop ahead (a stop line or a crossing) and what it binds.
    auto stopAt = [&](float at, TrafficHold why) {
        const float ia = Idm(v, v0, std::max(at, 0.01f), v);
        if (ia < acc) acc = ia;
        if (at < room) {
            room = std::max(0.0f, at);
            limiter = why;
        }
    };
    auto follow = [&](float gap, float leaderSpeed, float hard) {
        acc = std::min(acc, Idm(v, v0, gap, v - leaderSpeed));
        if (gap - hard < room) {
            room = gap - hard;
            limiter = TrafficHold::None;
        }
    };

    int route[3] = {c.lane, c.next, -1};
    if (c.next >= 0 && lanes[(size_t)c.next].next.size() == 1) route[2] = lanes[(size_t)c.next].next[0];
    float base = -c.s;  // distance from the car's front to the start of the lane being looked at
    for (int k = 0; k < 3; ++k) {
        const int li = route[k];
        if (li < 0 || (k > 0 && base > kLookAhead)) break;
        const TrafficLane& r = lanes[(size_t)li];
        if (k > 0 && r.speed < v) {
            // Brake comfortably into a slower lane (a bend) rather than in it.
            const float d = std::max(base, 0.1f);
            if (v * v > r.speed * r.speed + 2.0f * b * d) acc = std::min(acc, (r.speed * r.speed - v * v) / (2.0f * d));
        }
        if (k == 1 && r.junction >= 0 && c.held != li) {
            stopAt(base, TrafficHold::Junction);
            break;  // nothing past the stop line concerns it yet
        }
        for (const TrafficLaneCrossing& x : r.crossings) {
            const float at = base + x.stop;
            if (at < -kCrossingEpsilon) continue;  // its front is past the stop point already
            if (at > kLookAhead) break;
            if (!Occupied(x.crossing)) continue;
            // Too late to stop even braking hard: it goes on, as a driver would.
            if (v * v > 2.0f * bMax * std::max(at, 0.0f) + 0.25f) continue;
            stopAt(at, TrafficHold::Crossing);
        }
        bool leader = false;
        const auto& list = laneCars_[(size_t)li];
        int q = -1;
        if (k == 0) {
            auto it = std::find(list.begin(), list.end(), slot);
            if (it != list.begin() && it != list.end()) q = *(it - 1);
        } else if (!list.empty()) {
            q = list.back();
        }
        if (q >= 0) {
            const TrafficCar& o = cars_[(size_t)q];
            follow(base + o.s - o.length, o.v, params_.hardGap);
            leader = true;
        }
        // Movements leaving the same approach: the last car on each is ahead of this one in the
        // shared corridor until its front passes the sibling's clear mark.
        for (const TrafficSibling& sib : r.siblings) {
            const TrafficLane& sl = lanes[(size_t)sib.lane];
            int o = -1;
            float sEff = 0;
            if (!laneCars_[(size_t)sib.lane].empty()) {
                o = laneCars_[(size_t)sib.lane].back();
                sEff = cars_[(size_t)o].s;
            } else if (sl.next.size() == 1 && !laneCars_[(size_t)sl.next[0]].empty()) {
                o = laneCars_[(size_t)sl.next[0]].back();
                sEff = sl.length + cars_[(size_t)o].s;
                if (cars_[(size_t)o].prev != sib.lane) o = -1;  // came in from another movement
            }
            if (o < 0 || sEff >= sib.clear) continue;
            if (k == 0 && sEff <= c.s) continue;  // it is behind: it follows this car
            follow(base + sEff - cars_[(size_t)o].length, cars_[(size_t)o].v, std::max(params_.hardGap, sib.gap));
            leader = true;
        }
        if (leader) break;
        base += r.length;
    }
    c.accel = std::max(acc, -bMax);
    c.room = room;
    c.limiter = limiter;
}

void TrafficSim::Move(int slot, float h) {
    TrafficCar& c = cars_[(size_t)slot];
    float v1 = c.v + c.accel * h;
    float advance;
    if (v1 <= 0) {
        // Stops within the step.
        advance = c.accel < 0 ? std::min(c.v * h, c.v * c.v / (-2.0f * c.accel)) : 0.0f;
        v1 = 0;
    } else {
        advance = 0.5f * (c.v + v1) * h;
    }
    if (advance > c.room) {
        // The hard constraint: never past the stop, never closer than the hard gap.
        advance = std::max(0.0f, c.room);
        v1 = std::min(v1, advance / h);
    }
    c.s += advance;
    c.v = v1;
    c.hold = (c.limiter != TrafficHold::None && c.v < kWaitingSpeed) ? c.limiter : TrafficHold::None;
}

void TrafficSim::Transitions() {
    for (int i = 0; i < capacity(); ++i) {
        TrafficCar& c = cars_[(size_t)i];
        if (!c.active) continue;
        while (c.active && c.s >= net_->lanes[(size_t)c.lane].length) {
            if (c.next < 0) {
                Despawn(i);  // the road leaves town here
                ++left_;
                break;
            }
            const float over = c.s - net_->lanes[(size_t)c.lane].length;
            RemoveFromLane(i);
            c.prev = c.lane;
            c.lane = c.next;
            c.s = over;
            c.next = ChooseNext(c.lane);
            if (c.pendingExit == c.lane) {
                pendingRoom_[(size_t)c.lane] = std::max(0.0f, pendingRoom_[(size_t)c.lane] - (c.length + params_.minimumGap));
                c.pendingExit = -1;
            }
            Insert(i);
        }
    }
}

void TrafficSim::Release(int slot) {
    TrafficCar& c = cars_[(size_t)slot];
    if (c.held >= 0) {
        held_[(size_t)c.held] = std::max(0, held_[(size_t)c.held] - 1);
        c.held = -1;
    }
    if (c.pendingExit >= 0) {
        pendingRoom_[(size_t)c.pendingExit] =
            std::max(0.0f, pendingRoom_[(size_t)c.pendingExit] - (c.length + params_.minimumGap));
        c.pendingExit = -1;
    }
}

void TrafficSim::Releases() {
    // A movement is held from the grant until the car's rear has left it.
    for (int i = 0; i < capacity(); ++i) {
        TrafficCar& c = cars_[(size_t)i];
        if (!c.active || c.held < 0) continue;
        const bool before = c.next == c.held;
        const bool inside = c.lane == c.held || (c.prev == c.held && c.s < c.length);
        if (!before && !inside) {
            held_[(size_t)c.held] = std::max(0, held_[(size_t)c.held] - 1);
            c.held = -1;
        }
    }
}

void TrafficSim::Despawn(int slot) {
    TrafficCar& c = cars_[(size_t)slot];
    if (!c.active) return;
    RemoveFromLane(slot);
    Release(slot);
    c.active = false;
    c.requestTime = -1;
    c.hold = TrafficHold::None;
    --active_;
    if (c.usable) FreeSlotUp(slot);
}

void TrafficSim::Spawns(float h) {
    if (!spawning_) return;
    for (size_t e = 0; e < spawnTimer_.size(); ++e) {
        spawnTimer_[e] -= h;
        if (spawnTimer_[e] > 0) continue;
        // A car due at a full edge waits there until the gap opens.
        if (SpawnAtEntry((int)e)) spawnTimer_[e] = spawnInterval_ * (0.4f + 1.2f * (float)Uniform());
    }
}

TrafficPose TrafficSim::Pose(int slot) const {
    const TrafficCar& c = cars_[(size_t)slot];
    const TrafficLane& l = net_->lanes[(size_t)c.lane];
    const Vector2 front = l.PointAt(c.s);
    const float rs = c.s - c.length;
    Vector2 rear;
    if (rs >= 0 || c.prev < 0) rear = l.PointAt(rs);
    else {
        const TrafficLane& p = net_->lanes[(size_t)c.prev];
        rear = p.PointAt(p.length + rs);
    }
    TrafficPose pose;
    pose.center = (front + rear) * 0.5f;
    Vector2 d = front - rear;
    pose.forward = d.sqrMagnitude() > 1e-8f ? d.normalized() : Vector2{1, 0};
    return pose;
}
