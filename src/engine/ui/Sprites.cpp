#include "engine/ui/Sprites.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "engine/Assets.h"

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
    if (!img) return nullptr;
    auto sprite = std::make_shared<Sprite>();
    sprite->name = std::string(kBuiltinPrefix) + std::string(name);
    sprite->image = std::move(img);
    cache.emplace(std::string(name), sprite);
    return sprite;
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
        if (!s) error = "unknown built-in sprite \"" + path + "\" (white, circle, ring, scope_overlay)";
        return std::const_pointer_cast<Sprite>(s);
    }
    auto image = Resources::LoadImage(path);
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
