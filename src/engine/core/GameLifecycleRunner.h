// Runs the game's start and stop steps (engine side; the app and the test fixture call it).
#pragma once
#include <string>

namespace GameLifecycleRunner {
/// Runs every start step once; a second call before Stop does nothing.
void Start();
/// Runs every stop step when the game was started; afterwards it can start again.
void Stop();
/// True between Start and Stop.
bool started();
/// Asks the game to prepare a mission of level (1-based) with rifle (0-based); the scene to
/// start in, or empty (logged) when the game has no such start or refuses it.
std::string DirectMission(int level, int rifle);
/// Starts the game's bot in the loaded mission (drive false: it only watches and reports);
/// false (logged) when the game has no bot or it cannot start.
bool AutoPlay(bool drive);
/// Sets what the bot is asked to bring about (GameLifecycle::AutoPlayGoal).
void SetAutoPlayGoal(std::string goal);
/// Runs the game's content checks; the number of faults they logged.
int Validate();
}  // namespace GameLifecycleRunner
