/*
 * Draws a whole frame with OpenGL. RenderFrame gathers the drawable objects once into items_,
 * picks the sun, then runs the cameras in depth order and the UI on top. For a camera, the shadow
 * pass comes first, then opaque batches, sky, effects and transparent surfaces; these passes share
 * items_ but build their own DrawRef lists, sorted for their needs. A list must go through
 * UploadInstances before its draws, because the draws address the instance buffer by position in
 * that list. Per-renderer caches hold GPU mesh pointers and material ids, and epoch_ invalidates
 * them when an entry is dropped.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/mesh/MeshBuild.h"
#include "engine/render/EffectRenderer.h"
#include "engine/render/GL.h"
#include "engine/render/RenderInternals.h"
#include "engine/render/Shaders.h"
#include "engine/render/ShadowReach.h"
#include "engine/render/UIRenderer.h"
#include "platform/Debug.h"

namespace {

// A point lies on the inner side when x*px + y*py + z*pz + w is not negative. The normal need not
// have unit length, because only the sign of that sum is used.
struct Plane {
    float x, y, z, w;
};

// The six clip planes of a view-projection matrix (pointing inward).
void FrustumPlanes(const Matrix4x4& m, Plane out[6]) {
    auto row = [&](int r) { return Plane{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
    Plane r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto add = [](Plane a, Plane b, float s) { return Plane{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w + s * b.w}; };
    // A clip-space point is inside when -w <= x <= w, that is when r3 + r0 and r3 - r0 both give a
    // non-negative result. The same pair for y and z yields the other four planes.
    out[0] = add(r3, r0, 1);
    out[1] = add(r3, r0, -1);
    out[2] = add(r3, r1, 1);
    out[3] = add(r3, r1, -1);
    out[4] = add(r3, r2, 1);
    out[5] = add(r3, r2, -1);
}

// Tests a box given by centre and half extents. It may keep a box that lies outside near a frustum
// corner, since it rejects only when one single plane has the whole box behind it.
bool BoxVisible(const Plane planes[6], Vector3 c, Vector3 e) {
    for (int i = 0; i < 6; ++i) {
        const Plane& p = planes[i];
        float d = p.x * c.x + p.y * c.y + p.z * c.z + p.w;
        // The reach of the box along the plane normal, so d + r belongs to the corner farthest
        // inside. With the plane x >= 0 and a centre at x = -3, half extent 2 gives -1 and the box
        // goes, while half extent 4 gives 1 and it stays.
        float r = std::fabs(p.x) * e.x + std::fabs(p.y) * e.y + std::fabs(p.z) * e.z;
        if (d + r < 0) return false;
    }
    return true;
}

// Inverse transpose of the model's 3x3 part, up to a positive factor (the shader normalises).
void NormalMatrix(const Matrix4x4& m, float out[12], float receive) {
    float a00 = m.at(0, 0), a01 = m.at(0, 1), a02 = m.at(0, 2);
    float a10 = m.at(1, 0), a11 = m.at(1, 1), a12 = m.at(1, 2);
    float a20 = m.at(2, 0), a21 = m.at(2, 1), a22 = m.at(2, 2);
    // The cofactor matrix equals the inverse transpose times the determinant, so no division is
    // needed and a flattened model with determinant 0 causes no infinity. A scale of (2, 1, 1)
    // gives the diagonal 1, 2, 2, which has the same direction as 1/2, 1, 1.
    float c00 = a11 * a22 - a12 * a21, c01 = -(a10 * a22 - a12 * a20), c02 = a10 * a21 - a11 * a20;
    float c10 = -(a01 * a22 - a02 * a21), c11 = a00 * a22 - a02 * a20, c12 = -(a00 * a21 - a01 * a20);
    float c20 = a01 * a12 - a02 * a11, c21 = -(a00 * a12 - a02 * a10), c22 = a00 * a11 - a01 * a10;
    float det = a00 * c00 + a01 * c01 + a02 * c02;
    // A mirrored model has a negative determinant, which would turn the normals around;
    // multiplying by its sign keeps the factor positive.
    float s = det < 0 ? -1.0f : 1.0f;
    // Column c holds cofactors (0,c), (1,c), (2,c).
    float cols[3][3] = {{c00, c10, c20}, {c01, c11, c21}, {c02, c12, c22}};
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) out[c * 4 + r] = cols[c][r] * s;
        out[c * 4 + 3] = 0;
    }
    // The loop has just written 0 here, so the flag must be stored after it.
    out[11] = receive;
}

// Deleting the name 0 is a no-op in GL, and the names are zeroed afterwards, so freeing the same
// struct twice does no harm.
void FreeGpuMesh(GpuMesh& g) {
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ibo);
    g.vao = g.vbo = g.ibo = 0;
}

void SetVec3(GLint loc, Vector3 v) { glUniform3f(loc, v.x, v.y, v.z); }
void SetColor3(GLint loc, Color c, float s = 1) { glUniform3f(loc, c.r * s, c.g * s, c.b * s); }

}  // namespace

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

namespace {
// Shared by every renderer instance, so that caches made by an earlier one never match.
uint64_t NextEpoch() {
    // The first epoch handed out is 1, so 0 never stands for a live one.
    static uint64_t e = 0;
    return ++e;
}
}  // namespace

// Stops at the first failure and returns false with whatever was made so far still in place;
// effects_ and ui_ may then be null, which Shutdown checks for.
bool Renderer::Init(std::string& error) {
    epoch_ = NextEpoch();
    meshProgram_ = BuildProgram("mesh", kMeshVertexShader, kMeshFragmentShader, error);
    if (!meshProgram_) return false;
    shadowProgram_ = BuildProgram("shadow", kShadowVertexShader, kShadowFragmentShader, error);
    if (!shadowProgram_) return false;
    skyProgram_ = BuildProgram("sky", kSkyVertexShader, kSkyFragmentShader, error);
    if (!skyProgram_) return false;
    glGenVertexArrays(1, &emptyVao_);
    glGenBuffers(1, &instanceVbo_);
    effects_ = std::make_unique<EffectRenderer>();
    if (!effects_->Init(error)) return false;
    ui_ = std::make_unique<UIRenderer>();
    if (!ui_->Init(error)) return false;
    // Stands in for a missing or null material in CollectItems, so the later passes can
    // dereference the material pointer without a test.
    auto m = std::make_shared<Material>();
    m->name = "default";
    m->color = {0.75f, 0.75f, 0.75f, 1};
    defaultMaterial_ = m;
    items_.reserve(1024);
    opaque_.reserve(1024);
    casters_.reserve(1024);
    instances_.reserve(1024);
    return true;
}

void Renderer::Shutdown() {
    for (auto& [k, g] : meshes_) FreeGpuMesh(g);
    meshes_.clear();
    if (effects_) effects_->Shutdown();
    effects_.reset();
    if (ui_) ui_->Shutdown();
    ui_.reset();
    glDeleteProgram(meshProgram_);
    glDeleteProgram(shadowProgram_);
    glDeleteProgram(skyProgram_);
    glDeleteVertexArrays(1, &emptyVao_);
    glDeleteBuffers(1, &instanceVbo_);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTex_) glDeleteTextures(1, &shadowTex_);
    meshProgram_ = shadowProgram_ = skyProgram_ = emptyVao_ = instanceVbo_ = shadowFbo_ = shadowTex_ = 0;
}

// Returns the GPU copy of a mesh, uploading it on first use, or null when it is invalid or has no
// indices. The pointer stays good while other meshes are added, since unordered_map does not move
// its elements on rehash; only erasing the entry ends it.
GpuMesh* Renderer::MeshFor(const std::shared_ptr<const Mesh>& mesh) {
    auto it = meshes_.find(mesh.get());
    // A freed mesh's address can be reused by a new one; the weak pointer tells them apart.
    if (it != meshes_.end() && it->second.source.lock() == mesh) return &it->second;
    if (it != meshes_.end()) {
        FreeGpuMesh(it->second);
        meshes_.erase(it);
        // Renderer caches hold raw pointers to the entry just erased. A new epoch makes them all
        // look up their handles again.
        epoch_ = NextEpoch();
    }
    std::string problem = ValidateMesh(*mesh);
    // A rejected mesh gets no entry in meshes_, but the renderer's cache remembers the null under
    // the current epoch. The error is therefore logged on a fresh lookup and not every frame.
    if (!problem.empty()) {
        Debug::LogError("mesh \"" + mesh->name + "\" cannot be drawn: " + problem);
        return nullptr;
    }
    // Without exactly one normal per vertex the mesh is drawn from a flat-shaded copy. That copy
    // can differ in vertices and indices, so everything uploaded below must come from m and not
    // from *mesh.
    const bool flat = mesh->normals.size() != mesh->vertices.size();
    Mesh flatCopy;
    if (flat) flatCopy = FlatShaded(*mesh);
    const Mesh& m = flat ? flatCopy : *mesh;
    if (m.indices.empty()) return nullptr;
    std::vector<float> data;
    data.reserve(m.vertices.size() * 8);
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        Vector3 p = m.vertices[i], n = m.normals[i];
        // Vertices beyond the end of the uv list get a default coordinate, so a short or empty
        // list is accepted.
        Vector2 uv = i < m.uv.size() ? m.uv[i] : Vector2{};
        data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
    }
    GpuMesh g;
    g.source = mesh;
    g.bounds = mesh->bounds();
    g.indexCount = (GLsizei)m.indices.size();
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    // Position, normal and uv are interleaved as 3 + 3 + 2 floats: 32 bytes per vertex, with
    // offsets 0, 12 and 24.
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(kAttrPosition);
    glVertexAttribPointer(kAttrPosition, 3, GL_FLOAT, GL_FALSE, stride, (void*)0);
    glEnableVertexAttribArray(kAttrNormal);
    glVertexAttribPointer(kAttrNormal, 3, GL_FLOAT, GL_FALSE, stride, (void*)(3 * sizeof(float)));
    glEnableVertexAttribArray(kAttrUV);
    glVertexAttribPointer(kAttrUV, 2, GL_FLOAT, GL_FALSE, stride, (void*)(6 * sizeof(float)));
    // Four columns of the model matrix and three of the normal matrix, advancing once per
    // instance. Their pointers are left unset here; PointInstances must set them before a draw.
    for (int i = 0; i < 7; ++i) {
        glEnableVertexAttribArray(kAttrModel0 + i);
        glVertexAttribDivisor(kAttrModel0 + i, 1);
    }
    // The index buffer binding is stored in the vertex array, so it has to happen while g.vao is
    // bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
    auto [pos, ok] = meshes_.emplace(mesh.get(), g);
    return &pos->second;
}

// Gives materials that look the same one shared id, so that sorting by id puts them side by side
// and DrawBatches can merge them. The first map is a shortcut by address, the second goes by
// content.
uint32_t Renderer::MaterialId(const std::shared_ptr<const Material>& m) {
    auto it = materialIds_.find(m.get());
    // An address alone is not proof, because a new material can be allocated where an old one was
    // freed. A stale entry falls through and is overwritten below.
    if (it != materialIds_.end() && it->second.source.lock() == m) return it->second.id;
    // The look as bytes: every drawn field, names left out.
    const Material& k = *m;
    std::string key;
    // Fields are appended one by one instead of copying the whole struct, which would bring in the
    // name and any padding bytes and make equal looks compare unequal.
    auto put = [&](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
    put(&k.pattern, sizeof k.pattern);
    put(&k.color, sizeof k.color);
    put(&k.secondColor, sizeof k.secondColor);
    put(&k.scale, sizeof k.scale);
    put(&k.roughness, sizeof k.roughness);
    put(&k.emission, sizeof k.emission);
    put(&k.doubleSided, sizeof k.doubleSided);
    put(&k.unlit, sizeof k.unlit);
    // The next id is the number of looks known so far. Nothing is ever removed from lookIds_, so
    // ids stay unique: two looks get 0 and 1, and a second object with the first look gets 0
    // again.
    auto [look, added] = lookIds_.emplace(key, (uint32_t)lookIds_.size());
    materialIds_[m.get()] = {m, look->second};
    return look->second;
}

// Uses the scene's sun light if there is one and otherwise the sun from the settings. The colour
// already includes the intensity, and the shadow setting can switch shadows off in both cases.
Renderer::SunState Renderer::CurrentSun() const {
    SunState s;
    if (Light* l = Light::sun()) {
        s.direction = l->transform()->forward().normalized();
        s.color = {l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity};
        s.shadows = l->shadows && settings_.shadows;
        s.strength = Mathf::Clamp01(l->shadowStrength);
    } else {
        s.direction = (Quaternion::Euler(settings_.sunEuler) * Vector3::forward()).normalized();
        const Color& c = settings_.sunColor;
        s.color = {c.r * settings_.sunIntensity, c.g * settings_.sunIntensity, c.b * settings_.sunIntensity};
        s.shadows = settings_.shadows;
        s.strength = 0.75f;
    }
    // A sun that gives no light, or shadows of no strength, leaves nothing to see in a map.
    if (s.strength <= 0 || (s.color.x <= 0 && s.color.y <= 0 && s.color.z <= 0)) s.shadows = false;
    return s;
}

void Renderer::CollectItems() {
    items_.clear();
    // The list holds exactly the enabled renderers on active objects (OnEnable/OnDisable keep it).
    // Renderers, their objects and transforms lie all over the heap: fetch a few ahead so the
    // misses overlap instead of queueing one after another.
    const std::vector<MeshRenderer*>& list = MeshRenderer::all();
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        // The distances are staged: the renderer is requested eight steps ahead, so that reading
        // its pointers four steps ahead finds it already loaded, and its transform follows at two
        // steps. The bounds checks keep this inside the list near its end.
        if (i + 8 < n) __builtin_prefetch(list[i + 8]);
        if (i + 4 < n) {
            const MeshRenderer* ahead = list[i + 4];
            __builtin_prefetch(ahead->gameObject());
            __builtin_prefetch(ahead->materials.data());
            __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 64);
        }
        if (i + 2 < n) __builtin_prefetch(list[i + 2]->transform());
        MeshRenderer* r = list[i];
        if (!r->mesh) continue;
        MeshRenderer::DrawCache& c = RenderInternals::Cache(r);
        // Only the first material slot is drawn.
        const auto& slot = r->materials.empty() || !r->materials[0] ? defaultMaterial_ : r->materials[0];
        // Handles are looked up again only when the mesh or material changed or a cache was dropped.
        if (c.epoch != epoch_ || c.mesh.get() != r->mesh.get() || c.material.get() != slot.get()) {
            c.gpuMesh = MeshFor(r->mesh);
            c.materialId = MaterialId(slot);
            c.mesh = r->mesh;
            c.material = slot;
            // Read after MeshFor, which may itself have started a new epoch. Storing the earlier
            // value would make this cache look stale again on the next frame.
            c.epoch = epoch_;
            // Forces the block below to run even if the object has not moved, because the world
            // box depends on the bounds of the new mesh.
            c.version = UINT32_MAX;
        }
        if (!c.gpuMesh) continue;
        // Matrices and bounds only when the object (or a parent) moved: most of a town stands still.
        Transform* t = r->transform();
        if (c.version != t->version()) {
            const Matrix4x4& model = t->localToWorldMatrix();
            // The cached block matches InstanceData: floats 0 to 15 are the model matrix, 16 to 27
            // the normal matrix.
            std::copy(std::begin(model.m), std::end(model.m), c.instance);
            NormalMatrix(model, c.instance + 16, 1.0f);
            // The box of the transformed mesh box: the centre moves, the extents spread through
            // the absolute matrix.
            const Bounds& lb = static_cast<GpuMesh*>(c.gpuMesh)->bounds;
            c.center = model.MultiplyPoint3x4(lb.center);
            for (int row = 0; row < 3; ++row) {
                // Absolute values keep rotated axes from cancelling out. Half extents (1, 2, 1)
                // turned by 90 degrees about z give row 0 as 0*1 + 1*2 + 0*1 = 2, so the new box
                // is (2, 1, 1).
                float e = std::fabs(model.at(row, 0)) * lb.extents.x + std::fabs(model.at(row, 1)) * lb.extents.y +
                          std::fabs(model.at(row, 2)) * lb.extents.z;
                (row == 0 ? c.extents.x : row == 1 ? c.extents.y : c.extents.z) = e;
            }
            c.version = t->version();
        }
        // Float 27 is 16 + 11, the spare w of the last normal column. It is written every frame,
        // outside the version check, because the flag can change while the object stands still.
        c.instance[27] = r->receiveShadows ? 1.0f : 0.0f;
        const Material* mat = slot.get();
        FrameItem it;
        it.renderer = r;
        it.material = mat;
        it.materialId = c.materialId;
        it.mesh = static_cast<GpuMesh*>(c.gpuMesh);
        // Points into the renderer's cache rather than copying 28 floats. UploadInstances reads
        // through it later in the same frame.
        it.instance = c.instance;
        it.center = c.center;
        it.extents = c.extents;
        it.layer = r->gameObject()->layer();
        it.castShadows = r->castShadows && !mat->transparent();
        it.receiveShadows = r->receiveShadows;
        it.transparent = mat->transparent();
        items_.push_back(it);
    }
}

// Copies the instance data of refs into the shared buffer in list order, so that position i in the
// list is instance i in the buffer. This replaces the previous contents, so a list's draws must be
// issued before the next list is uploaded.
void Renderer::UploadInstances(const std::vector<DrawRef>& refs) {
    instances_.resize(refs.size());
    static_assert(sizeof(InstanceData) == sizeof(float) * 28, "instance layout matches the cache");
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    size_t bytes = refs.size() * sizeof(InstanceData);
    if (bytes > instanceCapacity_) {
        // Grows by half plus 256 instances to avoid reallocating for every few new objects. An
        // instance takes 112 bytes, so a first upload of 10 reserves 28672 bytes; a later one of
        // 300 needs 33600 and gets 43008 + 28672 = 71680.
        instanceCapacity_ = std::max(bytes, instanceCapacity_ * 3 / 2 + sizeof(InstanceData) * 256);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)instanceCapacity_, nullptr, GL_STREAM_DRAW);
    }
    // Mapping a range of length zero is an error in GL, so an empty list stops here.
    if (!bytes) return;
    // Invalidating the store lets the driver hand out fresh memory instead of waiting for draws
    // still reading the previous pass's instances.
    void* dst = glMapBufferRange(GL_ARRAY_BUFFER, 0, (GLsizeiptr)bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    // If mapping fails, the data is gathered in instances_ and sent with an ordinary upload. This
    // is the only use of that vector.
    if (!dst) {
        for (size_t i = 0; i < refs.size(); ++i) std::memcpy(&instances_[i], items_[refs[i].item].instance, sizeof(InstanceData));
        glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)bytes, instances_.data());
        return;
    }
    auto* out = static_cast<InstanceData*>(dst);
    for (size_t i = 0; i < refs.size(); ++i) std::memcpy(&out[i], items_[refs[i].item].instance, sizeof(InstanceData));
    // The buffer must be unmapped before any draw reads from it.
    glUnmapBuffer(GL_ARRAY_BUFFER);
}

// Sets the uniforms and culling for one look. The mesh program must be in use, since glUniform
// writes to the current program.
void Renderer::SetMaterial(const Material& m, uint32_t id) {
    // Equal ids mean equal looks, so nothing needs to change. Whoever alters the culling state or
    // program in between must reset boundMaterial_ to UINT32_MAX, or this shortcut would keep the
    // wrong state.
    if (boundMaterial_ == id) return;
    boundMaterial_ = id;
    glUniform4f(Uniform(meshProgram_, "uColor"), m.color.r, m.color.g, m.color.b, m.color.a);
    glUniform4f(Uniform(meshProgram_, "uSecondColor"), m.secondColor.r, m.secondColor.g, m.secondColor.b, m.secondColor.a);
    SetColor3(Uniform(meshProgram_, "uEmission"), m.emission);
    glUniform1i(Uniform(meshProgram_, "uPattern"), (int)m.pattern);
    glUniform1f(Uniform(meshProgram_, "uScale"), m.scale);
    glUniform1f(Uniform(meshProgram_, "uRoughness"), Mathf::Clamp01(m.roughness));
    glUniform1i(Uniform(meshProgram_, "uUnlit"), m.unlit ? 1 : 0);
    if (m.doubleSided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
}

void Renderer::PointInstances(size_t first) {
    // The bound vertex array reads its per-instance attributes from the uploaded run at `first`.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // The attribute pointers are shifted instead of the draw call getting a start instance. For
    // first = 3 the run begins at byte 336, and normal column 1 is read from 336 + 64 + 16 = 416.
    const size_t base = first * sizeof(InstanceData);
    const GLsizei stride = sizeof(InstanceData);
    for (int c = 0; c < 4; ++c)
        glVertexAttribPointer(kAttrModel0 + c, 4, GL_FLOAT, GL_FALSE, stride,
                              (void*)(base + offsetof(InstanceData, model) + c * 4 * sizeof(float)));
    for (int c = 0; c < 3; ++c)
        glVertexAttribPointer(kAttrNormalMat0 + c, 4, GL_FLOAT, GL_FALSE, stride,
                              (void*)(base + offsetof(InstanceData, normal) + c * 4 * sizeof(float)));
}

// Draws refs in runs of neighbours that can share one instanced call. The list must be sorted so
// that equal entries touch, and already uploaded in that same order.
void Renderer::DrawBatches(std::vector<DrawRef>& refs, bool depthOnly) {
    GpuMesh* bound = nullptr;
    size_t i = 0;
    while (i < refs.size()) {
        // Extends the run [i, j) as far as mesh and, outside depth-only passes, material agree.
        // Meshes A, A, B with one material give the runs [0, 2) and [2, 3), hence two draw calls.
        size_t j = i + 1;
        while (j < refs.size() && refs[j].mesh == refs[i].mesh && (depthOnly || refs[j].materialId == refs[i].materialId)) ++j;
        if (!depthOnly) SetMaterial(*refs[i].material, refs[i].materialId);
        if (refs[i].mesh != bound) {
            bound = refs[i].mesh;
            glBindVertexArray(bound->vao);
        }
        // Needed even if the mesh stays bound, since a new run starts at another place in the
        // instance buffer.
        PointInstances(i);
        GLsizei count = (GLsizei)(j - i);
        IssueDrawElementsInstanced(bound->indexCount, count);
        stats_.drawCalls++;
        // A mesh of 36 indices drawn 5 times counts as 12 * 5 = 60 triangles.
        stats_.triangles += bound->indexCount / 3 * count;
        i = j;
    }
    glBindVertexArray(0);
}

// Fits an orthographic map around the near part of the camera's view and draws the casters into
// it. False means there is no usable map for this camera, and the colour pass must then run with
// shadows off.
bool Renderer::RenderShadowMap(Camera& cam, const SunState& sun, Matrix4x4& shadowMatrix, float& range, float& texelWorld) {
    int size = settings_.shadowMapSize;
    // Storage is rebuilt only when the configured size changes; otherwise the texture and
    // framebuffer are reused by every camera.
    if (size != shadowSize_) {
        if (!shadowTex_) glGenTextures(1, &shadowTex_);
        glBindTexture(GL_TEXTURE_2D, shadowTex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        SetTextureSampling(GL_LINEAR, GL_LINEAR);
        // Sampling returns the result of a depth comparison instead of the raw depth, and with
        // linear filtering the hardware may blend neighbouring results into softer edges.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        if (!shadowFbo_) glGenFramebuffers(1, &shadowFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
        // The framebuffer has a depth attachment only, so colour output and reading are switched
        // off.
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Debug::LogError("shadow map framebuffer is incomplete; shadows are off");
            // Keeps later cameras and frames from trying again until new settings are supplied.
            settings_.shadows = false;
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return false;
        }
        shadowSize_ = size;
        // The pass below may find nothing to draw; the colour pass must not land in the map.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // Shadow the slice of the view the player can read: a zoomed scope sees farther, so its
    // slice grows with the zoom (up to four times the unzoomed range).
    float fov = Mathf::Clamp(cam.fieldOfView, 1.0f, 179.0f);
    // Zoom is measured against a 60 degree field of view. At 60 it is 1, at 20 it is about 0.577 /
    // 0.176 = 3.3, at 10 it would be 6.6 and is held to 4, and wider views are held to 1.
    float zoom = std::tan(30.0f * Mathf::Deg2Rad) / std::tan(fov * 0.5f * Mathf::Deg2Rad);
    float n = std::max(cam.nearClipPlane, 0.01f);
    range = std::min(cam.farClipPlane, settings_.shadowDistance * Mathf::Clamp(zoom, 1.0f, 4.0f));
    // The slice would be empty or inverted when its far end is not beyond the near plane.
    if (range <= n) return false;
    // The up vector must not run parallel to the view direction, so a nearly vertical sun uses the
    // forward axis instead.
    Quaternion lightRot = Quaternion::LookRotation(sun.direction, std::fabs(sun.direction.y) > 0.99f ? Vector3::forward() : Vector3::up());
    Quaternion toLight = Quaternion::Inverse(lightRot);
    Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    Vector3 corners[8];
    const Vector2 kViewportCorners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Corners 0 to 3 lie on the near side of the slice and 4 to 7 on the far side. Their
    // light-space minimum and maximum give the box the map must cover.
    for (int i = 0; i < 8; ++i) {
        const Vector2 v = kViewportCorners[i % 4];
        corners[i] = cam.ViewportToWorldPoint({v.x, v.y, i < 4 ? n : range});
        Vector3 p = toLight * corners[i];
        lo = Vector3::Min(lo, p);
        hi = Vector3::Max(hi, p);
    }
    // Snap the box to whole texels (and its size to steps) so that shadows do not crawl as the view turns.
    float extent = std::max(hi.x - lo.x, hi.y - lo.y);
    float step = std::max(extent / 16.0f, 1.0f);
    extent = std::ceil(extent / step) * step;
    float texel = extent / (float)shadowSize_;
    texelWorld = texel;
    Vector3 mid = (lo + hi) * 0.5f;
    // Moves the edge down to a multiple of the texel size. With texels of 0.05 an edge at 3.12
    // becomes 62 * 0.05 = 3.10, so small camera moves either leave the grid alone or shift it by
    // whole texels.
    float x0 = std::floor((mid.x - extent * 0.5f) / texel) * texel;
    float y0 = std::floor((mid.y - extent * 0.5f) / texel) * texel;
    // Casters up to this far toward the sun still throw shadows into the slice.
    constexpr float kCasterReach = 150.0f;
    // The light's view is placed at the world origin and not at the camera; the texel grid would
    // otherwise move along with the camera and undo the snapping.
    Matrix4x4 lightView = Matrix4x4::View(Vector3::zero(), lightRot);
    // Light travels toward larger z here, so subtracting the reach extends the box toward the sun,
    // where casters outside the view may stand.
    Matrix4x4 lightProj = Matrix4x4::Ortho(x0, x0 + extent, y0, y0 + extent, lo.z - kCasterReach, hi.z + 1.0f);
    Matrix4x4 lightViewProj = lightProj * lightView;
    shadowMatrix = lightViewProj;

    // Only what can shade the slice: the slice swept toward the sun, far tighter than the
    // light's box, which also holds everything beside and below the view.
    const ShadowReach reach = ShadowReach::Of(corners, sun.direction, kCasterReach);
    uint32_t mask = (uint32_t)cam.cullingMask;
    casters_.clear();
    // A caster narrower than a couple of texels throws no shadow anyone could see.
    const float minCaster = texel * 1.5f;
    for (uint32_t i = 0; i < items_.size(); ++i) {
        const FrameItem& it = items_[i];
        if (!it.castShadows || !((mask >> it.layer) & 1u)) continue;
        if (std::max(it.extents.x, std::max(it.extents.y, it.extents.z)) < minCaster) continue;
        if (!reach.MayHold(it.center, it.extents)) continue;
        casters_.push_back({it.material, it.materialId, it.mesh, i, 0});
    }
    // Nothing in range: no pass at all, and the colour pass reads no map.
    if (casters_.empty()) return false;
    // Materials do not matter for depth, so sorting by mesh alone gives the longest runs.
    std::sort(casters_.begin(), casters_.end(), [](const DrawRef& a, const DrawRef& b) { return a.mesh < b.mesh; });
    stats_.shadowCasters += (int)casters_.size();
    stats_.shadowMaps++;
    UploadInstances(casters_);

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    // Clearing obeys both the scissor box and the depth mask. A scissor left on would clear only
    // part of the map, and a closed mask would clear nothing.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    IssueClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);  // planes and quads cast from both sides
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth slightly away from the light, so that lit surfaces do not shadow
    // themselves through rounding.
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(shadowProgram_);
    glUniformMatrix4fv(Uniform(shadowProgram_, "uViewProj"), 1, GL_FALSE, lightViewProj.m);
    DrawBatches(casters_, true);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

// Runs after the opaque meshes so that the depth test can discard sky behind them. It leaves the
// sky program in use and culling off, so the mesh state must be set up again afterwards.
void Renderer::DrawSky(const Camera& cam, const Matrix4x4& viewProj, const SunState& sun) {
    glUseProgram(skyProgram_);
    Matrix4x4 inv = viewProj.inverse();
    glUniformMatrix4fv(Uniform(skyProgram_, "uInvViewProj"), 1, GL_FALSE, inv.m);
    SetVec3(Uniform(skyProgram_, "uCameraPos"), cam.transform()->position());
    SetColor3(Uniform(skyProgram_, "uSkyTop"), settings_.skyTop);
    SetColor3(Uniform(skyProgram_, "uSkyHorizon"), settings_.skyHorizon);
    SetColor3(Uniform(skyProgram_, "uSkyGround"), settings_.skyGround);
    SetVec3(Uniform(skyProgram_, "uSunDir"), sun.direction);
    SetVec3(Uniform(skyProgram_, "uSunColor"), sun.color);
    glUniform1f(Uniform(skyProgram_, "uSunDisc"), settings_.sunDisc ? 1.0f : 0.0f);
    glUniform1f(Uniform(skyProgram_, "uExposure"), settings_.exposure);
    // Lets fragments at exactly the cleared far depth pass, which GL_LESS would reject.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    // No vertex data is read for the three vertices, but a core profile still requires some vertex
    // array to be bound.
    glBindVertexArray(emptyVao_);
    IssueDrawArrays(0, 3);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    stats_.drawCalls++;
}

// Draws one camera from start to end. The shadow pass has to finish first, because it changes the
// framebuffer, viewport, scissor, program and the shared instance buffer.
void Renderer::RenderCamera(Camera& cam, int width, int height, const SunState& sun) {
    // Cameras that clear depth only or nothing draw over an earlier picture and get no shadow map.
    const bool clearsColour = cam.clearFlags == CameraClearFlags::Skybox || cam.clearFlags == CameraClearFlags::SolidColor;
    Matrix4x4 shadowMatrix;
    float shadowRange = 1, texelWorld = 0;
    using Clock = std::chrono::steady_clock;
    Clock::time_point passStart;
    if (passTiming_) {
        // Waits for earlier GL work, so that it is not charged to the shadow pass.
        glFinish();
        passStart = Clock::now();
    }
    bool shadowOn = clearsColour && sun.shadows && settings_.shadows &&
                    RenderShadowMap(cam, sun, shadowMatrix, shadowRange, texelWorld);
    if (passTiming_) {
        glFinish();
        Clock::time_point now = Clock::now();
        stats_.shadowPassMs += std::chrono::duration<double, std::milli>(now - passStart).count();
        passStart = now;
    }
    // Every way out of the colour pass below books its time.
    struct PassClock {
        Renderer* self;
        bool on;
        Clock::time_point start;
        ~PassClock() {
            if (!on) return;
            glFinish();
            self->stats_.colourPassMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
    } colourClock{this, passTiming_, passStart};

    Rect pr = cam.pixelRect();
    int x = (int)std::lround(pr.x), y = (int)std::lround(pr.y);
    int w = (int)std::lround(pr.width), h = (int)std::lround(pr.height);
    // A camera without area draws nothing and is not counted, though its shadow pass may already
    // have run.
    if (w <= 0 || h <= 0) return;
    glViewport(x, y, w, h);
    // The viewport does not limit glClear; the scissor box keeps the clears below inside this
    // camera's rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glDepthMask(GL_TRUE);
    switch (cam.clearFlags) {
        case CameraClearFlags::Skybox:
            // Colour is left alone, as DrawSky fills in behind the meshes later.
            IssueClear(GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::SolidColor:
            glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, cam.backgroundColor.a);
            IssueClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::DepthOnly:
            IssueClear(GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Nothing:
            break;
    }

    Matrix4x4 view = cam.worldToCameraMatrix();
    Matrix4x4 viewProj = cam.projectionMatrix() * view;
    Plane planes[6];
    FrustumPlanes(viewProj, planes);
    const Vector3 eye = cam.transform()->position();
    const uint32_t mask = (uint32_t)cam.cullingMask;
    opaque_.clear();
    transparent_.clear();
    // Things smaller than about a pixel are left out: at sniper distances a town is full of
    // them, and they would only flicker.
    const float pixelsPerUnitAtOne = (float)h / (2.0f * std::tan(Mathf::Clamp(cam.fieldOfView, 1.0f, 179.0f) * 0.5f * Mathf::Deg2Rad));
    const Vector3 forward = cam.transform()->forward();
    for (uint32_t i = 0; i < items_.size(); ++i) {
        const FrameItem& it = items_[i];
        if (!((mask >> it.layer) & 1u) || !BoxVisible(planes, it.center, it.extents)) {
            stats_.culled++;
            continue;
        }
        float depth = Vector3::Dot(it.center - eye, forward);
        float radius = it.extents.magnitude();
        // Skips an object whose projected radius is under 0.75 pixels. At 935 pixels per unit, a
        // radius of 0.1 disappears beyond a depth of about 125. The first condition spares objects
        // around or close to the eye, where depth says little about size.
        if (depth > radius && radius * pixelsPerUnitAtOne < depth * 0.75f) {
            stats_.culled++;
            continue;
        }
        DrawRef ref{it.material, it.materialId, it.mesh, i, 0};
        if (it.transparent) {
            // The squared distance orders the same way as the distance and saves a square root.
            ref.distance = (it.center - eye).sqrMagnitude();
            transparent_.push_back(ref);
        } else {
            opaque_.push_back(ref);
        }
    }
    // Material first and mesh second, matching the test for a run in DrawBatches and keeping
    // uniform changes rare.
    std::sort(opaque_.begin(), opaque_.end(), [](const DrawRef& a, const DrawRef& b) {
        return a.materialId != b.materialId ? a.materialId < b.materialId : a.mesh < b.mesh;
    });
    std::sort(transparent_.begin(), transparent_.end(), [](const DrawRef& a, const DrawRef& b) { return a.distance > b.distance; });
    stats_.instances += (int)(opaque_.size() + transparent_.size());

    glUseProgram(meshProgram_);
    glUniformMatrix4fv(Uniform(meshProgram_, "uViewProj"), 1, GL_FALSE, viewProj.m);
    glUniformMatrix4fv(Uniform(meshProgram_, "uShadowMatrix"), 1, GL_FALSE, shadowMatrix.m);
    SetVec3(Uniform(meshProgram_, "uCameraPos"), eye);
    SetVec3(Uniform(meshProgram_, "uSunDir"), sun.direction);
    SetVec3(Uniform(meshProgram_, "uSunColor"), sun.color);
    SetColor3(Uniform(meshProgram_, "uAmbientSky"), settings_.ambientSky, settings_.ambientIntensity);
    SetColor3(Uniform(meshProgram_, "uAmbientGround"), settings_.ambientGround, settings_.ambientIntensity);
    SetColor3(Uniform(meshProgram_, "uFogColor"), settings_.fogColor);
    glUniform1f(Uniform(meshProgram_, "uFogStart"), settings_.fogStart);
    // Zero density serves as the off switch, so the shader needs no separate flag.
    glUniform1f(Uniform(meshProgram_, "uFogDensity"), settings_.fog ? settings_.fogDensity : 0.0f);
    glUniform1i(Uniform(meshProgram_, "uShadowOn"), shadowOn ? 1 : 0);
    glUniform1f(Uniform(meshProgram_, "uExposure"), settings_.exposure);
    glUniform1f(Uniform(meshProgram_, "uShadowStrength"), sun.strength);
    if (shadowOn) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, shadowTex_);
    }
    glUniform1i(Uniform(meshProgram_, "uShadowMap"), 0);
    // The size is still 0 if no map was ever made; the maximum avoids dividing by it.
    glUniform1f(Uniform(meshProgram_, "uShadowTexel"), 1.0f / (float)std::max(shadowSize_, 1));
    glUniform1f(Uniform(meshProgram_, "uShadowDistance"), shadowRange);
    glUniform1f(Uniform(meshProgram_, "uShadowNormalOffset"), texelWorld * 1.5f);
    // The shadow pass or an earlier camera may have changed the culling state since the last
    // SetMaterial, so the first material must be applied in full.
    boundMaterial_ = UINT32_MAX;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Front faces wind clockwise here, the opposite of GL's default.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    UploadInstances(opaque_);
    DrawBatches(opaque_, false);

    if (cam.clearFlags == CameraClearFlags::Skybox) DrawSky(cam, viewProj, sun);

    EffectView ev{viewProj, eye, view, settings_};
    // The effects come after the opaque scene and sky but before transparent meshes, and respect
    // the same layer mask.
    stats_.drawCalls += effects_->Draw(ev, mask);

    if (!transparent_.empty()) {
        // The sky and effects may have switched programs and culling, so both the program and the
        // material state are set again.
        glUseProgram(meshProgram_);
        boundMaterial_ = UINT32_MAX;
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Depth is still tested, so solid objects hide glass, but not written, so one transparent
        // surface cannot block another.
        glDepthMask(GL_FALSE);
        UploadInstances(transparent_);
        // One at a time, far to near, so that overlapping glass blends in order.
        for (size_t i = 0; i < transparent_.size(); ++i) {
            SetMaterial(*transparent_[i].material, transparent_[i].materialId);
            glBindVertexArray(transparent_[i].mesh->vao);
            PointInstances(i);
            IssueDrawElementsInstanced(transparent_[i].mesh->indexCount, 1);
            stats_.drawCalls++;
            stats_.triangles += transparent_[i].mesh->indexCount / 3;
        }
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glDisable(GL_SCISSOR_TEST);
    stats_.cameras++;
}

// Runs the frame in a fixed order: drop dead cache entries, clear, collect, draw the cameras, then
// the UI. Collection is done once and shared by all cameras.
void Renderer::RenderFrame(int width, int height) {
    auto t0 = std::chrono::steady_clock::now();
    stats_ = {};
    ++frame_;
    // Forget meshes and materials nobody draws any more, now and then.
    if (frame_ % 600 == 0) {
        for (auto it = materialIds_.begin(); it != materialIds_.end();) {
            if (it->second.source.expired()) {
                it = materialIds_.erase(it);
                epoch_ = NextEpoch();
            } else {
                ++it;
            }
        }
        for (auto it = meshes_.begin(); it != meshes_.end();) {
            if (it->second.source.expired()) {
                FreeGpuMesh(it->second);
                it = meshes_.erase(it);
                epoch_ = NextEpoch();
            } else {
                ++it;
            }
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    // Covers the whole window, so areas that no camera draws to stay black.
    IssueClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    CollectItems();
    effects_->Collect();
    SunState sun = CurrentSun();
    cameras_.clear();
    for (Camera* c : Camera::allCameras())
        if (c->isActiveAndEnabled() && !c->destroyRequested()) cameras_.push_back(c);
    // Insertion sort: stable like the designer expects for equal depths, and unlike
    // std::stable_sort it needs no scratch memory every frame.
    for (size_t i = 1; i < cameras_.size(); ++i)
        for (size_t j = i; j > 0 && cameras_[j]->depth < cameras_[j - 1]->depth; --j) std::swap(cameras_[j], cameras_[j - 1]);
    // A higher depth is drawn later and so lands on top.
    for (Camera* c : cameras_) RenderCamera(*c, width, height, sun);

    stats_.drawCalls += ui_->Draw(width, height);
    glViewport(0, 0, width, height);
    auto t1 = std::chrono::steady_clock::now();
    // Measures time on the CPU for the whole frame; with pass timing on it also includes the waits
    // in glFinish.
    stats_.submitMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
}
