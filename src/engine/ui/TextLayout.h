// Text layout: rich-text runs broken into lines inside a rectangle, aligned, and turned into
// positioned glyph quads with stb_truetype metrics. Headless and renderer-free; the renderer
// draws the quads with bitmaps from FontFace::Rasterize.
#pragma once
#include <string_view>
#include <vector>

#include "engine/ui/Font.h"
#include "platform/UI.h"

namespace ui {

/// One glyph to draw.
struct GlyphQuad {
    Rect rect;                       ///< screen pixels, origin lower left (the bitmap's full box)
    const FontFace* face = nullptr;  ///< face to rasterize with (lives as long as the Font)
    int glyph = 0;                   ///< glyph index in the face
    int emPixels = 0;                ///< em size in pixels to rasterize at
    Color color;                     ///< final colour of the glyph
    bool italic = false;             ///< slant it (no italic face is loaded)
    bool fakeBold = false;           ///< thicken it (bold asked, no bold face)
    uint32_t codepoint = 0;          ///< the character
};

/// One laid-out line.
struct TextLine {
    float left = 0;       ///< x of the line start, pixels
    float baseline = 0;   ///< y of the baseline, pixels
    float width = 0;      ///< advance width without trailing spaces
    float height = 0;     ///< line height including spacing
    int firstChar = 0;    ///< index of its first character among the visible characters
    int charCount = 0;    ///< characters on the line (a dropped wrap space not counted)
};

/// What to lay out and where.
struct TextLayoutSettings {
    Rect rect;                        ///< target rectangle, screen pixels
    float unitScale = 1;              ///< pixels per canvas unit (for <size=n>)
    int fontSize = 14;                ///< em size in canvas units
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;                 ///< break lines at the rectangle's width
    bool truncate = false;            ///< drop lines that end below the rectangle (the first stays)
    float lineSpacing = 1;            ///< line height factor
    Color color = Color::white();     ///< colour of untagged text (its alpha also scales tagged text)
    bool rich = true;                 ///< honour tags
    int maxVisible = -1;              ///< characters shown; -1 all
};

/// The result.
struct TextLayoutResult {
    std::vector<GlyphQuad> glyphs;  ///< drawable glyphs in reading order
    std::vector<TextLine> lines;    ///< lines top to bottom
    float width = 0;                ///< widest line, pixels
    float height = 0;               ///< total height, pixels
};

/// Lays out text with a font (null: the default font; nothing when none can be loaded).
TextLayoutResult LayoutText(const Font* font, std::string_view text, const TextLayoutSettings& settings);

}  // namespace ui
