// The command line's straight-to-mission start: the game state the level selection and the
// gun shop would leave, then the gameplay scene.
#include <string>

#include "core/GameManager.h"
#include "core/Scenes.h"
#include "platform/GameLifecycle.h"

namespace {
const bool kRegistered = GameLifecycle::OnDirectMission([](int level, int rifle) {
    GameManager::EnsureInitialized();
    GameManager& gm = GameManager::Instance();
    gm.CurrentLevel = level;
    gm.CurrentPlayer = rifle;
    return ToString(Scenes::GamePlay);
});
}  // namespace
