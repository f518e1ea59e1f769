#include "core/SaveData.h"

#include <utility>

constinit SaveData SaveData::Instance{};

SaveData::SaveData(int levels, int coins, std::vector<PlayerSaveableAttributes> players, bool /*music*/,
                   bool /*sound*/, float /*sensitivity*/)
    : Level(levels), Coins(coins), players(std::move(players)) {}
