// Built-in procedural sprites and the "sprite" asset loader.
#pragma once
#include <memory>
#include <string_view>

#include "platform/UI.h"

namespace ui {

/// A built-in sprite by name without the "builtin:" prefix ("white", "circle", "ring",
/// "scope_overlay"); null for an unknown name. Each is generated once and shared.
std::shared_ptr<const Sprite> BuiltinSprite(std::string_view name);

}  // namespace ui
