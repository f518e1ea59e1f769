/*
 * Turns world-space triangles and blocking volumes into a tiled Detour navmesh. AddMesh and AddBox
 * collect the geometry, FromJson reads the settings, and both can be hashed with the result of one
 * hash seeding the next. BuildNavMesh derives a shared Recast configuration, classifies triangles
 * by slope, bins them per tile and lets worker threads run BuildTile over the grid. The packed
 * tiles then go to NavMeshData::FromTiles. Bins and slope results must be complete before the
 * first worker starts, because the workers read them without locks and write their results to
 * separate slots per tile.
 */
#include "engine/navigation/NavBuild.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <type_traits>

#include "engine/navigation/NavMeshData.h"

// ---------------------------------------------------------------------------------------------
// Hashing

uint64_t NavHashBytes(const void* data, size_t size, uint64_t seed) {
    // Word-at-a-time multiply-xorshift; plenty for telling one scene's geometry from another.
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    // The size goes into the starting value because the tail is padded with zeros: the bytes {1}
    // and {1, 0} both give a tail of 1 and would otherwise hash alike.
    uint64_t h = seed ^ (size * k);
    auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        // memcpy allows a read from an unaligned address; the word takes the machine's byte order.
        std::memcpy(&w, p + i, 8);
        w *= 0xBF58476D1CE4E5B9ull;
        w ^= w >> 31;
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    uint64_t tail = 0;
    // Packs the remaining 0 to 7 bytes with the first one lowest, so the third is shifted by 16
    // bits. With nothing left over the tail is 0 and the final mixing still runs.
    for (size_t j = 0; i + j < size; ++j) tail |= uint64_t(p[i + j]) << (8 * j);
    h = (h ^ (tail * 0x94D049BB133111EBull)) * k;
    h ^= h >> 32;
    return h;
}

uint64_t NavBuildSettings::Hash(uint64_t seed) const {
    // A new setting that changes the mesh must join one of these two arrays, or builds that differ
    // in it would hash the same.
    const float f[] = {agentRadius, agentHeight, agentMaxClimb, agentMaxSlope, cellSize, cellHeight,
                       edgeMaxLength, edgeMaxError, detailSampleDistance, detailSampleMaxError};
    const int n[] = {tileSize, regionMinSize, regionMergeSize, (int)partition};
    uint64_t h = NavHashBytes(f, sizeof(f), seed);
    return NavHashBytes(n, sizeof(n), h);  // buildThreads does not change the result
}

uint64_t NavGeometry::Hash(uint64_t seed) const {
    uint64_t h = NavHashBytes(vertices.data(), vertices.size() * sizeof(float), seed);
    // Each hash seeds the next, so order counts: the same meshes added in another sequence give a
    // different value.
    h = NavHashBytes(triangles.data(), triangles.size() * sizeof(int), h);
    h = NavHashBytes(areas.data(), areas.size(), h);
    // Volumes are hashed as raw bytes, so Volume must hold plain values with no pointers or
    // padding for equal volumes to hash equally.
    return NavHashBytes(volumes.data(), volumes.size() * sizeof(Volume), h);
}

// ---------------------------------------------------------------------------------------------
// Settings

namespace {

// Returns false for non-numbers and non-finite values and then leaves out unwritten, so callers
// must test the result before they read it.
template <class T>
bool ReadNumber(const nlohmann::json& v, T& out) {
    if (!v.is_number()) return false;
    double d = v.get<double>();
    if (!std::isfinite(d)) return false;
    out = (T)d;
    return true;
}

}  // namespace

// Null gives the defaults silently, and any other non-object gives them with one warning. Inside
// an object a bad member costs just that member; the rest are still applied.
NavBuildSettings NavBuildSettings::FromJson(const nlohmann::json& j, std::vector<std::string>& warnings) {
    NavBuildSettings s;
    if (j.is_null()) return s;
    if (!j.is_object()) {
        warnings.push_back("navigation settings must be an object; using the defaults");
        return s;
    }
    struct FloatKey {
        const char* name;
        float* field;
        float lo, hi;
    };
    // The entries point into the local s, so these tables are built anew on each call and cannot
    // be made static.
    const FloatKey floats[] = {
        {"agentRadius", &s.agentRadius, 0.0f, 10.0f},       {"agentHeight", &s.agentHeight, 0.1f, 20.0f},
        {"agentMaxClimb", &s.agentMaxClimb, 0.0f, 10.0f},   {"agentMaxSlope", &s.agentMaxSlope, 0.0f, 89.0f},
        {"cellSize", &s.cellSize, 0.02f, 5.0f},             {"cellHeight", &s.cellHeight, 0.01f, 5.0f},
        {"edgeMaxLength", &s.edgeMaxLength, 0.0f, 1000.0f}, {"edgeMaxError", &s.edgeMaxError, 0.1f, 10.0f},
        {"detailSampleDistance", &s.detailSampleDistance, 0.0f, 100.0f},
        {"detailSampleMaxError", &s.detailSampleMaxError, 0.0f, 100.0f},
    };
    struct IntKey {
        const char* name;
        int* field;
        int lo, hi;
    };
    const IntKey ints[] = {
        {"tileSize", &s.tileSize, 16, 1024},          {"regionMinSize", &s.regionMinSize, 0, 150},
        {"regionMergeSize", &s.regionMergeSize, 0, 150}, {"buildThreads", &s.buildThreads, 0, 64},
    };
    // Members read by other parts of the navigation system, not by the build.
    static const char* const kOthers[] = {"cache", "maxAgents", "avoidanceQuality", "neighbourRange",
                                          "pathOptimizeInterval", "steerInterval", "enabled"};
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        bool known = false;
        // Numbers within their range; anything else keeps the default with a warning.
        auto readRanged = [&](const auto& keys, const char* what) {
            for (const auto& f : keys) {
                if (key != f.name) continue;
                known = true;
                // The value takes the type the table's field pointer refers to, so one lambda
                // serves both the float and the int table.
                std::remove_pointer_t<decltype(f.field)> v;
                // The short circuit matters: v is uninitialised when ReadNumber fails, and the
                // range comparisons are then skipped.
                if (!ReadNumber(it.value(), v) || v < f.lo || v > f.hi)
                    warnings.push_back("navigation setting '" + key + "' must be " + what + " in [" +
                                       std::to_string(f.lo) + ", " + std::to_string(f.hi) + "]; keeping " +
                                       std::to_string(*f.field));
                else
                    *f.field = v;
            }
        };
        readRanged(floats, "a number");
        readRanged(ints, "a whole number");
        if (key == "partition") {
            known = true;
            const std::string p = it.value().is_string() ? it.value().get<std::string>() : "";
            if (p == "watershed") s.partition = NavPartition::Watershed;
            else if (p == "monotone") s.partition = NavPartition::Monotone;
            else if (p == "layers") s.partition = NavPartition::Layers;
            else warnings.push_back("navigation setting 'partition' must be \"watershed\", \"monotone\" or \"layers\"");
        }
        for (const char* o : kOthers)
            if (key == o) known = true;
        // This has to come after all the lookups above, since any of them may set known. A
        // misspelt key ends here and its setting keeps the default.
        if (!known) warnings.push_back("unknown navigation setting '" + key + "' ignored");
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Geometry

void NavGeometry::AddMesh(const Vector3* verts, size_t vertexCount, const uint32_t* indices, size_t indexCount,
                          const Matrix4x4& toWorld, uint8_t area) {
    // Incoming indices count from the start of their own mesh. With 24 floats already stored, base
    // is 8 and index 2 becomes 10.
    const int base = (int)(vertices.size() / 3);
    vertices.reserve(vertices.size() + vertexCount * 3);
    for (size_t i = 0; i < vertexCount; ++i) {
        Vector3 w = toWorld.MultiplyPoint3x4(verts[i]);
        vertices.push_back(w.x);
        vertices.push_back(w.y);
        vertices.push_back(w.z);
    }
    // A mirroring transform turns clockwise fronts into counter-clockwise ones; swap them back
    // so that upward faces stay upward for the slope test.
    const Vector3 ax = toWorld.MultiplyVector({1, 0, 0}), ay = toWorld.MultiplyVector({0, 1, 0}),
                  az = toWorld.MultiplyVector({0, 0, 1});
    // The sign of the determinant of the three transformed axes. A scale of (-1, 1, 1) gives a
    // cross product of (0, 0, -1) and a dot product of -1, so the mesh counts as mirrored.
    const bool mirrored = Vector3::Dot(Vector3::Cross(ax, ay), az) < 0;
    for (size_t t = 0; t + 3 <= indexCount; t += 3) {
        uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // A triangle with an index out of range is dropped whole, before anything is appended.
        // That keeps areas at one entry per stored triangle, which BuildNavMesh checks.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
        if (mirrored) std::swap(b, c);
        triangles.push_back(base + (int)a);
        triangles.push_back(base + (int)b);
        triangles.push_back(base + (int)c);
        areas.push_back(area);
    }
}

void NavGeometry::AddBox(const Matrix4x4& toWorld, uint8_t area) {
    // Corners of the unit box; faces wound clockwise seen from outside.
    static const Vector3 kCorners[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                        {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                        {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}};
    static const uint32_t kIdx[36] = {
        0, 3, 2, 0, 2, 1,  // -z
        4, 5, 6, 4, 6, 7,  // +z
        0, 4, 7, 0, 7, 3,  // -x
        1, 2, 6, 1, 6, 5,  // +x
        3, 7, 6, 3, 6, 2,  // +y
        0, 1, 5, 0, 5, 4,  // -y
    };
    AddMesh(kCorners, 8, kIdx, 36, toWorld, area);
    // A blocked box goes on to record a volume besides its triangles. The triangles become
    // unwalkable surfaces in the build, while the volume cuts the ground under and inside the box.
    if (area != kNavAreaBlocked) return;
    // The footprint: the box's horizontal outline. For an upright box the four side edges
    // project onto a rectangle; a tilted box is bounded by the hull of all eight corners.
    Vector3 w[8];
    float minY = INFINITY, maxY = -INFINITY;
    for (int i = 0; i < 8; ++i) {
        w[i] = toWorld.MultiplyPoint3x4(kCorners[i]);
        minY = std::min(minY, w[i].y);
        maxY = std::max(maxY, w[i].y);
    }
    // 2D convex hull (monotone chain) of the eight projected corners, then keep at most four
    // points: boxes tilted off the vertical give hulls of up to six, approximated by their AABB.
    std::vector<std::pair<float, float>> pts;
    for (auto& p : w) pts.emplace_back(p.x, p.z);
    // The hull passes need points ordered by x, then z. Sorting also brings equal points together
    // for unique: in an upright box the top and bottom corners project onto each other, so eight
    // points shrink to four.
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end(),
                          [](auto& a, auto& b) { return std::fabs(a.first - b.first) < 1e-4f && std::fabs(a.second - b.second) < 1e-4f; }),
              pts.end());
    // Positive when o, a, b turn counter-clockwise in the plane with x to the right and z up,
    // negative for a clockwise turn, and near 0 when they lie on one line.
    auto cross = [](const std::pair<float, float>& o, const std::pair<float, float>& a, const std::pair<float, float>& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<std::pair<float, float>> hull(pts.size() * 2);
    size_t k = 0;
    // First half of the outline, from lowest to highest x. A point is popped when the next one
    // makes no clear left turn there; the small tolerance also removes points lying almost on a
    // straight edge.
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 1e-6f) --k;
        hull[k++] = pts[i];
    }
    // Second half, walking back from the last but one point. The limit t keeps this pass from
    // popping points that belong to the first half.
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 1e-6f) --k;
        hull[k++] = pts[i];
    }
    // The second pass ends on the starting point again, so the duplicate is dropped.
    hull.resize(k > 1 ? k - 1 : k);
    Volume v;
    v.minY = minY;
    v.maxY = maxY;
    // Four points are kept as they are, so a box turned 45 degrees about the vertical keeps its
    // diamond outline. Any other count falls back to the axis-aligned rectangle, which covers at
    // least as much ground.
    if (hull.size() == 4) {
        for (int i = 0; i < 4; ++i) {
            v.xz[i * 2] = hull[i].first;
            v.xz[i * 2 + 1] = hull[i].second;
        }
    } else {
        float x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
        for (auto& p : w) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
        }
        // The corners run around the rectangle, not row by row, because the marking step in
        // BuildTile treats neighbouring points as edges of a polygon.
        const float r[8] = {x0, z0, x1, z0, x1, z1, x0, z1};
        std::memcpy(v.xz, r, sizeof(r));
    }
    volumes.push_back(v);
}

Bounds NavGeometry::bounds() const {
    // Without vertices there is no first point to start from, so default bounds are returned.
    // BuildNavMesh rejects geometry without triangles before it asks for bounds.
    if (vertices.empty()) return {};
    Vector3 lo{vertices[0], vertices[1], vertices[2]}, hi = lo;
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
        Vector3 p{vertices[i], vertices[i + 1], vertices[i + 2]};
        lo = Vector3::Min(lo, p);
        hi = Vector3::Max(hi, p);
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

// ---------------------------------------------------------------------------------------------
// Tiled build

namespace {

// Detour's standard query filter accepts a polygon when its flags share a bit with the include
// mask, so a polygon whose flags are 0 is excluded.
constexpr unsigned short kPolyFlagWalk = 1;

/// Triangles and volumes overlapping each tile (with its border), found once for all tiles.
struct TileBins {
    std::vector<std::vector<int>> tris;     // triangle indices per tile
    std::vector<std::vector<int>> volumes;  // volume indices per tile
};

/// Frees Recast's intermediate structures when a tile is done (or fails half way).
struct TileScratch {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~TileScratch() {
        // Recast's free functions accept null, so stages that were never reached need no check
        // here.
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

// Input shared by all workers and read-only while they run. The pointers are borrowed, so
// geometry, settings and bins must outlive the joins in BuildNavMesh.
struct BuildJob {
    const NavGeometry* geom;
    const NavBuildSettings* s;
    // Holds no usable bounds: each tile copies it and fills in its own bmin and bmax.
    rcConfig base;            // shared part of the per-tile config
    float worldMin[3];
    float worldMaxY;
    float tileWorld;
    int tilesX, tilesZ;
    const TileBins* bins;
    std::vector<uint8_t> areas;  // per triangle after the slope test
};

/// Builds one tile; fills blob (null data when the tile has no walkable polygon).
bool BuildTile(const BuildJob& job, int tx, int tz, std::vector<int>& triScratch, std::vector<uint8_t>& areaScratch,
               NavTileBlob& blob, int& polys, std::string& error) {
    blob = {};
    polys = 0;
    const int tileIndex = tz * job.tilesX + tx;
    const auto& triList = job.bins->tris[tileIndex];
    // An empty tile is a success with null data, not an error; BuildNavMesh skips such blobs.
    if (triList.empty()) return true;

    rcConfig cfg = job.base;
    // The box is the tile plus its border on both sides. With tileSize 64, cellSize 0.25 and
    // borderSize 5, tile 1 covers 16 to 32 from the world minimum and its grid 14.75 to 33.25,
    // which is the 74 cells of cfg.width.
    cfg.bmin[0] = job.worldMin[0] + tx * job.tileWorld - cfg.borderSize * cfg.cs;
    cfg.bmin[1] = job.worldMin[1];
    cfg.bmin[2] = job.worldMin[2] + tz * job.tileWorld - cfg.borderSize * cfg.cs;
    cfg.bmax[0] = job.worldMin[0] + (tx + 1) * job.tileWorld + cfg.borderSize * cfg.cs;
    cfg.bmax[1] = job.worldMaxY;
    cfg.bmax[2] = job.worldMin[2] + (tz + 1) * job.tileWorld + cfg.borderSize * cfg.cs;

    // False turns off Recast's logging and timers. The context is local, so threads do not share
    // one.
    rcContext ctx(false);
    TileScratch t;
    t.solid = rcAllocHeightfield();
    if (!t.solid || !rcCreateHeightfield(&ctx, *t.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        error = "out of memory for a heightfield";
        return false;
    }
    // The scratch vectors belong to the worker, and clearing them keeps their capacity for its
    // next tile.
    triScratch.clear();
    areaScratch.clear();
    for (int ti : triList) {
        // Only index triples are copied. They still refer to the full vertex array, which is why
        // that array is passed whole to the rasteriser.
        triScratch.insert(triScratch.end(), &job.geom->triangles[ti * 3], &job.geom->triangles[ti * 3] + 3);
        areaScratch.push_back(job.areas[ti]);
    }
    const int nv = (int)(job.geom->vertices.size() / 3);
    if (!rcRasterizeTriangles(&ctx, job.geom->vertices.data(), nv, triScratch.data(), areaScratch.data(),
                              (int)areaScratch.size(), *t.solid, cfg.walkableClimb)) {
        error = "rasterising failed";
        return false;
    }
    // The order matters: this filter can make spans walkable, while the next two take walkability
    // away. Run last, it could restore spans already rejected as ledges or for low headroom.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *t.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *t.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *t.solid);

    t.chf = rcAllocCompactHeightfield();
    if (!t.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *t.solid, *t.chf)) {
        error = "compacting the heightfield failed";
        return false;
    }
    // The compact heightfield no longer needs the solid one, so its memory is released early. The
    // pointer must be cleared, or TileScratch would free it again.
    rcFreeHeightField(t.solid);
    t.solid = nullptr;
    // Obstacle footprints are cut before erosion so that agents keep their radius from them.
    for (int vi : job.bins->volumes[tileIndex]) {
        const auto& v = job.geom->volumes[vi];
        float verts[12];
        for (int i = 0; i < 4; ++i) {
            verts[i * 3] = v.xz[i * 2];
            verts[i * 3 + 1] = v.minY;
            verts[i * 3 + 2] = v.xz[i * 2 + 1];
        }
        // The lower limit drops by the climb height so that ground slightly below the box's base
        // is cut as well. With a base at 2, a climb of 4 cells and a cell height of 0.1, the cut
        // starts at 1.6.
        rcMarkConvexPolyArea(&ctx, verts, 4, v.minY - cfg.walkableClimb * cfg.ch, v.maxY, RC_NULL_AREA, *t.chf);
    }
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *t.chf)) {
        error = "eroding the walkable area failed";
        return false;
    }
    bool regions = false;
    // Watershed is the one choice that needs a distance field first; if that fails, && skips the
    // region step and the shared check below reports it.
    switch (job.s->partition) {
        case NavPartition::Watershed:
            regions = rcBuildDistanceField(&ctx, *t.chf) &&
                      rcBuildRegions(&ctx, *t.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea);
            break;
        case NavPartition::Monotone:
            regions = rcBuildRegionsMonotone(&ctx, *t.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea);
            break;
        case NavPartition::Layers:
            regions = rcBuildLayerRegions(&ctx, *t.chf, cfg.borderSize, cfg.minRegionArea);
            break;
    }
    if (!regions) {
        error = "building regions failed";
        return false;
    }
    t.cset = rcAllocContourSet();
    if (!t.cset || !rcBuildContours(&ctx, *t.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *t.cset)) {
        error = "tracing contours failed";
        return false;
    }
    // No contours means that nothing walkable survived filtering and erosion, which again counts
    // as success with null data.
    if (t.cset->nconts == 0) return true;
    t.pmesh = rcAllocPolyMesh();
    if (!t.pmesh || !rcBuildPolyMesh(&ctx, *t.cset, cfg.maxVertsPerPoly, *t.pmesh)) {
        error = "building polygons failed";
        return false;
    }
    // Without height samples Detour fans the polygons itself (Recast's detail builder crashes
    // when asked for no samples).
    if (cfg.detailSampleDist > 0) {
        t.dmesh = rcAllocPolyMeshDetail();
        if (!t.dmesh ||
            !rcBuildPolyMeshDetail(&ctx, *t.pmesh, *t.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *t.dmesh)) {
            error = "building the detail mesh failed";
            return false;
        }
    }
    if (t.pmesh->npolys == 0) return true;
    // Polygons store 16-bit vertex indices and 0xffff is reserved as the null index, so the count
    // has to stay below it.
    if (t.pmesh->nverts >= 0xffff) {
        error = "a tile has too many vertices; lower tileSize";
        return false;
    }
    for (int i = 0; i < t.pmesh->npolys; ++i) {
        if (t.pmesh->areas[i] == RC_WALKABLE_AREA) t.pmesh->flags[i] = kPolyFlagWalk;
        else t.pmesh->flags[i] = 0;
    }

    dtNavMeshCreateParams p;
    // Zeroing matters for the fields not set below: there are no off-mesh connections, and without
    // a detail mesh its pointers stay null, which tells Detour to make its own triangles.
    std::memset(&p, 0, sizeof(p));
    p.verts = t.pmesh->verts;
    p.vertCount = t.pmesh->nverts;
    p.polys = t.pmesh->polys;
    p.polyAreas = t.pmesh->areas;
    p.polyFlags = t.pmesh->flags;
    p.polyCount = t.pmesh->npolys;
    p.nvp = t.pmesh->nvp;
    if (t.dmesh) {
        p.detailMeshes = t.dmesh->meshes;
        p.detailVerts = t.dmesh->verts;
        p.detailVertsCount = t.dmesh->nverts;
        p.detailTris = t.dmesh->tris;
        p.detailTriCount = t.dmesh->ntris;
    }
    // These three are in world units, unlike the values of the same name in cfg, which count
    // cells.
    p.walkableHeight = job.s->agentHeight;
    p.walkableRadius = job.s->agentRadius;
    p.walkableClimb = job.s->agentMaxClimb;
    p.tileX = tx;
    p.tileY = tz;
    p.tileLayer = 0;
    // The polygon mesh's bounds are used instead of cfg's because Recast has already taken the
    // border off them while tracing contours.
    rcVcopy(p.bmin, t.pmesh->bmin);
    rcVcopy(p.bmax, t.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    // On success the blob holds memory from Detour's allocator, so it must be released with
    // dtFree.
    if (!dtCreateNavMeshData(&p, &blob.data, &blob.size)) {
        error = "packing a tile failed";
        return false;
    }
    polys = t.pmesh->npolys;
    return true;
}

}  // namespace

std::unique_ptr<NavMeshData> BuildNavMesh(const NavGeometry& geom, const NavBuildSettings& s, std::string& error,
                                          NavBuildStats* stats) {
    const auto t0 = std::chrono::steady_clock::now();
    const size_t ntris = geom.triangleCount();
    // The slope test below reads one area per triangle, so a mismatch in counts is refused along
    // with empty geometry.
    if (ntris == 0 || geom.areas.size() != ntris) {
        error = "no navigation geometry";
        return nullptr;
    }
    const Bounds b = geom.bounds();
    const Vector3 lo = b.min(), hi = b.max();

    BuildJob job;
    job.geom = &geom;
    job.s = &s;
    std::memset(&job.base, 0, sizeof(job.base));
    rcConfig& c = job.base;
    c.cs = s.cellSize;
    c.ch = s.cellHeight;
    c.walkableSlopeAngle = s.agentMaxSlope;
    // Height and radius round up and climb rounds down, so the agent in cells is not easier to fit
    // than the real one. A radius of 0.5 with cells of 0.3 takes 2 cells; a climb of 0.45 with a
    // cell height of 0.2 also gives 2.
    c.walkableHeight = (int)std::ceil(s.agentHeight / c.ch);
    c.walkableClimb = (int)std::floor(s.agentMaxClimb / c.ch);
    c.walkableRadius = (int)std::ceil(s.agentRadius / c.cs);
    c.maxEdgeLen = (int)(s.edgeMaxLength / c.cs);
    c.maxSimplificationError = s.edgeMaxError;
    // The settings give the side of a square region while Recast wants an area in cells, so 8
    // becomes 64.
    c.minRegionArea = s.regionMinSize * s.regionMinSize;
    c.mergeRegionArea = s.regionMergeSize * s.regionMergeSize;
    c.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    c.tileSize = s.tileSize;
    // The border must be wider than the erosion radius. Otherwise erosion from the edge of the
    // grid would reach into the tile and leave gaps between neighbours.
    c.borderSize = c.walkableRadius + 3;
    c.width = c.tileSize + c.borderSize * 2;
    c.height = c.tileSize + c.borderSize * 2;
    // Below 0.9 the distance becomes 0 and BuildTile makes no detail mesh. Otherwise the setting
    // counts cells: 6 with cells of 0.3 gives 1.8 units.
    c.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : c.cs * s.detailSampleDistance;
    c.detailSampleMaxError = c.ch * s.detailSampleMaxError;

    job.worldMin[0] = lo.x;
    job.worldMin[1] = lo.y;
    job.worldMin[2] = lo.z;
    // The extra agent height gives even a completely flat world a box with some height.
    job.worldMaxY = hi.y + s.agentHeight;
    job.tileWorld = c.tileSize * c.cs;
    int gw = 0, gh = 0;
    const float bmin[3] = {lo.x, lo.y, lo.z}, bmax[3] = {hi.x, hi.y, hi.z};
    rcCalcGridSize(bmin, bmax, c.cs, &gw, &gh);
    // Division rounded up: 130 cells with a tileSize of 64 need 3 tiles. The minimum of 1 covers
    // geometry with no extent along an axis.
    job.tilesX = std::max(1, (gw + c.tileSize - 1) / c.tileSize);
    job.tilesZ = std::max(1, (gh + c.tileSize - 1) / c.tileSize);
    const int tileCount = job.tilesX * job.tilesZ;
    if (tileCount > (1 << 16)) {
        error = "the world needs " + std::to_string(tileCount) + " tiles; raise cellSize or tileSize";
        return nullptr;
    }

    // Slope test of walkable triangles (the normal of a clockwise-front triangle, y up).
    job.areas.resize(ntris);
    // A triangle is walkable when the y part of its unit normal exceeds this cosine; a limit of 60
    // degrees gives 0.5. Walls have 0 and downward faces a negative value, so both fail.
    const float walkableY = std::cos(s.agentMaxSlope * Mathf::Deg2Rad);
    for (size_t i = 0; i < ntris; ++i) {
        // Blocked triangles keep their place with a null area instead of being removed, so they
        // are still rasterised and can limit the headroom below them.
        if (geom.areas[i] == kNavAreaBlocked) {
            job.areas[i] = RC_NULL_AREA;
            continue;
        }
        const float* v0 = &geom.vertices[geom.triangles[i * 3] * 3];
        const float* v1 = &geom.vertices[geom.triangles[i * 3 + 1] * 3];
        const float* v2 = &geom.vertices[geom.triangles[i * 3 + 2] * 3];
        float e0[3], e1[3], n[3];
        rcVsub(e0, v1, v0);
        rcVsub(e1, v2, v0);
        rcVcross(n, e0, e1);
        const float len = std::sqrt(rcVdot(n, n));
        // A triangle without area has a normal of length 0; testing len first avoids the division
        // and makes it unwalkable.
        job.areas[i] = (len > 0 && n[1] / len > walkableY) ? RC_WALKABLE_AREA : RC_NULL_AREA;
    }

    // Bin triangles and volumes by the tiles (with border) their boxes overlap.
    TileBins bins;
    bins.tris.resize(tileCount);
    bins.volumes.resize(tileCount);
    const float border = c.borderSize * c.cs;
    // Widening by the border puts geometry near an edge into both tiles. With tiles of 16 and a
    // border of 1.25, a triangle from 15 to 15.5 lands in tiles 0 and 1.
    auto tileRange = [&](float x0, float z0, float x1, float z1, int& tx0, int& tz0, int& tx1, int& tz1) {
        tx0 = std::clamp((int)std::floor((x0 - border - lo.x) / job.tileWorld), 0, job.tilesX - 1);
        tx1 = std::clamp((int)std::floor((x1 + border - lo.x) / job.tileWorld), 0, job.tilesX - 1);
        tz0 = std::clamp((int)std::floor((z0 - border - lo.z) / job.tileWorld), 0, job.tilesZ - 1);
        tz1 = std::clamp((int)std::floor((z1 + border - lo.z) / job.tileWorld), 0, job.tilesZ - 1);
    };
    for (size_t i = 0; i < ntris; ++i) {
        float x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
        for (int k = 0; k < 3; ++k) {
            const float* v = &geom.vertices[geom.triangles[i * 3 + k] * 3];
            x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]);
            z0 = std::min(z0, v[2]), z1 = std::max(z1, v[2]);
        }
        int tx0, tz0, tx1, tz1;
        tileRange(x0, z0, x1, z1, tx0, tz0, tx1, tz1);
        for (int tz = tz0; tz <= tz1; ++tz)
            for (int tx = tx0; tx <= tx1; ++tx) bins.tris[tz * job.tilesX + tx].push_back((int)i);
    }
    // Volumes are binned by their outline alone; their height range is applied later, when
    // BuildTile marks the area.
    for (size_t i = 0; i < geom.volumes.size(); ++i) {
        const auto& v = geom.volumes[i];
        float x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
        for (int k = 0; k < 4; ++k) {
            x0 = std::min(x0, v.xz[k * 2]), x1 = std::max(x1, v.xz[k * 2]);
            z0 = std::min(z0, v.xz[k * 2 + 1]), z1 = std::max(z1, v.xz[k * 2 + 1]);
        }
        int tx0, tz0, tx1, tz1;
        tileRange(x0, z0, x1, z1, tx0, tz0, tx1, tz1);
        for (int tz = tz0; tz <= tz1; ++tz)
            for (int tx = tx0; tx <= tx1; ++tx) bins.volumes[tz * job.tilesX + tx].push_back((int)i);
    }
    job.bins = &bins;

    // Tiles are independent: workers take them off a shared counter.
    int threads = s.buildThreads > 0 ? s.buildThreads
                                     : std::clamp((int)std::thread::hardware_concurrency(), 1, 8);
    // Never more threads than tiles. The lower bound of 1 in the automatic choice is needed
    // because hardware_concurrency may return 0.
    threads = std::clamp(threads, 1, tileCount);
    // Sized before the workers start, so no vector grows while threads write to their own
    // elements.
    std::vector<NavTileBlob> blobs(tileCount);
    std::vector<int> polyCounts(tileCount, 0);
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::string firstError;
    std::atomic_flag errorTaken = ATOMIC_FLAG_INIT;
    auto worker = [&] {
        std::vector<int> triScratch;
        std::vector<uint8_t> areaScratch;
        std::string err;
        // fetch_add hands out each index once. Index 7 in a grid 3 tiles wide is tile x 1, z 2.
        // After a failure no new tiles are started, but those in progress finish.
        for (int i; !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < tileCount;) {
            if (!BuildTile(job, i % job.tilesX, i / job.tilesX, triScratch, areaScratch, blobs[i], polyCounts[i], err)) {
                // The flag lets one failing worker write the message. The string is read after the
                // joins, so it needs no lock.
                if (!errorTaken.test_and_set()) firstError = err;
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread runs the worker too; with one thread the pool stays
    // empty.
    for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    // The results may be read only after every join, and the workers use locals of this function
    // by reference.
    for (auto& th : pool) th.join();

    std::vector<NavTileBlob> built;
    int polys = 0;
    for (int i = 0; i < tileCount; ++i) {
        // Collected before the failure check, since tiles finished before an error still own
        // memory that has to be freed.
        if (blobs[i].data) built.push_back(blobs[i]);
        polys += polyCounts[i];
    }
    if (failed) {
        for (auto& bl : built) dtFree(bl.data);
        error = "navmesh build failed: " + firstError;
        return nullptr;
    }
    NavAgentDims dims{s.agentRadius, s.agentHeight, s.agentMaxClimb};
    // Counted before the call, so the figure does not depend on what FromTiles does with the
    // vector.
    const int builtCount = (int)built.size();
    auto mesh = NavMeshData::FromTiles(lo, job.tileWorld, job.tilesX, job.tilesZ, dims, built, error);
    // The caller may pass null for stats, and on failure they are left untouched. The time runs
    // from function entry and includes FromTiles.
    if (mesh && stats) {
        stats->tilesX = job.tilesX;
        stats->tilesZ = job.tilesZ;
        stats->tilesBuilt = builtCount;
        stats->polygons = polys;
        stats->threads = threads;
        stats->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    return mesh;
}
