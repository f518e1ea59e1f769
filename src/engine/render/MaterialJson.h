// Reading materials from designer JSON (engine side, shared by the loader and the tests).
#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/Render.h"

/// A colour from [r,g,b], [r,g,b,a] (0..1) or "#rrggbb" / "#rrggbbaa"; false with error set otherwise.
bool ParseColorJson(const nlohmann::json& j, Color& out, std::string& error);
/// A material from its JSON object; null with error set when a member is unknown or malformed.
std::shared_ptr<Material> ParseMaterialJson(const nlohmann::json& j, std::string& error);
/// The loader of asset kind "material": an inline object, a colour ("#rrggbb"), a name in
/// content/materials/ ("brick_red") or a path under content/ ("materials/brick_red.json").
std::shared_ptr<const Material> LoadMaterialAsset(const nlohmann::json& value, std::string& error);
