/*
 * Turns the UI draw items collected for a frame into textured triangles and submits them in as few
 * draw calls as their order allows. Draw walks the items in sequence; TextureFor and GlyphFor find
 * or upload what each one samples, Use ends the running batch when texture or mode changes, and
 * Flush sends the queued vertices. Glyphs share one atlas texture packed in shelves, while sprites
 * have a texture each, cached by address. Init must succeed before Draw, and a GL context must be
 * current for both, as for Shutdown.
 */
#include "engine/render/UIRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/render/GL.h"
#include "engine/render/Shaders.h"
#include "engine/ui/Font.h"
#include "engine/ui/Sprites.h"
#include "platform/Debug.h"

namespace {
// Each glyph takes two more texels than its bitmap in both directions, so a 10 by 12 bitmap uses a
// 12 by 14 cell.
constexpr int kGlyphPad = 1;  // empty texels around each glyph so linear filtering never bleeds
}

bool UIRenderer::Init(std::string& error) {
    program_ = BuildProgram("ui", kUIVertexShader, kUIFragmentShader, error);
    if (!program_) return false;
    glGenBuffers(1, &vbo_);
    // The attribute sizes 2, 2 and 4 passed below add up to these eight floats, so a new Vertex
    // field has to change both.
    static_assert(sizeof(Vertex) == 8 * sizeof(float), "position, uv, colour");
    vao_ = MakeFloatVertexArray(vbo_, {2, 2, 4});

    // One white texel stands in for an image without a usable sprite, so that such items go
    // through the same path as textured ones.
    const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    SetTextureSampling(GL_NEAREST, GL_NEAREST);

    glGenTextures(1, &atlas_);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    SetTextureSampling(GL_LINEAR, GL_LINEAR);
    // Storage allocated from a null pointer has undefined texels, which would show in the padding
    // around glyphs.
    ClearAtlas();
    items_.reserve(256);
    vertices_.reserve(6 * 1024);
    return true;
}

// Call it while the GL context still exists. Names are zeroed at the end, and GL ignores deletes
// of name 0.
void UIRenderer::Shutdown() {
    for (auto& [k, t] : sprites_)
        if (t.texture) glDeleteTextures(1, &t.texture);
    sprites_.clear();
    glDeleteTextures(1, &white_);
    glDeleteTextures(1, &atlas_);
    glDeleteProgram(program_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteBuffers(1, &vbo_);
    program_ = vao_ = vbo_ = white_ = atlas_ = 0;
}

// Every Glyph pointer handed out earlier dangles after this, and queued text quads lose their
// texels, so flush them before calling it.
void UIRenderer::ClearAtlas() {
    std::vector<unsigned char> zero((size_t)kAtlasSize * kAtlasSize, 0);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kAtlasSize, kAtlasSize, GL_RED, GL_UNSIGNED_BYTE, zero.data());
    glyphs_.clear();
    shelfX_ = shelfY_ = shelfHeight_ = 0;
}

// Returns a texture that can be drawn at once, falling back to white_. The upload happens on first
// use and again when the sprite's image is replaced.
GLuint UIRenderer::TextureFor(const std::shared_ptr<const Sprite>& sprite) {
    if (!sprite || !sprite->image || sprite->image->width <= 0 || sprite->image->height <= 0) return white_;
    auto it = sprites_.find(sprite.get());
    // The key is a bare address that a new sprite may reuse after the old one is freed. Comparing
    // the live image catches that, since an expired weak pointer locks to null and cannot match.
    if (it != sprites_.end() && it->second.image.lock() == sprite->image) return it->second.texture ? it->second.texture : white_;
    // A sprite loaded in a run without a renderer holds its size only: its pixels come now.
    const std::shared_ptr<const ImageData> pixels = ui::SpritePixels(*sprite);
    // RGBA needs four bytes a pixel, so 64 by 32 must give exactly 8192; a shorter buffer would
    // make the upload read past its end.
    if (!pixels || pixels->width <= 0 || pixels->rgba.size() != (size_t)pixels->width * pixels->height * 4) {
        // Remembered with no texture, so the error is logged once, not every frame.
        Debug::LogError("sprite \"" + sprite->name + "\" has a broken image; drawn flat");
        if (it != sprites_.end() && it->second.texture) glDeleteTextures(1, &it->second.texture);
        sprites_[sprite.get()] = {sprite->image, 0};
        return white_;
    }
    const ImageData& img = *pixels;
    SpriteTexture t;
    // A changed image goes into the existing texture object, so the old name is not leaked.
    if (it != sprites_.end() && it->second.texture) t.texture = it->second.texture;
    else glGenTextures(1, &t.texture);
    t.image = sprite->image;
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Rows go up top first, so the image's first row sits at v = 0 as the draw items expect.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    SetTextureSampling(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
    sprites_[sprite.get()] = t;
    return t.texture;
}

const UIRenderer::Glyph* UIRenderer::GlyphFor(const ui::GlyphQuad& q) {
    if (!q.face) return nullptr;
    // The size fills the low 12 bits, the glyph index starts at bit 12 and the face id at bit 40.
    // Glyph 5 at 24 pixels gives 5 * 4096 + 24 = 20504 below the face bits.
    uint64_t key = ((uint64_t)q.face->id() << 40) ^ ((uint64_t)(uint32_t)q.glyph << 12) ^ (uint64_t)std::clamp(q.emPixels, 0, 4095);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return &it->second;
    ui::GlyphBitmap bmp = q.face->Rasterize(q.glyph, (float)q.emPixels);
    // A glyph without pixels, such as a space, is cached as empty, so it is not rasterized again
    // and Draw skips it.
    Glyph g{0, 0, 0, 0, true};
    if (bmp.width > 0 && bmp.height > 0) {
        // With padding, a bitmap over 1022 texels wide or high cannot fit even a cleared atlas.
        if (bmp.width + 2 * kGlyphPad > kAtlasSize || bmp.height + 2 * kGlyphPad > kAtlasSize) return nullptr;
        // Glyphs fill a shelf from left to right. At shelfX_ 1000 a 30 texel bitmap would end at
        // 1032, past 1024, so a new shelf starts above the tallest cell of this one.
        if (shelfX_ + bmp.width + 2 * kGlyphPad > kAtlasSize) {
            shelfX_ = 0;
            shelfY_ += shelfHeight_;
            shelfHeight_ = 0;
        }
        if (shelfY_ + bmp.height + 2 * kGlyphPad > kAtlasSize) {
            // Full: start over. Quads already queued point into the old atlas, so draw them first.
            Flush();
            ClearAtlas();
        }
        int x = shelfX_ + kGlyphPad, y = shelfY_ + kGlyphPad;
        glBindTexture(GL_TEXTURE_2D, atlas_);
        // Glyph rows are tightly packed bytes. With the default alignment of 4, a 13 texel row
        // would be read as 16 and the glyph would come out sheared.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, bmp.width, bmp.height, GL_RED, GL_UNSIGNED_BYTE, bmp.pixels.data());
        batchTexture_ = 0;  // the texture binding changed under the batch
        shelfX_ += bmp.width + 2 * kGlyphPad;
        shelfHeight_ = std::max(shelfHeight_, bmp.height + 2 * kGlyphPad);
        const float s = 1.0f / kAtlasSize;
        g = {x * s, y * s, (x + bmp.width) * s, (y + bmp.height) * s, false};
    }
    // Map growth leaves element addresses alone, so the pointer holds until the atlas is next
    // cleared, which a later GlyphFor call may do.
    return &glyphs_.emplace(key, g).first->second;
}

void UIRenderer::Flush() {
    if (vertices_.empty()) return;
    UploadStream(vbo_, vertices_.data(), vertices_.size() * sizeof(Vertex), capacity_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, batchMode_ == 1 ? atlas_ : batchTexture_);
    glUniform1i(Uniform(program_, "uMode"), batchMode_);
    glBindVertexArray(vao_);
    IssueDrawArrays(0, (GLsizei)vertices_.size());
    ++drawCalls_;
    vertices_.clear();
}

// Call it before queueing vertices. The flush comes before the new values are stored because Flush
// draws with the stored ones.
void UIRenderer::Use(GLuint texture, int mode) {
    if (texture == batchTexture_ && mode == batchMode_) return;
    Flush();
    batchTexture_ = texture;
    batchMode_ = mode;
}

int UIRenderer::Draw(int width, int height) {
    ++frame_;
    drawCalls_ = 0;
    items_.clear();
    ui::CollectUIDrawItems(items_);
    // The sweep sits before the early return, so textures of freed images go even while no UI is
    // shown. At 60 frames a second it runs every ten seconds.
    if (frame_ % 600 == 0)
        for (auto it = sprites_.begin(); it != sprites_.end();) {
            if (it->second.image.expired()) {
                if (it->second.texture) glDeleteTextures(1, &it->second.texture);
                it = sprites_.erase(it);
            } else {
                ++it;
            }
        }
    if (items_.empty()) return 0;

    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up: 0.5 over 0.5 gives 0.75, where the
    // colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glUniform2f(Uniform(program_, "uScreen"), (float)width, (float)height);
    glUniform1i(Uniform(program_, "uTexture"), 0);
    batchTexture_ = 0;
    // No caller passes mode -1, so the first Use of the frame always stores its own state.
    batchMode_ = -1;
    for (const ui::UIDrawItem& item : items_) {
        if (item.kind == ui::UIDrawItem::Kind::Image) {
            Use(TextureFor(item.sprite), 0);
            const Color& c = item.color;
            for (const ui::UIVertex& v : item.triangles)
                vertices_.push_back({v.position.x, v.position.y, v.uv.x, v.uv.y, c.r, c.g, c.b, c.a});
        } else if (item.text) {
            for (const ui::GlyphQuad& q : item.text->glyphs) {
                // Look the glyph up before queueing its quad, since the lookup may flush and clear
                // the atlas.
                const Glyph* g = GlyphFor(q);
                if (!g || g->empty) continue;
                Use(atlas_, 1);
                const Rect& r = q.rect;
                // A slanted face is not shipped: shear the quad instead.
                float slant = q.italic ? r.height * 0.2f : 0.0f;
                int passes = q.fakeBold ? 2 : 1;
                // Fake bold draws the glyph twice, the second time moved right: 2 pixels at size
                // 48, and never less than 1.
                float boldShift = std::max(1.0f, q.emPixels / 24.0f);
                for (int pass = 0; pass < passes; ++pass) {
                    float dx = pass * boldShift;
                    Vertex a{r.x + dx, r.y, g->u0, g->v1, q.color.r, q.color.g, q.color.b, q.color.a};
                    Vertex b{r.x + r.width + dx, r.y, g->u1, g->v1, q.color.r, q.color.g, q.color.b, q.color.a};
                    // The top edge moves right by the slant and takes v0, the bitmap's first row;
                    // y grows upwards here.
                    Vertex c{r.x + r.width + slant + dx, r.y + r.height, g->u1, g->v0, q.color.r, q.color.g, q.color.b, q.color.a};
                    Vertex d{r.x + slant + dx, r.y + r.height, g->u0, g->v0, q.color.r, q.color.g, q.color.b, q.color.a};
                    for (const Vertex& v : {a, b, c, a, c, d}) vertices_.push_back(v);
                }
            }
        }
    }
    Flush();
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    return drawCalls_;
}
