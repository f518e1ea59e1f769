// The game session: one reset brings the process-wide state of core back to a new run's.
#include <gtest/gtest.h>

#include "core/CoreTestSupport.h"
#include "core/GameSession.h"
#include "core/SaveData.h"

namespace {

using GameSessionTest = DataFolderTest;

TEST_F(GameSessionTest, ResetGivesAFreshSaveRecordAndAnUnloadedGame) {
    // What a run leaves behind once it has loaded and played.
    SaveData::Instance.Level = 9;
    SaveData::Instance.Coins = 4200;
    SaveData::Instance.players.resize(3);
    SaveData::Instance.hashOfSaveData = "abc";
    SaveData::Instance._music = false;
    SaveData::Instance._sensitivity = 0.5f;
    GameManager::Instance().Initialized = true;

    GameSession::Reset();
    EXPECT_EQ(SaveData::Instance, SaveData());
    EXPECT_FALSE(GameManager::Instance().Initialized) << "the next scene entry must load the save file again";
}

TEST_F(GameSessionTest, AnEmptyResetIsRefusedWithAnError) {
    LogRecorder log;
    EXPECT_FALSE(GameSession::Register("Nothing", {}));
    EXPECT_EQ(log.Count(LogLevel::Error, "GameSession: Nothing registered without a reset"), 1) << log.Dump();
    GameSession::Reset();  // and the refused entry is not called
}

}  // namespace
