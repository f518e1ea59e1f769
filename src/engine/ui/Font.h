// TrueType faces behind the "font" asset: metrics for text layout and glyph bitmaps for the
// renderer. stb_truetype stays inside Font.cpp.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/UI.h"

namespace ui {

/// A glyph's coverage bitmap: one byte per pixel, rows from the top.
struct GlyphBitmap {
    int width = 0, height = 0;       ///< pixels
    int xOffset = 0, yOffset = 0;    ///< top-left corner relative to the pen on the baseline (y down)
    std::vector<unsigned char> pixels;
};

/// One loaded TrueType face.
class FontFace {
public:
    /// Parses TTF bytes; null (with error set) when they are not a font.
    static std::shared_ptr<FontFace> FromBytes(std::vector<unsigned char> bytes, std::string& error);
    ~FontFace();
    /// Scale from font units to pixels for an em size in pixels.
    float ScaleForEm(float pixels) const;
    /// Ascent, descent (negative) and line gap in font units.
    void VerticalMetrics(int& ascent, int& descent, int& lineGap) const;
    /// Glyph index of a code point (0 when the face lacks it).
    int GlyphIndex(uint32_t codepoint) const;
    /// Advance width of a glyph in font units.
    int Advance(int glyph) const;
    /// Kerning between two glyphs in font units.
    int Kerning(int glyphA, int glyphB) const;
    /// Bounding box of a glyph at a scale, pixels relative to the pen (y down, as stb reports).
    void GlyphBox(int glyph, float scale, int& x0, int& y0, int& x1, int& y1) const;
    /// Renders a glyph at an em size in pixels.
    GlyphBitmap Rasterize(int glyph, float emPixels) const;
    /// Unique id of the face for renderer caches.
    uint32_t id() const { return id_; }

private:
    FontFace() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint32_t id_ = 0;
};

}  // namespace ui

/// The faces of a font asset (engine side).
struct ui::FontFaces {
    std::shared_ptr<FontFace> regular;  ///< always present
    std::shared_ptr<FontFace> bold;     ///< null when the font has no bold face
};

namespace ui {
/// The shipped font fonts/DejaVuSans.ttf (null with an error logged when it cannot be read).
std::shared_ptr<const Font> DefaultFont();
/// Loads a font from content/ (not cached; the asset loader caches).
std::shared_ptr<const Font> LoadFont(const std::string& path, std::string& error);
}  // namespace ui
