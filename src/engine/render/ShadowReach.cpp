#include "engine/render/ShadowReach.h"

#include <cmath>

namespace {

// The faces of the slice as corner quads, and every edge with the two faces that meet on it.
constexpr int kFaces[6][4] = {
    {0, 1, 2, 3},  // near
    {4, 5, 6, 7},  // far
    {0, 3, 7, 4},  // left
    {1, 2, 6, 5},  // right
    {0, 1, 5, 4},  // bottom
    {3, 2, 6, 7},  // top
};
constexpr int kEdges[12][4] = {  // corner a, corner b, face, face
    {0, 1, 0, 4}, {1, 2, 0, 3}, {2, 3, 0, 5}, {3, 0, 0, 2},
    {4, 5, 1, 4}, {5, 6, 1, 3}, {6, 7, 1, 5}, {7, 4, 1, 2},
    {0, 4, 2, 4}, {1, 5, 3, 4}, {2, 6, 3, 5}, {3, 7, 2, 5},
};

// A plane through p with normal n turned so that inside lies on its positive side; false when n
// is too short to give a direction.
bool MakePlane(Vector3 n, Vector3 p, Vector3 inside, ShadowReach::Plane& out) {
    float len = n.magnitude();
    if (!(len > 1e-6f)) return false;
    n = n * (1.0f / len);
    float d = -Vector3::Dot(n, p);
    if (Vector3::Dot(n, inside) + d < 0) {
        n = n * -1.0f;
        d = -d;
    }
    out = {n, d};
    return true;
}

}  // namespace

ShadowReach ShadowReach::Of(const Vector3 corners[8], Vector3 lightDir, float maxReach) {
    ShadowReach r;
    Vector3 centre{0, 0, 0};
    for (int i = 0; i < 8; ++i) centre = centre + corners[i];
    centre = centre * 0.125f;
    const Vector3 light = lightDir.normalized();

    // A face whose inward normal does not point along the light still bounds the swept region;
    // the others open toward the sun.
    bool keeps[6] = {};
    bool valid[6] = {};
    Plane face[6];
    for (int f = 0; f < 6; ++f) {
        const Vector3 a = corners[kFaces[f][0]], b = corners[kFaces[f][1]], c = corners[kFaces[f][2]],
                      e = corners[kFaces[f][3]];
        // The quad's diagonals give its normal even when one side has shrunk to a point.
        valid[f] = MakePlane(Vector3::Cross(c - a, e - b), (a + b + c + e) * 0.25f, centre, face[f]);
        keeps[f] = valid[f] && Vector3::Dot(face[f].n, light) <= 0;
        if (keeps[f]) r.planes[r.count++] = face[f];
    }
    // Where a kept face meets an opened one the region is bounded by the plane through that edge
    // along the light.
    for (const auto& e : kEdges) {
        if (!valid[e[2]] || !valid[e[3]] || keeps[e[2]] == keeps[e[3]]) continue;
        const Vector3 a = corners[e[0]], b = corners[e[1]];
        Plane p;
        if (MakePlane(Vector3::Cross(b - a, light), a, centre, p)) r.planes[r.count++] = p;
    }
    // How far toward the sun casters still count.
    float nearest = Vector3::Dot(light, corners[0]);
    for (int i = 1; i < 8; ++i) nearest = std::fmin(nearest, Vector3::Dot(light, corners[i]));
    if (r.count < kMaxPlanes && light.sqrMagnitude() > 0) r.planes[r.count++] = {light, -(nearest - maxReach)};
    return r;
}

bool ShadowReach::MayHold(Vector3 c, Vector3 e) const {
    for (int i = 0; i < count; ++i) {
        const Plane& p = planes[i];
        float dist = Vector3::Dot(p.n, c) + p.d;
        float radius = std::fabs(p.n.x) * e.x + std::fabs(p.n.y) * e.y + std::fabs(p.n.z) * e.z;
        if (dist + radius < 0) return false;
    }
    return true;
}
