/*
 * Keeps a bit per panel in holders_, so the scale stays 0 until the last bit is cleared and
 * resumeScale_ is applied.
 */
#include "gameplay/TimeHold.h"

#include "core/GameSession.h"
#include "platform/Time.h"

namespace {
const bool kInSession = GameSession::Register("TimeHold", [] { TimeHold::Reset(); });
}

void TimeHold::Stop(Holder who) {
    // Saved by the first holder only; a second Stop would save the 0 already set, and Release
    // would bring back 0.
    if (holders_ == 0) resumeScale_ = Time::timeScale();
    holders_ |= who;
    Time::SetTimeScale(0.0f);
}

void TimeHold::Release(Holder who) {
    if ((holders_ & who) == 0) {
        if (holders_ == 0) Time::SetTimeScale(1.0f);
        return;
    }
    holders_ &= ~static_cast<unsigned>(who);
    if (holders_ == 0) Time::SetTimeScale(resumeScale_);
}

void TimeHold::SetScale(float scale) {
    if (holders_ != 0)
        resumeScale_ = scale;
    else
        Time::SetTimeScale(scale);
}

void TimeHold::Reset() {
    holders_ = 0;
    resumeScale_ = 1.0f;
}
