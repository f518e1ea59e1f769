// Triangle meshes shared by rendering, mesh colliders and navigation.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"

/// An indexed triangle mesh in its object's local frame.
struct Mesh {
    std::string name;                 ///< for logs ("box", "tree_crown")
    std::vector<Vector3> vertices;    ///< positions
    std::vector<Vector3> normals;     ///< one per vertex (may be empty: computed flat)
    std::vector<Vector2> uv;          ///< one per vertex (may be empty)
    std::vector<uint32_t> indices;    ///< three per triangle, clockwise seen from the front
    /// Bounding box of the vertices.
    Bounds bounds() const;
    /// Number of triangles.
    size_t triangleCount() const { return indices.size() / 3; }
};

/// Built-in procedural shapes, unit sized and centred on the origin.
enum class PrimitiveType { Box, Sphere, Capsule, Cylinder, Cone, Plane, Quad };

/// The shared built-in mesh of a primitive (cube of side 1, sphere of diameter 1, capsule of
/// height 2 and diameter 1 along Y, cylinder of height 2 and diameter 1, cone of height 1 and
/// base diameter 1, plane of 10x10 facing +Y, quad of 1x1 facing -Z).
std::shared_ptr<const Mesh> PrimitiveMesh(PrimitiveType type);

template <class T>
struct AssetTraits;
/// Meshes are assets of kind "mesh": a primitive name ("box", "sphere", ...) or a path under content/.
template <>
struct AssetTraits<const Mesh> {
    static constexpr const char* kind = "mesh";
};
