#include "engine/navigation/NavCrowd.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/navigation/NavMeshData.h"

namespace {

// Steering every agent always uses; avoidance and corridor shortcuts are switched per frame.
// DetourCrowd sizes every agent's corridor to this many polygons (dtCrowd::init).
constexpr int kCorridorPolys = 256;
constexpr unsigned char kBaseFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION;

template <class T>
bool ReadNumber(const nlohmann::json& v, T& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return false;
    out = (T)d;
    return true;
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
    if (!crowd_ || !crowd_->init(capacity_, maxRadius_, mesh.detourMesh())) return;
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
    ++count_;
    return idx;
}

void NavCrowd::Remove(int index) {
    if (!agent(index)) return;
    crowd_->removeAgent(index);
    wantsAvoidance_[index] = 0;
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
}

bool NavCrowd::RequestMove(int index, uint32_t ref, Vector3 target) {
    if (!agent(index)) return false;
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
    const int n = std::min(count, kCorridorPolys - 1);
    Vector3 end = target;
    if (path[n - 1] != targetRef) end = mesh_.ClosestPointOn(path[n - 1], target);
    const float e[3] = {end.x, end.y, end.z};
    ag->corridor.setCorridor(e, path, n);
    ag->boundary.reset();
    ag->partial = path[n - 1] != targetRef;
    ag->targetState = DT_CROWDAGENT_TARGET_VALID;
    ag->targetReplanTime = 0;
    return true;
}

void NavCrowd::ResetMove(int index) {
    if (agent(index)) crowd_->resetMoveTarget(index);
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

void NavCrowd::ApplyDetail() {
    // Full velocity sampling only for agents that had a neighbour last step: an agent alone
    // follows its corridor, which already keeps it clear of walls. Corridor shortcut rays
    // (one raycast each) are spread over frames, one slice of the agents per frame.
    const uint32_t interval = (uint32_t)std::max(1, settings_.pathOptimizeInterval);
    const uint32_t phase = frame_ % interval;
    for (int i = 0; i < capacity_; ++i) {
        dtCrowdAgent* ag = crowd_->getEditableAgent(i);
        if (!ag->active) continue;
        unsigned char flags = kBaseFlags;
        if (wantsAvoidance_[i] && ag->nneis > 0) flags |= DT_CROWD_OBSTACLE_AVOIDANCE;
        if ((uint32_t)i % interval == phase) flags |= DT_CROWD_OPTIMIZE_VIS;
        ag->params.updateFlags = flags;
    }
}

void NavCrowd::Update(float dt) {
    if (!ok_ || dt <= 0) return;
    ApplyDetail();
    crowd_->update(dt, nullptr);
    ++frame_;
}
