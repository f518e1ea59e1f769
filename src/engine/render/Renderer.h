// The scene renderer: cameras in depth order, each with a fitted sun shadow map, instanced
// batches of opaque meshes, the sky, effects and transparent surfaces (engine side).
#pragma once
#include <epoxy/gl.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/RenderSettings.h"
#include "engine/render/Window.h"
#include "platform/Render.h"

class EffectRenderer;
class UIRenderer;

/// A mesh uploaded to the GPU.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    Bounds bounds;  // of the vertices, kept so that moving objects need no pass over them
    std::weak_ptr<const Mesh> source;
};

/// Per-instance data: model matrix columns, normal matrix columns (w of the last: receives shadows).
struct InstanceData {
    float model[16];
    float normal[12];
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    /// Creates the GL objects; false with error set when a shader does not build.
    bool Init(std::string& error);
    /// Frees the GL objects (the context must still be current).
    void Shutdown();
    /// The scene's look.
    void SetSettings(const RenderSettings& s) { settings_ = s; }
    /// The scene's look.
    const RenderSettings& settings() const { return settings_; }
    /// Draws every camera, then the effects and the UI, into the current framebuffer.
    void RenderFrame(int width, int height);
    /// Figures of the last frame.
    const RenderStats& stats() const { return stats_; }
    /// Finishes the GL work around the shadow and colour passes and times them (benchmarks).
    void SetPassTiming(bool on) { passTiming_ = on; }

private:
    struct FrameItem {
        MeshRenderer* renderer;
        const Material* material;
        uint32_t materialId;
        GpuMesh* mesh;
        const float* instance;  // model and normal matrix columns, in the renderer's cache
        Vector3 center, extents;
        int layer;
        bool castShadows, receiveShadows, transparent;
    };
    struct DrawRef {
        const Material* material;
        uint32_t materialId;
        GpuMesh* mesh;
        uint32_t item;
        float distance;
    };
    struct SunState {
        Vector3 direction;
        Vector3 color;
        bool shadows;
        float strength;
    };

    GpuMesh* MeshFor(const std::shared_ptr<const Mesh>& mesh);
    uint32_t MaterialId(const std::shared_ptr<const Material>& m);
    void CollectItems();
    void RenderCamera(Camera& cam, int width, int height, const SunState& sun);
    bool RenderShadowMap(Camera& cam, const SunState& sun, Matrix4x4& shadowMatrix, float& range, float& texelWorld);
    void DrawBatches(std::vector<DrawRef>& refs, bool depthOnly);
    void PointInstances(size_t first);
    void SetMaterial(const Material& m, uint32_t id);
    void UploadInstances(const std::vector<DrawRef>& refs);
    void DrawSky(const Camera& cam, const Matrix4x4& viewProj, const SunState& sun);
    SunState CurrentSun() const;

    RenderSettings settings_;
    RenderStats stats_;
    GLuint meshProgram_ = 0, shadowProgram_ = 0, skyProgram_ = 0;
    GLuint emptyVao_ = 0;
    GLuint instanceVbo_ = 0;
    size_t instanceCapacity_ = 0;
    GLuint shadowFbo_ = 0, shadowTex_ = 0;
    int shadowSize_ = 0;
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    uint64_t frame_ = 0;
    uint64_t epoch_ = 0;  // bumped whenever a cached GPU mesh or material id is dropped
    std::shared_ptr<const Material> defaultMaterial_;
    // Materials with the same look batch together even when loaded as separate assets (every
    // inline material in a prefab copy is its own object).
    struct MaterialSlot {
        std::weak_ptr<const Material> source;
        uint32_t id;
    };
    std::unordered_map<const Material*, MaterialSlot> materialIds_;
    std::unordered_map<std::string, uint32_t> lookIds_;

    // Kept between frames so that submission allocates nothing once the scene has been seen.
    std::vector<FrameItem> items_;
    std::vector<DrawRef> opaque_, transparent_, casters_;
    std::vector<InstanceData> instances_;
    std::vector<Camera*> cameras_;
    uint32_t boundMaterial_ = UINT32_MAX;
    bool passTiming_ = false;

    std::unique_ptr<EffectRenderer> effects_;
    std::unique_ptr<UIRenderer> ui_;
};
