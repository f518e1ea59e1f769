/*
 * Turns TrueType files under content/ into faces that answer metric, kerning and glyph bitmap
 * queries through stb_truetype. The "font" asset loader calls LoadFont, which reads the regular
 * face and adds a bold one if a matching file exists; DefaultFont takes the same route through the
 * asset cache. A face keeps its file bytes for life, because stb reads them on each query. Failure
 * is a null pointer with an error text, except that a bold face that fails to load is simply left
 * out.
 */
#include "engine/ui/Font.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "engine/Assets.h"
#include "platform/Debug.h"
#include "platform/Files.h"

// Static linkage keeps our copy of stb_truetype private, whoever else compiles it.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace ui {

struct FontFace::Impl {
    // The info below points into this buffer, so it must not be resized or replaced once the font
    // is initialised.
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
};

namespace {
// Starts at 1, so the 0 that id_ begins with does not denote a loaded face.
std::atomic<uint32_t> g_nextFaceId{1};

bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
    FileText file = Files::ReadRegular(path, kMaxContentFileBytes);
    if (!file.ok()) return false;
    out.assign(file.text.begin(), file.text.end());
    return !out.empty();
}

std::string BoldSibling(const std::string& path) {
    size_t dot = path.rfind('.');
    // The last dot must belong to the file name: "fonts/Sans.ttf" gives "fonts/Sans-Bold.ttf", but
    // "fonts.v2/Sans" has its dot in a directory and gives an empty string.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
    return path.substr(0, dot) + "-Bold" + path.substr(dot);
}

std::shared_ptr<FontFace> LoadFace(const std::string& contentPath, std::string& error) {
    auto abs = Resources::ResolvePath(contentPath);
    if (!abs) {
        error = "font path \"" + contentPath + "\" is outside content/";
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    if (!ReadFile(*abs, bytes)) {
        error = "cannot read font \"" + contentPath + "\"";
        return nullptr;
    }
    auto face = FontFace::FromBytes(std::move(bytes), error);
    // FromBytes knows no path, so the file is named here.
    if (!face) error = "font \"" + contentPath + "\": " + error;
    return face;
}
}  // namespace

std::shared_ptr<FontFace> FontFace::FromBytes(std::vector<unsigned char> bytes, std::string& error) {
    std::shared_ptr<FontFace> f(new FontFace());
    f->impl_ = std::make_unique<Impl>();
    f->impl_->bytes = std::move(bytes);
    const unsigned char* data = f->impl_->bytes.data();
    // stb is not told the buffer's length, so input shorter than the 12-byte font header is
    // refused before stb reads it. Index 0 takes the first font of a collection.
    int offset = f->impl_->bytes.size() >= 12 ? stbtt_GetFontOffsetForIndex(data, 0) : -1;
    if (offset < 0 || !stbtt_InitFont(&f->impl_->info, data, offset)) {
        error = "not a TrueType font";
        return nullptr;
    }
    f->id_ = g_nextFaceId++;
    return f;
}

// Defined here because the unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
FontFace::~FontFace() = default;

// At 2048 units per em and 16 pixels the scale is 1/128, so an advance of 1024 units is 8 pixels.
float FontFace::ScaleForEm(float pixels) const { return stbtt_ScaleForMappingEmToPixels(&impl_->info, pixels); }

void FontFace::VerticalMetrics(int& ascent, int& descent, int& lineGap) const {
    stbtt_GetFontVMetrics(&impl_->info, &ascent, &descent, &lineGap);
}

int FontFace::GlyphIndex(uint32_t cp) const { return stbtt_FindGlyphIndex(&impl_->info, (int)cp); }

int FontFace::Advance(int glyph) const {
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&impl_->info, glyph, &adv, &lsb);
    return adv;
}

// Order matters: a is the left glyph and b the right one.
int FontFace::Kerning(int a, int b) const { return stbtt_GetGlyphKernAdvance(&impl_->info, a, b); }

void FontFace::GlyphBox(int glyph, float scale, int& x0, int& y0, int& x1, int& y1) const {
    stbtt_GetGlyphBitmapBox(&impl_->info, glyph, scale, scale, &x0, &y0, &x1, &y1);
}

GlyphBitmap FontFace::Rasterize(int glyph, float emPixels) const {
    GlyphBitmap b;
    float scale = ScaleForEm(emPixels);
    int x0, y0, x1, y1;
    GlyphBox(glyph, scale, x0, y0, x1, y1);
    b.width = x1 - x0;
    b.height = y1 - y0;
    b.xOffset = x0;
    b.yOffset = y0;
    // Glyphs without an outline, such as the space, have an empty box and return no pixels; their
    // width comes from Advance.
    if (b.width <= 0 || b.height <= 0) {
        b.width = b.height = 0;
        return b;
    }
    b.pixels.assign((size_t)b.width * b.height, 0);
    stbtt_MakeGlyphBitmap(&impl_->info, b.pixels.data(), b.width, b.height, b.width, scale, scale, glyph);
    return b;
}

std::shared_ptr<const Font> LoadFont(const std::string& path, std::string& error) {
    auto faces = std::make_shared<FontFaces>();
    faces->regular = LoadFace(path, error);
    if (!faces->regular) return nullptr;
    std::string boldPath = BoldSibling(path), ignored;
    std::error_code notThere;
    // The error_code overload reports trouble as false instead of throwing. A missing bold file is
    // normal and leaves the caller's error untouched.
    if (!boldPath.empty())
        if (auto abs = Resources::ResolvePath(boldPath); abs && std::filesystem::is_regular_file(*abs, notThere))
            faces->bold = LoadFace(boldPath, ignored);
    return std::make_shared<Font>(path, faces);
}

std::shared_ptr<const Font> DefaultFont() {
    static constexpr const char* kPath = "fonts/DejaVuSans.ttf";
    // Loaded through the asset cache so a scene that names the same file shares the faces.
    static std::shared_ptr<const Font> font;
    // Limits the log to one message. While the font is null, later calls still try to load it.
    static bool reported = false;
    if (!font) {
        std::string error;
        auto asset = LoadAsset("font", nlohmann::json(kPath), error);
        font = std::static_pointer_cast<const Font>(asset);
        if (!font && !reported) {
            reported = true;
            Debug::LogError("UI: the default font cannot be loaded: " + error);
        }
    }
    return font;
}

namespace {
const bool kFontLoader = RegisterAssetLoader("font", [](const nlohmann::json& v, std::string& error) -> std::shared_ptr<void> {
    if (!v.is_string()) {
        error = "a font is a .ttf path under content/";
        return nullptr;
    }
    std::string path = v.get<std::string>();
    if (path == "builtin:default") path = "fonts/DejaVuSans.ttf";
    auto font = LoadFont(path, error);
    // A shared_ptr to void cannot hold a pointer to const, so const is dropped here and put back
    // by the cast in DefaultFont.
    return std::const_pointer_cast<Font>(font);
});
}  // namespace

}  // namespace ui
