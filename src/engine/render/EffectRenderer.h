// Camera-facing effects: tracer streaks and particle billboards (engine side).
#pragma once
#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "engine/render/RenderSettings.h"
#include "platform/Math.h"

/// What an effect pass needs to know about the camera.
struct EffectView {
    const Matrix4x4& viewProj;
    Vector3 eye;
    const Matrix4x4& view;
    const RenderSettings& settings;
};

/// One soft round sprite in world space.
struct Billboard {
    Vector3 position;
    float size = 0.1f;     ///< full width in world units
    float rotation = 0;    ///< degrees around the view axis
    Color color;
    bool additive = false; ///< glows (adds light) instead of covering
    int layer = 0;
};

/// One glowing streak from tail to head.
struct Streak {
    Vector3 head, tail;
    float width = 0.05f;
    Color color;
    int layer = 0;
};

class EffectRenderer {
public:
    /// Builds the program and buffers; false with error set on failure.
    bool Init(std::string& error);
    /// Frees the GL objects.
    void Shutdown();
    /// Gathers this frame's tracers and particles.
    void Collect();
    /// Draws what the camera's culling mask lets through; returns the draw calls issued.
    int Draw(const EffectView& view, uint32_t cullingMask);

private:
    struct Vertex {
        float x, y, z, sx, sy, r, g, b, a, additive;
    };
    void Quad(Vector3 c0, Vector3 c1, Vector3 c2, Vector3 c3, const Color& color, bool additive, bool streak);

    GLuint program_ = 0, vao_ = 0, vbo_ = 0;
    size_t capacity_ = 0;
    std::vector<Billboard> billboards_;
    std::vector<Streak> streaks_;
    std::vector<Vertex> vertices_;
    std::vector<uint32_t> order_;
};
