/*
 * Scales an object along a cosine of real time, working from the size taken on enable each frame,
 * so swells do not compound and disabling can restore it.
 */
#include "services/panels/RewardButtonPulse.h"

#include <cmath>

#include "platform/Time.h"

LONGSHOT_COMPONENT(RewardButtonPulse)

void RewardButtonPulse::Reflect(Reflector<RewardButtonPulse>& r) {
    r.field("amount", &RewardButtonPulse::amount).range(0, 1).field("period", &RewardButtonPulse::period).above(0).unit("s");
}

void RewardButtonPulse::OnEnable() {
    rest_ = transform()->localScale();
    startedAt_ = Time::unscaledTime();
}

void RewardButtonPulse::Update() {
    if (period <= 0) return;
    // With the defaults, 0.45 s gives phase 0.5, cosine -1, swell 0.07 and a scale of 1.07 times
    // rest.
    const float phase = (Time::unscaledTime() - startedAt_) / period;
    // Starts at rest and swells first: 0 .. amount .. 0 over one beat.
    const float swell = amount * 0.5f * (1.0f - std::cos(phase * 2.0f * Mathf::PI));
    transform()->SetLocalScale(rest_ * (1.0f + swell));
}

void RewardButtonPulse::OnDisable() { transform()->SetLocalScale(rest_); }
