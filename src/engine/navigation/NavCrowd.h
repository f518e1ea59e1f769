// The crowd: DetourCrowd steering, avoidance and path following for every agent on a mesh,
// with a level of detail that keeps the per-frame cost flat as agents are added.
#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Math.h"

class dtCrowd;
struct dtCrowdAgent;
class NavMeshData;

/// Crowd settings, read from the scene's "settings.navigation" next to the build settings.
struct NavCrowdSettings {
    int maxAgents = 128;            ///< starting capacity (the crowd grows when it fills)
    int avoidanceQuality = 1;       ///< 0 low .. 3 high: velocity samples per avoiding agent
    float neighbourRange = 1.5f;    ///< agents and walls closer than this are avoided (metres)
    int pathOptimizeInterval = 4;   ///< frames between one agent's corridor shortcut checks
    int steerInterval = 0;          ///< frames between one agent's steering steps (0: by crowd size)

    /// Settings from a JSON object; bad members are reported in warnings and skipped.
    static NavCrowdSettings FromJson(const nlohmann::json& j, std::vector<std::string>& warnings);
};

/// What one crowd agent is asked to be.
struct NavCrowdAgentParams {
    float radius = 0.3f;        ///< avoidance radius
    float height = 1.8f;        ///< height
    float maxSpeed = 3.5f;      ///< top speed (0 holds still)
    float maxAcceleration = 8;  ///< acceleration
    bool avoidance = true;      ///< steer around other agents
};

/// A DetourCrowd over one mesh. Agent indices stay stable until the agent is removed.
class NavCrowd {
public:
    /// A crowd for up to capacity agents of at most maxRadius; check ok().
    NavCrowd(const NavMeshData& mesh, const NavCrowdSettings& settings, int capacity, float maxRadius);
    ~NavCrowd();
    NavCrowd(const NavCrowd&) = delete;
    NavCrowd& operator=(const NavCrowd&) = delete;

    /// True when Detour accepted the set-up.
    bool ok() const { return ok_; }
    /// Most agents this crowd can hold.
    int capacity() const { return capacity_; }
    /// Largest agent radius this crowd was made for.
    float maxRadius() const { return maxRadius_; }
    /// Agents currently in the crowd.
    int agentCount() const { return count_; }

    /// Adds an agent at a mesh point; -1 when the crowd is full.
    int Add(Vector3 position, const NavCrowdAgentParams& params);
    /// Removes an agent (its index becomes free).
    void Remove(int index);
    /// Changes an agent's speed, size or avoidance.
    void SetParams(int index, const NavCrowdAgentParams& params);
    /// Asks for a path to a mesh point in polygon ref; false when Detour refuses.
    bool RequestMove(int index, uint32_t ref, Vector3 target);
    /// Starts an agent along a path planned elsewhere (path[0] must be the agent's polygon).
    /// The crowd sees a short window of it, extended as the agent walks.
    bool SetPath(int index, uint32_t targetRef, Vector3 target, const uint32_t* path, int count);
    /// Drops an agent's target; it brakes to a halt.
    void ResetMove(int index);
    /// Zeroes an agent's velocity at once.
    void Halt(int index);

    /// Position of an agent on the mesh.
    Vector3 position(int index) const;
    /// Velocity of an agent.
    Vector3 velocity(int index) const;
    /// The raw agent (engine side).
    const dtCrowdAgent* agent(int index) const;

    /// One step of dt seconds: level of detail, then DetourCrowd's update.
    void Update(float dt);
    /// Prepares the coming step's level of detail (done by Update; exposed for benchmarks).
    void ApplyDetail();
    /// Undoes what ApplyDetail changed for one step (done by Update; exposed for benchmarks).
    void RestoreDetail();
    /// Frames between one agent's steering steps for the current crowd size.
    int steerInterval() const;
    /// DetourCrowd itself.
    dtCrowd* raw() const { return crowd_; }
    /// CPU seconds the last step spent inside DetourCrowd's own update (what the glue is held to);
    /// 0 unless SetTimingDetour(true) was called.
    double lastDetourSeconds() const { return lastDetourSeconds_; }
    /// Whether every crowd times DetourCrowd's update (two clock system calls a step: for
    /// benchmarks, off in the game).
    static void SetTimingDetour(bool on) { timingDetour_ = on; }

private:
    /// The part of a planned path the agent's corridor does not hold yet.
    struct PathTail {
        std::vector<uint32_t> polys;  // the whole planned path
        size_t next = 0;              // first polygon not handed to the corridor
        uint32_t targetRef = 0;
        Vector3 target;
    };
    void Feed(int index, dtCrowdAgent* ag);
    float QueryRange(float radius, float scale) const;

    dtCrowd* crowd_ = nullptr;
    const NavMeshData& mesh_;
    NavCrowdSettings settings_;
    int capacity_ = 0;
    int count_ = 0;
    float maxRadius_ = 0;
    bool ok_ = false;
    uint32_t frame_ = 0;
    double lastDetourSeconds_ = 0;
    static inline bool timingDetour_ = false;
    std::vector<uint8_t> wantsAvoidance_;  // per index
    std::vector<PathTail> tails_;          // per index
    /// An agent whose corridor is longer than this is always steered (its corridor is not copied).
    static constexpr int kCoastPolys = 64;
    /// An agent sitting out this step's steering: what its target was (kept inline: a large
    /// crowd walks these records every step, and one more pointer each is one more cache miss).
    struct Coast {
        float targetPos[3];           // the move target, kept while the agent runs on velocity
        float corridorTarget[3];      // the corridor's end point
        unsigned char targetState;
        bool partial;
        bool active = false;
        int npath = 0;
        uint32_t path[kCoastPolys];   // the corridor, which a velocity-driven step cuts to one polygon
    };
    std::vector<Coast> coast_;             // per index
    std::vector<uint8_t> fresh_;           // per index: steer on the next step (new path or params)
    std::vector<float> rangeScale_;        // per index: share of neighbourRange searched (density)
    std::vector<uint8_t> fullSearch_;      // per index: the last step searched the full range
    std::vector<int> coasting_;            // indices sitting out this step's steering
    std::vector<uint32_t> feedScratch_;    // corridor being extended
};
