#include "engine/ui/Sprites.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "engine/Assets.h"
#include "platform/Application.h"

namespace ui {
namespace {

constexpr std::string_view kBuiltinPrefix = "builtin:";

float Smooth(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Fills an image from a function of the pixel centre in [-1, 1]² (y up) giving grey and alpha.
template <class F>
std::shared_ptr<ImageData> Generate(int size, F shade) {
    auto img = std::make_shared<ImageData>();
    img->width = img->height = size;
    img->rgba.resize((size_t)size * size * 4);
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            float u = (col + 0.5f) / size * 2 - 1;
            float v = 1 - (row + 0.5f) / size * 2;
            float grey = 1, alpha = 1;
            shade(u, v, grey, alpha);
            unsigned char* p = &img->rgba[((size_t)row * size + col) * 4];
            p[0] = p[1] = p[2] = (unsigned char)std::lround(std::clamp(grey, 0.0f, 1.0f) * 255);
            p[3] = (unsigned char)std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255);
        }
    }
    return img;
}

std::shared_ptr<ImageData> MakeCircle(int size) {
    float px = 2.0f / size;
    return Generate(size, [px](float u, float v, float& g, float& a) {
        g = 1;
        a = 1 - Smooth(1 - px, 1, std::sqrt(u * u + v * v));
    });
}

std::shared_ptr<ImageData> MakeRing(int size) {
    float px = 2.0f / size;
    return Generate(size, [px](float u, float v, float& g, float& a) {
        float r = std::sqrt(u * u + v * v);
        g = 1;
        a = (1 - Smooth(1 - px, 1, r)) * Smooth(0.78f - px, 0.78f, r);
    });
}

// The rifle scope seen from behind: black outside the lens, a darkening rim inside it, and a
// duplex reticle (thick outer posts, fine centre lines, range dots).
std::shared_ptr<ImageData> MakeScopeOverlay(int size) {
    const float px = 2.0f / size;
    const float lens = 0.96f;
    return Generate(size, [=](float u, float v, float& g, float& a) {
        g = 0;
        float r = std::sqrt(u * u + v * v);
        float outside = Smooth(lens - px, lens + px, r);
        float rim = 0.55f * Smooth(lens * 0.72f, lens, r);
        float ink = 0;
        auto line = [&](float across, float along, float halfWidth, float from, float to) {
            if (std::fabs(along) < from || std::fabs(along) > to) return 0.0f;
            return 1 - Smooth(halfWidth, halfWidth + px, std::fabs(across));
        };
        ink = std::max(ink, line(v, u, 0.6f * px, 0.0f, lens));         // fine horizontal line
        ink = std::max(ink, line(u, v, 0.6f * px, 0.0f, lens));         // fine vertical line
        ink = std::max(ink, line(v, u, 3.0f * px, lens * 0.45f, lens)); // thick horizontal posts
        ink = std::max(ink, line(u, v, 3.0f * px, lens * 0.45f, lens)); // thick vertical posts
        for (int k = 1; k <= 4; ++k) {
            float d = k * lens * 0.09f;
            for (auto [du, dv] : {std::pair{d, 0.0f}, {-d, 0.0f}, {0.0f, d}, {0.0f, -d}}) {
                float dist = std::sqrt((u - du) * (u - du) + (v - dv) * (v - dv));
                ink = std::max(ink, 1 - Smooth(2.2f * px, 3.2f * px, dist));
            }
        }
        a = std::max({outside, rim, ink});
    });
}

// Fills a width x height image from a function of the pixel centre, in units of half the height
// from the image centre (y up), giving colour and alpha.
template <class F>
std::shared_ptr<ImageData> GenerateRgba(int width, int height, F shade) {
    auto img = std::make_shared<ImageData>();
    img->width = width;
    img->height = height;
    img->rgba.resize((size_t)width * height * 4);
    const float half = height * 0.5f;
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            float u = (col + 0.5f - width * 0.5f) / half;
            float v = (half - (row + 0.5f)) / half;
            float rgb[3] = {0, 0, 0}, alpha = 0;
            shade(u, v, rgb, alpha);
            unsigned char* p = &img->rgba[((size_t)row * width + col) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = (unsigned char)std::lround(std::clamp(rgb[c], 0.0f, 1.0f) * 255);
            p[3] = (unsigned char)std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255);
        }
    }
    return img;
}

// Coverage of a straight stroke: `across` is the distance from its centre line, `along` the
// position along it; drawn from `from` to `to` (both sides of the centre), anti-aliased.
float Stroke(float across, float along, float halfWidth, float from, float to, float px) {
    const float a = std::fabs(along);
    if (a < from - px || a > to + px) return 0.0f;
    const float ends = (1 - Smooth(to, to + px, a)) * Smooth(from - px, from, a);
    return ends * (1 - Smooth(halfWidth, halfWidth + px, std::fabs(across)));
}

float Dot(float u, float v, float cu, float cv, float radius, float px) {
    const float d = std::sqrt((u - cu) * (u - cu) + (v - cv) * (v - cv));
    return 1 - Smooth(radius, radius + px, d);
}

// The whole scoped view, wider than any screen so it can be drawn at the screen's height and
// centred: black outside the round lens, the lens darkening towards its rim, and a mil-dot
// reticle (fine cross, thick outer posts, five dots per arm, a red aiming dot) whose centre is
// exactly the image centre.
std::shared_ptr<ImageData> MakeScopeReticle(int width, int height) {
    const float px = 2.0f / height;
    return GenerateRgba(width, height, [=](float u, float v, float* rgb, float& a) {
        const float r = std::sqrt(u * u + v * v);
        const float lens = kScopeLens;
        const float outside = Smooth(lens - px, lens + px, r);
        const float rim = 0.7f * std::pow(Smooth(lens * 0.62f, lens, r), 1.6f);
        float ink = 0;
        ink = std::max(ink, Stroke(v, u, 0.75f * px, 0.0f, lens, px));  // fine horizontal line
        ink = std::max(ink, Stroke(u, v, 0.75f * px, 0.0f, lens, px));  // fine vertical line
        ink = std::max(ink, Stroke(v, u, 3.5f * px, kScopePostStart * lens, lens, px));  // posts
        ink = std::max(ink, Stroke(u, v, 3.5f * px, kScopePostStart * lens, lens, px));
        const bool onAxis = std::fabs(u) < 4 * px || std::fabs(v) < 4 * px;  // the dots sit on the cross
        for (int k = 1; onAxis && k <= kScopeDots; ++k) {
            const float d = k * kScopeDotSpacing * lens;
            for (auto [du, dv] : {std::pair{d, 0.0f}, {-d, 0.0f}, {0.0f, d}, {0.0f, -d}})
                ink = std::max(ink, Dot(u, v, du, dv, 3.0f * px, px));
        }
        const float aim = Dot(u, v, 0, 0, 2.4f * px, px);
        a = std::max({outside, rim, ink, aim});
        // Black everywhere but the aiming dot, which glows red over the fine cross.
        if (a > 0) {
            rgb[0] = 0.95f * aim / a;
            rgb[1] = 0.08f * aim / a;
            rgb[2] = 0.06f * aim / a;
        }
    });
}

// The plain crosshair: four white ticks round a small gap and a centre dot, each edged in dark
// so it reads over sky and stone alike.
std::shared_ptr<ImageData> MakeCrosshair(int size) {
    const float px = 2.0f / size;
    return GenerateRgba(size, size, [=](float u, float v, float* rgb, float& a) {
        float white = 0, edge = 0;
        auto mark = [&](float cover, float outline) {
            white = std::max(white, cover);
            edge = std::max(edge, outline);
        };
        for (auto [along, across] : {std::pair{u, v}, {v, u}}) {
            mark(Stroke(across, along, 1.2f * px, kCrosshairGap, 0.8f, px),
                 Stroke(across, along, 2.4f * px, kCrosshairGap - 1.2f * px, 0.8f + 1.2f * px, px));
        }
        mark(Dot(u, v, 0, 0, 1.8f * px, px), Dot(u, v, 0, 0, 3.0f * px, px));
        a = std::max(white, edge * 0.75f);
        const float grey = a > 0 ? white / a : 0;
        rgb[0] = rgb[1] = rgb[2] = grey;
    });
}

std::shared_ptr<ImageData> MakeWhite() {
    auto img = std::make_shared<ImageData>();
    img->width = img->height = 4;
    img->rgba.assign(4 * 4 * 4, 255);
    return img;
}

}  // namespace

std::shared_ptr<const Sprite> BuiltinSprite(std::string_view name) {
    static std::map<std::string, std::shared_ptr<const Sprite>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::shared_ptr<ImageData> img;
    if (name == "white") img = MakeWhite();
    else if (name == "circle") img = MakeCircle(128);
    else if (name == "ring") img = MakeRing(128);
    else if (name == "scope_overlay") img = MakeScopeOverlay(512);
    else if (name == "scope_reticle")
        img = MakeScopeReticle(kScopeReticleWidth, kScopeReticleHeight);
    else if (name == "crosshair")
        img = MakeCrosshair(64);
    if (!img) return nullptr;
    auto sprite = std::make_shared<Sprite>();
    sprite->name = std::string(kBuiltinPrefix) + std::string(name);
    sprite->image = std::move(img);
    cache.emplace(std::string(name), sprite);
    return sprite;
}

std::shared_ptr<const ImageData> SpritePixels(const Sprite& sprite) {
    if (!sprite.image) return nullptr;
    const ImageData& img = *sprite.image;
    if (!img.rgba.empty() || img.width <= 0 || img.height <= 0 || sprite.name.rfind(kBuiltinPrefix, 0) == 0)
        return sprite.image;
    auto full = Resources::LoadImage(sprite.name);
    if (full && (full->width != img.width || full->height != img.height)) full = nullptr;
    return full;
}

namespace {
const bool kSpriteLoader = RegisterAssetLoader("sprite", [](const nlohmann::json& v, std::string& error) -> std::shared_ptr<void> {
    if (!v.is_string()) {
        error = "a sprite is an image path under content/ or a \"builtin:<name>\" name";
        return nullptr;
    }
    std::string path = v.get<std::string>();
    if (path.rfind(kBuiltinPrefix, 0) == 0) {
        auto s = BuiltinSprite(std::string_view(path).substr(kBuiltinPrefix.size()));
        if (!s)
            error = "unknown built-in sprite \"" + path +
                    "\" (white, circle, ring, scope_overlay, scope_reticle, crosshair)";
        return std::const_pointer_cast<Sprite>(s);
    }
    auto image = Application::isHeadless() ? LoadImageSize(path) : Resources::LoadImage(path);
    if (!image) {
        error = "cannot load the image \"" + path + "\"";
        return nullptr;
    }
    auto sprite = std::make_shared<Sprite>();
    sprite->name = path;
    sprite->image = std::move(image);
    return sprite;
});
}  // namespace

}  // namespace ui
