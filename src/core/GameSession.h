// One run of the game as its process-wide state sees it. Every piece of state that outlives
// scene loads (GameManager, SaveData::Instance, the services' run-wide flags, and what comes)
// registers here how it returns to its first-use values, so a new run in the same process
// starts clean with one call. The game itself never resets: a run is a process. The tests
// do, before each test.
#pragma once
#include <functional>
#include <string>

/// The registry of process-wide game state and its one reset.
class GameSession {
public:
    /// Registers how one piece of process-wide state returns to its first-use values; name
    /// says which piece it is. An empty reset is refused with an error. Returns true when
    /// registered (for registration at static initialisation).
    static bool Register(std::string name, std::function<void()> reset);
    /// Returns every registered piece to its first-use values, in registration order.
    static void Reset();
};
