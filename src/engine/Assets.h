// Asset loaders by kind ("audio", "material", "sprite", "animator", "text"), used by the
// scene loader for asset fields. Systems register the loaders of their own kinds.
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

/// Builds an asset from a field value (usually a path under content/); sets error on failure.
using AssetLoader = std::function<std::shared_ptr<void>(const nlohmann::json& value, std::string& error)>;

/// Registers the loader for a kind.
bool RegisterAssetLoader(const std::string& kind, AssetLoader loader);
/// Loads (cached by path for string values); null and error set on failure.
std::shared_ptr<void> LoadAsset(const std::string& kind, const nlohmann::json& value, std::string& error);
/// Drops cached assets.
void ClearAssetCache();

struct ImageData;
/// The size of the picture at content/<path> from its header, without its pixels (rgba empty);
/// null with an error logged when it cannot be read.
std::shared_ptr<const ImageData> LoadImageSize(std::string_view path);
