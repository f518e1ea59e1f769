// A built or loaded navmesh: Detour's tiled mesh, a query object and the cache format.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;
struct NavMeshPath;

/// The agent dimensions a mesh was built for; queries size their search boxes from them.
struct NavAgentDims {
    float radius = 0.3f;  ///< clearance the mesh was eroded by
    float height = 1.8f;  ///< headroom the mesh was filtered for
    float climb = 0.4f;   ///< step height the mesh connects
};

/// One finished tile as Detour stores it (owned by dtAlloc until handed to the mesh).
struct NavTileBlob {
    unsigned char* data = nullptr;  ///< dtCreateNavMeshData output
    int size = 0;                   ///< bytes
};

/// A navmesh ready for queries and crowds. Not thread-safe: queries run on the main thread.
class NavMeshData {
public:
    ~NavMeshData();
    NavMeshData(const NavMeshData&) = delete;
    NavMeshData& operator=(const NavMeshData&) = delete;

    /// Makes a mesh from built tiles (ownership of each blob passes to the mesh, also on failure).
    static std::unique_ptr<NavMeshData> FromTiles(Vector3 origin, float tileWorldSize, int tilesX, int tilesZ,
                                                  const NavAgentDims& dims, std::vector<NavTileBlob>& tiles,
                                                  std::string& error);
    /// The cache form: a header, each tile's bytes and a checksum.
    std::vector<uint8_t> Serialize(uint64_t key) const;
    /// A mesh from its cache form; null with error set when the bytes are not a whole, matching
    /// file (wrong magic or version, other key, truncated, checksum mismatch, bad tile).
    static std::unique_ptr<NavMeshData> Deserialize(std::vector<uint8_t> bytes, uint64_t expectedKey,
                                                    std::string& error);

    /// Nearest point of the mesh within a box of half size halfExtents around p; 0 when none.
    uint32_t FindNearest(Vector3 p, Vector3 halfExtents, Vector3& nearest) const;
    /// Nearest mesh point within maxDistance of p (a sphere); false when none.
    bool SamplePosition(Vector3 p, float maxDistance, Vector3& out) const;
    /// A path of corners between points near the mesh; false when either end is off the mesh.
    bool CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path) const;
    /// Polygons from startRef to endRef (or toward it when out of search nodes) into out; the
    /// count, 0 when there is no path.
    int FindPolygonPath(uint32_t startRef, Vector3 start, uint32_t endRef, Vector3 end, uint32_t* out,
                        int maxPolys) const;
    /// Closest point of a polygon to p (p itself when the polygon is invalid).
    Vector3 ClosestPointOn(uint32_t polyRef, Vector3 p) const;
    /// The connected piece of mesh a polygon belongs to (-1 for an invalid polygon).
    int IslandOf(uint32_t polyRef) const;
    /// Search box used to put points and agents on the mesh.
    Vector3 queryExtents() const;

    /// Agent dimensions of the build.
    const NavAgentDims& dims() const { return dims_; }
    /// Tiles that hold polygons.
    int tileCount() const;
    /// Polygons over all tiles.
    int polygonCount() const;
    /// Detour's mesh (engine side only).
    dtNavMesh* detourMesh() const { return mesh_; }
    /// The main-thread query object.
    dtNavMeshQuery* query() const { return query_; }
    /// The filter every query and crowd uses.
    const dtQueryFilter& filter() const { return *filter_; }

private:
    NavMeshData();
    bool InitQuery(std::string& error);
    void ComputeIslands() const;

    dtNavMesh* mesh_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;
    std::unique_ptr<dtQueryFilter> filter_;
    NavAgentDims dims_;
    std::vector<uint8_t> storage_;  // loaded tiles live inside this buffer (no copy on load)
    mutable std::vector<int> islands_;
    mutable std::vector<int> tileBase_;
    mutable bool islandsReady_ = false;
};
