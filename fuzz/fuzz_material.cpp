// Material files (content/materials/*.json) and the material values a scene field may hold.
// The bytes are read as a material file is read, and, when they are JSON, given to the material
// asset loader as a field value (an inline material, a colour or a material name). A material
// that is accepted keeps the bounds its format promises.
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "FuzzHarness.h"
#include "engine/core/Json.h"
#include "engine/render/MaterialJson.h"
#include "platform/Render.h"

namespace {
bool Unit(float v) { return v >= 0 && v <= 1; }  // false for NaN too

void CheckColor(const Color& c, const char* which, bool alphaToo = true) {
    FUZZ_CHECK(Unit(c.r) && Unit(c.g) && Unit(c.b) && (!alphaToo || Unit(c.a)),
               std::string(which) + " has a component outside 0..1");
}

void CheckMaterial(const Material& m) {
    CheckColor(m.color, "color");
    CheckColor(m.secondColor, "secondColor");
    FUZZ_CHECK(m.roughness >= 0 && m.roughness <= 1, "roughness outside 0..1");
    FUZZ_CHECK(m.scale >= 0.001f && m.scale <= 1000, "scale outside 0.001..1000");
    FUZZ_CHECK(std::isfinite(m.emission.r) && std::isfinite(m.emission.g) && std::isfinite(m.emission.b) &&
                   std::isfinite(m.emission.a),
               "emission is not finite");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartEngine("material");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::Text(data, size));
    std::string error;
    if (auto m = Material::FromJson(text, error)) CheckMaterial(*m);

    std::string parseError;
    auto value = ParseJsonLimited(text, parseError);
    if (!value) return 0;
    error.clear();
    if (auto m = LoadMaterialAsset(*value, error)) CheckMaterial(*m);
    Color c;
    if (ParseColorJson(*value, c, error)) CheckColor(c, "a colour");
    return 0;
}
