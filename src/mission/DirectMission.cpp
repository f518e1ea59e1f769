// The command line's straight-to-mission start: the game state the level selection and the
// gun shop would leave, then the gameplay scene.
#include <optional>
#include <string>

#include "core/GameManager.h"
#include "core/Scenes.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/GameLifecycle.h"
#include "platform/Json.h"

namespace {
// The level selection's coin table (its briefing's rewards), read from the file it is made from.
constexpr const char* kBriefings = "menus/briefings.json";

// The coins the level selection would have set for this level: completion and per head shot.
void TakeRewards(GameManager& gm, int level) {
    std::optional<std::string> text = Resources::LoadText(kBriefings);
    std::optional<JsonValue> doc = text ? JsonValue::Parse(*text) : std::nullopt;
    const JsonValue* levels = doc ? doc->Find("levels") : nullptr;
    const JsonValue* row = levels && level >= 1 && (size_t)level <= levels->size() ? levels->At((size_t)level - 1) : nullptr;
    int normal = 0, head = 0;
    const JsonValue* n = row ? row->Find("NormalShot") : nullptr;
    const JsonValue* h = row ? row->Find("headShot") : nullptr;
    if (!n || !h || n->AsInt(normal) != JsonRead::Ok || h->AsInt(head) != JsonRead::Ok) {
        Debug::LogWarning("DirectMission: content/" + std::string(kBriefings) + " has no reward row for level " +
                          std::to_string(level) + "; the mission pays no coins");
        return;
    }
    gm.LevelReward = normal;
    gm.HeadShotReward = head;
}

const bool kRegistered = GameLifecycle::OnDirectMission([](int level, int rifle) {
    GameManager::EnsureInitialized();
    GameManager& gm = GameManager::Instance();
    gm.CurrentLevel = level;
    gm.CurrentPlayer = rifle;
    TakeRewards(gm, level);
    return ToString(Scenes::GamePlay);
});
}  // namespace
