#include "engine/navigation/NavCrowd.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstring>

#include "engine/navigation/NavMeshData.h"

namespace {

// Steering every agent always uses; avoidance and corridor shortcuts are switched per frame.
// DetourCrowd sizes every agent's corridor to this many polygons (dtCrowd::init).
constexpr int kCorridorPolys = 256;
// The crowd finds each agent's next corners by walking its whole corridor every step, so a
// corridor across town costs many times one down the street: agents hold a short window of
// their path, topped up before it runs short (and before the crowd's own re-planning, which
// starts when fewer than 10 polygons are left, would take over).
constexpr int kWindowPolys = 8;
constexpr int kRefillBelow = 12;
// Planned paths are kept up to this length (a longer one ends early and the crowd re-plans the
// rest near its end); each agent's buffer is sized once so that walking allocates nothing.
constexpr int kMaxPlannedPolys = 512;
// The neighbour search never shrinks below this many radii (about touching distance and a step).
constexpr float kMinRangeRadii = 2.5f;
// Largest radius handed to DetourCrowd for its neighbour grid (it also widens the box in which
// agents are placed on the mesh, so it stays near an agent's size).
constexpr float kMaxGridRadius = 1.0f;
// Agents ahead whose records a pass over the crowd asks for (they are scattered over the heap).
constexpr int kAhead = 4;
// Neighbours at which an agent's search starts shrinking.
constexpr int kCrowdedNeighbours = 2;
constexpr unsigned char kBaseFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION;

template <class T>
bool ReadNumber(const nlohmann::json& v, T& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return false;
    out = (T)d;
    return true;
}

/// CPU time of this thread: a step's own cost, whatever else the machine is doing.
double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

}  // namespace

NavCrowdSettings NavCrowdSettings::FromJson(const nlohmann::json& j, std::vector<std::string>& warnings) {
    NavCrowdSettings s;
    if (!j.is_object()) return s;
    auto readInt = [&](const char* key, int& field, int lo, int hi) {
        auto it = j.find(key);
        if (it == j.end()) return;
        int v;
        if (!ReadNumber(*it, v) || v < lo || v > hi)
            warnings.push_back(std::string("navigation setting '") + key + "' must be a whole number in [" +
                               std::to_string(lo) + ", " + std::to_string(hi) + "]; keeping " + std::to_string(field));
        else
            field = v;
    };
    readInt("maxAgents", s.maxAgents, 1, 65536);
    readInt("avoidanceQuality", s.avoidanceQuality, 0, 3);
    readInt("pathOptimizeInterval", s.pathOptimizeInterval, 1, 120);
    readInt("steerInterval", s.steerInterval, 0, 8);
    if (auto it = j.find("neighbourRange"); it != j.end()) {
        float v;
        if (!ReadNumber(*it, v) || v < 0.1f || v > 50.0f)
            warnings.push_back("navigation setting 'neighbourRange' must be a number in [0.1, 50]; keeping " +
                               std::to_string(s.neighbourRange));
        else
            s.neighbourRange = v;
    }
    return s;
}

NavCrowd::NavCrowd(const NavMeshData& mesh, const NavCrowdSettings& settings, int capacity, float maxRadius)
    : mesh_(mesh), settings_(settings), capacity_(std::max(1, capacity)), maxRadius_(std::max(0.05f, maxRadius)) {
    crowd_ = dtAllocCrowd();
    // DetourCrowd's neighbour grid has cells of three times the radius given here. Cells as
    // small as the agents make every neighbour search walk a dozen or more hash buckets, which
    // spread over more memory the larger the crowd; cells about the search range cut that to a
    // few, and the search still keeps only agents within range.
    const float gridRadius = std::max(maxRadius_, std::min(settings_.neighbourRange / 3.0f, kMaxGridRadius));
    if (!crowd_ || !crowd_->init(capacity_, gridRadius, mesh.detourMesh())) return;
    // Velocity sampling presets, cheapest first; each agent uses the one the settings name.
    static const unsigned char kDivs[4] = {5, 5, 7, 7}, kRings[4] = {2, 2, 2, 3}, kDepth[4] = {1, 2, 2, 3};
    for (int q = 0; q < 4; ++q) {
        dtObstacleAvoidanceParams p;
        std::memcpy(&p, crowd_->getObstacleAvoidanceParams(0), sizeof(p));
        p.velBias = 0.5f;
        p.adaptiveDivs = kDivs[q];
        p.adaptiveRings = kRings[q];
        p.adaptiveDepth = kDepth[q];
        crowd_->setObstacleAvoidanceParams(q, &p);
    }
    // The crowd's own filter (index 0) must match the mesh's walkable flags.
    if (dtQueryFilter* f = crowd_->getEditableFilter(0)) {
        f->setIncludeFlags(mesh.filter().getIncludeFlags());
        f->setExcludeFlags(mesh.filter().getExcludeFlags());
    }
    wantsAvoidance_.assign(capacity_, 0);
    tails_.resize(capacity_);
    coast_.resize(capacity_);
    fresh_.assign(capacity_, 1);
    rangeScale_.assign(capacity_, 1.0f);
    fullSearch_.assign(capacity_, 1);
    coasting_.reserve(capacity_);
    for (auto& t : tails_) t.polys.reserve(kMaxPlannedPolys);
    feedScratch_.resize(kCorridorPolys);
    ok_ = true;
}

NavCrowd::~NavCrowd() { dtFreeCrowd(crowd_); }

static void FillParams(dtCrowdAgentParams& ap, const NavCrowdAgentParams& p, const NavCrowdSettings& s) {
    std::memset(&ap, 0, sizeof(ap));
    ap.radius = std::max(0.01f, p.radius);
    ap.height = std::max(0.01f, p.height);
    ap.maxAcceleration = std::max(0.0f, p.maxAcceleration);
    ap.maxSpeed = std::max(0.0f, p.maxSpeed);
    ap.collisionQueryRange = std::max(s.neighbourRange, ap.radius * 4.0f);
    ap.pathOptimizationRange = std::max(ap.radius * 30.0f, 6.0f);
    ap.separationWeight = 2.0f;
    ap.updateFlags = kBaseFlags;
    ap.obstacleAvoidanceType = (unsigned char)std::clamp(s.avoidanceQuality, 0, 3);
    ap.queryFilterType = 0;
}

int NavCrowd::Add(Vector3 position, const NavCrowdAgentParams& params) {
    if (!ok_) return -1;
    dtCrowdAgentParams ap;
    FillParams(ap, params, settings_);
    const float pos[3] = {position.x, position.y, position.z};
    const int idx = crowd_->addAgent(pos, &ap);
    if (idx < 0) return -1;
    wantsAvoidance_[idx] = params.avoidance ? 1 : 0;
    tails_[idx].polys.clear();
    fresh_[idx] = 1;
    rangeScale_[idx] = 1.0f;
    fullSearch_[idx] = 1;
    ++count_;
    return idx;
}

void NavCrowd::Remove(int index) {
    if (!agent(index)) return;
    crowd_->removeAgent(index);
    wantsAvoidance_[index] = 0;
    tails_[index].polys.clear();
    --count_;
}

void NavCrowd::SetParams(int index, const NavCrowdAgentParams& params) {
    const dtCrowdAgent* ag = agent(index);
    if (!ag) return;
    dtCrowdAgentParams ap;
    FillParams(ap, params, settings_);
    ap.updateFlags = ag->params.updateFlags;  // keep this frame's level of detail
    crowd_->updateAgentParameters(index, &ap);
    wantsAvoidance_[index] = params.avoidance ? 1 : 0;
    fresh_[index] = 1;
}

bool NavCrowd::RequestMove(int index, uint32_t ref, Vector3 target) {
    if (!agent(index)) return false;
    tails_[index].polys.clear();
    fresh_[index] = 1;
    const float t[3] = {target.x, target.y, target.z};
    return crowd_->requestMoveTarget(index, ref, t);
}

bool NavCrowd::SetPath(int index, uint32_t targetRef, Vector3 target, const uint32_t* path, int count) {
    // The crowd's own planner runs a fixed, small number of search steps per update, which a
    // town full of agents on long walks outruns; a path planned at once is handed over here the
    // way the crowd itself installs a finished plan.
    if (!agent(index) || count <= 0 || !RequestMove(index, targetRef, target)) return false;
    dtCrowdAgent* ag = crowd_->getEditableAgent(index);
    if (path[0] != ag->corridor.getFirstPoly()) return true;  // leave it to the crowd's planner
    PathTail& tail = tails_[index];
    tail.polys.assign(path, path + std::min(count, kMaxPlannedPolys));
    tail.next = 0;
    tail.targetRef = targetRef;
    tail.target = target;
    ag->corridor.reset(path[0], ag->npos);
    Feed(index, ag);
    ag->boundary.reset();
    ag->targetState = DT_CROWDAGENT_TARGET_VALID;
    return true;
}

void NavCrowd::Feed(int index, dtCrowdAgent* ag) {
    // Appends the next window of the planned path to what is left of the corridor.
    PathTail& tail = tails_[index];
    const int have = ag->corridor.getPathCount();
    const dtPolyRef* cur = ag->corridor.getPath();
    // The corridor must still end where the last window ended (it does unless the crowd re-planned).
    if (tail.next > 0 && (have == 0 || cur[have - 1] != tail.polys[tail.next - 1])) {
        tail.polys.clear();
        return;
    }
    int n = 0;
    for (int i = 0; i < have; ++i) feedScratch_[n++] = cur[i];
    if (tail.next == 0) n = 0;  // a new path starts at the agent's polygon, path[0]
    const size_t add = std::min<size_t>(tail.polys.size() - tail.next, (size_t)(kCorridorPolys - 1 - n));
    const size_t take = std::min<size_t>(add, (size_t)kWindowPolys);
    for (size_t i = 0; i < take; ++i) feedScratch_[n++] = tail.polys[tail.next + i];
    tail.next += take;
    const bool whole = tail.next >= tail.polys.size();
    Vector3 end = tail.target;
    if (!whole || feedScratch_[n - 1] != tail.targetRef) end = mesh_.ClosestPointOn(feedScratch_[n - 1], tail.target);
    const float e[3] = {end.x, end.y, end.z};
    ag->corridor.setCorridor(e, feedScratch_.data(), n);
    ag->partial = whole && feedScratch_[n - 1] != tail.targetRef;
    ag->targetReplanTime = 0;
    if (whole) tail.polys.clear();
}

void NavCrowd::ResetMove(int index) {
    if (!agent(index)) return;
    tails_[index].polys.clear();
    crowd_->resetMoveTarget(index);
}

void NavCrowd::Halt(int index) {
    if (!agent(index)) return;
    dtCrowdAgent* ag = crowd_->getEditableAgent(index);
    dtVset(ag->vel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    dtVset(ag->dvel, 0, 0, 0);
}

const dtCrowdAgent* NavCrowd::agent(int index) const {
    if (!ok_ || index < 0 || index >= capacity_) return nullptr;
    const dtCrowdAgent* ag = crowd_->getAgent(index);
    return ag && ag->active ? ag : nullptr;
}

Vector3 NavCrowd::position(int index) const {
    const dtCrowdAgent* ag = agent(index);
    return ag ? Vector3{ag->npos[0], ag->npos[1], ag->npos[2]} : Vector3{};
}

Vector3 NavCrowd::velocity(int index) const {
    const dtCrowdAgent* ag = agent(index);
    return ag ? Vector3{ag->vel[0], ag->vel[1], ag->vel[2]} : Vector3{};
}

int NavCrowd::steerInterval() const {
    if (settings_.steerInterval > 0) return settings_.steerInterval;
    // Small crowds steer every step; large ones spread steering over frames.
    return count_ <= 200 ? 1 : (count_ <= 600 ? 2 : (count_ <= 2000 ? 3 : (count_ <= 3000 ? 4 : 8)));
}

void NavCrowd::ApplyDetail() {
    // Full velocity sampling only for agents that had a neighbour last step: an agent alone
    // follows its corridor, which already keeps it clear of walls. Corridor shortcut rays
    // (one raycast each) are spread over frames, one slice of the agents per frame. And with
    // many agents only a slice steers each step (corners, path checks, avoidance); the rest
    // coast at their last velocity, still colliding and staying on the mesh, so that the cost
    // of a step stays even rather than spiking every few frames.
    const uint32_t optEvery = (uint32_t)std::max(1, settings_.pathOptimizeInterval);
    const uint32_t steerEvery = (uint32_t)steerInterval();
    for (int i = 0; i < capacity_; ++i) {
        dtCrowdAgent* ag = crowd_->getEditableAgent(i);
        // Each corridor's polygons live in a block of their own: ask for the one a few agents
        // ahead, which a coasting agent copies.
        if (i + kAhead < capacity_) __builtin_prefetch(crowd_->getAgent(i + kAhead)->corridor.getPath());
        if (!ag->active) continue;
        if (!tails_[i].polys.empty()) {
            if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) tails_[i].polys.clear();
            else if (ag->corridor.getPathCount() < kRefillBelow) Feed(i, ag);
        }
        // In a throng the nearest neighbours are what avoidance needs: while an agent has
        // company its search shrinks (never below touching distance and a step), and it grows
        // back when it finds no one, so the work per agent follows density less.
        // Only a full-range search says how crowded it is around the agent.
        float& sc = rangeScale_[i];
        if (fullSearch_[i]) {
            if (ag->nneis >= kCrowdedNeighbours) sc = std::max(0.0f, sc * 0.85f);
            else if (ag->nneis == 0) sc = std::min(1.0f, sc * 1.1f + 0.01f);
        }
        Coast& c = coast_[i];
        const bool steer = steerEvery <= 1 || fresh_[i] || ((uint32_t)i + frame_) % steerEvery == 0 ||
                           ag->state != DT_CROWDAGENT_STATE_WALKING || ag->targetState != DT_CROWDAGENT_TARGET_VALID;
        if (!steer && ag->corridor.getPathCount() <= kCoastPolys) {
            dtVcopy(c.targetPos, ag->targetPos);
            dtVcopy(c.corridorTarget, ag->corridor.getTarget());
            c.targetState = ag->targetState;
            c.partial = ag->partial;
            c.npath = ag->corridor.getPathCount();
            std::memcpy(c.path, ag->corridor.getPath(), sizeof(uint32_t) * c.npath);
            c.active = true;
            coasting_.push_back(i);
            ag->targetState = DT_CROWDAGENT_TARGET_VELOCITY;
            dtVcopy(ag->targetPos, ag->vel);
            ag->params.updateFlags = 0;
            // A coasting agent only collides, so it looks no further than touching distance and
            // a step, except on the step before it steers: those neighbours decide whether its
            // steering avoids. In a dense crowd the wide search is most of a coasting step.
            const bool steersNext = ((uint32_t)i + frame_ + 1) % steerEvery == 0;
            fullSearch_[i] = steersNext ? 1 : 0;
            ag->params.collisionQueryRange =
                steersNext ? QueryRange(ag->params.radius, sc) : ag->params.radius * kMinRangeRadii;
            continue;
        }
        fresh_[i] = 0;
        fullSearch_[i] = 1;
        ag->params.collisionQueryRange = QueryRange(ag->params.radius, sc);
        unsigned char flags = kBaseFlags;
        if (wantsAvoidance_[i] && ag->nneis > 0) flags |= DT_CROWD_OBSTACLE_AVOIDANCE;
        if (((uint32_t)i / steerEvery) % optEvery == (frame_ / steerEvery) % optEvery) flags |= DT_CROWD_OPTIMIZE_VIS;
        ag->params.updateFlags = flags;
    }
}

float NavCrowd::QueryRange(float radius, float scale) const {
    return std::max(settings_.neighbourRange * scale, radius * kMinRangeRadii);
}

void NavCrowd::RestoreDetail() {
    for (size_t j = 0; j < coasting_.size(); ++j) {
        if (j + kAhead < coasting_.size()) {
            const int ahead = coasting_[j + kAhead];
            __builtin_prefetch(crowd_->getAgent(ahead));
            __builtin_prefetch(&coast_[ahead]);
        }
        const int i = coasting_[j];
        Coast& c = coast_[i];
        if (!c.active) continue;
        c.active = false;
        dtCrowdAgent* ag = crowd_->getEditableAgent(i);
        if (!ag->active || ag->targetState != DT_CROWDAGENT_TARGET_VELOCITY) continue;
        ag->targetState = c.targetState;
        dtVcopy(ag->targetPos, c.targetPos);
        if (ag->state != DT_CROWDAGENT_STATE_WALKING) continue;
        // Put the corridor back from where the agent now stands.
        const dtPolyRef cur = ag->corridor.getFirstPoly();
        const int n = c.npath;
        int k = 0;
        while (k < n && k < 8 && c.path[k] != cur) ++k;
        if (k < n && c.path[k] == cur) {
            ag->corridor.setCorridor(c.corridorTarget, c.path + k, n - k);
            ag->partial = c.partial;
        } else {
            // Pushed off its corridor by a collision: the crowd plans from here.
            tails_[i].polys.clear();
            crowd_->requestMoveTarget(i, ag->targetRef, c.targetPos);
            fresh_[i] = 1;
        }
    }
    coasting_.clear();
}

void NavCrowd::Update(float dt) {
    if (!ok_ || dt <= 0) return;
    ApplyDetail();
    if (timingDetour_) {
        const double t0 = ThreadSeconds();
        crowd_->update(dt, nullptr);
        lastDetourSeconds_ = ThreadSeconds() - t0;
    } else {
        crowd_->update(dt, nullptr);
    }
    RestoreDetail();
    ++frame_;
}
