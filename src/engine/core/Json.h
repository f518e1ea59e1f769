// JSON reading with limits, for designer data and files from disk.
#pragma once
#include <nlohmann/json.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// Deepest nesting accepted in any file we read.
constexpr int kMaxJsonDepth = 64;

/// Deepest nesting accepted in designer data: scenes, prefabs, blocks, materials, animator
/// controllers, ads.json and every other JSON file under content/.
constexpr int kContentMaxDepth = 64;
/// Largest designer file accepted, in bytes (the whole town prefab is under half a MiB).
constexpr std::size_t kContentMaxBytes = std::size_t(8) << 20;

/// The one parse for designer data: text over kContentMaxBytes, a syntax error or nesting deeper
/// than kContentMaxDepth is an error with its reason in error.
std::optional<nlohmann::json> ParseContentJson(std::string_view text, std::string& error);
/// Parses text; a syntax error or nesting deeper than maxDepth is an error (never a stack overflow).
std::optional<nlohmann::json> ParseJsonLimited(const std::string& text, std::string& error,
                                               int maxDepth = kMaxJsonDepth);
/// The same, preserving member order.
std::optional<nlohmann::ordered_json> ParseOrderedJsonLimited(const std::string& text, std::string& error,
                                                              int maxDepth = kMaxJsonDepth);
/// Reads a whole regular file of at most kMaxContentFileBytes (platform/Files.h); nothing when
/// it cannot be read or is not a regular file (a FIFO or a device is never waited on).
std::optional<std::string> ReadTextFile(const std::string& path);
/// Writes a file atomically: temporary file in the same folder, flush, fsync, rename, fsync the folder.
/// On failure the old file is untouched, the temporary file removed, and error says why.
bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error);
