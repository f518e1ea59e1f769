// Navmesh input and build settings, and the tiled Recast build (engine side).
#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Math.h"

class NavMeshData;

/// How Recast splits the walkable cells into regions before tracing polygons.
enum class NavPartition {
    Watershed,  ///< best polygons, slowest
    Monotone,   ///< fastest, long thin polygons
    Layers,     ///< in between; good for tiles
};

/// Recast settings, in world units unless noted. Read from the scene's "settings.navigation".
struct NavBuildSettings {
    float agentRadius = 0.3f;        ///< clearance kept from walls and obstacles
    float agentHeight = 1.8f;        ///< headroom needed to walk under something
    float agentMaxClimb = 0.4f;      ///< tallest step walked up
    float agentMaxSlope = 45.0f;     ///< steepest walkable slope, degrees
    float cellSize = 0.2f;           ///< horizontal voxel size
    float cellHeight = 0.1f;         ///< vertical voxel size
    int tileSize = 64;               ///< tile side in cells
    int regionMinSize = 8;           ///< islands smaller than this squared (cells) are dropped
    int regionMergeSize = 20;        ///< regions smaller than this squared (cells) are merged
    float edgeMaxLength = 12.0f;     ///< longest polygon edge along a border
    float edgeMaxError = 1.3f;       ///< contour simplification error, in cells
    float detailSampleDistance = 6;  ///< detail mesh sample spacing, in cells (0: no detail)
    float detailSampleMaxError = 1;  ///< detail mesh height error, in cell heights
    NavPartition partition = NavPartition::Watershed;  ///< region partitioning
    int buildThreads = 0;            ///< worker threads for tiles (0: one per core, up to 8)

    /// Settings from a JSON object; bad or unknown members are reported in warnings and skipped.
    static NavBuildSettings FromJson(const nlohmann::json& j, std::vector<std::string>& warnings);
    /// Mixes every field that changes the built mesh into a hash.
    uint64_t Hash(uint64_t seed) const;
};

/// Area ids of input triangles (Recast's walkable id and its null id).
enum NavAreaId : uint8_t { kNavAreaBlocked = 0, kNavAreaWalkable = 63 };

/// Triangles (world space) with an area each, and box volumes that carve the mesh.
struct NavGeometry {
    std::vector<float> vertices;   ///< x, y, z per vertex
    std::vector<int> triangles;    ///< three vertex indices per triangle
    std::vector<uint8_t> areas;    ///< one NavAreaId per triangle (walkable ones are still slope-tested)
    /// A vertical prism whose cells become unwalkable (the footprint of an obstacle box).
    struct Volume {
        float xz[8];               ///< four footprint corners (x, z), convex, any winding
        float minY = 0, maxY = 0;  ///< vertical range
    };
    std::vector<Volume> volumes;   ///< carving volumes

    /// Appends a mesh transformed to world space; winding is kept front-up even under mirroring.
    void AddMesh(const Vector3* verts, size_t vertexCount, const uint32_t* indices, size_t indexCount,
                 const Matrix4x4& toWorld, uint8_t area);
    /// Appends a box of size 1 centred at the origin of toWorld (scale it there); an obstacle box
    /// also adds its footprint as a carving volume.
    void AddBox(const Matrix4x4& toWorld, uint8_t area);
    /// Number of triangles.
    size_t triangleCount() const { return triangles.size() / 3; }
    /// World box around every vertex (zero box when empty).
    Bounds bounds() const;
    /// Hash of the geometry (vertices, triangles, areas, volumes), bit exact.
    uint64_t Hash(uint64_t seed) const;
};

/// What a build did, for logs and benchmarks.
struct NavBuildStats {
    int tilesX = 0, tilesZ = 0;  ///< tile grid
    int tilesBuilt = 0;          ///< tiles that hold polygons
    int polygons = 0;            ///< polygons over all tiles
    int threads = 0;             ///< workers used
    double seconds = 0;          ///< wall time of the build
};

/// Builds a tiled navmesh; null (with error set) when the input is empty or Recast fails.
std::unique_ptr<NavMeshData> BuildNavMesh(const NavGeometry& geometry, const NavBuildSettings& settings,
                                          std::string& error, NavBuildStats* stats = nullptr);

/// Small 64-bit hash used for cache keys (not cryptographic; stable across runs and machines).
uint64_t NavHashBytes(const void* data, size_t size, uint64_t seed);
