#include "services/panels/RewardedVideoClaim.h"

#include <cstdint>

#include "core/GameSession.h"
#include "platform/Object.h"

namespace {
// Instance ids are never reused, so a claim left by a panel that has gone matches no one.
uint64_t g_claimant = 0;
const bool kInSession = GameSession::Register("RewardedVideoClaim", [] { g_claimant = 0; });
}  // namespace

void RewardedVideoClaim::Claim(const Behaviour& asker) { g_claimant = asker.GetInstanceID(); }

bool RewardedVideoClaim::Redeem(const Behaviour& who) {
    if (g_claimant == 0 || g_claimant != who.GetInstanceID()) return false;
    g_claimant = 0;
    return true;
}
