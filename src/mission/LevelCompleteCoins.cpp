/*
 * Pays out and displays a mission's coins at the moment its panel is enabled, then saves and stops
 * game time. The balance in SaveData is raised before it is displayed and saved, so both show the
 * new total. Each enabling pays again, so a panel must be activated only once per outcome.
 */
#include "mission/LevelCompleteCoins.h"

#include <string>

#include "core/GameManager.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "gameplay/Handler.h"
#include "platform/Time.h"

LONGSHOT_COMPONENT(LevelCompleteCoins)

void LevelCompleteCoins::Reflect(Reflector<LevelCompleteCoins>& r) {
    r.field("HeadShotText", &LevelCompleteCoins::HeadShotText)
        .field("LevelReward", &LevelCompleteCoins::LevelReward)
        .field("TotalReward", &LevelCompleteCoins::TotalReward)
        .field("LevelFailed", &LevelCompleteCoins::LevelFailed);
}

void LevelCompleteCoins::OnEnable() {
    GameManager& gm = GameManager::Instance();
    const int h = HeadshotCount ? HeadshotCount() : (Handler::Instance ? Handler::Instance->Headshot : 0);
    const int headShotCoins = h * gm.HeadShotReward;
    if (HeadShotText) HeadShotText->text = std::to_string(headShotCoins);
    // With 3 head shots at 10 coins and a level reward of 100, a win adds 130 and a failure 30.
    if (LevelFailed) {
        if (LevelReward) LevelReward->text = "0";
        SaveData::Instance.Coins += headShotCoins;
    } else {
        if (LevelReward) LevelReward->text = std::to_string(gm.LevelReward);
        SaveData::Instance.Coins += gm.LevelReward + headShotCoins;
    }
    if (TotalReward) TotalReward->text = std::to_string(SaveData::Instance.Coins);
    Zarn_SaveLoad::SaveProgress();
    Time::SetTimeScale(0.0f);
}
