/*
 * Owns a Detour navmesh with its query object and answers nearest-point, path and connectivity
 * questions on it. A mesh comes from freshly built tiles (FromTiles) or from the bytes Serialize
 * wrote (Deserialize), and both end in InitQuery, without which no search works. Positions are
 * first snapped to a polygon reference, and path searches run between references. All searches on
 * a mesh share one query object and its node pool, so they must not overlap.
 */
#include "engine/navigation/NavMeshData.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cstring>

#include "engine/navigation/NavBuild.h"
#include "platform/Navigation.h"

// FindPolygonPath passes its caller's uint32_t buffer straight to Detour, and the bit budget in
// FromTiles counts on 32 bits; a Detour built with 64-bit references would break both.
static_assert(sizeof(dtPolyRef) == sizeof(uint32_t), "navigation uses 32-bit polygon references");

namespace {

constexpr uint32_t kMagic = 0x4D4E534Cu;  // "LSNM"
// Raise this when FileHeader or the file layout changes, so that older cache files are refused
// instead of misread.
constexpr uint32_t kFormatVersion = 1;
// A path search that uses up these nodes ends with a partial route.
constexpr int kQueryNodes = 8192;
constexpr int kMaxPathPolys = 4096;
constexpr int kMaxCorners = 1024;

/// Fixed-size file header; tiles follow, each 16-byte aligned, then a checksum.
struct FileHeader {
    // The struct is copied to and from the file as raw bytes, so field order and sizes are the
    // format, in the machine's own byte order.
    uint32_t magic;
    uint32_t version;
    uint32_t detourVersion;
    uint32_t tileCount;
    uint64_t key;
    float origin[3];
    float tileWidth;
    int32_t maxTiles;
    int32_t maxPolys;
    float radius, height, climb;
    uint32_t pad;
};

// Rounds up to a multiple of 16: 64 stays 64, 65 becomes 80.
size_t Align16(size_t n) { return (n + 15) & ~size_t(15); }

/// Bytes a tile must have for its header's counts; 0 when the counts are nonsense.
size_t ExpectedTileSize(const dtMeshHeader& h) {
    // A negative count would turn into a huge size_t in the sum below.
    if (h.vertCount < 0 || h.polyCount < 0 || h.maxLinkCount < 0 || h.detailMeshCount < 0 ||
        h.detailVertCount < 0 || h.detailTriCount < 0 || h.bvNodeCount < 0 || h.offMeshConCount < 0)
        return 0;
    // Detour finds a polygon's detail record by the polygon's own index, so the two counts must
    // agree.
    if (h.detailMeshCount != h.polyCount) return 0;
    auto a4 = [](size_t n) { return (n + 3) & ~size_t(3); };
    // Mirrors Detour's tile layout, where each section is padded to 4 bytes. If a Detour upgrade
    // changes a section's size, this sum must follow or good tiles are refused.
    return a4(sizeof(dtMeshHeader)) + a4(sizeof(float) * 3 * (size_t)h.vertCount) +
           a4(sizeof(dtPoly) * (size_t)h.polyCount) + a4(sizeof(dtLink) * (size_t)h.maxLinkCount) +
           a4(sizeof(dtPolyDetail) * (size_t)h.detailMeshCount) + a4(sizeof(float) * 3 * (size_t)h.detailVertCount) +
           a4(4 * (size_t)h.detailTriCount) + a4(sizeof(dtBVNode) * (size_t)h.bvNodeCount) +
           a4(sizeof(dtOffMeshConnection) * (size_t)h.offMeshConCount);
}

// Fewest bits that can number v things: 1 gives 0, 5 gives 3, 64 gives 6.
int Log2Ceil(unsigned v) {
    int bits = 0;
    while ((1u << bits) < v) ++bits;
    return bits;
}

}  // namespace

NavMeshData::NavMeshData() : filter_(std::make_unique<dtQueryFilter>()) {
    // Only polygons with flag bit 0 pass. NavCrowd copies both masks into the crowd's filter, so
    // agents walk where these queries do.
    filter_->setIncludeFlags(1);
    filter_->setExcludeFlags(0);
}

NavMeshData::~NavMeshData() {
    // The query points at the mesh, so it goes first. storage_ is a member and outlives this body,
    // so loaded tiles are still readable while the mesh is torn down.
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);  // frees the tiles it owns; loaded tiles point into storage_
}

bool NavMeshData::InitQuery(std::string& error) {
    query_ = dtAllocNavMeshQuery();
    if (!query_ || dtStatusFailed(query_->init(mesh_, kQueryNodes))) {
        error = "could not set up navmesh queries";
        return false;
    }
    return true;
}

// Takes over the tile data whether it succeeds or fails: tiles is empty on every return and the
// caller must not free the blobs. They must come from dtAlloc, because dtFree releases them.
std::unique_ptr<NavMeshData> NavMeshData::FromTiles(Vector3 origin, float tileWorldSize, int tilesX, int tilesZ,
                                                    const NavAgentDims& dims, std::vector<NavTileBlob>& tiles,
                                                    std::string& error) {
    auto freeAll = [&] {
        for (auto& t : tiles) dtFree(t.data);
        tiles.clear();
    };
    int maxTilePolys = 1;
    for (auto& t : tiles) maxTilePolys = std::max(maxTilePolys, reinterpret_cast<dtMeshHeader*>(t.data)->polyCount);
    const int tileBits = Log2Ceil((unsigned)std::max(1, tilesX * tilesZ));
    const int polyBits = Log2Ceil((unsigned)maxTilePolys);
    // A reference packs a salt, a tile index and a polygon index, and Detour insists on at least
    // 10 salt bits, leaving 22. A 20 by 20 grid takes 9 bits (512 slots), so its tiles may hold up
    // to 8192 polygons (13 bits).
    if (tileBits + polyBits > 22) {
        freeAll();
        error = "the navmesh has too many tiles or polygons per tile for 32-bit references; raise cellSize or lower tileSize";
        return nullptr;
    }
    std::unique_ptr<NavMeshData> m(new NavMeshData());
    m->dims_ = dims;
    m->mesh_ = dtAllocNavMesh();
    dtNavMeshParams params;
    std::memset(&params, 0, sizeof(params));
    params.orig[0] = origin.x;
    params.orig[1] = origin.y;
    params.orig[2] = origin.z;
    params.tileWidth = tileWorldSize;
    params.tileHeight = tileWorldSize;
    params.maxTiles = 1 << tileBits;
    // Spare bits go to the polygon index, up to 14, and the rest to the salt. Sixteen tiles use 4
    // bits and leave 18, so maxPolys is 16384; a tile that needs 15 bits still gets them.
    params.maxPolys = 1 << std::max(polyBits, 22 - tileBits > 14 ? 14 : 22 - tileBits);
    if (!m->mesh_ || dtStatusFailed(m->mesh_->init(&params))) {
        freeAll();
        error = "could not set up the navmesh";
        return nullptr;
    }
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (dtStatusFailed(m->mesh_->addTile(tiles[i].data, tiles[i].size, DT_TILE_FREE_DATA, 0, nullptr))) {
            // The mesh owns a tile only once addTile accepts it. The refused one is therefore
            // freed here with those after it, while the earlier ones go with m.
            for (size_t j = i; j < tiles.size(); ++j) dtFree(tiles[j].data);
            tiles.clear();
            error = "could not add a navmesh tile";
            return nullptr;
        }
    }
    tiles.clear();
    if (!m->InitQuery(error)) return nullptr;
    return m;
}

std::vector<uint8_t> NavMeshData::Serialize(uint64_t key) const {
    // Read through a const pointer because Detour's non-const getTile overload is private.
    const dtNavMesh* mesh = mesh_;
    FileHeader h;
    std::memset(&h, 0, sizeof(h));
    h.magic = kMagic;
    h.version = kFormatVersion;
    h.detourVersion = DT_NAVMESH_VERSION;
    h.key = key;
    const dtNavMeshParams* p = mesh->getParams();
    std::memcpy(h.origin, p->orig, sizeof(h.origin));
    h.tileWidth = p->tileWidth;
    h.maxTiles = p->maxTiles;
    h.maxPolys = p->maxPolys;
    h.radius = dims_.radius;
    h.height = dims_.height;
    h.climb = dims_.climb;
    size_t total = Align16(sizeof(FileHeader));
    // Measures first so the buffer is allocated once. The writing loop below must skip exactly the
    // same tiles, or its offsets no longer fit the buffer.
    for (int i = 0; i < mesh->getMaxTiles(); ++i) {
        const dtMeshTile* t = mesh->getTile(i);
        if (!t || !t->header || !t->dataSize) continue;
        ++h.tileCount;
        total += Align16(sizeof(uint32_t)) + Align16((size_t)t->dataSize);
    }
    total += sizeof(uint64_t);
    std::vector<uint8_t> out(total, 0);
    std::memcpy(out.data(), &h, sizeof(h));
    size_t at = Align16(sizeof(FileHeader));
    for (int i = 0; i < mesh->getMaxTiles(); ++i) {
        const dtMeshTile* t = mesh->getTile(i);
        if (!t || !t->header || !t->dataSize) continue;
        const uint32_t size = (uint32_t)t->dataSize;
        // The size takes a whole 16-byte slot so that the tile behind it stays aligned for use in
        // place: the first size sits at 64, its tile at 80.
        std::memcpy(out.data() + at, &size, sizeof(size));
        at += Align16(sizeof(uint32_t));
        // This is the live tile, links included; addTile rebuilds those on loading.
        std::memcpy(out.data() + at, t->data, size);
        at += Align16(size);
    }
    // Here at is total minus 8, so the sum covers the header, tiles and padding.
    const uint64_t sum = NavHashBytes(out.data(), at, key);
    std::memcpy(out.data() + at, &sum, sizeof(sum));
    return out;
}

std::unique_ptr<NavMeshData> NavMeshData::Deserialize(std::vector<uint8_t> bytes, uint64_t expectedKey,
                                                      std::string& error) {
    const size_t headerBytes = Align16(sizeof(FileHeader));
    // The smallest file is 72 bytes, a 64-byte header and the checksum with no tiles. This also
    // keeps the payload subtraction below from wrapping.
    if (bytes.size() < headerBytes + sizeof(uint64_t)) {
        error = "navmesh cache file is truncated";
        return nullptr;
    }
    FileHeader h;
    std::memcpy(&h, bytes.data(), sizeof(h));
    if (h.magic != kMagic || h.version != kFormatVersion || h.detourVersion != (uint32_t)DT_NAVMESH_VERSION) {
        error = "navmesh cache file has another format";
        return nullptr;
    }
    // Compared before the checksum, so a stale cache is turned down without hashing the whole
    // file.
    if (h.key != expectedKey) {
        error = "navmesh cache file is for other geometry or settings";
        return nullptr;
    }
    const size_t payload = bytes.size() - sizeof(uint64_t);
    uint64_t sum;
    std::memcpy(&sum, bytes.data() + payload, sizeof(sum));
    if (sum != NavHashBytes(bytes.data(), payload, h.key)) {
        error = "navmesh cache file is damaged (checksum mismatch)";
        return nullptr;
    }
    // The negated comparison also refuses a NaN width.
    if (h.maxTiles <= 0 || h.maxPolys <= 0 || h.tileCount > (uint32_t)h.maxTiles || !(h.tileWidth > 0)) {
        error = "navmesh cache file has a bad header";
        return nullptr;
    }
    // Check every tile before Detour sees any of them: Detour trusts the counts in a tile header.
    struct Span {
        size_t at;
        int size;
    };
    std::vector<Span> spans;
    size_t at = headerBytes;
    for (uint32_t i = 0; i < h.tileCount; ++i) {
        if (at + Align16(sizeof(uint32_t)) > payload) {
            error = "navmesh cache file is truncated";
            return nullptr;
        }
        uint32_t size;
        std::memcpy(&size, bytes.data() + at, sizeof(size));
        at += Align16(sizeof(uint32_t));
        // The slot check above keeps payload - at from wrapping. Padding after a tile can carry at
        // past payload, and that check then ends the next round.
        if (size < sizeof(dtMeshHeader) || size > payload - at) {
            error = "navmesh cache file is truncated";
            return nullptr;
        }
        dtMeshHeader th;
        std::memcpy(&th, bytes.data() + at, sizeof(th));
        // Nonsense counts give an expected size of 0, which cannot match because size is at least
        // one header.
        if (th.magic != DT_NAVMESH_MAGIC || th.version != DT_NAVMESH_VERSION || ExpectedTileSize(th) != size) {
            error = "navmesh cache file holds a bad tile";
            return nullptr;
        }
        spans.push_back({at, (int)size});
        at += Align16(size);
    }

    std::unique_ptr<NavMeshData> m(new NavMeshData());
    m->dims_ = {h.radius, h.height, h.climb};
    // Moved before any tile is added, since the mesh keeps pointers into storage_; it must not be
    // resized or replaced while mesh_ lives. The spans hold offsets, which the move leaves valid.
    m->storage_ = std::move(bytes);
    m->mesh_ = dtAllocNavMesh();
    dtNavMeshParams params;
    std::memset(&params, 0, sizeof(params));
    std::memcpy(params.orig, h.origin, sizeof(params.orig));
    params.tileWidth = h.tileWidth;
    params.tileHeight = h.tileWidth;
    params.maxTiles = h.maxTiles;
    params.maxPolys = h.maxPolys;
    if (!m->mesh_ || dtStatusFailed(m->mesh_->init(&params))) {
        error = "navmesh cache file has bad mesh parameters";
        return nullptr;
    }
    // The tiles stay in the file buffer; Detour links them in place.
    for (const Span& s : spans) {
        // No DT_TILE_FREE_DATA here: the tiles are slices of storage_, and dtFree on them would
        // corrupt the heap.
        if (dtStatusFailed(m->mesh_->addTile(m->storage_.data() + s.at, s.size, 0, 0, nullptr))) {
            error = "navmesh cache file holds a tile that does not fit the mesh";
            return nullptr;
        }
    }
    if (!m->InitQuery(error)) return nullptr;
    return m;
}

Vector3 NavMeshData::queryExtents() const {
    // Half sides of the snapping box: radius 0.3 and height 1.8 give 1 sideways and 1.8 up and
    // down.
    const float horizontal = std::max(1.0f, dims_.radius * 3.0f);
    return {horizontal, std::max(dims_.height, 1.0f), horizontal};
}

uint32_t NavMeshData::FindNearest(Vector3 p, Vector3 halfExtents, Vector3& nearest) const {
    const float c[3] = {p.x, p.y, p.z}, e[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    dtPolyRef ref = 0;
    float n[3];
    // Detour reports success with a zero reference when the box holds no polygon, so both are
    // tested; nearest is then left untouched.
    if (dtStatusFailed(query_->findNearestPoly(c, e, filter_.get(), &ref, n)) || !ref) return 0;
    nearest = {n[0], n[1], n[2]};
    return ref;
}

bool NavMeshData::SamplePosition(Vector3 p, float maxDistance, Vector3& out) const {
    if (!(maxDistance >= 0)) return false;
    Vector3 nearest;
    if (!FindNearest(p, {maxDistance, maxDistance, maxDistance}, nearest)) return false;
    // The box reaches further at its corners: with maxDistance 2, a point offset by 2 on each axis
    // is 3.46 away and is refused.
    if (Vector3::Distance(p, nearest) > maxDistance) return false;
    out = nearest;
    return true;
}

bool NavMeshData::CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path) const {
    // Set to the failed state first, so every early return below leaves no old corners.
    path.corners.clear();
    path.status = NavMeshPathStatus::PathInvalid;
    Vector3 a, b;
    const Vector3 ext = queryExtents();
    const dtPolyRef startRef = FindNearest(from, ext, a);
    const dtPolyRef endRef = FindNearest(to, ext, b);
    if (!startRef || !endRef) return false;
    // Kept per thread and reused, so the large search buffers are not allocated for each path.
    thread_local std::vector<dtPolyRef> polys(kMaxPathPolys);
    thread_local std::vector<float> corners(kMaxCorners * 3);
    int npolys = 0;
    const float sa[3] = {a.x, a.y, a.z}, sb[3] = {b.x, b.y, b.z};
    const dtStatus st = query_->findPath(startRef, endRef, sa, sb, filter_.get(), polys.data(), &npolys, kMaxPathPolys);
    if (dtStatusFailed(st) || npolys == 0) return false;
    float end[3] = {sb[0], sb[1], sb[2]};
    // A route falls short when the goal is cut off, the nodes run out or the path exceeds
    // kMaxPathPolys; it then stops at another polygon than endRef.
    const bool partial = polys[npolys - 1] != endRef || dtStatusDetail(st, DT_PARTIAL_RESULT);
    // A short route ends at the point of its last polygon closest to the goal, not at the goal
    // itself.
    if (polys[npolys - 1] != endRef) query_->closestPointOnPoly(polys[npolys - 1], sb, end, nullptr);
    int ncorners = 0;
    if (dtStatusFailed(query_->findStraightPath(sa, end, polys.data(), npolys, corners.data(), nullptr, nullptr,
                                                &ncorners, kMaxCorners)))
        return false;
    path.corners.reserve(ncorners);
    for (int i = 0; i < ncorners; ++i) path.corners.push_back({corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]});
    path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    return true;
}

int NavMeshData::FindPolygonPath(uint32_t startRef, Vector3 start, uint32_t endRef, Vector3 end, uint32_t* out,
                                 int maxPolys) const {
    const float a[3] = {start.x, start.y, start.z}, b[3] = {end.x, end.y, end.z};
    int n = 0;
    const dtStatus st = query_->findPath(startRef, endRef, a, b, filter_.get(), out, &n, maxPolys);
    // A route that falls short still counts as success, so the caller compares the last entry with
    // endRef to tell.
    return dtStatusFailed(st) ? 0 : n;
}

Vector3 NavMeshData::ClosestPointOn(uint32_t polyRef, Vector3 p) const {
    const float in[3] = {p.x, p.y, p.z};
    float c[3];
    // A reference Detour rejects gives p back unchanged.
    if (dtStatusFailed(query_->closestPointOnPoly(polyRef, in, c, nullptr))) return p;
    return {c[0], c[1], c[2]};
}

void NavMeshData::ComputeIslands() const {
    // Flood fill over polygon links; each connected piece gets its own number.
    const dtNavMesh* mesh = mesh_;
    const int maxTiles = mesh->getMaxTiles();
    // tileBase_[i] is the slot in islands_ of tile i's first polygon, and the last entry is the
    // total. Tiles of 3, 0 and 5 polygons give 0, 3, 3, 8, so polygon 2 of tile 2 has slot 5.
    tileBase_.assign(maxTiles + 1, 0);
    for (int i = 0; i < maxTiles; ++i) {
        const dtMeshTile* t = mesh->getTile(i);
        tileBase_[i + 1] = tileBase_[i] + (t && t->header ? t->header->polyCount : 0);
    }
    islands_.assign(tileBase_[maxTiles], -1);
    std::vector<dtPolyRef> stack;
    int island = 0;
    for (int ti = 0; ti < maxTiles; ++ti) {
        const dtMeshTile* t = mesh->getTile(ti);
        if (!t || !t->header) continue;
        const dtPolyRef base = mesh->getPolyRefBase(t);
        for (int pi = 0; pi < t->header->polyCount; ++pi) {
            if (islands_[tileBase_[ti] + pi] >= 0) continue;
            islands_[tileBase_[ti] + pi] = island;
            stack.assign(1, base | (dtPolyRef)pi);
            while (!stack.empty()) {
                const dtPolyRef ref = stack.back();
                stack.pop_back();
                const dtMeshTile* tile;
                const dtPoly* poly;
                mesh->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
                // Links are followed whatever the filter says, so an island reflects connection
                // alone.
                for (unsigned l = poly->firstLink; l != DT_NULL_LINK; l = tile->links[l].next) {
                    const dtPolyRef nref = tile->links[l].ref;
                    if (!nref) continue;
                    const unsigned it = mesh->decodePolyIdTile(nref), ip = mesh->decodePolyIdPoly(nref);
                    int& slot = islands_[tileBase_[it] + ip];
                    if (slot >= 0) continue;
                    // Numbered when pushed, not when popped, so a polygon enters the stack only
                    // once.
                    slot = island;
                    stack.push_back(nref);
                }
            }
            ++island;
        }
    }
    // Code that adds or removes tiles afterwards must clear this, or IslandOf would read outdated
    // slots.
    islandsReady_ = true;
}

int NavMeshData::IslandOf(uint32_t polyRef) const {
    // The table is indexed without a bounds test, so bad references must stop here.
    if (!polyRef || !mesh_->isValidPolyRef(polyRef)) return -1;
    // The first call pays for the whole fill and writes members despite being const, so it must
    // not run on two threads at once.
    if (!islandsReady_) ComputeIslands();
    const unsigned it = mesh_->decodePolyIdTile(polyRef), ip = mesh_->decodePolyIdPoly(polyRef);
    return islands_[tileBase_[it] + ip];
}

int NavMeshData::tileCount() const {
    const dtNavMesh* mesh = mesh_;
    int n = 0;
    for (int i = 0; i < mesh->getMaxTiles(); ++i) {
        const dtMeshTile* t = mesh->getTile(i);
        // getMaxTiles counts slots, not tiles: a 3 by 3 grid from FromTiles has 16 slots, so empty
        // ones are skipped.
        if (t && t->header) ++n;
    }
    return n;
}

int NavMeshData::polygonCount() const {
    const dtNavMesh* mesh = mesh_;
    int n = 0;
    for (int i = 0; i < mesh->getMaxTiles(); ++i) {
        const dtMeshTile* t = mesh->getTile(i);
        // Adds up the same header counts that size the table in ComputeIslands.
        if (t && t->header) n += t->header->polyCount;
    }
    return n;
}
