// What the renderer draws for the UI: every canvas walked in draw order and turned into
// draw items with their final screen geometry, colours, sprites and glyph quads. The renderer
// only uploads sprites, rasterizes glyphs (FontFace::Rasterize) and draws triangles.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ui/TextLayout.h"
#include "platform/UI.h"

namespace ui {

/// A corner of an image triangle.
struct UIVertex {
    Vector2 position;  ///< screen pixels, origin lower left
    Vector2 uv;        ///< texture coordinate; (0, 0) is the image's first (top) row, left pixel
};

/// One thing to draw, back to front.
struct UIDrawItem {
    enum class Kind { Image, Text };
    Kind kind = Kind::Image;                  ///< what it is
    uint64_t id = 0;                          ///< instance id of the graphic (stable, for caches)
    int canvasSortOrder = 0;                  ///< sort order of its canvas
    Rect rect;                                ///< screen pixels (after preserveAspect, before rotation)
    Vector2 pivot;                            ///< rotation centre, pixels
    float rotation = 0;                       ///< degrees counter-clockwise (already in the triangles)
    Color color;                              ///< colour x control tint x group alpha
    std::shared_ptr<const Sprite> sprite;     ///< image: the picture; null draws flat colour
    std::vector<UIVertex> triangles;          ///< image: three vertices per triangle, fill applied
    std::shared_ptr<const TextLayoutResult> text;  ///< text: glyph quads with final colours
};

/// Lays out every active canvas and lists what to draw, back to front. Fully transparent
/// items are left out.
void CollectUIDrawItems(std::vector<UIDrawItem>& out);

/// Writes the triangles of an image rectangle with a fill into out (replacing its contents).
void ImageTrianglesInto(std::vector<UIVertex>& out, const Rect& rect, ImageType type, FillMethod method, int origin,
                        float amount, bool clockwise);
/// Triangles of an image rectangle with a fill (as ImageTrianglesInto; for tests).
std::vector<UIVertex> ImageTriangles(const Rect& rect, ImageType type, FillMethod method, int origin, float amount,
                                     bool clockwise);

}  // namespace ui
