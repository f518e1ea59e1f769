// The mission briefing of the level selection: types the chosen level's objective into the
// briefing panel (and the loading screen), shows the level's two coin rewards and hands them
// to GameManager for the outcome panel.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "mission/LevelRecords.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"
#include "platform/Tween.h"
#include "platform/UI.h"

/// Types the briefing of GameManager's CurrentLevel and shows its rewards.
class AutoType : public Behaviour {
public:
    std::vector<rewards> reward;          ///< the coin table, row N-1 for level N
    std::vector<std::string> Instruction; ///< the briefing of each level, entry N-1 for level N
    Ref<Text> insTructionText;            ///< where the briefing is typed
    Ref<Text> LoadingText;                ///< the loading screen's copy of the briefing
    Ref<Text> rewardHeadshotText;         ///< coins per head shot of the level
    Ref<Text> normalRewardText;           ///< completion coins of the level

    std::string message;  ///< the briefing being typed
    TweenHandle t;        ///< the running typing of insTructionText, or none
    bool Breakit = false; ///< set by the level selection before each Objective call; not read here

    /// Seconds the briefing takes to type.
    static constexpr float kTypingSeconds = 2.0f;

    /// Finishes a briefing still typing, then types the current level's and shows its rewards.
    void Objective();
    /// Types message into both texts; keeps the first typing in t.
    Sequence TypeText();
    /// Designer fields.
    static void Reflect(Reflector<AutoType>& r);

private:
    /// Row L-1 of the coin table, or a zero row (warned once per level) when the table lacks it.
    rewards RewardOf(int level);
    /// Entry L-1 of the briefings, or empty text (warned once per level) when there is none.
    std::string InstructionOf(int level);
    std::set<int> warnedReward_, warnedInstruction_;
};
