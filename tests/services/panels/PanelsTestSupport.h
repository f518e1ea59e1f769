// A mediator the panel tests drive by hand: it says whether a rewarded video is ready and
// finishes the video on request, raising the completion event to every subscriber.
#pragma once
#include "services/ServicesTestSupport.h"

class ScriptedMediator : public RecordingMediator {
public:
    bool available = false;
    bool IsRewardedVideoAvailable(int) override { return available; }
    /// The player watched the video on display to the end.
    void FinishVideo() { RaiseRewardedVideoCompleted(); }
    /// How many calls were exactly this one.
    int Count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }
};
