// The player's persisted progress and settings. Zarn_SaveLoad reads and writes it; the
// members below appear in the save file in this order, under these names.
#pragma once
#include <string>
#include <vector>

/// The saved state of one rifle of the gun catalogue.
struct PlayerSaveableAttributes {
    std::string Name;                       ///< the rifle's catalogue name
    int MagizeUpdation = 0;                 ///< magazine upgrade level
    int BulletUpdation = 0;                 ///< bullet upgrade level
    int ScopeUpdation = 0;                  ///< scope upgrade level
    std::vector<bool> TextureLocked;        ///< per rifle skin: still locked
    int damage = 0;                         ///< damage rating
    int range = 0;                          ///< range rating
    int zoom = 0;                           ///< zoom rating
    int mazine = 0;                         ///< magazine rating
    bool Locked = false;                    ///< rifle not yet bought
    std::vector<bool> BulletTexturelocked;  ///< per bullet skin: still locked
    int BulletTextureEquiped = 0;           ///< equipped bullet skin index
    int gunTextureEquipped = 0;             ///< equipped rifle skin index
    /// Field-by-field equality.
    bool operator==(const PlayerSaveableAttributes&) const = default;
};

/// Progress (level, coins, rifles), the digest of the last save and three settings.
class SaveData {
public:
    /// The record in use; replaced with a fresh default on reset.
    static SaveData Instance;

    int Level = 1;                                  ///< highest unlocked level, 1-based
    int Coins = 0;                                  ///< coin balance
    std::vector<PlayerSaveableAttributes> players;  ///< one record per rifle, catalogue order
    std::string hashOfSaveData;                     ///< digest written by the last save
    bool _music = true;                             ///< music on
    bool _sound = true;                             ///< sound on
    float _sensitivity = 2.5f;                      ///< look sensitivity

    /// The defaults.
    constexpr SaveData() = default;
    /// Progress from the arguments; music, sound and sensitivity are deliberately not stored:
    /// the record keeps the default settings, which is what the save digest relies on.
    SaveData(int levels, int coins, std::vector<PlayerSaveableAttributes> players, bool music, bool sound,
             float sensitivity);
    /// Field-by-field equality.
    bool operator==(const SaveData&) const = default;
};
