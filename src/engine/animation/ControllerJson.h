// Building an AnimatorController from parsed JSON (engine side; the format is in docs/animation.md).
#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/Animation.h"

/// Reads a controller object; null with error set (naming the file and the faulty entry) when malformed.
std::shared_ptr<AnimatorController> ParseAnimatorController(const nlohmann::json& j, const std::string& name,
                                                            std::string& error);
