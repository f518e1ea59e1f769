// Which offer asked for the rewarded video on display. The ad service plays one video at a
// time and its "watched to the end" event names no asker, so the offer that asked last holds
// the claim: when the event comes, every offer hears it and only the claimant pays.
#pragma once

class Behaviour;

namespace RewardedVideoClaim {
/// The asker's video is the next one to be watched.
void Claim(const Behaviour& asker);
/// True when who holds the claim; the claim is used up then, so one video pays once.
bool Redeem(const Behaviour& who);
}  // namespace RewardedVideoClaim
