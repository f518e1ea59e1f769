#include "core/SaveData.h"

#include <utility>

#include "core/GameSession.h"

#ifdef __clang__
// clang cannot yet evaluate libstdc++'s std::string constructor at compile time; the constexpr
// default constructor still makes this a constant initialisation where it can.
SaveData SaveData::Instance{};
#else
constinit SaveData SaveData::Instance{};
#endif

namespace {
const bool kInSession = GameSession::Register("SaveData.Instance", [] { SaveData::Instance = SaveData(); });
}

SaveData::SaveData(int levels, int coins, std::vector<PlayerSaveableAttributes> players, bool /*music*/,
                   bool /*sound*/, float /*sensitivity*/)
    : Level(levels), Coins(coins), players(std::move(players)) {}
