/*
 * Checks the engine's built-in shapes and the loaders that turn JSON, OBJ text and asset values
 * into meshes. The shape tests run over one table, kPrimitives, and test geometric rules such as
 * extent, winding, unit normals and closed shells instead of stored vertex lists. The parser tests
 * feed small literal inputs and, for broken ones, look for a telling fragment in the error text.
 * Comparisons go through ExpectNear, or through Key where positions must serve as map keys.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "engine/Assets.h"
#include "engine/mesh/MeshBuild.h"

namespace {

// The name has two uses: it becomes the suffix of the generated test name, and IsSharedAndNamed
// looks it up as the shape's own name. It must therefore be both a valid test name and a known
// primitive.
struct PrimitiveCase {
    const char* name;
    PrimitiveType type;
    Vector3 size;  // documented extent
    bool closed;   // a solid that must be watertight (mesh colliders, shadows)
};

// A new shape added here joins the parameterised tests and, when marked closed, the watertight
// check. Plane and quad have no thickness, so their edges are open and the last member is false.
const PrimitiveCase kPrimitives[] = {
    {"box", PrimitiveType::Box, {1, 1, 1}, true},
    {"sphere", PrimitiveType::Sphere, {1, 1, 1}, true},
    {"capsule", PrimitiveType::Capsule, {1, 2, 1}, true},
    {"cylinder", PrimitiveType::Cylinder, {1, 2, 1}, true},
    {"cone", PrimitiveType::Cone, {1, 1, 1}, true},
    {"plane", PrimitiveType::Plane, {10, 0, 10}, false},
    {"quad", PrimitiveType::Quad, {1, 1, 0}, false},
};

// Compares each axis on its own. An eps of 0 demands exact equality, which some callers below
// want.
void ExpectNear(Vector3 a, Vector3 b, float eps, const char* what) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

// Positions welded on a fine grid so that seams and face corners compare equal.
std::tuple<long, long, long> Key(Vector3 v) {
    // Rounds to steps of 0.0001: 0.5 and 0.50003 both become 5000. Without this, tiny float
    // differences between duplicated seam vertices would make one edge look like two.
    return {std::lround(v.x * 1e4), std::lround(v.y * 1e4), std::lround(v.z * 1e4)};
}

class PrimitiveTest : public ::testing::TestWithParam<PrimitiveCase> {};

TEST_P(PrimitiveTest, HasDocumentedSizeAndValidData) {
    const auto& c = GetParam();
    auto m = PrimitiveMesh(c.type);
    ASSERT_TRUE(m);
    EXPECT_EQ(ValidateMesh(*m), "");
    ASSERT_EQ(m->normals.size(), m->vertices.size());
    ASSERT_EQ(m->uv.size(), m->vertices.size());
    // Size and centre are checked separately, since a shape of the right extent could still sit
    // off the origin.
    Bounds b = m->bounds();
    ExpectNear(b.size(), c.size, 1e-4f, c.name);
    ExpectNear(b.center, Vector3::zero(), 1e-4f, c.name);
    for (const Vector3& n : m->normals) EXPECT_NEAR(n.magnitude(), 1.0f, 1e-4f) << c.name;
    // The small margin allows for rounding at the borders of the 0 to 1 range.
    for (const Vector2& uv : m->uv) {
        EXPECT_GE(uv.x, -1e-5f);
        EXPECT_LE(uv.x, 1 + 1e-5f);
        EXPECT_GE(uv.y, -1e-5f);
        EXPECT_LE(uv.y, 1 + 1e-5f);
    }
}

// Back faces are culled, so a triangle wound the wrong way is a hole in the picture.
TEST_P(PrimitiveTest, FrontFacesPointOutward) {
    const auto& c = GetParam();
    auto m = PrimitiveMesh(c.type);
    // Three consecutive indices form a triangle, and their order decides which side is the front.
    for (size_t t = 0; t < m->indices.size(); t += 3) {
        Vector3 a = m->vertices[m->indices[t]], b = m->vertices[m->indices[t + 1]], d = m->vertices[m->indices[t + 2]];
        Vector3 face = TriangleNormal(a, b, d);
        // The face normal is compared as a unit vector below, so its length should be near 1. A
        // triangle with no area has no direction, and 0.5 separates the two cases clearly.
        ASSERT_GT(face.magnitude(), 0.5f) << c.name << " has a degenerate triangle " << t / 3;
        // The solids are convex and centred on the origin, so the direction from the origin to a
        // triangle's middle points outward and a positive dot product means the face does too.
        Vector3 centroid = (a + b + d) / 3.0f;
        // Plane and quad pass through the origin, where that dot product would be about 0, so they
        // are compared with a fixed direction instead.
        if (c.type == PrimitiveType::Plane) ExpectNear(face, Vector3::up(), 1e-5f, c.name);
        else if (c.type == PrimitiveType::Quad) ExpectNear(face, Vector3::back(), 1e-5f, c.name);
        else EXPECT_GT(Vector3::Dot(face, centroid), 0) << c.name << " triangle " << t / 3 << " faces inward";
        // Smooth normals lean the same way as the face they shade.
        Vector3 vn = m->normals[m->indices[t]] + m->normals[m->indices[t + 1]] + m->normals[m->indices[t + 2]];
        EXPECT_GT(Vector3::Dot(face, vn), 0) << c.name << " triangle " << t / 3;
    }
}

TEST_P(PrimitiveTest, IsSharedAndNamed) {
    const auto& c = GetParam();
    // Comparing raw pointers shows that two requests yield the same object and not merely equal
    // meshes.
    EXPECT_EQ(PrimitiveMesh(c.type).get(), PrimitiveMesh(c.type).get());
    PrimitiveType t;
    ASSERT_TRUE(PrimitiveTypeFromName(c.name, t));
    EXPECT_EQ(t, c.type);
    EXPECT_EQ(PrimitiveMesh(c.type)->name, c.name);
}

// The lambda replaces the numeric suffix, so a failure names the shape.
INSTANTIATE_TEST_SUITE_P(All, PrimitiveTest, ::testing::ValuesIn(kPrimitives),
                         [](const auto& info) { return std::string(info.param.name); });

// Mesh colliders and shadow casting rely on closed shells: every edge shared by exactly two
// triangles running it in opposite directions.
TEST(PrimitiveSolids, AreWatertight) {
    for (const auto& c : kPrimitives) {
        if (!c.closed) continue;
        auto m = PrimitiveMesh(c.type);
        // Keyed by start and end point, so a to b and b to a are different entries. A triangle a,
        // b, c adds ab, bc and ca, and its neighbour across the first edge must add ba.
        std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> edges;
        for (size_t t = 0; t < m->indices.size(); t += 3)
            for (int k = 0; k < 3; ++k) {
                // The modulo closes the loop: for k = 2 the edge runs from the third corner back
                // to the first.
                auto a = Key(m->vertices[m->indices[t + k]]), b = Key(m->vertices[m->indices[t + (k + 1) % 3]]);
                edges[{a, b}]++;
            }
        for (const auto& [e, n] : edges) {
            // A count of 2 means that two triangles run the edge the same way, so one of them is
            // flipped or doubled.
            EXPECT_EQ(n, 1) << c.name << ": directed edge used " << n << " times";
            // A missing reverse edge means there is no neighbour on that side, which is a hole in
            // the shell.
            auto back = edges.find({e.second, e.first});
            EXPECT_TRUE(back != edges.end() && back->second == 1) << c.name << ": edge without its opposite";
        }
    }
}

TEST(PrimitiveShape, CurvedSurfacesLieOnTheirShape) {
    for (const Vector3& v : PrimitiveMesh(PrimitiveType::Sphere)->vertices) EXPECT_NEAR(v.magnitude(), 0.5f, 1e-4f);
    for (const Vector3& v : PrimitiveMesh(PrimitiveType::Capsule)->vertices) {
        // Distance to the capsule's inner segment from (0,-0.5,0) to (0,0.5,0) is the radius.
        float cy = Mathf::Clamp(v.y, -0.5f, 0.5f);
        // At the top pole y is 1, cy is clamped to 0.5 and the distance is 0.5. On the straight
        // side cy equals y, so the distance is purely horizontal.
        EXPECT_NEAR((v - Vector3{0, cy, 0}).magnitude(), 0.5f, 1e-4f);
    }
    const auto& s = *PrimitiveMesh(PrimitiveType::Sphere);
    // On a sphere around the origin the smooth normal is the direction of the vertex itself.
    for (size_t i = 0; i < s.vertices.size(); ++i)
        ExpectNear(s.normals[i], s.vertices[i].normalized(), 1e-4f, "sphere normal");
}

TEST(MeshBounds, EmptyAndOffsetMeshes) {
    // With no vertices there is nothing to take a minimum from, and the bounds must come out as
    // exact zeros.
    Mesh empty;
    ExpectNear(empty.bounds().center, Vector3::zero(), 0, "empty centre");
    ExpectNear(empty.bounds().extents, Vector3::zero(), 0, "empty extents");
    Mesh m;
    // No single vertex holds the whole minimum: x comes from the first, y from the second and z
    // from the first again. The axes must therefore be scanned separately.
    m.vertices = {{1, 2, 3}, {5, -2, 4}, {3, 0, 9}};
    ExpectNear(m.bounds().min(), {1, -2, 3}, 1e-6f, "min");
    ExpectNear(m.bounds().max(), {5, 2, 9}, 1e-6f, "max");
}

TEST(PrimitiveNames, AcceptsAliasesAndCaseButNotOthers) {
    // Starts as a value that none of the accepted names below stands for, so a lookup that
    // returned true without writing t would be noticed.
    PrimitiveType t = PrimitiveType::Quad;
    EXPECT_TRUE(PrimitiveTypeFromName("Cube", t));
    EXPECT_EQ(t, PrimitiveType::Box);
    EXPECT_TRUE(PrimitiveTypeFromName("SPHERE", t));
    EXPECT_EQ(t, PrimitiveType::Sphere);
    for (const char* bad : {"", "boxes", "torus", "meshes/box.obj"}) EXPECT_FALSE(PrimitiveTypeFromName(bad, t)) << bad;
}

TEST(MeshJson, ReadsNestedAndFlatLists) {
    std::string err;
    // The first normal has length 2 on purpose, to show that the parser scales normals to unit
    // length.
    auto nested = ParseMeshJson(nlohmann::json::parse(R"({"name":"tri","vertices":[[0,0,0],[0,1,0],[1,0,0]],
        "normals":[[0,0,-2],[0,0,-1],[0,0,-1]],"uv":[[0,0],[0,1],[1,0]],"indices":[0,1,2]})"), err);
    ASSERT_TRUE(nested) << err;
    EXPECT_EQ(nested->name, "tri");
    EXPECT_EQ(nested->triangleCount(), 1u);
    ExpectNear(nested->normals[0], {0, 0, -1}, 1e-6f, "normals are normalised");
    // Nine plain numbers are read in groups of three, giving three vertices. Absent normals stay
    // absent and are not filled in by the parser.
    auto flat = ParseMeshJson(nlohmann::json::parse(R"({"vertices":[0,0,0, 0,1,0, 1,0,0],"indices":[0,1,2]})"), err);
    ASSERT_TRUE(flat) << err;
    ASSERT_EQ(flat->vertices.size(), 3u);
    ExpectNear(flat->vertices[1], {0, 1, 0}, 0, "flat vertex");
    EXPECT_TRUE(flat->normals.empty());
}

TEST(MeshJson, RejectsBrokenMeshesWithAReason) {
    struct Case { const char* json; const char* says; };
    // Each entry breaks one rule and names a fragment its message must contain. Index 3 with three
    // vertices is the smallest one past the end, as JSON indices count from 0.
    const Case cases[] = {
        {R"({"indices":[0,1,2]})", "vertices"},
        {R"({"vertices":[[0,0,0],[0,1,0],[1,0,0]],"indices":[0,1,3]})", "only 3 vertices"},
        {R"({"vertices":[[0,0,0],[0,1,0],[1,0,0]],"indices":[0,1]})", "multiple of 3"},
        {R"({"vertices":[[0,0,0],[0,1,0],[1,0,0]],"normals":[[0,0,1]],"indices":[0,1,2]})", "1 normals"},
        {R"({"vertices":[[0,0],[0,1,0],[1,0,0]],"indices":[0,1,2]})", "3 numbers"},
        {R"({"vertices":[0,0,0,1],"indices":[]})", "multiple of 3"},
        {R"({"vertices":[[0,0,"x"],[0,1,0],[1,0,0]],"indices":[0,1,2]})", "non-number"},
        {R"({"vertices":[[0,0,0],[0,1,0],[1,0,0]],"indices":[0,-1,2]})", "non-negative"},
        {R"({"vertices":[[0,0,0],[0,1,0],[1,0,0]]})", "indices"},
        {R"([1,2,3])", "object"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so a message left by the previous one cannot satisfy the
        // search.
        std::string err;
        EXPECT_FALSE(ParseMeshJson(nlohmann::json::parse(c.json), err)) << c.json;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.json << " gave: " << err;
    }
}

TEST(MeshObj, ConvertsHandednessAndKeepsFrontFaces) {
    // A unit square in the XY plane facing +Z in the file's right-handed frame.
    std::string err;
    // The fourth corner has z = 0.5, so that mirroring leaves a visible trace; the other corners
    // have z = 0 and would look the same either way. The four-cornered face must be split into two
    // triangles.
    auto m = ParseObj("# square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0.5\nvn 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                      "f 1/1/1 2/2/1 3/3/1 4/4/1\n",
                      err);
    ASSERT_TRUE(m) << err;
    EXPECT_EQ(m->triangleCount(), 2u);
    ASSERT_EQ(m->vertices.size(), 4u);
    ASSERT_EQ(m->normals.size(), 4u);
    ASSERT_EQ(m->uv.size(), 4u);
    ExpectNear(m->vertices[3], {0, 1, -0.5f}, 1e-6f, "z mirrored");
    ExpectNear(m->normals[0], {0, 0, -1}, 1e-6f, "normal mirrored");
    for (size_t t = 0; t < m->indices.size(); t += 3) {
        // Mirroring one axis turns the winding around, so the corner order has to be reversed
        // along with it. If it were not, the face would point to +Z while its normal points to -Z.
        Vector3 face = TriangleNormal(m->vertices[m->indices[t]], m->vertices[m->indices[t + 1]], m->vertices[m->indices[t + 2]]);
        EXPECT_LT(face.z, 0) << "front face must still face the (mirrored) normal";
    }
}

TEST(MeshObj, SharesCornersAndReadsNegativeIndices) {
    std::string err;
    // Negative OBJ indices count back from the latest vertex: with four read, -4 -3 -2 mean 1 2 3.
    // The two triangles share corners 1 and 3, so four vertices suffice instead of six.
    auto m = ParseObj("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf -4 -3 -2\nf 1 3 4\n", err);
    ASSERT_TRUE(m) << err;
    EXPECT_EQ(m->vertices.size(), 4u);
    EXPECT_EQ(m->triangleCount(), 2u);
    EXPECT_TRUE(m->normals.empty());
    EXPECT_TRUE(m->uv.empty());
    // The third corner names no normal. Keeping the two that exist would leave the normal list out
    // of step with the vertices, so the whole list is dropped.
    auto partial = ParseObj("v 0 0 0\nv 1 0 0\nv 1 1 0\nvn 0 0 1\nf 1//1 2//1 3\n", err);
    ASSERT_TRUE(partial) << err;
    EXPECT_TRUE(partial->normals.empty()) << "a face corner without a normal means the mesh is shaded flat";
}

TEST(MeshObj, RejectsBadFiles) {
    struct Case { const char* obj; const char* says; };
    // OBJ indices start at 1, which makes 0 invalid. In the first case the faulty face is on the
    // third line, and the message must say so.
    const Case cases[] = {
        {"v 0 0 0\nv 1 0 0\nf 1 2 3\n", "line 3"},
        {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2\n", "three corners"},
        {"v 0 0\n", "three numbers"},
        {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1/9 2 3\n", "texture index"},
        {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 0 1 2\n", "vertex index"},
        {"v 0 0 0\n", "no faces"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(ParseObj(c.obj, err)) << c.obj;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.obj << " gave: " << err;
    }
}

TEST(MeshFlat, OneVertexPerCornerWithFaceNormals) {
    auto box = PrimitiveMesh(PrimitiveType::Box);
    Mesh f = FlatShaded(*box);
    // Corners are no longer shared, because a vertex on a box edge needs a different normal for
    // each face. The count therefore equals the number of indices.
    EXPECT_EQ(f.vertices.size(), box->indices.size());
    EXPECT_EQ(f.triangleCount(), box->triangleCount());
    EXPECT_EQ(f.uv.size(), f.vertices.size());
    for (size_t t = 0; t < f.indices.size(); t += 3) {
        Vector3 n = TriangleNormal(f.vertices[f.indices[t]], f.vertices[f.indices[t + 1]], f.vertices[f.indices[t + 2]]);
        for (int k = 0; k < 3; ++k) ExpectNear(f.normals[f.indices[t + k]], n, 1e-6f, "flat normal");
    }
}

TEST(MeshAsset, LoaderTakesPrimitivesAndInlineMeshes) {
    std::string err;
    // The general loader returns an untyped pointer, and this cast does no check at run time. It
    // is valid because the asset type asked for is "mesh".
    auto p = std::static_pointer_cast<const Mesh>(LoadAsset("mesh", "capsule", err));
    EXPECT_EQ(p.get(), PrimitiveMesh(PrimitiveType::Capsule).get()) << err;
    auto inl = LoadMeshAsset(nlohmann::json::parse(R"({"vertices":[[0,0,0],[0,1,0],[1,0,0]],"indices":[0,1,2]})"), err);
    ASSERT_TRUE(inl) << err;
    EXPECT_EQ(inl->triangleCount(), 1u);
}

TEST(MeshAsset, LoaderRefusesUnknownValues) {
    struct Case { nlohmann::json value; const char* says; };
    // The texts take two routes: a bare word is looked up as a primitive, while the names ending
    // in .obj are treated as files. A number is neither.
    const Case cases[] = {
        {"torus", "unknown mesh"},
        {"meshes/none.obj", "cannot read"},
        {"../../etc/passwd.obj", "cannot read"},
        {42, "primitive name"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(LoadMeshAsset(c.value, err)) << c.value.dump();
        EXPECT_NE(err.find(c.says), std::string::npos) << c.value.dump() << " gave: " << err;
    }
}

}  // namespace
