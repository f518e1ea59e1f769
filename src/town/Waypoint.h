// A point of a pedestrian network: a small trigger volume tagged "Waypoint" whose object name is
// its number. It knows the next point of the ring and the whole network for random walks.
#pragma once
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"

namespace PedestrianSystem {

class PedestrianSystemManager;

/// One waypoint of a network; pedestrians are created at it and walk on from it.
class Waypoint : public Behaviour {
public:
    Ref<PedestrianSystemManager> manager;  ///< the network this waypoint belongs to
    Ref<Waypoint> nextWaypoint;            ///< the following waypoint on the ring; may be empty
    std::vector<Ref<Waypoint>> points;     ///< built at start: the Waypoint of every child of the manager's object
    int pointNumber = 0;                   ///< parsed at start from the object's name

    void Start() override;

    /// walkStright: the next waypoint of the ring (or empty). Otherwise a random waypoint of the
    /// network other than the one whose index equals pointNumber; this waypoint itself when the
    /// network offers no other.
    Transform* GetNextWaypoint(bool walkStright);
    /// Creates a pedestrian of the network here, heading for the next waypoint of the ring;
    /// logs "FULL" instead when the network has its most.
    void Instatiate_Pedestrian();

    static void Reflect(Reflector<Waypoint>& r);

private:
    void BuildPoints();
    void ParseNumber();
    bool reportedNoManager_ = false;
    bool reportedNoOther_ = false;
    bool reportedNoPedestrian_ = false;
};

}  // namespace PedestrianSystem
