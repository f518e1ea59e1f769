/*
 * Moves the options between the preferences and a plain struct, and derives the text and
 * slow-motion factors from it. A missing key reads as 0, which gives the same values as the
 * struct's defaults. The text size step is clamped on load, on save and on lookup, so the table
 * index stays in range even if a caller sets the field directly.
 */
#include "core/PlayerOptions.h"

#include <algorithm>
#include <climits>
#include <string>

#include "core/GameSession.h"
#include "core/PrefsKeys.h"
#include "platform/Debug.h"
#include "platform/Prefs.h"

namespace {
// The last out-of-range text size step warned about, so a panel that reads the options every
// frame names a bad stored value once.
int warnedTextSize = INT_MIN;
// After a session reset the same bad value is warned about again.
const bool kInSession = GameSession::Register("PlayerOptions", [] { warnedTextSize = INT_MIN; });

bool On(const char* key) { return Prefs::GetInt(key, 0) != 0; }
}  // namespace

PlayerOptions PlayerOptions::Load() {
    PlayerOptions o;
    o.breathToggle = On(PrefsKeys::BreathToggle);
    o.leftHanded = On(PrefsKeys::LeftHanded);
    o.reducedMotion = On(PrefsKeys::ReducedMotion);
    o.safeMarkers = On(PrefsKeys::SafeMarkers);
    const int stored = Prefs::GetInt(PrefsKeys::TextSize, 0);
    // With three steps, a stored 7 is used as 2. The preference itself keeps the 7 until the next
    // Save.
    o.textSize = std::clamp(stored, 0, kTextSizeSteps - 1);
    if (o.textSize != stored && warnedTextSize != stored) {
        warnedTextSize = stored;
        Debug::LogWarning("Options: the stored text size step " + std::to_string(stored) + " is not one of 0 .. " +
                          std::to_string(kTextSizeSteps - 1) + "; step " + std::to_string(o.textSize) +
                          " is used");
    }
    return o;
}

void PlayerOptions::Save() const {
    Prefs::SetInt(PrefsKeys::BreathToggle, breathToggle ? 1 : 0);
    Prefs::SetInt(PrefsKeys::LeftHanded, leftHanded ? 1 : 0);
    Prefs::SetInt(PrefsKeys::ReducedMotion, reducedMotion ? 1 : 0);
    Prefs::SetInt(PrefsKeys::TextSize, std::clamp(textSize, 0, kTextSizeSteps - 1));
    Prefs::SetInt(PrefsKeys::SafeMarkers, safeMarkers ? 1 : 0);
}

float PlayerOptions::TextScale() const { return kTextScales[std::clamp(textSize, 0, kTextSizeSteps - 1)]; }

float PlayerOptions::SlowMotionScale(float designed) const {
    if (!reducedMotion) return designed;
    // A designed 0.2 becomes 0.5, while 0.5 would give 1.25 and is capped at 1.
    return std::min(1.0f, designed * kSlowMotionPace);
}
