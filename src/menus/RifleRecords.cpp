/*
 * Copies rifle progress between the catalogue and the saved records, pairing them by index.
 * Reconcile loads first and writes afterwards, so rifles with a record keep their saved progress
 * and only those past the records contribute designer values. Loading fits levels and equipped
 * skins to what the catalogue offers, while writing carries along saved entries it has no place
 * for. The functions work on the lists in memory; the result of Reconcile tells the caller that
 * the records changed.
 */
#include "menus/RifleRecords.h"

#include <algorithm>
#include <string>

#include "core/RifleLoadout.h"

namespace RifleRecords {
namespace {

std::string RifleName(int index) { return "Gun shop: rifle " + std::to_string(index); }

// An upgrade level the catalogue has no price for is where the track ends.
int HeldLevel(int saved, std::size_t levels, int rifleIndex, const char* track, OnceLog& warnings) {
    const int held = RifleLoadout::HeldLevel(saved, levels);
    if (held != saved)
        warnings.Warn(RifleName(rifleIndex) + " has " + track + " level " + std::to_string(saved) + " saved, but its track has " +
                      std::to_string(levels) + " levels; using " + std::to_string(held));
    return held;
}

// An equipped skin the rifle does not have is no skin.
int HeldSkin(int saved, std::size_t skins, int rifleIndex, const char* kind, OnceLog& warnings) {
    const int held = RifleLoadout::HeldSkin(saved, skins);
    if (held != saved)
        warnings.Warn(RifleName(rifleIndex) + " has " + kind + " skin " + std::to_string(saved) + " equipped, but it has " +
                      std::to_string(skins) + " " + kind + " skins; none is equipped");
    return held;
}

// Entries past the shorter list keep their catalogue value: 2 saved flags and 4 skins leave skins
// 2 and 3 as designed.
void CopyCommon(const std::vector<bool>& saved, std::vector<Flag>& into) {
    const std::size_t n = std::min(saved.size(), into.size());
    for (std::size_t i = 0; i < n; ++i) into[i] = saved[i];
}

// The catalogue's list, followed by the saved entries it has no room for.
std::vector<bool> Widened(const std::vector<Flag>& catalogue, const std::vector<bool>& saved) {
    std::vector<bool> out = ToBools(catalogue);
    // With 2 catalogue entries and 4 saved ones the result is the catalogue's 2 followed by saved
    // entries 2 and 3.
    for (std::size_t i = out.size(); i < saved.size(); ++i) out.push_back(saved[i]);
    return out;
}

}  // namespace

bool Reconcile(std::vector<PlayerSaveableAttributes>& records, std::vector<PlayerAttributes>& rifles, OnceLog& warnings) {
    LoadAll(records, rifles, warnings);
    // With as many records as rifles, or more, the records are left alone, so a level corrected by
    // the load stays in the catalogue until a later WriteAll. With 3 records and 5 rifles the load
    // fills rifles 0 to 2, then WriteAll produces 5 records.
    if (records.size() >= rifles.size()) return false;
    WriteAll(rifles, records);
    return true;
}

PlayerSaveableAttributes RecordOf(const PlayerAttributes& rifle) {
    PlayerSaveableAttributes r;
    // The name travels only in this direction: LoadInto does not read it back, so the catalogue's
    // name wins.
    r.Name = rifle.Name;
    r.MagizeUpdation = rifle.MagizeUpdation;
    r.BulletUpdation = rifle.BulletUpdation;
    r.ScopeUpdation = rifle.ScopeUpdation;
    r.TextureLocked = ToBools(rifle.TextureLocked);
    r.damage = rifle.Damage;
    r.range = rifle._Range;
    r.zoom = rifle.Zoom;
    r.mazine = rifle.Magzine;
    r.Locked = rifle.Locked;
    r.BulletTexturelocked = ToBools(rifle.BulletTextureBool);
    r.BulletTextureEquiped = rifle._bulletTextureEquiped;
    r.gunTextureEquipped = rifle.gunTextureEquipped;
    return r;
}

void LoadInto(const PlayerSaveableAttributes& record, PlayerAttributes& rifle, int rifleIndex, OnceLog& warnings) {
    // The limits are the sizes of the rifle's own price lists, which loading leaves unchanged.
    rifle.MagizeUpdation = HeldLevel(record.MagizeUpdation, rifle.MagzineCoins.size(), rifleIndex, "magazine", warnings);
    rifle.BulletUpdation = HeldLevel(record.BulletUpdation, rifle.BulletCoins.size(), rifleIndex, "bullet", warnings);
    rifle.ScopeUpdation = HeldLevel(record.ScopeUpdation, rifle.ScopeCoins.size(), rifleIndex, "scope", warnings);
    CopyCommon(record.TextureLocked, rifle.TextureLocked);
    rifle.Damage = record.damage;
    rifle._Range = record.range;
    rifle.Zoom = record.zoom;
    rifle.Magzine = record.mazine;
    rifle.Locked = record.Locked;
    CopyCommon(record.BulletTexturelocked, rifle.BulletTextureBool);
    rifle._bulletTextureEquiped =
        HeldSkin(record.BulletTextureEquiped, rifle.BulletTextureBool.size(), rifleIndex, "bullet", warnings);
    rifle.gunTextureEquipped = HeldSkin(record.gunTextureEquipped, rifle.Texture.size(), rifleIndex, "rifle", warnings);
}

void LoadAll(const std::vector<PlayerSaveableAttributes>& records, std::vector<PlayerAttributes>& rifles,
             OnceLog& warnings) {
    const std::size_t n = std::min(records.size(), rifles.size());
    for (std::size_t i = 0; i < n; ++i) LoadInto(records[i], rifles[i], (int)i, warnings);
}

void WriteAll(const std::vector<PlayerAttributes>& rifles, std::vector<PlayerSaveableAttributes>& records) {
    // Built in a separate list because records is still read below for its old skin lists and
    // extra entries; it is replaced only at the end.
    std::vector<PlayerSaveableAttributes> out;
    out.reserve(std::max(rifles.size(), records.size()));
    for (std::size_t i = 0; i < rifles.size(); ++i) {
        PlayerSaveableAttributes r = RecordOf(rifles[i]);
        if (i < records.size()) {
            r.TextureLocked = Widened(rifles[i].TextureLocked, records[i].TextureLocked);
            r.BulletTexturelocked = Widened(rifles[i].BulletTextureBool, records[i].BulletTexturelocked);
        }
        out.push_back(std::move(r));
    }
    // With 5 records and 3 rifles, records 3 and 4 are carried over as they are.
    for (std::size_t i = rifles.size(); i < records.size(); ++i) out.push_back(records[i]);
    records = std::move(out);
}

}  // namespace RifleRecords
