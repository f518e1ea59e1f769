// The fixture of the game's own tests: the engine fixture, and a fresh game session, so every
// test starts from the state a new run of the game starts from. Header-only: only test
// programs that link the game include it.
#pragma once
#include "core/GameSession.h"
#include "support/EngineTest.h"

/// An engine test whose process-wide game state (GameManager, SaveData and the rest) is new.
class GameTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        GameSession::Reset();
    }
};
