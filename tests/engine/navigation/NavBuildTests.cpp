// The Recast/Detour layer on raw geometry: building, queries, settings and the cache format.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/navigation/NavBuild.h"
#include "engine/navigation/NavMeshData.h"
#include "platform/Navigation.h"

namespace {

/// Axis-aligned footprint of a building, for "did the path go through it" checks.
struct Rect2 {
    // Expects x0 < x1 and z0 < z1. The comparisons are strict, so a path that only touches the
    // outline does not count as crossing, and y is ignored.
    float x0, z0, x1, z1;
    bool Contains(Vector3 p) const { return p.x > x0 && p.x < x1 && p.z > z0 && p.z < z1; }
};

/// Ground of side 40 at y 0 with one 10 x 6 building in the middle.
NavGeometry GroundWithBuilding(Vector3 buildingCentre = {0, 2.5f, 0}) {
    NavGeometry g;
    // The slab is 0.1 thick and centred at -0.05, which puts its top face exactly at y 0, the
    // height the tests probe.
    g.AddBox(Matrix4x4::TRS({0, -0.05f, 0}, Quaternion::identity(), {40, 0.1f, 40}), kNavAreaWalkable);
    // With the default centre this covers x -5 to 5 and z -3 to 3, the same numbers that the tests
    // pass to PathCrosses as a Rect2.
    g.AddBox(Matrix4x4::TRS(buildingCentre, Quaternion::identity(), {10, 5, 6}), kNavAreaBlocked);
    return g;
}

// A failed build is recorded with the builder's own error text but does not stop the test, and the
// null pointer is still returned. Callers therefore need ASSERT_TRUE on the result before they
// dereference it.
std::unique_ptr<NavMeshData> Build(const NavGeometry& g, NavBuildSettings s = {}) {
    std::string error;
    auto m = BuildNavMesh(g, s, error);
    EXPECT_TRUE(m) << error;
    return m;
}

/// True when any point along the path (every 5 cm) lies inside r.
bool PathCrosses(const NavMeshPath& p, const Rect2& r) {
    // Works on pairs of neighbouring corners, so a path with fewer than two corners has nothing to
    // check and gives false.
    for (size_t i = 1; i < p.corners.size(); ++i) {
        const Vector3 a = p.corners[i - 1], b = p.corners[i];
        // At least one step, because two coincident corners would otherwise divide by zero below.
        // Truncation can make the spacing slightly wider than 5 cm: a 0.12 m segment gets 2 steps
        // of 6 cm.
        const int steps = std::max(1, (int)(Vector3::Distance(a, b) / 0.05f));
        // Runs to k == steps inclusive so that both ends of the segment are tested as well.
        for (int k = 0; k <= steps; ++k)
            if (r.Contains(Vector3::Lerp(a, b, (float)k / steps))) return true;
    }
    return false;
}

}  // namespace

TEST(NavBuild, PathGoesAroundAnObstacleBox) {
    auto mesh = Build(GroundWithBuilding());
    ASSERT_TRUE(mesh);
    EXPECT_GT(mesh->polygonCount(), 0);
    NavMeshPath path;
    ASSERT_TRUE(mesh->CalculatePath({-15, 0, 0}, {15, 0, 0}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    ASSERT_GE(path.corners.size(), 3u) << "a straight line would cross the building";
    EXPECT_FALSE(PathCrosses(path, {-5, -3, 5, 3}));
    // Around the short side of the box: at least 30 m, but no wide detour.
    EXPECT_GT(path.length(), 30.0f);
    // With corners about 0.3 m clear of the box, at (-5.3, 3.3) and (5.3, 3.3), the route is
    // roughly 10.25 + 10.6 + 10.25 = 31.1 m. The limit leaves a little under 3 m for voxel
    // rounding.
    EXPECT_LT(path.length(), 34.0f);
    EXPECT_NEAR(path.corners.front().x, -15, 0.01f);
    EXPECT_NEAR(path.corners.back().x, 15, 0.01f);
}

TEST(NavBuild, ObstaclesKeepTheAgentRadiusFree) {
    NavBuildSettings s;
    s.agentRadius = 0.6f;
    auto mesh = Build(GroundWithBuilding(), s);
    ASSERT_TRUE(mesh);
    Vector3 out;
    // Right against the wall there is no mesh; an agent radius away there is.
    EXPECT_FALSE(mesh->SamplePosition({5.1f, 0, 0}, 0.2f, out));
    // The wall is at x 5, so the mesh should begin near 5.6. The probe above reaches only 5.3 and
    // must miss, while this one at 6.2 is already over the mesh.
    EXPECT_TRUE(mesh->SamplePosition({6.2f, 0, 0}, 0.3f, out));
    // The nearest free ground is over 3 m away in z and the roof is 5 m up, so a reach of 1 m can
    // only succeed if the inside was left walkable.
    EXPECT_FALSE(mesh->SamplePosition({0, 0, 0}, 1.0f, out)) << "the building's inside is carved";
}

TEST(NavBuild, SamplePositionFindsTheNearestPointWithinReach) {
    auto mesh = Build(GroundWithBuilding());
    ASSERT_TRUE(mesh);
    Vector3 out;
    ASSERT_TRUE(mesh->SamplePosition({10, 1.0f, 10}, 2.0f, out));
    EXPECT_NEAR(out.x, 10, 0.01f);
    EXPECT_NEAR(out.z, 10, 0.01f);
    // Height gets a looser tolerance than x and z because Recast derives it from voxels, which
    // round the surface vertically.
    EXPECT_NEAR(out.y, 0, 0.2f);
    EXPECT_FALSE(mesh->SamplePosition({10, 1.0f, 10}, 0.5f, out)) << "ground is 1 m below";
    // The ground ends at x 20 and z 20, far beyond the 5 m reach. The next check wants a negative
    // reach to be refused even directly above the mesh.
    EXPECT_FALSE(mesh->SamplePosition({100, 0, 100}, 5.0f, out));
    EXPECT_FALSE(mesh->SamplePosition({10, 0, 10}, -1.0f, out));
}

TEST(NavBuild, CalculatePathFailsOffTheMesh) {
    auto mesh = Build(GroundWithBuilding());
    ASSERT_TRUE(mesh);
    NavMeshPath path;
    // The goal is 180 m past the edge of the ground, so no polygon is near it. That is a failure
    // with no corners, unlike a goal on a separate island, which gives a partial path.
    EXPECT_FALSE(mesh->CalculatePath({-15, 0, 0}, {200, 0, 0}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
    EXPECT_TRUE(path.corners.empty());
    EXPECT_FALSE(mesh->CalculatePath({0, 0, 0}, {15, 0, 0}, path)) << "start inside the building";
}

TEST(NavBuild, UnconnectedPiecesAreSeparateIslandsAndGivePartialPaths) {
    NavGeometry g;
    // The two slabs cover x -15 to -5 and 5 to 15, leaving a 10 m gap that nothing bridges.
    g.AddBox(Matrix4x4::TRS({-10, -0.05f, 0}, Quaternion::identity(), {10, 0.1f, 10}), kNavAreaWalkable);
    g.AddBox(Matrix4x4::TRS({10, -0.05f, 0}, Quaternion::identity(), {10, 0.1f, 10}), kNavAreaWalkable);
    auto mesh = Build(g);
    ASSERT_TRUE(mesh);
    Vector3 a, b, c;
    const uint32_t ra = mesh->FindNearest({-10, 0, 0}, mesh->queryExtents(), a);
    const uint32_t rb = mesh->FindNearest({10, 0, 0}, mesh->queryExtents(), b);
    const uint32_t rc = mesh->FindNearest({-12, 0, 2}, mesh->queryExtents(), c);
    // A reference of 0 means no polygon was found. Stopping here keeps the island comparisons
    // below from comparing two failed lookups.
    ASSERT_TRUE(ra && rb && rc);
    EXPECT_NE(mesh->IslandOf(ra), mesh->IslandOf(rb));
    EXPECT_EQ(mesh->IslandOf(ra), mesh->IslandOf(rc));
    EXPECT_EQ(mesh->IslandOf(0), -1);
    NavMeshPath path;
    // A partial path still returns true, so callers have to read the status to learn whether the
    // goal was reached.
    ASSERT_TRUE(mesh->CalculatePath({-10, 0, 0}, {10, 0, 0}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    // The near slab ends at x -5 and the agent radius pulls the mesh edge back further, so a last
    // corner beyond -4 would lie in the gap.
    EXPECT_LT(path.corners.back().x, -4.0f) << "ends on the near piece";
}

TEST(NavBuild, SteepAndDownwardFacesAreNotWalkable) {
    NavGeometry g;
    // A 60 degree ramp (too steep for the default 45) and an upside-down quad.
    const Vector3 quad[4] = {{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}};
    // The winding decides which way a face points. For the first triangle of up, (v1 - v0) x (v2 -
    // v0) is (0, 1, 0); down swaps two indices in each triangle, which turns the normal to -y.
    const uint32_t up[6] = {0, 1, 2, 0, 2, 3}, down[6] = {0, 2, 1, 0, 3, 2};
    g.AddMesh(quad, 4, up, 6, Matrix4x4::TRS({0, 0, 0}, Quaternion::Euler(0, 0, 60), {10, 1, 10}), kNavAreaWalkable);
    g.AddMesh(quad, 4, down, 6, Matrix4x4::TRS({20, 0, 0}, Quaternion::identity(), {10, 1, 10}), kNavAreaWalkable);
    // The flat, upward quad is the control: it shows that the other two are rejected for slope and
    // winding, not because the quad data is unusable. The 20 m spacing keeps each 1 m probe away
    // from its neighbours.
    g.AddMesh(quad, 4, up, 6, Matrix4x4::TRS({40, 0, 0}, Quaternion::identity(), {10, 1, 10}), kNavAreaWalkable);
    auto mesh = Build(g);
    ASSERT_TRUE(mesh);
    Vector3 out;
    EXPECT_FALSE(mesh->SamplePosition({0, 0, 0}, 1.0f, out));
    EXPECT_FALSE(mesh->SamplePosition({20, 0, 0}, 1.0f, out));
    EXPECT_TRUE(mesh->SamplePosition({40, 0, 0}, 1.0f, out));
}

TEST(NavBuild, MirroringTransformsKeepUpwardFacesUp) {
    NavGeometry g;
    const Vector3 quad[4] = {{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}};
    const uint32_t up[6] = {0, 1, 2, 0, 2, 3};
    // A negative scale on one axis reverses the triangle winding. Unless AddMesh or the build
    // compensates, this floor would count as facing down and be dropped, like the upside-down quad
    // in the test before.
    g.AddMesh(quad, 4, up, 6, Matrix4x4::TRS({0, 0, 0}, Quaternion::identity(), {-10, 1, 10}), kNavAreaWalkable);
    auto mesh = Build(g);
    ASSERT_TRUE(mesh);
    Vector3 out;
    EXPECT_TRUE(mesh->SamplePosition({0, 0, 0}, 1.0f, out));
}

TEST(NavBuild, EmptyInputIsAnError) {
    NavGeometry g;
    std::string error;
    // Calls BuildNavMesh directly because the Build helper would record the expected failure as a
    // test error.
    EXPECT_FALSE(BuildNavMesh(g, {}, error));
    EXPECT_EQ(error, "no navigation geometry");
}

TEST(NavBuild, EveryPartitionAndThreadCountGivesAUsableMesh) {
    const NavPartition parts[] = {NavPartition::Watershed, NavPartition::Monotone, NavPartition::Layers};
    for (NavPartition p : parts) {
        for (int threads : {1, 4}) {
            NavBuildSettings s;
            s.partition = p;
            s.buildThreads = threads;
            s.tileSize = 32;  // several tiles, so that tile borders are crossed
            auto mesh = Build(GroundWithBuilding(), s);
            ASSERT_TRUE(mesh) << (int)p << " " << threads;
            NavMeshPath path;
            // The straight diagonal runs through the origin and so through the building. Each of
            // the six combinations must find a detour, which also proves that neighbouring tiles
            // are linked.
            ASSERT_TRUE(mesh->CalculatePath({-15, 0, -15}, {15, 0, 15}, path));
            EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
            EXPECT_FALSE(PathCrosses(path, {-5, -3, 5, 3}));
        }
    }
}

TEST(NavBuild, NoDetailSamplingStillGivesHeightsAndPaths) {
    NavBuildSettings s;
    // Zero turns off Recast's extra height samples inside polygons, so heights must come from the
    // polygons themselves.
    s.detailSampleDistance = 0;
    NavGeometry g = GroundWithBuilding();
    // A 10 degree ramp up to a terrace, so that heights come from sloped polygons.
    g.AddBox(Matrix4x4::TRS({12, 0.5f, 12}, Quaternion::Euler(0, 0, 10), {8, 0.2f, 4}), kNavAreaWalkable);
    auto mesh = Build(g, s);
    ASSERT_TRUE(mesh);
    Vector3 out;
    // This point is on the flat ground at z -10, well away from the ramp at z 12, so the height
    // has to be 0 within 5 cm.
    ASSERT_TRUE(mesh->SamplePosition({10, 0.0f, -10}, 0.5f, out));
    EXPECT_NEAR(out.y, 0.0f, 0.05f);
    NavMeshPath path;
    ASSERT_TRUE(mesh->CalculatePath({-15, 0, 0}, {15, 0, 0}, path));
    EXPECT_FALSE(PathCrosses(path, {-5, -3, 5, 3}));
}

TEST(NavBuild, ThreadCountDoesNotChangeTheMesh) {
    NavBuildSettings one, many;
    one.buildThreads = 1;
    many.buildThreads = 6;
    // Small tiles give the worker threads several pieces to share, so that a dependence on the
    // order in which they finish could show up.
    one.tileSize = many.tileSize = 32;
    auto a = Build(GroundWithBuilding(), one);
    auto b = Build(GroundWithBuilding(), many);
    ASSERT_TRUE(a && b);
    // Both sides use the same key, so differing bytes can only come from the mesh. Cache files
    // must not depend on the machine's thread count.
    EXPECT_EQ(a->Serialize(7), b->Serialize(7));
}

// --- settings ---

TEST(NavSettings, ReadsKnownMembersAndReportsBadOnes) {
    std::vector<std::string> warnings;
    auto s = NavBuildSettings::FromJson(
        nlohmann::json::parse(R"({"agentRadius": 0.5, "agentHeight": 2, "cellSize": 0.3, "tileSize": 48,
                                  "partition": "monotone", "cache": false, "maxAgents": 500, "avoidanceQuality": 2,
                                  "neighbourRange": 2, "pathOptimizeInterval": 3, "steerInterval": 2})"),
        warnings);
    // The streamed message is evaluated only when the check fails, which is when the list has an
    // entry, so front() is never called on an empty vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_FLOAT_EQ(s.agentRadius, 0.5f);
    EXPECT_FLOAT_EQ(s.agentHeight, 2.0f);
    EXPECT_FLOAT_EQ(s.cellSize, 0.3f);
    EXPECT_EQ(s.tileSize, 48);
    EXPECT_EQ(s.partition, NavPartition::Monotone);

    struct Case {
        const char* json;
        const char* warning;
    };
    const Case cases[] = {
        {R"({"agentRadius": -1})", "'agentRadius' must be a number"},
        {R"({"cellSize": "big"})", "'cellSize' must be a number"},
        {R"({"tileSize": 3})", "'tileSize' must be a whole number"},
        {R"({"partition": "voronoi"})", "'partition' must be"},
        {R"({"agentRaduis": 0.4})", "unknown navigation setting 'agentRaduis'"},
        {R"([1, 2])", "must be an object"},
    };
    // Each input holds one mistake and must give exactly one warning. Only part of the text is
    // compared, so the rest of the wording can change freely.
    for (const auto& c : cases) {
        warnings.clear();
        auto d = NavBuildSettings::FromJson(nlohmann::json::parse(c.json), warnings);
        ASSERT_EQ(warnings.size(), 1u) << c.json;
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        EXPECT_FLOAT_EQ(d.agentRadius, 0.3f) << "defaults kept";
        EXPECT_FLOAT_EQ(d.cellSize, 0.2f);
    }
}

TEST(NavSettings, HashFollowsEverySettingThatChangesTheMesh) {
    const NavBuildSettings base;
    NavBuildSettings threads = base;
    threads.buildThreads = 3;
    // The thread count has to stay out of the hash because it does not alter the mesh; including
    // it would make equal meshes look different to the cache.
    EXPECT_EQ(base.Hash(1), threads.Hash(1));
    NavBuildSettings r = base, c = base, p = base;
    r.agentRadius = 0.31f;
    c.cellSize = 0.25f;
    p.partition = NavPartition::Layers;
    EXPECT_NE(base.Hash(1), r.Hash(1));
    EXPECT_NE(base.Hash(1), c.Hash(1));
    EXPECT_NE(base.Hash(1), p.Hash(1));
}

// --- cache format ---

TEST(NavCacheFormat, RoundTripGivesTheSamePath) {
    auto built = Build(GroundWithBuilding());
    ASSERT_TRUE(built);
    std::string error;
    auto loaded = NavMeshData::Deserialize(built->Serialize(42), 42, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->polygonCount(), built->polygonCount());
    EXPECT_EQ(loaded->tileCount(), built->tileCount());
    EXPECT_FLOAT_EQ(loaded->dims().radius, built->dims().radius);
    NavMeshPath a, b;
    ASSERT_TRUE(built->CalculatePath({-15, 0, -2}, {15, 0, 2}, a));
    ASSERT_TRUE(loaded->CalculatePath({-15, 0, -2}, {15, 0, 2}, b));
    ASSERT_EQ(a.corners.size(), b.corners.size());
    // Exact equality is intended: the loaded mesh holds the same data as the built one, so the
    // same query should give identical floats.
    for (size_t i = 0; i < a.corners.size(); ++i) EXPECT_EQ(a.corners[i], b.corners[i]) << i;
    // A loaded mesh serialises back to the same bytes.
    EXPECT_EQ(loaded->Serialize(42), built->Serialize(42));
}

TEST(NavCacheFormat, RejectsDamagedOrForeignFiles) {
    auto built = Build(GroundWithBuilding());
    ASSERT_TRUE(built);
    const std::vector<uint8_t> good = built->Serialize(42);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t key;
        const char* error;
    };
    std::vector<Case> cases;
    // The bytes are intact here and only the expected key differs, as happens when geometry or
    // settings change after a cache was written.
    cases.push_back({"other key", good, 43, "other geometry or settings"});
    cases.push_back({"empty", {}, 42, "truncated"});
    auto cut = good;
    cut.resize(good.size() / 2);
    cases.push_back({"cut in half", cut, 42, "checksum"});
    auto flipped = good;
    // XOR with a non-zero value is certain to change the byte, whatever it held before.
    flipped[good.size() / 2] ^= 0x5A;
    cases.push_back({"one byte changed", flipped, 42, "checksum"});
    auto magic = good;
    magic[0] ^= 1;
    // Must be reported as another format and not as a checksum error, although a byte has changed
    // here too.
    cases.push_back({"bad magic", magic, 42, "another format"});
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(NavMeshData::Deserialize(c.bytes, c.key, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST(NavGeometryHash, ChangesWithGeometryAndArea) {
    const uint64_t base = GroundWithBuilding().Hash(0);
    // Two separately built copies must agree, so the hash may depend on contents only and never on
    // addresses.
    EXPECT_EQ(base, GroundWithBuilding().Hash(0));
    EXPECT_NE(base, GroundWithBuilding({0.5f, 2.5f, 0}).Hash(0));
    NavGeometry g = GroundWithBuilding();
    // The building was added last, so the final area entry belongs to it. Its shape stays the
    // same, which shows that the area alone affects the hash.
    g.areas.back() = kNavAreaWalkable;
    EXPECT_NE(base, g.Hash(0));
}
