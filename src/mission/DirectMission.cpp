#include "mission/DirectMission.h"

#include <optional>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/RifleLoadout.h"
#include "core/SaveData.h"
#include "core/Scenes.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/GameLifecycle.h"
#include "platform/Json.h"

namespace {
// The level selection's coin table (its briefing's rewards), read from the file it is made from.
constexpr const char* kBriefings = "menus/briefings.json";
// The gun shop's catalogue, read from the file its scene is made from.
constexpr const char* kCatalogue = "shop/catalogue.json";

std::optional<JsonValue> ReadContent(const char* file) {
    std::optional<std::string> text = Resources::LoadText(file);
    return text ? JsonValue::Parse(*text) : std::nullopt;
}

// The coins the level selection would have set for this level: completion and per head shot.
void TakeRewards(GameManager& gm, int level) {
    std::optional<JsonValue> doc = ReadContent(kBriefings);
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

// A list of numbers of a catalogue entry; false when it is missing or holds something else.
template <class T>
bool ReadList(const JsonValue& entry, const char* key, std::vector<T>& out) {
    const JsonValue* list = entry.Find(key);
    if (!list || !list->isArray()) return false;
    out.clear();
    for (const JsonValue& item : list->items()) {
        T v{};
        JsonRead read;
        if constexpr (std::is_same_v<T, int>)
            read = item.AsInt(v);
        else
            read = item.AsFloat(v);
        if (read != JsonRead::Ok) return false;
        out.push_back(v);
    }
    return true;
}

// The catalogue's tables of one rifle, as the shop's scene holds them.
struct RifleTables {
    int baseClip = 0;
    std::vector<int> clipSizes, magazinePrices, scopePrices;
    std::vector<float> zooms;
    std::size_t bulletSkins = 0;
};

std::optional<RifleTables> ReadTables(int rifle) {
    std::optional<JsonValue> doc = ReadContent(kCatalogue);
    const JsonValue* rifles = doc ? doc->Find("rifles") : nullptr;
    const JsonValue* entry = rifles && rifle >= 0 && (size_t)rifle < rifles->size() ? rifles->At((size_t)rifle) : nullptr;
    const JsonValue* bullets = doc ? doc->Find("bulletSkins") : nullptr;
    RifleTables t;
    if (!entry || !bullets || !bullets->isArray() || entry->ReadInt("baseClip", t.baseClip) != JsonRead::Ok ||
        !ReadList(*entry, "clipSize", t.clipSizes) || !ReadList(*entry, "zoomValue", t.zooms) ||
        !ReadList(*entry, "magazineCoins", t.magazinePrices) || !ReadList(*entry, "scopeCoins", t.scopePrices))
        return std::nullopt;
    t.bulletSkins = bullets->size();
    return t;
}

// The rifle's loadout as the gun shop sends it: its owned magazine and scope levels held to
// their tracks, its equipped skins held to its skins. A rifle with no saved record (the shop
// never opened) has the catalogue's starting state: no upgrade, its own finish, no bullet skin.
void TakeLoadout(GameManager& gm, int rifle) {
    std::optional<RifleTables> t = ReadTables(rifle);
    if (!t) {
        Debug::LogWarning("DirectMission: content/" + std::string(kCatalogue) + " has no readable entry for rifle " +
                          std::to_string(rifle) + "; the rifle keeps the mission's starting magazine and zoom");
        return;
    }
    const std::vector<PlayerSaveableAttributes>& saved = SaveData::Instance.players;
    const bool recorded = rifle >= 0 && (size_t)rifle < saved.size();
    const int magazine = recorded ? RifleLoadout::HeldLevel(saved[(size_t)rifle].MagizeUpdation, t->magazinePrices.size()) : 0;
    const int scope = recorded ? RifleLoadout::HeldLevel(saved[(size_t)rifle].ScopeUpdation, t->scopePrices.size()) : 0;
    const int bullet = recorded ? RifleLoadout::HeldSkin(saved[(size_t)rifle].BulletTextureEquiped, t->bulletSkins) : -1;
    gm.ClipSize = RifleLoadout::ClipSize(t->baseClip, t->clipSizes, magazine).value;
    gm.ZoomValue = RifleLoadout::Zoom(t->zooms, scope).value;
    gm.BulletTextureNo = RifleLoadout::MissionBulletSkin(bullet);
    // The mission holds the rifle skin to the rifle's materials itself.
    gm.GunTextureNo = recorded ? saved[(size_t)rifle].gunTextureEquipped : 0;
    Debug::Log("DirectMission: rifle " + std::to_string(rifle) + " goes to the mission with clip " +
               std::to_string(gm.ClipSize) + ", zoom " + std::to_string((int)gm.ZoomValue) + ", rifle skin " +
               std::to_string(gm.GunTextureNo) + ", bullet skin " + std::to_string(gm.BulletTextureNo));
}

const bool kRegistered = GameLifecycle::OnDirectMission([](int level, int rifle) {
    DirectMission::Prepare(level, rifle);
    return ToString(Scenes::GamePlay);
});
}  // namespace

void DirectMission::Prepare(int level, int rifle) {
    GameManager::EnsureInitialized();
    GameManager& gm = GameManager::Instance();
    gm.CurrentLevel = level;
    gm.CurrentPlayer = rifle;
    TakeRewards(gm, level);
    TakeLoadout(gm, rifle);
}
