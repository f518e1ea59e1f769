// longshot --prove: proves every mission winnable and each of its losses reachable, by headless
// bot games in parallel processes, and checks each outcome the way a player meets it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace prove {

struct Options {
    std::string levels;      ///< "all", or a list such as "1,4,10-12"
    int jobs = 4;            ///< games at once
    int rifle = 0;           ///< the rifle the bot plays with
    uint64_t seed = 12345;   ///< the seed of every game
    double realLimit = 300;  ///< wall-clock seconds after which a game is stopped and fails
    std::string exe;         ///< this program, started for each game
    std::string contentDir;  ///< content/, for the level files and the coin table
    std::string workDir;     ///< where each game's data folder and output go (empty: a fresh temporary one)
};

/// One outcome to prove in one level: "win" or "lose:N".
struct Proof {
    int level = 0;
    std::string goal;
};

/// Reads a --levels list ("all", "3", "1,4,10-12") against the number of levels; false with the
/// reason when it names no level or one outside 1..count.
bool ParseLevelList(const std::string& text, int count, std::vector<int>& out, std::string& why);

/// What a game's outcome must look like to a player, and what the game left behind.
struct Seen {
    std::string line;       ///< the bot's summary line ("autoplay: level 5 lost reason 4 ...")
    int exitCode = -1;      ///< the game's exit code (-1: killed or did not end)
    std::string errors;     ///< its standard error
    std::string save;       ///< the data folder's save file (empty: none)
    std::string analytics;  ///< the data folder's analytics lines
};
struct Expected {
    int level = 0;
    int wantLoss = -1;       ///< the reason to lose with, -1 for a win
    bool lastLevel = false;  ///< the final level, whose win shows the final panel and sends no event
    int levelCoins = 0;      ///< the briefing's coins for completing the level
    int headShotCoins = 0;   ///< and per head shot
};
/// Checks one game: empty when all holds, else what does not. Game and real seconds of the
/// mission come back from the bot's line.
std::string Check(const Expected& e, const Seen& s, double& gameSeconds, double& realSeconds);

/// Runs the proofs and prints one line per level and outcome; 0 when every proof holds.
int Run(const Options& o);

}  // namespace prove
