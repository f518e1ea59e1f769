// The gun catalogue against the player's saved rifle records: which side wins at shop start,
// for every way the two lists can differ in length, and how skin lists of other lengths and
// out-of-range values in a record are carried.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SaveData.h"
#include "menus/RifleRecords.h"
#include "support/GameTest.h"

namespace {

class RifleRecordsTest : public GameTest {};

// A designer rifle: rifle i starts locked (but the first), with three rifle skins of which the
// first is owned and two bullet skins, stats that tell the rifles apart, and two price steps per track.
PlayerAttributes DesignerRifle(int i) {
    PlayerAttributes r;
    r.Name = "Rifle " + std::to_string(i);
    r.Damage = 10 + i;
    r._Range = 20 + i;
    r.Zoom = 30 + i;
    r.Magzine = 40 + i;
    r.Locked = i > 0;
    r.Texture.resize(3);
    r.TextureLocked = {false, true, true};
    r.BulletTextureBool = {true, true};
    r.BulletCoins = {10, 20};
    r.MagzineCoins = {10, 20};
    r.ScopeCoins = {10, 20};
    r._bulletTextureEquiped = -1;
    r.gunTextureEquipped = 0;
    return r;
}

std::vector<PlayerAttributes> Catalogue(int n) {
    std::vector<PlayerAttributes> c;
    for (int i = 0; i < n; ++i) c.push_back(DesignerRifle(i));
    return c;
}

// A record with progress the designer values do not have: bought, upgraded, a skin equipped.
PlayerSaveableAttributes Progress(int i) {
    PlayerSaveableAttributes p = RifleRecords::RecordOf(DesignerRifle(i));
    p.Name = "saved " + std::to_string(i);
    p.Locked = false;
    p.BulletUpdation = 2;
    p.MagizeUpdation = 1;
    p.damage = 90 + i;
    p.TextureLocked = {false, false, true};
    p.BulletTexturelocked = {false, false};
    p.BulletTextureEquiped = 1;
    p.gunTextureEquipped = 1;
    return p;
}

void ExpectCarriesProgress(const PlayerAttributes& r, int i) {
    EXPECT_FALSE(r.Locked);
    EXPECT_EQ(r.BulletUpdation, 2);
    EXPECT_EQ(r.MagizeUpdation, 1);
    EXPECT_EQ(r.Damage, 90 + i);
    EXPECT_EQ(r.gunTextureEquipped, 1);
    EXPECT_EQ(r._bulletTextureEquiped, 1);
    EXPECT_FALSE(r.TextureLocked[1]);
    EXPECT_EQ(r.Name, "Rifle " + std::to_string(i)) << "names always come from the catalogue";
}

void ExpectDesignerValues(const PlayerAttributes& r, int i) {
    EXPECT_EQ(r.Locked, i > 0);
    EXPECT_EQ(r.BulletUpdation, 0);
    EXPECT_EQ(r.Damage, 10 + i);
    EXPECT_EQ(r.gunTextureEquipped, 0);
    EXPECT_TRUE(r.TextureLocked[1]);
}

TEST_F(RifleRecordsTest, ShopStartMergesCatalogueAndSaveByCount) {
    struct Case {
        const char* what;
        int saved;          // records in the save file, each with progress
        bool wantsSave;     // the file must be written at start
        int recordsAfter;   // records afterwards
    } cases[] = {
        {"first run", 0, true, 3},
        {"equal counts", 3, false, 3},
        {"fewer saved (the catalogue grew)", 1, true, 3},
        {"more saved (the catalogue shrank)", 5, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PlayerAttributes> rifles = Catalogue(3);
        std::vector<PlayerSaveableAttributes> records;
        for (int i = 0; i < c.saved; ++i) records.push_back(Progress(i));
        OnceLog warnings;
        EXPECT_EQ(RifleRecords::Reconcile(records, rifles, warnings), c.wantsSave);
        ASSERT_EQ((int)records.size(), c.recordsAfter);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("rifle " + std::to_string(i));
            if (i < c.saved) {
                ExpectCarriesProgress(rifles[i], i);
                PlayerSaveableAttributes kept = Progress(i);
                if (c.wantsSave) kept.Name = "Rifle " + std::to_string(i);  // a write takes the catalogue's name
                EXPECT_EQ(records[i], kept) << "saved progress is never overwritten by designer values";
            } else {
                ExpectDesignerValues(rifles[i], i);
                EXPECT_EQ(records[i], RifleRecords::RecordOf(DesignerRifle(i)));
            }
        }
        // Records past the catalogue survive a later full write untouched.
        RifleRecords::WriteAll(rifles, records);
        ASSERT_EQ((int)records.size(), c.recordsAfter);
        for (int i = 3; i < c.saved; ++i) EXPECT_EQ(records[i], Progress(i));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(records[i].Name, "Rifle " + std::to_string(i));
    }
}

TEST_F(RifleRecordsTest, SkinListsOfOtherLengthsAreCopiedAsFarAsBothReach) {
    struct Case {
        const char* what;
        std::vector<bool> savedSkins;      // the record's TextureLocked
        std::vector<bool> catalogueAfter;  // the rifle's TextureLocked after loading
        std::vector<bool> writtenBack;     // the record's TextureLocked after a write
    } cases[] = {
        {"shorter: the rest keep the designer's", {false, false}, {false, false, true}, {false, false, true}},
        {"longer: the tail is kept in the file", {false, false, false, false, true}, {false, false, false},
         {false, false, false, false, true}},
        {"empty", {}, {false, true, true}, {false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PlayerAttributes> rifles = Catalogue(1);
        PlayerSaveableAttributes saved = RifleRecords::RecordOf(rifles[0]);
        saved.TextureLocked = c.savedSkins;
        std::vector<PlayerSaveableAttributes> records{saved};
        OnceLog warnings;
        RifleRecords::Reconcile(records, rifles, warnings);
        EXPECT_EQ(ToBools(rifles[0].TextureLocked), c.catalogueAfter);
        RifleRecords::WriteAll(rifles, records);
        EXPECT_EQ(records[0].TextureLocked, c.writtenBack);
    }
}

TEST_F(RifleRecordsTest, SavedValuesBeyondTheCatalogueAreHeldWithOneWarningEach) {
    std::vector<PlayerAttributes> rifles = Catalogue(1);
    PlayerSaveableAttributes saved = RifleRecords::RecordOf(rifles[0]);
    saved.BulletUpdation = 7;        // two bullet levels exist
    saved.ScopeUpdation = 2;         // exactly the last level: kept
    saved.gunTextureEquipped = 3;    // three rifle skins: 0 to 2
    saved.BulletTextureEquiped = 2;  // two bullet skins: 0 and 1
    std::vector<PlayerSaveableAttributes> records{saved};
    OnceLog warnings;
    for (int pass = 0; pass < 2; ++pass) RifleRecords::Reconcile(records, rifles, warnings);
    EXPECT_EQ(rifles[0].BulletUpdation, 2);
    EXPECT_EQ(rifles[0].ScopeUpdation, 2);
    EXPECT_EQ(rifles[0].gunTextureEquipped, -1);
    EXPECT_EQ(rifles[0]._bulletTextureEquiped, -1);
    EXPECT_EQ(logs.Count(LogLevel::Warning, "bullet level 7 saved, but its track has 2 levels; using 2"), 1);
    EXPECT_EQ(logs.Count(LogLevel::Warning, "rifle skin 3 equipped, but it has 3 rifle skins; none is equipped"), 1);
    EXPECT_EQ(logs.Count(LogLevel::Warning, "bullet skin 2 equipped, but it has 2 bullet skins; none is equipped"), 1);
    EXPECT_EQ(logs.Count(LogLevel::Warning, "scope level"), 0);
}

}  // namespace
