/*
 * Looks up the current level's coin row and briefing, publishes the coins to the labels and
 * GameManager, then starts a sequence that types the text. Objective drives it all, and TypeText
 * takes its input from the message member. Labels that are not set are skipped.
 */
#include "mission/AutoType.h"

#include "core/GameManager.h"
#include "platform/Debug.h"

LONGSHOT_COMPONENT(AutoType)

void AutoType::Reflect(Reflector<AutoType>& r) {
    r.field("reward", &AutoType::reward)
        .field("Instruction", &AutoType::Instruction)
        .field("insTructionText", &AutoType::insTructionText)
        .field("LoadingText", &AutoType::LoadingText)
        .field("rewardHeadshotText", &AutoType::rewardHeadshotText)
        .field("normalRewardText", &AutoType::normalRewardText)
        .method("Objective", &AutoType::Objective);
}

namespace {
void SetText(const Ref<Text>& label, const std::string& value) {
    if (label) label->text = value;
}
}  // namespace

rewards AutoType::RewardOf(int level) {
    // Levels count from 1: with 3 rows, level 3 reads reward[2], while levels 0 and 4 fall through
    // to the zero row.
    if (level >= 1 && level <= (int)reward.size()) return reward[level - 1];
    if (warnedReward_.insert(level).second)
        Debug::LogWarning("AutoType: no reward row for level " + std::to_string(level) + " (reward holds " +
                          std::to_string(reward.size()) + " rows); the briefing shows 0 coins");
    return {};
}

std::string AutoType::InstructionOf(int level) {
    if (level >= 1 && level <= (int)Instruction.size()) return Instruction[level - 1];
    if (warnedInstruction_.insert(level).second)
        Debug::LogWarning("AutoType: no briefing for level " + std::to_string(level) + " (Instruction holds " +
                          std::to_string(Instruction.size()) + " entries); the briefing stays empty");
    return {};
}

void AutoType::Objective() {
    // Ends the old typing before the labels are cleared; finishing it afterwards could put the
    // previous briefing back.
    if (t) t.Complete();
    t = TweenHandle();
    SetText(insTructionText, "");
    SetText(LoadingText, "");

    GameManager& gm = GameManager::Instance();
    const int L = gm.CurrentLevel;
    const rewards row = RewardOf(L);
    SetText(rewardHeadshotText, std::to_string(row.headShot));
    SetText(normalRewardText, std::to_string(row.NormalShot));
    // A level with no row stores 0 here, so the previous level's coins do not carry over.
    gm.HeadShotReward = row.headShot;
    gm.LevelReward = row.NormalShot;

    // Must be set before the sequence starts, because TypeText reads it.
    message = InstructionOf(L);
    StartSequence(TypeText());
}

Sequence AutoType::TypeText() {
    if (insTructionText) t = Tween::Text(insTructionText.get(), message, kTypingSeconds);
    if (LoadingText) Tween::Text(LoadingText.get(), message, kTypingSeconds);
    co_await Wait(0.1f);
}
