// Draws the UI over the cameras: images with their sprites, texts from a glyph atlas (engine side).
#pragma once
#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ui/UIDraw.h"

class UIRenderer {
public:
    /// Builds the program, the white texture and the glyph atlas; false with error set on failure.
    bool Init(std::string& error);
    /// Frees the GL objects.
    void Shutdown();
    /// Draws every canvas, back to front, over the whole screen; returns the draw calls issued.
    int Draw(int width, int height);
    /// Glyphs rasterized into the atlas since it was last cleared.
    size_t cachedGlyphs() const { return glyphs_.size(); }

private:
    struct Vertex {
        float x, y, u, v, r, g, b, a;
    };
    struct Glyph {
        float u0, v0, u1, v1;  // atlas rectangle (v0 top)
        bool empty;
    };
    struct SpriteTexture {
        std::weak_ptr<const ImageData> image;
        GLuint texture = 0;
    };
    GLuint TextureFor(const std::shared_ptr<const Sprite>& sprite);
    const Glyph* GlyphFor(const ui::GlyphQuad& q);
    void Flush();
    void Use(GLuint texture, int mode);
    void ClearAtlas();

    GLuint program_ = 0, vao_ = 0, vbo_ = 0, white_ = 0, atlas_ = 0;
    size_t capacity_ = 0;
    static constexpr int kAtlasSize = 1024;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    std::unordered_map<uint64_t, Glyph> glyphs_;
    std::unordered_map<const Sprite*, SpriteTexture> sprites_;
    std::vector<ui::UIDrawItem> items_;
    std::vector<Vertex> vertices_;
    GLuint batchTexture_ = 0;
    int batchMode_ = -1;
    int drawCalls_ = 0;
    uint64_t frame_ = 0;
};
