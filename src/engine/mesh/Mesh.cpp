// Mesh bounds, checks, the JSON and OBJ readers and the "mesh" asset loader.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

#include "engine/Assets.h"
#include "engine/core/Json.h"
#include "engine/mesh/MeshBuild.h"
#include "platform/Application.h"

// Turns mesh descriptions into checked triangle lists and offers the geometry helpers that go with
// them. An asset value enters through LoadMeshAsset, which returns a built-in shape or hands
// inline JSON, JSON text or OBJ text to its reader. Both readers fill a new Mesh and let
// ValidateMesh decide whether it may leave, so a null result comes with a reason in the error
// text. The helpers hold no state between calls; the one lasting effect is the registration of the
// loader during static initialisation.
Bounds Mesh::bounds() const {
    // The loop below starts from the first vertex, so a mesh without vertices has to leave here
    // with default bounds.
    if (vertices.empty()) return {};
    Vector3 lo = vertices[0], hi = vertices[0];
    for (const Vector3& v : vertices) {
        lo = Vector3::Min(lo, v);
        hi = Vector3::Max(hi, v);
    }
    // Centre first, then half the size: x running from -1 to 3 gives centre 1 and half size 2.
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

Vector3 TriangleNormal(Vector3 a, Vector3 b, Vector3 c) {
    // The corner order sets the sign. For (0,0,0), (0,1,0), (1,1,0) the cross product is (0,0,-1),
    // towards a viewer who sees those corners clockwise; swapping two corners flips it.
    return Vector3::Cross(b - a, c - a).normalized();
}

bool PrimitiveTypeFromName(std::string_view name, PrimitiveType& out) {
    std::string n(name);
    // The lambda takes unsigned char because tolower is undefined for negative values, which plain
    // char can give for non-ASCII bytes.
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    static const std::pair<const char*, PrimitiveType> names[] = {
        {"box", PrimitiveType::Box},           {"cube", PrimitiveType::Box},
        {"sphere", PrimitiveType::Sphere},     {"capsule", PrimitiveType::Capsule},
        {"cylinder", PrimitiveType::Cylinder}, {"cone", PrimitiveType::Cone},
        {"plane", PrimitiveType::Plane},       {"quad", PrimitiveType::Quad},
    };
    for (const auto& [text, type] : names)
        if (n == text) {
            out = type;
            return true;
        }
    return false;
}

// Returns the first problem found. The cheap length checks come first, then positions, then
// indices.
std::string ValidateMesh(const Mesh& m) {
    if (m.indices.size() % 3 != 0)
        return "index count " + std::to_string(m.indices.size()) + " is not a multiple of 3";
    // Normals and uvs are parallel to the vertices: either left out entirely or exactly one per
    // vertex.
    if (!m.normals.empty() && m.normals.size() != m.vertices.size())
        return std::to_string(m.normals.size()) + " normals for " + std::to_string(m.vertices.size()) + " vertices";
    if (!m.uv.empty() && m.uv.size() != m.vertices.size())
        return std::to_string(m.uv.size()) + " uvs for " + std::to_string(m.vertices.size()) + " vertices";
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        const Vector3& v = m.vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return "vertex " + std::to_string(i) + " is not a finite number";
    }
    for (size_t i = 0; i < m.indices.size(); ++i)
        if (m.indices[i] >= m.vertices.size())
            return "index " + std::to_string(i) + " is " + std::to_string(m.indices[i]) + " but there are only " +
                   std::to_string(m.vertices.size()) + " vertices";
    return {};
}

namespace {

// Accepts [[x,y,z], ...] or a flat [x,y,z, x,y,z, ...] list.
template <int N>
bool ReadVectors(const nlohmann::json& j, const char* what, std::vector<std::array<float, N>>& out, std::string& error) {
    if (!j.is_array()) {
        error = std::string("\"") + what + "\" must be an array";
        return false;
    }
    // The first entry decides the form for the whole list, so mixing nested and flat entries fails
    // in either branch. An empty array takes the flat path and succeeds with nothing added.
    if (!j.empty() && j[0].is_array()) {
        for (size_t i = 0; i < j.size(); ++i) {
            const auto& e = j[i];
            if (!e.is_array() || e.size() != N) {
                error = std::string("\"") + what + "\" entry " + std::to_string(i) + " must hold " + std::to_string(N) + " numbers";
                return false;
            }
            std::array<float, N> a{};
            for (int k = 0; k < N; ++k) {
                if (!e[k].is_number()) {
                    error = std::string("\"") + what + "\" entry " + std::to_string(i) + " holds a non-number";
                    return false;
                }
                a[k] = e[k].get<float>();
            }
            // Entries are appended as they are read, so out keeps a partial list after a failure
            // and the caller must clear it before reusing it.
            out.push_back(a);
        }
        return true;
    }
    if (j.size() % N != 0) {
        error = std::string("\"") + what + "\" holds " + std::to_string(j.size()) + " numbers, not a multiple of " + std::to_string(N);
        return false;
    }
    // With N = 3, [0,0,0, 1,0,0] gives two vectors. The multiple-of-N check above keeps j[i + k]
    // inside the array.
    for (size_t i = 0; i < j.size(); i += N) {
        std::array<float, N> a{};
        for (int k = 0; k < N; ++k) {
            if (!j[i + k].is_number()) {
                error = std::string("\"") + what + "\" holds a non-number at " + std::to_string(i + k);
                return false;
            }
            a[k] = j[i + k].get<float>();
        }
        out.push_back(a);
    }
    return true;
}

}  // namespace

std::shared_ptr<Mesh> ParseMeshJson(const nlohmann::json& j, std::string& error) {
    if (!j.is_object()) {
        error = "a mesh must be a JSON object";
        return nullptr;
    }
    auto m = std::make_shared<Mesh>();
    // LoadMeshAsset tests for this default name to tell that a file gave none, so the two texts
    // must stay equal.
    m->name = j.value("name", std::string("mesh"));
    if (!j.contains("vertices")) {
        error = "mesh has no \"vertices\"";
        return nullptr;
    }
    std::vector<std::array<float, 3>> v3;
    if (!ReadVectors<3>(j["vertices"], "vertices", v3, error)) return nullptr;
    for (const auto& a : v3) m->vertices.push_back({a[0], a[1], a[2]});
    if (j.contains("normals")) {
        // v3 still holds the positions, and ReadVectors appends; without the clear they would
        // become the first normals.
        v3.clear();
        if (!ReadVectors<3>(j["normals"], "normals", v3, error)) return nullptr;
        // Normals are scaled to unit length here, so the JSON may give them at any length.
        for (const auto& a : v3) m->normals.push_back(Vector3{a[0], a[1], a[2]}.normalized());
    }
    if (j.contains("uv")) {
        std::vector<std::array<float, 2>> v2;
        if (!ReadVectors<2>(j["uv"], "uv", v2, error)) return nullptr;
        for (const auto& a : v2) m->uv.push_back({a[0], a[1]});
    }
    // Either key is accepted; "indices" wins when both are there.
    const char* indexKey = j.contains("indices") ? "indices" : "triangles";
    if (!j.contains(indexKey) || !j[indexKey].is_array()) {
        error = "mesh has no \"indices\" array";
        return nullptr;
    }
    for (const auto& e : j[indexKey]) {
        // A number written as 1.0 is stored as floating point and is refused here, even though its
        // value is whole.
        if (!e.is_number_integer() || e.get<int64_t>() < 0) {
            error = "mesh indices must be non-negative integers";
            return nullptr;
        }
        m->indices.push_back((uint32_t)e.get<int64_t>());
    }
    // ValidateMesh returns empty text on success, so this also clears whatever the caller's error
    // held before.
    error = ValidateMesh(*m);
    if (!error.empty()) return nullptr;
    return m;
}

namespace {

bool ParseFloat(std::string_view s, float& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole word must be consumed: "1.5x" parses as 1.5 but stops before the x, and is
    // rejected.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// An OBJ index: 1-based, or negative counting back from the latest element.
bool ResolveObjIndex(std::string_view s, size_t count, int& out) {
    // A corner may leave out its texture or normal part. That counts as success with -1, so a
    // caller that needs an index must check for empty text itself.
    if (s.empty()) {
        out = -1;
        return true;
    }
    long v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v == 0) return false;
    // With 8 elements read so far, "3" becomes 2 and "-1" becomes 7. "0" was refused above because
    // OBJ counts from 1.
    long idx = v > 0 ? v - 1 : (long)count + v;
    // Count covers only the elements read so far, so a face cannot refer to one listed further
    // down the file.
    if (idx < 0 || idx >= (long)count) return false;
    out = (int)idx;
    return true;
}

// The words are views into the line and are valid only as long as the text behind it. A carriage
// return counts as white space, so Windows line ends vanish here.
std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace((unsigned char)line[i])) ++i;
        size_t j = i;
        while (j < line.size() && !std::isspace((unsigned char)line[j])) ++j;
        // Trailing white space leaves j equal to i, and no empty word is added.
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

}  // namespace

std::shared_ptr<Mesh> ParseObj(std::string_view text, std::string& error, std::string name) {
    std::vector<Vector3> pos, nor;
    std::vector<Vector2> tex;
    auto m = std::make_shared<Mesh>();
    m->name = std::move(name);
    bool anyNormal = false, anyUv = false, missingNormal = false, missingUv = false;
    struct Corner { int v, t, n; };
    // OBJ indexes position, uv and normal separately while Mesh has one index for all three. A
    // position used with two different normals therefore becomes two output vertices, and an exact
    // repeat shares one.
    std::map<std::array<int, 3>, uint32_t> cornerIndex;  // (v, t, n) -> output vertex
    std::vector<Corner> corners;
    int lineNo = 0;
    size_t start = 0;
    // The comparison includes the end, so text closing with a newline gets one last empty line,
    // which leaves through the break below.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        auto w = SplitWords(line);
        if (w.empty()) {
            if (end == text.size()) break;
            continue;
        }
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(lineNo) + ": " + what;
            return nullptr;
        };
        if (w[0] == "v" || w[0] == "vn") {
            float c[3];
            // Words after the third number are ignored, so a fourth component on the line does no
            // harm.
            if (w.size() < 4 || !ParseFloat(w[1], c[0]) || !ParseFloat(w[2], c[1]) || !ParseFloat(w[3], c[2]))
                return fail("needs three numbers");
            // Mirror z: right-handed file to our left-handed frame.
            Vector3 v{c[0], c[1], -c[2]};
            if (w[0] == "v") pos.push_back(v);
            else nor.push_back(v.normalized());
        } else if (w[0] == "vt") {
            float c[2];
            if (w.size() < 3 || !ParseFloat(w[1], c[0]) || !ParseFloat(w[2], c[1])) return fail("needs two numbers");
            tex.push_back({c[0], c[1]});
        } else if (w[0] == "f") {
            if (w.size() < 4) return fail("a face needs at least three corners");
            std::vector<uint32_t> face;
            for (size_t k = 1; k < w.size(); ++k) {
                std::string_view s = w[k];
                // Splits "7", "7/2", "7//3" and "7/2/3". In "7//3" the text between the slashes is
                // empty, so the texture index becomes -1 and the normal index 2.
                size_t s1 = s.find('/');
                std::string_view sv = s.substr(0, s1), st, sn;
                if (s1 != std::string_view::npos) {
                    size_t s2 = s.find('/', s1 + 1);
                    st = s.substr(s1 + 1, s2 == std::string_view::npos ? std::string_view::npos : s2 - s1 - 1);
                    if (s2 != std::string_view::npos) sn = s.substr(s2 + 1);
                }
                Corner c{};
                if (sv.empty() || !ResolveObjIndex(sv, pos.size(), c.v)) return fail("bad vertex index \"" + std::string(s) + "\"");
                if (!ResolveObjIndex(st, tex.size(), c.t)) return fail("bad texture index \"" + std::string(s) + "\"");
                if (!ResolveObjIndex(sn, nor.size(), c.n)) return fail("bad normal index \"" + std::string(s) + "\"");
                (c.n >= 0 ? anyNormal : missingNormal) = true;
                (c.t >= 0 ? anyUv : missingUv) = true;
                std::array<int, 3> key{c.v, c.t, c.n};
                // emplace leaves an existing entry alone and returns it, so it->second is right
                // for new and repeated corners alike. The number stored is the corner's place in
                // corners, which the final loop keeps as its vertex number.
                auto [it, added] = cornerIndex.emplace(key, (uint32_t)corners.size());
                if (added) corners.push_back(c);
                face.push_back(it->second);
            }
            // Mirroring z keeps the picture's corner order, so counter-clockwise fronts are
            // reversed into our clockwise ones.
            for (size_t k = 1; k + 1 < face.size(); ++k) {
                // A fan around the first corner: face 0 1 2 3 gives 0 2 1 and 0 3 2. This works
                // for convex polygons.
                m->indices.push_back(face[0]);
                m->indices.push_back(face[k + 1]);
                m->indices.push_back(face[k]);
            }
        }
        // Other statements (o, g, s, usemtl, mtllib) carry nothing we draw with.
        if (end == text.size()) break;
    }
    // Vertices are written in the order of corners, which the indices already rely on. Positions
    // no face uses are dropped.
    for (const Corner& c : corners) {
        m->vertices.push_back(pos[c.v]);
        // One corner without a normal drops the normals of the whole mesh, because the list must
        // match the vertices one to one. The test also keeps an index of -1 from being used; uvs
        // follow the same rule.
        if (anyNormal && !missingNormal) m->normals.push_back(nor[c.n]);
        if (anyUv && !missingUv) m->uv.push_back(tex[c.t]);
    }
    if (m->indices.empty()) {
        error = "no faces";
        return nullptr;
    }
    // from_chars accepts "inf" and "nan", so positions can still be non-finite at this point.
    error = ValidateMesh(*m);
    if (!error.empty()) return nullptr;
    return m;
}

Mesh FlatShaded(const Mesh& src) {
    Mesh m;
    m.name = src.name;
    m.vertices.reserve(src.indices.size());
    m.normals.reserve(src.indices.size());
    bool uv = src.uv.size() == src.vertices.size();
    // A partial triangle at the end is left out, and the range test below skips triangles with bad
    // indices, so this also takes a mesh that was not validated.
    for (size_t t = 0; t + 2 < src.indices.size(); t += 3) {
        uint32_t idx[3] = {src.indices[t], src.indices[t + 1], src.indices[t + 2]};
        if (idx[0] >= src.vertices.size() || idx[1] >= src.vertices.size() || idx[2] >= src.vertices.size()) continue;
        Vector3 n = TriangleNormal(src.vertices[idx[0]], src.vertices[idx[1]], src.vertices[idx[2]]);
        for (uint32_t i : idx) {
            // The index is taken before the push, so it names the vertex about to be added; the
            // result counts 0, 1, 2 and so on with no sharing.
            m.indices.push_back((uint32_t)m.vertices.size());
            m.vertices.push_back(src.vertices[i]);
            m.normals.push_back(n);
            if (uv) m.uv.push_back(src.uv[i]);
        }
    }
    return m;
}

std::shared_ptr<const Mesh> LoadMeshAsset(const nlohmann::json& value, std::string& error) {
    if (value.is_object()) return ParseMeshJson(value, error);
    if (!value.is_string()) {
        error = "a mesh is a primitive name, a path under content/ or an inline mesh object";
        return nullptr;
    }
    const std::string s = value.get<std::string>();
    PrimitiveType type;
    // Primitive names are tried before paths and need no extension. The mesh returned comes from a
    // shared cache rather than being built for this call.
    if (PrimitiveTypeFromName(s, type)) return PrimitiveMesh(type);
    auto dot = s.rfind('.');
    // Only the text from the last dot counts: "a.b.OBJ" gives ".obj" after lowering. No dot gives
    // empty text, which is refused below.
    std::string ext = dot == std::string::npos ? "" : s.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    if (ext != ".json" && ext != ".obj") {
        error = "unknown mesh \"" + s + "\" (not a primitive, nor a .json or .obj file)";
        return nullptr;
    }
    // Resources keeps the path inside content/ and logs what it could not read.
    auto text = Resources::LoadText(s);
    if (!text) {
        error = "cannot read mesh file \"" + s + "\"";
        return nullptr;
    }
    std::shared_ptr<Mesh> m;
    std::string why;
    if (ext == ".obj") {
        m = ParseObj(*text, why, s);
    } else {
        std::string parseError;
        auto j = ParseContentJson(*text, parseError);
        if (!j) why = "not valid JSON (" + parseError + ")";
        else m = ParseMeshJson(*j, why);
        // Gives an unnamed JSON mesh its path as name, as the OBJ branch does by passing s to
        // ParseObj.
        if (m && m->name == "mesh") m->name = s;
    }
    if (!m) error = "mesh file \"" + s + "\": " + why;
    return m;
}

namespace {
// Runs during static initialisation, so the kind "mesh" is known without an explicit call.
const bool registered = RegisterAssetLoader("mesh", [](const nlohmann::json& v, std::string& error) -> std::shared_ptr<void> {
    auto m = LoadMeshAsset(v, error);
    // A shared_ptr to void cannot be made from a pointer to const, hence the cast. The mesh must
    // still be treated as read-only: primitives are shared, so a write would change the shape for
    // everyone using it.
    return std::const_pointer_cast<Mesh>(m);
});
}  // namespace
