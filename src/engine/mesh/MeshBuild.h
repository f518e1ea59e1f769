// Building, checking and loading triangle meshes. No GL here: physics and navigation link it.
#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/Mesh.h"

/// Primitive by its asset name ("box" or "cube", "sphere", "capsule", "cylinder", "cone", "plane",
/// "quad"; case does not matter). False when the name is none of them.
bool PrimitiveTypeFromName(std::string_view name, PrimitiveType& out);

/// Empty text when the mesh is usable; else what is wrong with it (index out of range,
/// a normal or uv list of the wrong length, a partial triangle, non-finite positions).
std::string ValidateMesh(const Mesh& mesh);

/// A mesh from its JSON form: {"name", "vertices": [[x,y,z]...] or flat, "normals", "uv",
/// "indices"}. Null with error set when malformed or invalid.
std::shared_ptr<Mesh> ParseMeshJson(const nlohmann::json& j, std::string& error);

/// A mesh from Wavefront OBJ text (v, vt, vn, f with polygons fanned into triangles, negative
/// indices allowed). OBJ files are right-handed with counter-clockwise fronts: z is mirrored
/// into our left-handed frame and the corner order reversed into our clockwise fronts.
std::shared_ptr<Mesh> ParseObj(std::string_view text, std::string& error, std::string name = "obj");

/// A copy with one vertex per triangle corner and face normals; what a mesh without normals
/// is drawn with.
Mesh FlatShaded(const Mesh& mesh);

/// Face normal of a clockwise-front triangle (zero for a degenerate one).
Vector3 TriangleNormal(Vector3 a, Vector3 b, Vector3 c);

/// The loader of asset kind "mesh": a primitive name, a path under content/ (.json or .obj)
/// or an inline JSON mesh object.
std::shared_ptr<const Mesh> LoadMeshAsset(const nlohmann::json& value, std::string& error);
