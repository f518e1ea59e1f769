// The game's own start and end of a run, apart from any scene. Game code adds steps here
// (at static initialisation, as components register); the engine runs the start steps once
// its services are up and before the first scene loads, and the stop steps at exit, before
// the last scene is torn down and the services go away. What the game needs for the whole
// run starts here, so it does not depend on the scene the run begins in.
#pragma once
#include <functional>
#include <string>

namespace GameLifecycle {
/// Adds a step run when the game starts; start steps run in the order they were added.
/// An empty step is refused with an error. Returns true when the step was added.
bool OnStart(std::function<void()> step);
/// Adds a step run when the game ends; stop steps run in the reverse order of their adding.
/// An empty step is refused with an error. Returns true when the step was added.
bool OnStop(std::function<void()> step);
/// Sets how the game starts a mission straight away (the command line's --level and --rifle):
/// the handler prepares the game state for that level (1-based) and rifle (0-based) and returns
/// the scene to start in, or an empty text when it cannot. A second handler replaces the first.
/// An empty handler is refused with an error. Returns true when it was set.
bool OnDirectMission(std::function<std::string(int level, int rifle)> handler);
/// Sets how the game plays a mission by itself (the command line's --autoplay). The engine calls
/// the handler once the mission's scene is loaded and before its first frame: the handler starts
/// the game's bot, which plays only through injected input (InputInjection, platform/Input.h)
/// and ends the run itself. With drive false the bot only watches and reports, as when a
/// recorded run of it is played back. Returns false when it cannot start. A second handler
/// replaces the first; an empty handler is refused with an error. Returns true when it was set.
bool OnAutoPlay(std::function<bool(bool drive)> handler);
/// What the command line asks the bot to bring about (--autoplay-goal): "win", or "lose:N" for
/// the loss with reason N (the failure reasons of the mission controller). Empty when nothing
/// was asked: the bot then plays to win.
const std::string& AutoPlayGoal();
/// Adds a check of the game's own content rules, run by --validate after the loader's checks:
/// it logs each fault it finds and returns how many. An empty check is refused with an error.
bool OnValidate(std::function<int()> check);
}  // namespace GameLifecycle
