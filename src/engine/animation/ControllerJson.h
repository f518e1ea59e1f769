// Building an AnimatorController from parsed JSON (engine side; the format is in docs/animation.md).
#pragma once
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/Animation.h"

/// Most parameters, states, transitions, or conditions of one transition, in a controller: the
/// largest one we ship has a dozen, and a list beyond this is a generator gone wrong.
constexpr size_t kMaxControllerEntries = 1000;

/// Reads a controller object; null with error set (naming the file and the faulty entry) when malformed.
std::shared_ptr<AnimatorController> ParseAnimatorController(const nlohmann::json& j, const std::string& name,
                                                            std::string& error);
