/*
 * Game-side navmesh queries, forwarded to whatever mesh NavigationSystem holds at the time of the
 * call; without a mesh they fail and leave an empty result rather than an old one.
 */
#include <cmath>

#include "engine/navigation/NavigationSystem.h"
#include "platform/Navigation.h"

float NavMeshPath::length() const {
    float d = 0;
    // Starts at the second corner, so a path of none or one has length 0.
    for (size_t i = 1; i < corners.size(); ++i) d += Vector3::Distance(corners[i - 1], corners[i]);
    return d;
}

bool NavMesh::isAvailable() { return NavigationSystem::Get().mesh() != nullptr; }

bool NavMesh::SamplePosition(Vector3 position, float maxDistance, NavMeshHit& hit) {
    hit = {};
    const NavMeshData* mesh = NavigationSystem::Get().mesh();
    if (!mesh || !std::isfinite(maxDistance)) {
        // An infinite search radius is a request for the nearest point anywhere.
        if (!mesh || !(maxDistance > 0)) return false;
        // The search box needs finite sides, so infinity becomes 10,000 units; NaN and minus
        // infinity were refused above.
        maxDistance = 1e4f;
    }
    Vector3 out;
    if (!mesh->SamplePosition(position, maxDistance, out)) return false;
    hit.position = out;
    hit.distance = Vector3::Distance(position, out);
    hit.hit = true;
    return true;
}

bool NavMesh::CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path) {
    const NavMeshData* mesh = NavigationSystem::Get().mesh();
    if (!mesh) {
        path.corners.clear();
        path.status = NavMeshPathStatus::PathInvalid;
        return false;
    }
    return mesh->CalculatePath(from, to, path);
}
