// Which shadow casters can darken a view: the slice of the view that gets shadows, swept back
// toward the sun. A caster outside that region throws its shadow somewhere nobody looks.
#pragma once
#include "platform/Math.h"

/// A convex region bounded by planes n.x + d >= 0 (normals point inward).
struct ShadowReach {
    struct Plane {
        Vector3 n;
        float d;
    };
    static constexpr int kMaxPlanes = 6 + 12 + 1;
    Plane planes[kMaxPlanes];
    int count = 0;

    /// The region of points whose shadow, cast along lightDir (the way the light travels), falls
    /// into the convex slice with these corners: near face (0,0), (1,0), (1,1), (0,1) in viewport
    /// order, then the far face in the same order. Points more than maxReach farther toward the
    /// light than the slice's nearest corner are left out.
    static ShadowReach Of(const Vector3 corners[8], Vector3 lightDir, float maxReach);

    /// True when some part of the box (centre, half extents) may lie in the region; false only
    /// when it lies wholly outside one bounding plane.
    bool MayHold(Vector3 center, Vector3 extents) const;
};
