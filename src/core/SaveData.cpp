#include "core/SaveData.h"

#include <utility>

#include "core/GameSession.h"

constinit SaveData SaveData::Instance{};

namespace {
const bool kInSession = GameSession::Register("SaveData.Instance", [] { SaveData::Instance = SaveData(); });
}

SaveData::SaveData(int levels, int coins, std::vector<PlayerSaveableAttributes> players, bool /*music*/,
                   bool /*sound*/, float /*sensitivity*/)
    : Level(levels), Coins(coins), players(std::move(players)) {}
