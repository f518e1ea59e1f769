// The built-in shapes. Curved ones are lathed from a profile so that sphere, capsule, cylinder
// and cone share one code path; every triangle is then turned to face along its vertex normals,
// which keeps the clockwise-front rule without hand-ordering each band.
#include <array>
#include <cmath>

#include "engine/mesh/MeshBuild.h"

namespace {

// Enough segments to look round on a phone at sniper distances, few enough for 50 characters
// of a dozen curved parts each.
constexpr int kSegments = 16;
constexpr int kSphereRings = 10;

struct ProfilePoint {
    float radius, y;      // distance from the Y axis and height
    float nr, ny;         // outward normal in the (radial, up) plane
    float v;              // texture coordinate along the profile
};

void AddVertex(Mesh& m, Vector3 p, Vector3 n, Vector2 uv) {
    m.vertices.push_back(p);
    m.normals.push_back(n.normalized());
    m.uv.push_back(uv);
}

void AddTriangle(Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
    m.indices.push_back(a);
    m.indices.push_back(b);
    m.indices.push_back(c);
}

void Lathe(Mesh& m, const std::vector<ProfilePoint>& profile) {
    uint32_t base = (uint32_t)m.vertices.size();
    const int ringSize = kSegments + 1;  // the seam vertex is doubled for its own u
    for (const ProfilePoint& p : profile) {
        for (int s = 0; s <= kSegments; ++s) {
            float u = (float)s / kSegments;
            float a = u * 2.0f * Mathf::PI;
            float sa = std::sin(a), ca = std::cos(a);
            AddVertex(m, {p.radius * sa, p.y, p.radius * ca}, {p.nr * sa, p.ny, p.nr * ca}, {u, p.v});
        }
    }
    for (size_t r = 0; r + 1 < profile.size(); ++r) {
        for (int s = 0; s < kSegments; ++s) {
            uint32_t i0 = base + (uint32_t)(r * ringSize + s), i1 = i0 + 1;
            uint32_t j0 = i0 + ringSize, j1 = j0 + 1;
            // At a pole one triangle of the quad collapses to a point; leave it out.
            if (profile[r].radius > 0) AddTriangle(m, i0, i1, j1);
            if (profile[r + 1].radius > 0) AddTriangle(m, i0, j1, j0);
        }
    }
}

void Disc(Mesh& m, float y, float radius, float ny) {
    uint32_t centre = (uint32_t)m.vertices.size();
    AddVertex(m, {0, y, 0}, {0, ny, 0}, {0.5f, 0.5f});
    for (int s = 0; s <= kSegments; ++s) {
        float a = (float)s / kSegments * 2.0f * Mathf::PI;
        float sa = std::sin(a), ca = std::cos(a);
        AddVertex(m, {radius * sa, y, radius * ca}, {0, ny, 0}, {0.5f + 0.5f * sa, 0.5f + 0.5f * ca});
    }
    for (int s = 0; s < kSegments; ++s) AddTriangle(m, centre, centre + 1 + s, centre + 2 + s);
}

// Half circle of the given radius around height cy, from angle a0 to a1 (0 = top pole,
// pi/2 = equator, pi = bottom pole).
void Arc(std::vector<ProfilePoint>& out, float radius, float cy, float a0, float a1, int steps, float v0, float v1) {
    for (int i = 0; i <= steps; ++i) {
        float t = (float)i / steps;
        float a = a0 + (a1 - a0) * t;
        float nr = std::sin(a), ny = std::cos(a);
        if (i == 0 && a0 == 0) nr = 0;
        if (i == steps && a1 == Mathf::PI) nr = 0;
        out.push_back({radius * nr, cy + radius * ny, nr, ny, v0 + (v1 - v0) * t});
    }
}

// Turns every triangle so that its face normal agrees with its vertex normals.
void OrientTriangles(Mesh& m) {
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
        Vector3 face = TriangleNormal(m.vertices[a], m.vertices[b], m.vertices[c]);
        Vector3 expect = m.normals[a] + m.normals[b] + m.normals[c];
        if (Vector3::Dot(face, expect) < 0) std::swap(m.indices[t + 1], m.indices[t + 2]);
    }
}

Mesh MakeBox() {
    Mesh m;
    m.name = "box";
    // Each face: normal, then the two in-plane axes (u, v) spanning it.
    const std::array<std::array<Vector3, 3>, 6> faces = {{
        {Vector3{1, 0, 0}, Vector3{0, 0, 1}, Vector3{0, 1, 0}},
        {Vector3{-1, 0, 0}, Vector3{0, 0, -1}, Vector3{0, 1, 0}},
        {Vector3{0, 1, 0}, Vector3{1, 0, 0}, Vector3{0, 0, 1}},
        {Vector3{0, -1, 0}, Vector3{1, 0, 0}, Vector3{0, 0, -1}},
        {Vector3{0, 0, 1}, Vector3{-1, 0, 0}, Vector3{0, 1, 0}},
        {Vector3{0, 0, -1}, Vector3{1, 0, 0}, Vector3{0, 1, 0}},
    }};
    for (const auto& f : faces) {
        uint32_t b = (uint32_t)m.vertices.size();
        Vector3 c = f[0] * 0.5f;
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& k : corners)
            AddVertex(m, c + f[1] * (0.5f * k[0]) + f[2] * (0.5f * k[1]), f[0], {(k[0] + 1) / 2, (k[1] + 1) / 2});
        AddTriangle(m, b, b + 1, b + 2);
        AddTriangle(m, b, b + 2, b + 3);
    }
    return m;
}

Mesh MakeSphere() {
    Mesh m;
    m.name = "sphere";
    std::vector<ProfilePoint> p;
    Arc(p, 0.5f, 0, 0, Mathf::PI, kSphereRings, 1, 0);
    Lathe(m, p);
    return m;
}

Mesh MakeCapsule() {
    Mesh m;
    m.name = "capsule";
    std::vector<ProfilePoint> p;
    // Hemispheres of radius 0.5 centred 0.5 above and below the origin: total height 2.
    Arc(p, 0.5f, 0.5f, 0, Mathf::PI / 2, kSphereRings / 2, 1.0f, 0.75f);
    Arc(p, 0.5f, -0.5f, Mathf::PI / 2, Mathf::PI, kSphereRings / 2, 0.25f, 0.0f);
    Lathe(m, p);
    return m;
}

Mesh MakeCylinder() {
    Mesh m;
    m.name = "cylinder";
    Lathe(m, {{0.5f, 1, 1, 0, 1}, {0.5f, -1, 1, 0, 0}});
    Disc(m, 1, 0.5f, 1);
    Disc(m, -1, 0.5f, -1);
    return m;
}

Mesh MakeCone() {
    Mesh m;
    m.name = "cone";
    // Side normal of a cone with base radius 0.5 and height 1: perpendicular to the slant.
    float len = std::sqrt(1.0f + 0.25f);
    float nr = 1.0f / len, ny = 0.5f / len;
    Lathe(m, {{0, 0.5f, nr, ny, 1}, {0.5f, -0.5f, nr, ny, 0}});
    Disc(m, -0.5f, 0.5f, -1);
    return m;
}

Mesh MakePlane() {
    Mesh m;
    m.name = "plane";
    // Subdivided so that fog and the shadow lookups have vertices to vary across.
    constexpr int cells = 10;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            AddVertex(m, {-5.0f + x, 0, -5.0f + z}, {0, 1, 0}, {(float)x / cells, (float)z / cells});
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            uint32_t i = z * (cells + 1) + x;
            AddTriangle(m, i, i + cells + 1, i + cells + 2);
            AddTriangle(m, i, i + cells + 2, i + 1);
        }
    return m;
}

Mesh MakeQuad() {
    Mesh m;
    m.name = "quad";
    AddVertex(m, {-0.5f, -0.5f, 0}, {0, 0, -1}, {0, 0});
    AddVertex(m, {-0.5f, 0.5f, 0}, {0, 0, -1}, {0, 1});
    AddVertex(m, {0.5f, 0.5f, 0}, {0, 0, -1}, {1, 1});
    AddVertex(m, {0.5f, -0.5f, 0}, {0, 0, -1}, {1, 0});
    AddTriangle(m, 0, 1, 2);
    AddTriangle(m, 0, 2, 3);
    return m;
}

std::shared_ptr<const Mesh> Build(PrimitiveType type) {
    Mesh m;
    switch (type) {
        case PrimitiveType::Box: m = MakeBox(); break;
        case PrimitiveType::Sphere: m = MakeSphere(); break;
        case PrimitiveType::Capsule: m = MakeCapsule(); break;
        case PrimitiveType::Cylinder: m = MakeCylinder(); break;
        case PrimitiveType::Cone: m = MakeCone(); break;
        case PrimitiveType::Plane: m = MakePlane(); break;
        case PrimitiveType::Quad: m = MakeQuad(); break;
    }
    OrientTriangles(m);
    return std::make_shared<const Mesh>(std::move(m));
}

}  // namespace

std::shared_ptr<const Mesh> PrimitiveMesh(PrimitiveType type) {
    static const std::array<std::shared_ptr<const Mesh>, 7> cache = [] {
        std::array<std::shared_ptr<const Mesh>, 7> c;
        for (int i = 0; i < 7; ++i) c[i] = Build((PrimitiveType)i);
        return c;
    }();
    size_t i = (size_t)type;
    return i < cache.size() ? cache[i] : nullptr;
}
