// Navigation as the game sees it: the navmesh built from marked scenery at scene load, queries
// on it, and agents that walk it. The mesh, the crowd and their library live in engine/navigation.
//
// Rules worth knowing:
// - The mesh is built (or loaded from the cache) when a scene has loaded, from the colliders of
//   objects that carry a NavMeshSource (and of their children when includeChildren is set).
//   Walkable sources give ground; NotWalkable ones carve holes that agents walk around.
// - An agent joins the crowd while it is enabled on an active object and a mesh exists; it moves
//   its object's transform after Update (game time, so slow motion slows it) and turns it to
//   face its motion. Disabling or destroying it leaves the object where it stands.
// - Moving the object's transform by hand puts the agent there (like Warp) on its next step.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

/// What a navmesh source's geometry is to agents.
enum class NavArea {
    Walkable,     ///< ground: roads, pavements, squares (slopes past the limit are still excluded)
    NotWalkable,  ///< an obstacle: its footprint is cut out of the mesh
};
LONGSHOT_ENUM(NavArea, Walkable, NotWalkable)

/// Marks an object whose colliders (or drawn mesh, when it has no collider) go into the navmesh.
class NavMeshSource : public Component {
public:
    /// Ground or obstacle.
    NavArea area = NavArea::Walkable;
    /// True to take the colliders of every descendant too.
    bool includeChildren = true;
    /// Reflects area and includeChildren.
    static void Reflect(Reflector<NavMeshSource>& r);
};

/// Result of NavMesh::SamplePosition.
struct NavMeshHit {
    Vector3 position;               ///< nearest point on the mesh
    float distance = Mathf::Infinity;  ///< distance from the queried point
    bool hit = false;               ///< true when a point was found
};

/// How complete a computed path is.
enum class NavMeshPathStatus {
    PathComplete,  ///< reaches the destination
    PathPartial,   ///< ends at the reachable point closest to the destination
    PathInvalid,   ///< no path
};
LONGSHOT_ENUM(NavMeshPathStatus, PathComplete, PathPartial, PathInvalid)

/// A path as a polyline of corners on the mesh.
struct NavMeshPath {
    std::vector<Vector3> corners;                        ///< start, turning points, end
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;  ///< completeness
    /// Length along the corners.
    float length() const;
};

/// Queries on the active scene's navmesh.
class NavMesh {
public:
    /// True when the active scene has a navmesh.
    static bool isAvailable();
    /// Nearest mesh point within maxDistance of position; false when there is none (or no mesh).
    static bool SamplePosition(Vector3 position, float maxDistance, NavMeshHit& hit);
    /// Path between two points near the mesh; false when there is no mesh or an end is off it.
    /// A destination on an unconnected piece gives a partial path.
    static bool CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path);
};

/// Walks its object over the navmesh to a destination, avoiding other agents.
class NavAgent : public Behaviour {
public:
    ~NavAgent() override;
    /// Plans a path to the mesh point nearest position and starts walking; false when there is
    /// no mesh, the agent is not on it, the point is off the mesh or no path reaches it.
    bool SetDestination(Vector3 position);
    /// The point being walked to (the mesh point chosen by SetDestination).
    Vector3 destination() const { return destination_; }
    /// Drops the path; the agent brakes and stands.
    void ResetPath();
    /// Puts the agent at the mesh point nearest position at once; false when it is off the mesh.
    bool Warp(Vector3 position);

    /// Top speed in units per second.
    float speed() const { return speed_; }
    /// Sets the top speed; 0 stops the agent where it is at once (its path is kept).
    void SetSpeed(float s);
    /// Acceleration in units per second squared.
    float acceleration() const { return acceleration_; }
    /// Sets the acceleration.
    void SetAcceleration(float a);
    /// Turning speed in degrees per second.
    float angularSpeed() const { return angularSpeed_; }
    /// Sets the turning speed.
    void SetAngularSpeed(float a);
    /// Distance from the destination at which the agent counts as arrived and stops.
    float stoppingDistance() const { return stoppingDistance_; }
    /// Sets the stopping distance.
    void SetStoppingDistance(float d);
    /// Radius used for avoidance between agents.
    float radius() const { return radius_; }
    /// Sets the avoidance radius.
    void SetRadius(float r);
    /// Height of the agent.
    float height() const { return height_; }
    /// Sets the height.
    void SetHeight(float h);
    /// True while the agent holds still on its path (the path is kept).
    bool isStopped() const { return isStopped_; }
    /// Holds the agent still (true) or lets it go on along its path (false).
    void SetIsStopped(bool stopped);
    /// True when the agent steers around other agents.
    bool obstacleAvoidance() const { return obstacleAvoidance_; }
    /// Turns steering around other agents on or off.
    void SetObstacleAvoidance(bool on);

    /// Distance left along the path (straight distance while it is being planned, 0 without one).
    float remainingDistance() const;
    /// Current velocity in units per second.
    Vector3 velocity() const;
    /// True while the agent has a planned path it has not finished.
    bool hasPath() const;
    /// True while a path is being planned.
    bool pathPending() const;
    /// True while the agent stands on the mesh (in the crowd).
    bool isOnNavMesh() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    /// Reflects speed, acceleration, angularSpeed, stoppingDistance, radius, height, obstacleAvoidance.
    static void Reflect(Reflector<NavAgent>& r);

private:
    friend struct NavAgentAccess;
    float speed_ = 3.5f;
    float acceleration_ = 8.0f;
    float angularSpeed_ = 120.0f;
    float stoppingDistance_ = 0.0f;
    float radius_ = 0.3f;
    float height_ = 1.8f;
    bool isStopped_ = false;
    bool obstacleAvoidance_ = true;
    Vector3 destination_;
    // Engine-side bookkeeping (see engine/navigation/NavigationSystem.cpp).
    int slot_ = -1;          // index in the system's agent list, -1 when not registered
    int crowdIndex_ = -1;    // index in the crowd, -1 when not in it
    uint32_t syncedVersion_ = 0;  // transform version after the last write by the crowd
    Vector3 syncedPosition_;      // the pose that write left (valid while the version matches)
    Quaternion syncedRotation_;
    bool hasDestination_ = false;
    bool arrived_ = false;
};
