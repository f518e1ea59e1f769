// The coin display of an outcome panel: what the mission paid and the new balance. It pays
// when its panel is shown.
#pragma once
#include <functional>

#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/UI.h"

/// Shows and credits the mission's coins when enabled.
class LevelCompleteCoins : public Behaviour {
public:
    Ref<Text> HeadShotText;  ///< coins earned by head shots
    Ref<Text> LevelReward;   ///< coins earned for completing the level
    Ref<Text> TotalReward;   ///< the new coin balance
    bool LevelFailed = false;  ///< this display sits on the failure panel

    void OnEnable() override;

    /// Where the mission's head-shot count comes from, when something other than the gameplay
    /// handler is to give it (tests). Without one it is the handler's Headshot (0 without a handler).
    static inline std::function<int()> HeadshotCount;

    static void Reflect(Reflector<LevelCompleteCoins>& r);
};
