/*
 * Turns live tracers and particles into camera-facing quads and draws them in one blended call.
 * Collect copies what is visible into plain lists, and Draw builds vertices from those lists for
 * one camera without changing them, so one Collect can serve several Draws with different views
 * and masks. Quad is the shared last step: it appends six vertices per sprite or streak to the
 * buffer that Draw uploads. Init must succeed before Draw, since Draw uses its program, vertex
 * array and buffer.
 */
#include "engine/render/EffectRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/render/GL.h"
#include "engine/particles/ParticleData.h"
#include "engine/render/Shaders.h"
#include "platform/Render.h"

bool EffectRenderer::Init(std::string& error) {
    program_ = BuildProgram("effect", kEffectVertexShader, kEffectFragmentShader, error);
    if (!program_) return false;
    glGenBuffers(1, &vbo_);
    static_assert(sizeof(Vertex) == 10 * sizeof(float), "position, shape, colour, additive");
    // The sizes follow Vertex field by field: position 3, shape 2, colour 4, additive 1. Changing
    // Vertex means changing this list and the shader inputs with it.
    vao_ = MakeFloatVertexArray(vbo_, {3, 2, 4, 1});
    billboards_.reserve(1024);
    vertices_.reserve(6 * 1024);
    return true;
}

void EffectRenderer::Shutdown() {
    glDeleteProgram(program_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteBuffers(1, &vbo_);
    program_ = vao_ = vbo_ = 0;
}

void EffectRenderer::Collect() {
    streaks_.clear();
    billboards_.clear();
    for (Tracer* t : Tracer::all()) {
        if (!t->isActiveAndEnabled() || t->destroyRequested()) continue;
        // A streak shorter than 0.0001 units has no usable direction to build its width from.
        if ((t->head() - t->tail()).sqrMagnitude() < 1e-8f) continue;
        streaks_.push_back({t->head(), t->tail(), std::max(t->width, 0.001f), t->color, t->gameObject()->layer()});
    }
    particles::ForEachParticle([this](const ParticleEmitter& e, const ParticleView& p) {
        if (p.size <= 0 || p.color.a <= 0.0f) return;
        billboards_.push_back({p.position, p.size, 0, p.color, e.blend == ParticleBlend::Additive, e.gameObject()->layer()});
    });
}

void EffectRenderer::Quad(Vector3 c0, Vector3 c1, Vector3 c2, Vector3 c3, const Color& color, bool additive, bool streak) {
    // Shape coordinates: a sprite spans (-1..1)^2 and fades toward its rim; a streak has x = 0
    // so that only its width is softened, and it fades from the head (c0, c1) to the tail.
    struct Corner { Vector3 p; float sx, sy, alpha; };
    float tail = streak ? 0.0f : color.a;
    const Corner k[4] = {
        {c0, streak ? 0.0f : -1.0f, streak ? -1.0f : 1.0f, color.a},
        {c1, streak ? 0.0f : 1.0f, 1.0f, color.a},
        {c2, streak ? 0.0f : 1.0f, streak ? 1.0f : -1.0f, tail},
        {c3, streak ? 0.0f : -1.0f, -1.0f, tail},
    };
    const float add = additive ? 1.0f : 0.0f;
    // Two triangles that share the diagonal c0 to c2, so the corners must be passed in order
    // around the quad.
    for (int i : {0, 1, 2, 0, 2, 3})
        vertices_.push_back({k[i].p.x, k[i].p.y, k[i].p.z, k[i].sx, k[i].sy, color.r, color.g, color.b, k[i].alpha, add});
}

int EffectRenderer::Draw(const EffectView& view, uint32_t mask) {
    vertices_.clear();
    // Camera axes in world space: rows of the view matrix.
    Vector3 right{view.view.at(0, 0), view.view.at(0, 1), view.view.at(0, 2)};
    Vector3 up{view.view.at(1, 0), view.view.at(1, 1), view.view.at(1, 2)};
    for (const Streak& s : streaks_) {
        if (!((mask >> s.layer) & 1u)) continue;
        Vector3 axis = s.head - s.tail;
        Vector3 mid = (s.head + s.tail) * 0.5f;
        // Perpendicular to both the streak and the line from the eye, so the ribbon shows its full
        // width to the camera. Normalised, its squared length is about 1, or 0 when the cross
        // product vanishes; 0.5 tells the two apart.
        Vector3 side = Vector3::Cross(axis, mid - view.eye).normalized();
        if (side.sqrMagnitude() < 0.5f) side = right;  // looking straight down the streak
        Vector3 h = side * (s.width * 0.5f);
        Quad(s.head - h, s.head + h, s.tail + h, s.tail - h, s.color, true, true);
    }
    // Indices are sorted instead of the billboards, which leaves the collected list as it was for
    // the next camera.
    order_.clear();
    for (uint32_t i = 0; i < billboards_.size(); ++i)
        if ((mask >> billboards_[i].layer) & 1u) order_.push_back(i);
    // Covering sprites (smoke, blood) blend in order far to near.
    std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
        return (billboards_[a].position - view.eye).sqrMagnitude() > (billboards_[b].position - view.eye).sqrMagnitude();
    });
    for (uint32_t i : order_) {
        const Billboard& b = billboards_[i];
        float r = b.rotation * Mathf::Deg2Rad;
        float c = std::cos(r), s = std::sin(r);
        // The camera's axes turned by the sprite's rotation and scaled to half its size: at 90
        // degrees ax points along up and ay along minus right.
        Vector3 ax = (right * c + up * s) * (b.size * 0.5f);
        Vector3 ay = (up * c - right * s) * (b.size * 0.5f);
        Quad(b.position - ax + ay, b.position + ax + ay, b.position + ax - ay, b.position - ax - ay, b.color, b.additive, false);
    }
    // Nothing passed the mask, so return before touching any GL state.
    if (vertices_.empty()) return 0;

    UploadStream(vbo_, vertices_.data(), vertices_.size() * sizeof(Vertex), capacity_);
    glUseProgram(program_);
    glUniformMatrix4fv(Uniform(program_, "uViewProj"), 1, GL_FALSE, view.viewProj.m);
    glUniform3f(Uniform(program_, "uCameraPos"), view.eye.x, view.eye.y, view.eye.z);
    const Color& fc = view.settings.fogColor;
    glUniform3f(Uniform(program_, "uFogColor"), fc.r, fc.g, fc.b);
    glUniform1f(Uniform(program_, "uFogStart"), view.settings.fogStart);
    // Density 0 stands for fog switched off.
    glUniform1f(Uniform(program_, "uFogDensity"), view.settings.fog ? view.settings.fogDensity : 0.0f);
    glEnable(GL_BLEND);
    // The shader's output is added whole, and its alpha sets how much of the picture behind is
    // removed: 0 purely adds light, 1 replaces. Glowing and covering effects can therefore share
    // one draw call and keep their order.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    // Effects are tested against the depth already drawn but write none, so overlapping sprites do
    // not cut each other out. Writing is turned back on below because the mask would also block
    // later depth clears.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(vao_);
    IssueDrawArrays(0, (GLsizei)vertices_.size());
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    return 1;
}
