// Built-in procedural sprites and the "sprite" asset loader.
#pragma once
#include <memory>
#include <string_view>

#include "platform/UI.h"

namespace ui {

/// A built-in sprite by name without the "builtin:" prefix ("white", "circle", "ring",
/// "scope_overlay", "scope_reticle", "crosshair"); null for an unknown name. Each is generated
/// once and shared.
std::shared_ptr<const Sprite> BuiltinSprite(std::string_view name);

/// The pixels of a sprite for drawing. A run without a renderer loads a content picture's size
/// only (decoding a large card costs milliseconds at start-up that nobody sees); a renderer in the
/// same process decodes such a picture here, when it first draws it. Null when there are none.
std::shared_ptr<const ImageData> SpritePixels(const Sprite& sprite);

/// Layout of "scope_reticle": the whole scoped view, width:height 10:3 so that drawn at the
/// screen's height it covers any phone's width. Lengths are in units of half the image height
/// from its centre (the lens is a circle of radius kScopeLens there); lens-relative numbers are
/// fractions of the lens radius.
inline constexpr int kScopeReticleWidth = 2000;
inline constexpr int kScopeReticleHeight = 600;
inline constexpr float kScopeLens = 0.96f;
inline constexpr int kScopeDots = 5;              ///< mil dots on each arm of the cross
inline constexpr float kScopeDotSpacing = 0.09f;  ///< between dots, of the lens radius
inline constexpr float kScopePostStart = 0.56f;   ///< where the thick posts begin, of the lens radius
/// Gap round the centre of "crosshair" (64 x 64), in units of half its size.
inline constexpr float kCrosshairGap = 0.22f;

}  // namespace ui
