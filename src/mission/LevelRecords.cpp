/*
 * Ties the fields of the mission's data records to the names under which scene files store them.
 * The records nest: a Level_Data holds items, objectives and reward brackets, and a bracket holds
 * its rewards. A name given here is part of the file format, so changing one means changing the
 * scene files too.
 */
#include "mission/LevelRecords.h"

LONGSHOT_RECORD(Objectives_Info)
LONGSHOT_RECORD(ItemSpawner)
LONGSHOT_RECORD(Reward_Info)
LONGSHOT_RECORD(Reward_Data)
LONGSHOT_RECORD(Level_Data)
LONGSHOT_RECORD(GameOver)
LONGSHOT_RECORD(SFX_Objects)
LONGSHOT_RECORD(Game_Dialogues)
LONGSHOT_RECORD(rewards)

void Objectives_Info::Reflect(Reflector<Objectives_Info>& r) {
    // LevelCheck looks up "Instruction" in the raw JSON by this same spelling, so a rename has to
    // be made there as well.
    r.field("FinishPoint", &Objectives_Info::FinishPoint).field("Instruction", &Objectives_Info::Instruction);
}

void ItemSpawner::Reflect(Reflector<ItemSpawner>& r) {
    r.field("Item", &ItemSpawner::Item).field("SpawnPoint", &ItemSpawner::SpawnPoint);
}

void Reward_Info::Reflect(Reflector<Reward_Info>& r) {
    r.field("RewardType", &Reward_Info::RewardType).field("RewardAmount", &Reward_Info::RewardAmount);
}

void Reward_Data::Reflect(Reflector<Reward_Data>& r) {
    // A unit or minimum applies to the field named just before it, so the order of the chain
    // matters.
    r.field("MinTime", &Reward_Data::MinTime)
        .unit("%")
        .field("MaxTime", &Reward_Data::MaxTime)
        .unit("%")
        .field("RewardInfo", &Reward_Data::RewardInfo);
}

void Level_Data::Reflect(Reflector<Level_Data>& r) {
    // LevelCheck also reads "Objectives", "GiveReward" and "RewardLevels" by name. Minutes and
    // Seconds are added together as the countdown length, and each has a lower bound of 0.
    r.field("LevelObject", &Level_Data::LevelObject)
        .field("playerSpawnPoint", &Level_Data::playerSpawnPoint)
        .field("Items", &Level_Data::Items)
        .field("Objectives", &Level_Data::Objectives)
        .field("isTimeBased", &Level_Data::isTimeBased)
        .field("Minutes", &Level_Data::Minutes)
        .min(0)
        .unit("min")
        .field("Seconds", &Level_Data::Seconds)
        .min(0)
        .unit("s")
        .field("GiveReward", &Level_Data::GiveReward)
        .field("RewardLevels", &Level_Data::RewardLevels);
}

void GameOver::Reflect(Reflector<GameOver>& r) {
    r.field("Icon", &GameOver::Icon).field("Reason", &GameOver::Reason);
}

void SFX_Objects::Reflect(Reflector<SFX_Objects>& r) {
    r.field("BGMusicLoops", &SFX_Objects::BGMusicLoops)
        .field("LevelCompleteSFX", &SFX_Objects::LevelCompleteSFX)
        .field("LevelFailedSFX", &SFX_Objects::LevelFailedSFX)
        .field("CountDown", &SFX_Objects::CountDown);
}

void Game_Dialogues::Reflect(Reflector<Game_Dialogues>& r) {
    r.field("LevelComplete", &Game_Dialogues::LevelComplete)
        .field("FinalComplete", &Game_Dialogues::FinalComplete)
        .field("LevelFailed", &Game_Dialogues::LevelFailed)
        .field("ReasonObject", &Game_Dialogues::ReasonObject)
        .field("GameOverLogo", &Game_Dialogues::GameOverLogo)
        .field("GameOverText", &Game_Dialogues::GameOverText)
        .field("GameExit", &Game_Dialogues::GameExit)
        .field("PauseMenu", &Game_Dialogues::PauseMenu)
        .field("HelpScreen", &Game_Dialogues::HelpScreen)
        .field("LoadingScreen", &Game_Dialogues::LoadingScreen)
        .field("Timer", &Game_Dialogues::Timer)
        .field("Timer_txt", &Game_Dialogues::Timer_txt)
        .field("InstructionText", &Game_Dialogues::InstructionText);
}

void rewards::Reflect(Reflector<rewards>& r) {
    // DirectMission reads these two keys straight from the briefing file's rows, without going
    // through this record.
    r.field("headShot", &rewards::headShot).field("NormalShot", &rewards::NormalShot);
}
