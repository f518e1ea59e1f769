// Materials: designer JSON to a surface description, and the "material" asset loader.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/Assets.h"
#include "engine/core/Json.h"
#include "engine/render/MaterialJson.h"
#include "platform/Application.h"

namespace {
// Returns -1 for anything that is not a hex digit. The cast to unsigned char matters because
// tolower is undefined for negative char values.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = (char)std::tolower((unsigned char)c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Both limits are inclusive, and out is written only on success, so a rejected value leaves the
// caller's default in place. The finite test is needed besides the range test because NaN compares
// false against both limits.
bool ReadNumber(const nlohmann::json& j, const char* key, float lo, float hi, float& out, std::string& error) {
    if (!j.is_number()) {
        error = std::string("\"") + key + "\" must be a number";
        return false;
    }
    float v = j.get<float>();
    if (!std::isfinite(v) || v < lo || v > hi) {
        error = std::string("\"") + key + "\" must lie in " + std::to_string(lo) + ".." + std::to_string(hi);
        return false;
    }
    out = v;
    return true;
}

bool ReadBool(const nlohmann::json& j, const char* key, bool& out, std::string& error) {
    if (!j.is_boolean()) {
        error = std::string("\"") + key + "\" must be true or false";
        return false;
    }
    out = j.get<bool>();
    return true;
}
}  // namespace

// Writes out only once the whole colour has been read; on failure the caller keeps its old value.
bool ParseColorJson(const nlohmann::json& j, Color& out, std::string& error) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            float c[4] = {0, 0, 0, 1};
            bool ok = true;
            // Each step reads the two digits after position i, and i / 2 is the channel. "#ff8000"
            // runs for i = 0, 2, 4 and gives 1, 128/255 (about 0.502) and 0; alpha keeps its
            // preset 1 unless the nine-character form adds a fourth pair.
            for (size_t i = 0; i + 1 < s.size(); i += 2) {
                int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
                if (hi < 0 || lo < 0) ok = false;
                else c[i / 2] = (hi * 16 + lo) / 255.0f;
            }
            if (ok) {
                out = {c[0], c[1], c[2], c[3]};
                return true;
            }
        }
        error = "colour \"" + s + "\" is not #rrggbb or #rrggbbaa";
        return false;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        float c[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) {
                error = "colour components must be numbers";
                return false;
            }
            // Out-of-range components are clamped rather than refused, so [2, 0.5, 0] reads as 1,
            // 0.5, 0.
            c[i] = Mathf::Clamp01(j[i].get<float>());
        }
        out = {c[0], c[1], c[2], c[3]};
        return true;
    }
    error = "a colour is [r,g,b], [r,g,b,a] or \"#rrggbb\"";
    return false;
}

// Starts from a default Material and overwrites the members present, so an empty object is valid.
// The first bad member ends the parse with null, and the partly filled material is dropped.
std::shared_ptr<Material> ParseMaterialJson(const nlohmann::json& j, std::string& error) {
    if (!j.is_object()) {
        error = "a material must be a JSON object";
        return nullptr;
    }
    auto m = std::make_shared<Material>();
    for (const auto& [key, v] : j.items()) {
        bool ok = true;
        if (key == "name") {
            ok = v.is_string();
            if (ok) m->name = v.get<std::string>();
            else error = "\"name\" must be a text";
        } else if (key == "pattern") {
            int64_t value = 0;
            std::string n = v.is_string() ? v.get<std::string>() : "";
            // Designers write "camouflage" as often as "Camouflage".
            if (!n.empty()) n[0] = (char)std::toupper((unsigned char)n[0]);
            // Only the first letter's case is forgiven; the rest must match the enum name as
            // Lookup expects it. A value that is not a string arrives here as empty text and is
            // refused.
            ok = !n.empty() && EnumOf<MaterialPattern>().Lookup(n, value);
            if (ok) m->pattern = (MaterialPattern)value;
            else error = "unknown pattern " + v.dump();
        } else if (key == "color") {
            ok = ParseColorJson(v, m->color, error);
        } else if (key == "secondColor") {
            ok = ParseColorJson(v, m->secondColor, error);
        } else if (key == "emission") {
            if (v.is_number()) {
                // A bare number makes the main colour glow at that strength (applied below,
                // once the colour is known whatever the member order).
                float s = 0;
                // Only the range check counts here; s is thrown away and the number is read again
                // after the loop.
                ok = ReadNumber(v, "emission", 0, 100, s, error);
            } else {
                ok = ParseColorJson(v, m->emission, error);
            }
        } else if (key == "scale") {
            // The lower limit keeps the scale above zero.
            ok = ReadNumber(v, "scale", 0.001f, 1000, m->scale, error);
        } else if (key == "roughness") {
            ok = ReadNumber(v, "roughness", 0, 1, m->roughness, error);
        } else if (key == "doubleSided") {
            ok = ReadBool(v, "doubleSided", m->doubleSided, error);
        } else if (key == "unlit") {
            ok = ReadBool(v, "unlit", m->unlit, error);
        } else if (key == "comment" || key.rfind('_', 0) == 0) {
            // Notes for designers.
        } else {
            // Unknown members are errors, so a misspelt name is reported instead of silently
            // leaving a default.
            error = "unknown material member \"" + key + "\"";
            ok = false;
        }
        if (!ok) return nullptr;
    }
    // Runs after the loop because "color" may be visited after "emission". The products are not
    // clamped: colour (0.5, 0.25, 0) with emission 4 gives (2, 1, 0), brighter than a colour array
    // could express.
    if (j.contains("emission") && j["emission"].is_number()) {
        float s = j["emission"].get<float>();
        m->emission = {m->color.r * s, m->color.g * s, m->color.b * s, 1};
    }
    return m;
}

std::shared_ptr<const Material> Material::Solid(Color c, std::string name) {
    auto m = std::make_shared<Material>();
    m->name = std::move(name);
    m->color = c;
    return m;
}

std::shared_ptr<const Material> Material::FromJson(const std::string& text, std::string& error) {
    std::string why;
    auto j = ParseContentJson(text, why);
    if (!j) {
        error = "not valid JSON (" + why + ")";
        return nullptr;
    }
    return ParseMaterialJson(*j, error);
}

// Tries the forms in turn: an inline object, then a string starting with '#' as a plain colour,
// then any other string as a file name. Each failure returns null with error set.
std::shared_ptr<const Material> LoadMaterialAsset(const nlohmann::json& value, std::string& error) {
    if (value.is_object()) return ParseMaterialJson(value, error);
    if (!value.is_string()) {
        error = "a material is an object, a colour or a name under content/materials/";
        return nullptr;
    }
    std::string s = value.get<std::string>();
    if (!s.empty() && s[0] == '#') {
        Color c;
        if (!ParseColorJson(value, c, error)) return nullptr;
        // The colour text itself becomes the material's name.
        return Material::Solid(c, s);
    }
    std::string path = s;
    // A bare name gets the folder and a name with a slash is kept as a path, so "brick_red" and
    // "materials/brick_red.json" both end up at the same file.
    if (path.find('/') == std::string::npos) path = "materials/" + path;
    // The length test must come first: for a path shorter than five characters the subtraction
    // would wrap around and substr would throw.
    if (path.size() < 5 || path.substr(path.size() - 5) != ".json") path += ".json";
    auto text = Resources::LoadText(path);
    if (!text) {
        error = "cannot read material \"" + path + "\"";
        return nullptr;
    }
    auto m = Material::FromJson(*text, error);
    if (!m) {
        // Puts the path in front of the reason FromJson left in error, so a message names the file
        // at fault.
        error = "material \"" + path + "\": " + error;
        return nullptr;
    }
    // A name given in the file wins; otherwise the reference as written is used, such as
    // "brick_red" without folder or extension. Casting const away is sound because
    // ParseMaterialJson created the object as a non-const Material.
    if (m->name.empty()) std::const_pointer_cast<Material>(m)->name = s;
    return m;
}

namespace {
// The initialiser of this constant performs the registration during static initialisation. The
// loader interface returns shared_ptr<void>, which a pointer to const cannot convert to, hence the
// cast; a null result stays null.
const bool registered = RegisterAssetLoader("material", [](const nlohmann::json& v, std::string& error) -> std::shared_ptr<void> {
    return std::const_pointer_cast<Material>(LoadMaterialAsset(v, error));
});
}  // namespace
