// Small presentation helpers shared by screens.
#pragma once
#include <string>

#include "platform/Math.h"

class Text;

/// Static helpers; holds no game state.
class Helper {
public:
    /// Seconds of each fade of a toast (game time).
    static constexpr float kFadeSeconds = 0.3f;
    /// A toast: messageUi shows msg in textClr, fades in, stays stayDuration seconds, fades out
    /// and hides. A new toast on the same text takes over from one still running, so an older
    /// toast's end never hides the newer one.
    static void ShowMessage(Text* messageUi, const std::string& msg, Color textClr, float stayDuration);
};
