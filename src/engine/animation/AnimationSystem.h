// Every live Animator and ClipPlayer, for the frame loop and the renderer's posers.
#pragma once
#include <vector>

class Animator;
class ClipPlayer;

namespace animation {
/// Every Animator that exists (active or not, enabled or not), in creation order.
const std::vector<Animator*>& AllAnimators();
/// Every ClipPlayer that exists, in creation order.
const std::vector<ClipPlayer*>& AllClipPlayers();
/// Advances every active and enabled animator and clip player by dt seconds of game time.
void AdvanceAll(float dt);
}  // namespace animation

namespace animation {
/// The registry itself; components add and remove themselves in their constructor and destructor.
std::vector<Animator*>& MutableAnimators();
/// The clip player registry.
std::vector<ClipPlayer*>& MutableClipPlayers();
}  // namespace animation

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace animation {
/// The scenario check "expectAnimatorState": nothing when it holds, else what was seen.
std::optional<std::string> CheckAnimatorState(const nlohmann::json& step);
}  // namespace animation
