// The gun shop on its shipped scene (content/scenes/PlayerSelection.json): buying rifles,
// level-gated rifles, every upgrade track to its end, rifle and bullet skins, what goes to the
// mission; and on small catalogues, the edges the shipped one does not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>

#include "core/GameManager.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "menus/Zarn_PlayerSelection.h"
#include "mission/DirectMission.h"
#include "platform/Object.h"
#include "platform/Prefs.h"
#include "platform/SceneManager.h"
#include "platform/UI.h"
#include "support/GameTest.h"

namespace {

// Drives the shop through its own handlers on a loaded scene and compares three places: the shop
// object, SaveData::Instance in memory and the save file. OpenShop deletes the progress and hands
// over to Relaunch, which ends a pending load, clears the objects and the session, loads the scene
// and stores the component in `shop`. The other helpers work on that pointer, so a test opens the
// shop first, and opens it again for each case that must start from nothing. Relaunch alone keeps
// the file, which is how a later launch is played.
class GunShopTest : public GameTest {
protected:
    // A fresh run of the game that starts in the shop.
    Zarn_PlayerSelection* OpenShop() {
        // The progress goes before the scene is loaded, so the shop starts up with no save to
        // read.
        Zarn_SaveLoad::DeleteProgress();
        return Relaunch();
    }
    // A later launch over the same data folder.
    Zarn_PlayerSelection* Relaunch() {
        // This has to come before DestroyAll: the handle of a pending load is read from the shop
        // object, which DestroyAll removes.
        FinishLoad();
        DestroyAll();
        GameSession::Reset();
        EXPECT_TRUE(LoadScene("PlayerSelection"));
        Step(1);
        shop = Object::FindObjectOfType<Zarn_PlayerSelection>();
        // A function that returns a value cannot use the ASSERT macros, so a missing shop is only
        // recorded here. Each test repeats the check with ASSERT_NE to stop before it dereferences
        // null.
        EXPECT_NE(shop, nullptr);
        return shop;
    }

    // A scene load the shop started (its play button) runs to its end, so that it cannot land
    // in a later scene of this test or the next.
    void FinishLoad() {
        if (!shop) return;
        // The copied shared_ptr keeps the operation alive while frames run, even if the load
        // destroys the shop. Clearing `shop` right after makes a second call, such as the one from
        // TearDown, return at once.
        std::shared_ptr<AsyncOperation> load = shop->async;
        shop = nullptr;
        // With no load pending no frame is stepped, and the cap of 60 frames keeps a load that
        // does not finish from hanging the run.
        for (int frame = 0; load && !load->isDone() && frame < 60; ++frame) Step(1);
    }
    // The load is ended before the base class tears down, because ending it still steps frames of
    // the running game.
    void TearDown() override {
        FinishLoad();
        GameTest::TearDown();
    }

    // The save file as it is on disk now.
    SaveData File() {
        // The file is read anew on each call, so a value the shop changed in memory but did not
        // save shows up as a difference from SaveData::Instance.
        std::ifstream in(Zarn_SaveLoad::GetSavePath());
        std::stringstream text;
        text << in.rdbuf();
        SaveData d;
        EXPECT_TRUE(Zarn_SaveLoad::FromJSON(text.str(), d));
        return d;
    }

    // The result is false both for an inactive object and for a path that Find does not resolve,
    // so an expectation that something is hidden does not prove that the path exists.
    bool Shown(const char* path) {
        GameObject* o = GameObject::Find(path);
        return o && o->activeInHierarchy();
    }

    // Opens the bullet track and buys its first levels, with coins to spare.
    void BuyBulletLevels(int levels) {
        // The levels are bought upwards from 1, each with a tap that selects it and then the buy,
        // because only the level after the last owned one is for sale. The coins left over stay in
        // SaveData::Instance, so a test that counts coins sets its own amount afterwards.
        SaveData::Instance.Coins = 100000;
        shop->OnUpgradeButton();
        shop->OnBullets();
        for (int level = 1; level <= levels; ++level) {
            shop->OnBulletClick(level);
            shop->OnBuyforBullets();
        }
    }

    // Not owned: it points into the loaded scene, is null before the first launch and after
    // FinishLoad, and is fetched again by Relaunch. References taken through it, such as one to
    // Players[0], end with that scene too.
    Zarn_PlayerSelection* shop = nullptr;
};

int Sum(const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0); }

// Nothing is bought or pressed before the file is read, so the records can only come from the
// shop's own start. They are compared by index, which also fixes their order to that of the
// catalogue.
TEST_F(GunShopTest, FirstLaunchWritesOneRecordPerRifleOfTheCatalogue) {
    OpenShop();
    ASSERT_NE(shop, nullptr);
    const SaveData file = File();
    ASSERT_EQ(file.players.size(), shop->Players.size());
    ASSERT_EQ(shop->Players.size(), 6u);
    for (size_t i = 0; i < file.players.size(); ++i) {
        EXPECT_EQ(file.players[i].Name, shop->Players[i].Name);
        EXPECT_EQ(file.players[i].Locked, shop->Players[i].Locked);
        EXPECT_EQ(file.players[i].damage, shop->Players[i].Damage);
    }
    // Each pair is compared once: with six rifles that makes 15 comparisons, and no two may share
    // a name.
    for (size_t i = 0; i < shop->Players.size(); ++i)
        for (size_t j = i + 1; j < shop->Players.size(); ++j) EXPECT_NE(shop->Players[i].Name, shop->Players[j].Name);
    // The shop opens on rifle 0, which is unlocked and has no neighbour on the left: Play without
    // Buy, Next without Prev.
    EXPECT_TRUE(Shown("Canvas/Play"));
    EXPECT_FALSE(Shown("Canvas/Buy"));
    EXPECT_FALSE(Shown("Canvas/Prev"));
    EXPECT_TRUE(Shown("Canvas/Next"));
}

// Tries the price from both sides. With a price of 500, say, the cases start with 499, 500 and 507
// coins; the first is refused and keeps its 499, the others end with 0 and 7. Each case opens a
// new shop, so rifle 1 is locked again.
TEST_F(GunShopTest, BuyingARifleNeedsItsPriceAndSavesCoinsWithOwnership) {
    struct Case {
        int extra;  // coins beyond the price (negative: short)
        bool bought;
    } cases[] = {{-1, false}, {0, true}, {7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        OpenShop();
        ASSERT_NE(shop, nullptr);
        shop->Next();
        ASSERT_EQ(shop->current, 1);
        const int price = shop->Players[1].cashPrice;
        // A price of zero would start the short case at -1 coins and make the test meaningless.
        ASSERT_GT(price, 0);
        ASSERT_TRUE(Shown("Canvas/Buy"));
        EXPECT_EQ(GameObject::Find("Canvas/Buy")->GetComponentInChildren<Text>()->text, std::to_string(price));
        SaveData::Instance.Coins = price + c.extra;
        shop->BuyCurrentPlayerWithCashPrice(nullptr);
        EXPECT_EQ(Shown("Canvas/NotEnoughCoins"), !c.bought);
        EXPECT_EQ(shop->Players[1].Locked, !c.bought);
        EXPECT_EQ(SaveData::Instance.Coins, c.bought ? c.extra : price + c.extra);
        EXPECT_EQ(Shown("Canvas/Play"), c.bought);
        EXPECT_EQ(Shown("Canvas/Buy"), !c.bought);
        const SaveData file = File();
        // The test put the coins into memory only. The file therefore still holds the 0 of the
        // first launch unless the purchase itself saved, and coins and ownership are checked in
        // the same file.
        if (c.bought) {
            EXPECT_EQ(file.Coins, c.extra);
            EXPECT_FALSE(file.players[1].Locked);
        } else {
            EXPECT_EQ(file.Coins, 0) << "nothing is saved when the coins are short";
            EXPECT_TRUE(file.players[1].Locked);
        }
        // The refused case runs first, when no earlier purchase of this test can have logged the
        // line.
        EXPECT_EQ(Logged("Current player index: 1"), c.bought);
    }
}

// Rifle 3 can be bought once rifle 2, directly before it, is open, and rifle 2 opens by level, not
// by coins. At level 1 the purchase brings up the UnlockPrevious panel and takes nothing; at level
// 6 it goes through. Rifle 1 is not bought on the way, so the sale hangs on the direct
// predecessor.
TEST_F(GunShopTest, RiflesAreBoughtInCatalogueOrderPastLevelGatedOnes) {
    struct Case {
        int level;
        bool bought;
    } cases[] = {{1, false}, {6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        OpenShop();
        ASSERT_NE(shop, nullptr);
        ASSERT_GE(shop->Players[2].LevelRequired, 1);
        // The two case levels are chosen around this gate, so a changed catalogue stops the test
        // here and not in a later, less clear expectation.
        ASSERT_EQ(shop->Players[2].LevelRequired, 6);
        // The level is set before the first Next, so rifle 2 is displayed with it in force on the
        // way to rifle 3.
        SaveData::Instance.Level = c.level;
        for (int i = 0; i < 3; ++i) shop->Next();
        ASSERT_EQ(shop->current, 3);
        SaveData::Instance.Coins = shop->Players[3].cashPrice;
        shop->BuyCurrentPlayerWithCashPrice(nullptr);
        EXPECT_EQ(Shown("Canvas/UnlockPrevious"), !c.bought);
        EXPECT_EQ(shop->Players[3].Locked, !c.bought);
        EXPECT_EQ(SaveData::Instance.Coins, c.bought ? 0 : shop->Players[3].cashPrice);
    }
}

// Levels 5 and 6 lie on either side of the gate of rifle 2. Opening costs nothing: no buy handler
// is called, the Buy button stays hidden in both cases and the coins stay at 0.
TEST_F(GunShopTest, ALevelGatedRifleOpensWhenItsLevelIsReached) {
    for (int level : {5, 6}) {
        SCOPED_TRACE(level);
        OpenShop();
        ASSERT_NE(shop, nullptr);
        SaveData::Instance.Level = level;
        shop->Next();
        shop->Next();
        const bool open = level >= 6;
        EXPECT_EQ(shop->Players[2].Locked, !open);
        EXPECT_EQ(Shown("Canvas/LockBadge"), !open);
        EXPECT_EQ(Shown("Canvas/Play"), open);
        EXPECT_EQ(Shown("Canvas/Upgrade"), open);
        EXPECT_FALSE(Shown("Canvas/Buy"));
        EXPECT_EQ(GameObject::Find("Canvas/RifleCard/Info")->GetComponent<Text>()->text,
                  open ? "" : shop->Players[2].Info);
        EXPECT_EQ(SaveData::Instance.Coins, 0);
    }
}

// Runs one scenario over three tracks: open the upgrade view and the track, tap and buy each level
// in turn, then compare the rifle, the file and what the mission receives. The coins are the sum
// of the track's prices plus 3, so exactly 3 left over shows that each step was charged once at
// its own price: prices of 10, 20 and 30 would start at 63.
TEST_F(GunShopTest, EveryUpgradeTrackBuysToItsLastStep) {
    // Calls through lambdas: the sanitizer build misreads calls through member pointers.
    struct Track {
        const char* name;
        std::function<void(Zarn_PlayerSelection*)> open;
        std::function<void(Zarn_PlayerSelection*, int)> tap;
        std::function<void(Zarn_PlayerSelection*)> buy;
    } tracks[] = {
        {"bullets", [](auto* s) { s->OnBullets(); }, [](auto* s, int n) { s->OnBulletClick(n); },
         [](auto* s) { s->OnBuyforBullets(); }},
        {"magazine", [](auto* s) { s->OnMagzine(); }, [](auto* s, int n) { s->OnMagzineClick(n); },
         [](auto* s) { s->OnBuyForMagzine(); }},
        {"scope", [](auto* s) { s->OnScope(); }, [](auto* s, int n) { s->OnScopeClick(n); },
         [](auto* s) { s->OnBuyForScope(); }},
    };
    for (const Track& t : tracks) {
        SCOPED_TRACE(t.name);
        OpenShop();
        ASSERT_NE(shop, nullptr);
        // This is a copy taken before the first purchase, because buying raises the values in
        // Players[0] itself. A reference would compare the raised values with themselves. `prices`
        // points into this copy.
        const PlayerAttributes designer = shop->Players[0];
        // The first letter of the name picks the price list here and the expectations further
        // down, so the names must begin with different letters; whatever is not b or m counts as
        // the scope.
        const std::vector<int>& prices = t.name[0] == 'b' ? designer.BulletCoins : t.name[0] == 'm' ? designer.MagzineCoins
                                                                                                  : designer.ScopeCoins;
        const int steps = (int)prices.size();
        ASSERT_GE(steps, 5);
        const int start = Sum(prices) + 3;
        SaveData::Instance.Coins = start;
        shop->OnUpgradeButton();
        t.open(shop);
        for (int level = 1; level <= steps; ++level) {
            SCOPED_TRACE(level);
            // The tap chooses the level and the buy acts on that choice, so their order matters.
            t.tap(shop, level);
            t.buy(shop);
        }
        const PlayerAttributes& r = shop->Players[0];
        EXPECT_EQ(SaveData::Instance.Coins, 3);
        // The record is copied because File() returns a temporary that is gone after this
        // statement.
        const PlayerSaveableAttributes rec = File().players[0];
        EXPECT_EQ(File().Coins, 3);
        switch (t.name[0]) {
            case 'b':
                EXPECT_EQ(r.BulletUpdation, steps);
                EXPECT_EQ(r.Damage, designer.Damage + 5 * steps);
                EXPECT_EQ(rec.BulletUpdation, steps);
                EXPECT_EQ(rec.damage, designer.Damage + 5 * steps);
                // A false flag marks an owned skin. Level n goes with index n - 1, so after five
                // levels the flags 0 to 4 are false and skin 4 is the one equipped.
                for (int k = 0; k < steps; ++k) EXPECT_FALSE(r.BulletTextureBool[k]) << "bullet skin " << k;
                EXPECT_EQ(r._bulletTextureEquiped, steps - 1);
                EXPECT_EQ(rec.BulletTextureEquiped, steps - 1);
                EXPECT_EQ(GameManager::Instance().BulletTextureNo, steps - 1);
                break;
            case 'm':
                EXPECT_EQ(r.MagizeUpdation, steps);
                EXPECT_EQ(r.Magzine, designer.Magzine + 5 * steps);
                EXPECT_EQ(rec.MagizeUpdation, steps);
                EXPECT_EQ(rec.mazine, designer.Magzine + 5 * steps);
                // This field holds the clip size that belongs to the chosen level, not the level's
                // number.
                EXPECT_EQ(shop->magzinenextval, designer.ClipSize[steps - 1]);
                break;
            default:
                EXPECT_EQ(r.ScopeUpdation, steps);
                EXPECT_EQ(r._Range, designer._Range + 5 * steps);
                EXPECT_EQ(r.Zoom, designer.Zoom + 6 * steps);
                EXPECT_EQ(rec.ScopeUpdation, steps);
                EXPECT_EQ(rec.zoom, designer.Zoom + 6 * steps);
                EXPECT_EQ(shop->scopenextval, -1) << "buying a scope level chooses none";
                break;
        }
        // Past the last step there is nothing left to buy.
        SaveData::Instance.Coins = 10000;
        t.buy(shop);
        EXPECT_EQ(SaveData::Instance.Coins, 10000);
        EXPECT_TRUE(Logged("track is complete"));
        // What the mission gets follows the levels owned.
        shop->PlayLevels();
        GameManager& gm = GameManager::Instance();
        const int ownClip = shop->intial_val[0].BaseClipSize;
        ASSERT_GT(ownClip, Zarn_PlayerSelection::kBaseClipSize) << "the model's own magazine, not the mission's default";
        // Only the upgraded track changes its own value: after the magazine track the clip comes
        // from the last ClipSize entry, after the other two it is the rifle's base clip. The zoom
        // below follows the same pattern.
        EXPECT_EQ(gm.ClipSize, t.name[0] == 'm' ? designer.ClipSize[steps - 1] : ownClip);
        EXPECT_FLOAT_EQ(gm.ZoomValue, t.name[0] == 's' ? designer.SliderZoomValue[steps - 1] : Zarn_PlayerSelection::kBaseZoomValue);
    }
}

// One coin below the first scope price is the closest amount that must still be refused. The level
// is checked in memory and in the file, the coins in memory.
TEST_F(GunShopTest, ABuyWithTooFewCoinsChangesNothing) {
    OpenShop();
    ASSERT_NE(shop, nullptr);
    SaveData::Instance.Coins = shop->Players[0].ScopeCoins[0] - 1;
    shop->OnUpgradeButton();
    shop->OnScope();
    shop->OnScopeClick(1);
    shop->OnBuyForScope();
    EXPECT_TRUE(Shown("Canvas/NotEnoughCoins"));
    EXPECT_EQ(shop->Players[0].ScopeUpdation, 0);
    EXPECT_EQ(SaveData::Instance.Coins, shop->Players[0].ScopeCoins[0] - 1);
    EXPECT_EQ(File().players[0].ScopeUpdation, 0);
}

// With two levels owned, level 3 is the only one for sale. Tapping 4 shows the button but leaves
// it dead, tapping 3 makes it live, and tapping the owned level 2 hides it. The bullet previews
// the tapped level's skin in each case, index tap - 1.
TEST_F(GunShopTest, TheBuyButtonOfALevelIsLiveOnlyForTheNextOne) {
    OpenShop();
    ASSERT_NE(shop, nullptr);
    BuyBulletLevels(2);
    struct Case {
        int tap;
        bool shown, live;
        int previewSkin;
    } cases[] = {{4, true, false, 3}, {3, true, true, 2}, {2, false, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tap);
        shop->OnBulletClick(c.tap);
        GameObject* buy = shop->BuyUpgradeButtonForBullets.get();
        ASSERT_NE(buy, nullptr);
        EXPECT_EQ(buy->activeSelf(), c.shown);
        // A hidden button has no meaningful live state, so the `live` value of the owned level is
        // not compared.
        if (c.shown) {
            EXPECT_EQ(buy->GetComponent<Button>()->interactable(), c.live);
        }
        ASSERT_FALSE(shop->BulletMeshRendrer1.empty());
        EXPECT_EQ(shop->BulletMeshRendrer1[0]->material(), shop->NewMaterial[c.previewSkin]);
    }
}

// Follows one skin through preview, refusal, purchase, save, mission and next launch. The chosen
// skin stays chosen after the refusal, so the second OnBuy needs no new tap.
TEST_F(GunShopTest, RifleSkinsAreBoughtEquippedSavedAndReachTheMission) {
    OpenShop();
    ASSERT_NE(shop, nullptr);
    PlayerAttributes& rifle = shop->Players[0];
    const int skin = 2;
    ASSERT_TRUE(rifle.TextureLocked[skin]);
    const auto before = rifle._renderer->material();
    shop->OnUpgradeButton();
    shop->OnTextureS();
    EXPECT_EQ(GameObject::Find("Canvas/SkinPanel/SkinPrice2/Amount")->GetComponent<Text>()->text,
              std::to_string(rifle.TexturePrice[skin]));
    // An owned skin shows a price of 0. The label of skin 2 must change to the same once it is
    // bought.
    EXPECT_EQ(GameObject::Find("Canvas/SkinPanel/SkinPrice0/Amount")->GetComponent<Text>()->text, "0");
    shop->TextureApply(skin);
    EXPECT_TRUE(Shown("Canvas/BuySkin"));
    EXPECT_EQ(rifle._renderer->material(), rifle.Texture[skin]) << "a locked skin is shown as a preview";
    EXPECT_EQ(rifle.gunTextureEquipped, 0);

    SaveData::Instance.Coins = rifle.TexturePrice[skin] - 1;
    shop->OnBuy();
    EXPECT_TRUE(Shown("Canvas/NotEnoughCoins"));
    EXPECT_TRUE(rifle.TextureLocked[skin]);

    SaveData::Instance.Coins = rifle.TexturePrice[skin];
    shop->OnBuy();
    EXPECT_FALSE(rifle.TextureLocked[skin]);
    EXPECT_EQ(rifle.gunTextureEquipped, skin);
    EXPECT_FALSE(Shown("Canvas/BuySkin"));
    EXPECT_EQ(GameObject::Find("Canvas/SkinPanel/SkinPrice2/Amount")->GetComponent<Text>()->text, "0");
    const SaveData file = File();
    EXPECT_EQ(file.Coins, 0);
    EXPECT_FALSE(file.players[0].TextureLocked[skin]);
    EXPECT_EQ(file.players[0].gunTextureEquipped, skin);

    shop->OnUpgradeButtonBack();
    shop->PlayLevels();
    EXPECT_EQ(GameManager::Instance().GunTextureNo, skin);
    EXPECT_EQ(shop->GunTextureNumberfor, skin);

    // The skin is worn again on the next launch, and equipping changed nothing else.
    Relaunch();
    // Relaunch has replaced the shop, so `rifle` from above no longer refers to a living object
    // and the rifle is read through `shop` again.
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->Players[0].gunTextureEquipped, skin);
    EXPECT_EQ(shop->Players[0]._renderer->material(), shop->Players[0].Texture[skin]);
    EXPECT_EQ(File().players[0].BulletUpdation, 0);
    EXPECT_NE(before, nullptr);
}

TEST_F(GunShopTest, ALockedSkinPreviewComesOffWhenThePanelIsLeft) {
    OpenShop();
    ASSERT_NE(shop, nullptr);
    PlayerAttributes& rifle = shop->Players[0];
    shop->OnUpgradeButton();
    shop->OnTextureS();
    // The worn material is noted before the tap, since TextureApply puts the locked skin on the
    // model at once. Opening the bullet track is what leaves the skin panel here; nothing has been
    // bought, so the old material must return.
    const auto worn = rifle._renderer->material();
    shop->TextureApply(3);
    ASSERT_EQ(rifle._renderer->material(), rifle.Texture[3]);
    shop->OnBullets();
    EXPECT_EQ(rifle._renderer->material(), worn);
}

// Two bought levels equip skin index 1 in memory and in the file. Tapping level 1 then sends index
// 0 to the mission while the file still says 1.
TEST_F(GunShopTest, BulletSkinsFollowTheLevelsAndATapEquipsForTheNextMissionOnly) {
    OpenShop();
    ASSERT_NE(shop, nullptr);
    BuyBulletLevels(2);
    EXPECT_EQ(shop->Players[0]._bulletTextureEquiped, 1);
    EXPECT_EQ(File().players[0].BulletTextureEquiped, 1);
    // An owned level's skin goes to the next mission; the file keeps the one bought last.
    shop->OnBulletClick(1);
    EXPECT_EQ(GameManager::Instance().BulletTextureNo, 0);
    EXPECT_EQ(File().players[0].BulletTextureEquiped, 1);
    shop->OnUpgradeButtonBack();
    shop->PlayLevels();
    EXPECT_EQ(GameManager::Instance().BulletTextureNo, 0);
    for (const Ref<MeshRenderer>& r : shop->BulletMeshRendrer1) EXPECT_EQ(r->material(), shop->NewMaterial[0]);
    // The next rifle has no bullet skin: its bullets do not wear this one's.
    shop->Next();
    // The loop below would pass without checking anything if the list were empty.
    ASSERT_FALSE(shop->BulletMeshRendrer1.empty());
    for (const Ref<MeshRenderer>& r : shop->BulletMeshRendrer1)
        for (const auto& skin : shop->NewMaterial) EXPECT_NE(r->material(), skin);
}

// A level chosen by a tap wins over the highest level owned, and a choice made on one rifle does
// not follow to another. With magazine 2 and scope 3 owned and only scope 2 tapped, the mission
// gets ClipSize[1] and SliderZoomValue[1]; after moving on to rifle 1 it gets that rifle's base
// values.
TEST_F(GunShopTest, TheMissionGetsTheDisplayedRiflesValuesNeverEarlierOnes) {
    struct Case {
        const char* what;
        int magazineOwned, scopeOwned;
        int tapMagazine, tapScope;  // 0: no tap
        bool browseAway;            // choose on rifle 0, then play rifle 1
        int clipLevel, zoomLevel;   // of the rifle played; 0: no upgrade
    } cases[] = {
        {"no upgrades", 0, 0, 0, 0, false, 0, 0},
        {"levels owned, none chosen", 2, 3, 0, 0, false, 2, 3},
        {"lower levels chosen", 2, 3, 1, 1, false, 1, 1},
        {"only a scope level chosen", 2, 3, 0, 2, false, 2, 2},
        {"chosen on another rifle", 2, 3, 1, 1, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenShop();
        ASSERT_NE(shop, nullptr);
        GameManager& gm = GameManager::Instance();
        // The four mission values are filled with leftovers first, so that a field PlayLevels
        // fails to write shows up as an old value.
        gm.ClipSize = 99;
        gm.ZoomValue = 3;
        gm.BulletTextureNo = 4;
        gm.GunTextureNo = 7;
        // The levels are written straight into the rifle, which skips the purchases: only the
        // hand-over to the mission is tested here.
        shop->Players[0].MagizeUpdation = c.magazineOwned;
        shop->Players[0].ScopeUpdation = c.scopeOwned;
        shop->Players[1].Locked = false;
        shop->OnUpgradeButton();
        if (c.tapMagazine) shop->OnMagzineClick(c.tapMagazine);
        if (c.tapScope) shop->OnScopeClick(c.tapScope);
        shop->OnUpgradeButtonBack();
        if (c.browseAway) shop->Next();
        shop->LoadingSequence = true;  // the loading screen waits for its ad before the load starts
        shop->PlayLevels();
        const PlayerAttributes& played = shop->Players[shop->current];
        EXPECT_EQ(gm.CurrentPlayer, shop->current);
        EXPECT_EQ(gm.ClipSize, c.clipLevel ? played.ClipSize[c.clipLevel - 1] : shop->intial_val[shop->current].BaseClipSize);
        EXPECT_FLOAT_EQ(gm.ZoomValue, c.zoomLevel ? played.SliderZoomValue[c.zoomLevel - 1] : Zarn_PlayerSelection::kBaseZoomValue);
        // No bullet level is owned or tapped in these cases, and -1 stands for no bullet skin.
        EXPECT_EQ(gm.BulletTextureNo, -1);
        EXPECT_EQ(gm.GunTextureNo, played.gunTextureEquipped);
        EXPECT_TRUE(Shown("Canvas/LoadingScreen"));
        // A second press while the loading screen is up changes nothing.
        gm.ClipSize = 99;
        shop->PlayLevels();
        EXPECT_EQ(gm.ClipSize, 99);
    }
}

// Nineteen presses pay nothing; the twentieth adds coinsToAdd, saves it, updates the coin display
// and sets the counter back to 0, so the count starts over.
TEST_F(GunShopTest, TheDeveloperShortcutPaysOnTheTwentiethPress) {
    OpenShop();
    ASSERT_NE(shop, nullptr);
    for (int i = 0; i < 19; ++i) shop->DeveloperButton();
    EXPECT_EQ(SaveData::Instance.Coins, 0);
    shop->DeveloperButton();
    EXPECT_EQ(SaveData::Instance.Coins, shop->coinsToAdd);
    EXPECT_EQ(File().Coins, shop->coinsToAdd);
    EXPECT_EQ(GameObject::Find("Canvas/TopBar/Coins/Amount")->GetComponent<Text>()->text, std::to_string(shop->coinsToAdd));
    EXPECT_EQ(shop->pressed, 0);
}

// A start straight into a mission (--level, --rifle) sends the chosen rifle with what the shop
// would send for it: its magazine, zoom limit, rifle skin and bullet skin, from the catalogue
// and the save, on a first launch as after upgrades, and with saved values the catalogue
// has no room for.
TEST_F(GunShopTest, ADirectStartSendsTheRifleAsTheShopWould) {
    struct Case {
        const char* what;
        int rifle;
        bool saved;  // false: the first launch goes straight into the mission, with no save
        int magazine, scope, bulletSkin, rifleSkin;
    } cases[] = {
        {"first launch", 0, false, 0, 0, -1, 0},
        {"upgraded and skinned", 1, true, 2, 3, 1, 2},
        {"tracks at their ends", 3, true, 5, 5, 5, 1},
        {"saved values past the catalogue", 5, true, 99, -3, 42, 0},
    };
    // The values are copied out of the GameManager, because the direct start and the shop write to
    // the same fields one after the other.
    struct Loadout {
        int clip, bulletSkin, rifleSkin;
        float zoom;
    };
    auto sent = [] {
        const GameManager& gm = GameManager::Instance();
        return Loadout{gm.ClipSize, gm.BulletTextureNo, gm.GunTextureNo, gm.ZoomValue};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cleanup is done by hand and not through OpenShop, because in the first-launch case
        // no shop may have run and written a save before the direct start.
        FinishLoad();
        DestroyAll();
        GameSession::Reset();
        Zarn_SaveLoad::DeleteProgress();
        if (c.saved) {
            Relaunch();
            ASSERT_NE(shop, nullptr);
            // The shop launched above has written a record for each rifle. The chosen one is
            // changed in memory and then saved; at() throws if the rifle has no record.
            PlayerSaveableAttributes& record = SaveData::Instance.players.at((size_t)c.rifle);
            record.Locked = false;
            record.MagizeUpdation = c.magazine;
            record.ScopeUpdation = c.scope;
            record.BulletTextureEquiped = c.bulletSkin;
            record.gunTextureEquipped = c.rifleSkin;
            Zarn_SaveLoad::SaveProgress();
            FinishLoad();
        }
        // Objects and session are cleared so that the direct start cannot pick up anything left in
        // memory by the shop that prepared the save.
        DestroyAll();
        GameSession::Reset();
        DirectMission::Prepare(4, c.rifle);
        const Loadout direct = sent();
        EXPECT_EQ(GameManager::Instance().CurrentPlayer, c.rifle);

        // The shop comes second on purpose: its start writes a save, which would spoil the
        // first-launch case for the direct start.
        Relaunch();
        ASSERT_NE(shop, nullptr);
        for (int i = 0; i < c.rifle; ++i) shop->Next();
        ASSERT_EQ(shop->current, c.rifle);
        GameManager& gm = GameManager::Instance();
        gm.ClipSize = 99;
        gm.ZoomValue = 3;
        gm.BulletTextureNo = 4;
        gm.GunTextureNo = 7;
        shop->PlayLevels();
        const Loadout shopped = sent();
        EXPECT_EQ(direct.clip, shopped.clip);
        EXPECT_FLOAT_EQ(direct.zoom, shopped.zoom);
        EXPECT_EQ(direct.bulletSkin, shopped.bulletSkin);
        EXPECT_EQ(direct.rifleSkin, shopped.rifleSkin);

        // The rifle's own values, not the mission's starting ones.
        const PlayerAttributes& rifle = shop->Players[(size_t)c.rifle];
        // Equal loadouts would also pass if both ways sent the same wrong values, so the expected
        // ones are worked out here. A saved magazine level of 99 is cut to the length of ClipSize
        // and gives its last entry; a scope level of -3 becomes 0 and gives the base zoom.
        const int magazine = std::clamp(c.magazine, 0, (int)rifle.ClipSize.size());
        const int scope = std::clamp(c.scope, 0, (int)rifle.SliderZoomValue.size());
        EXPECT_EQ(direct.clip, magazine ? rifle.ClipSize[(size_t)magazine - 1] : shop->intial_val[(size_t)c.rifle].BaseClipSize);
        EXPECT_GT(direct.clip, Zarn_PlayerSelection::kBaseClipSize);
        EXPECT_FLOAT_EQ(direct.zoom, scope ? rifle.SliderZoomValue[(size_t)scope - 1] : Zarn_PlayerSelection::kBaseZoomValue);
        // A saved skin of 42 lies past the list and is sent as -1, no skin; a saved -1 passes
        // through as it is.
        EXPECT_EQ(direct.bulletSkin, c.bulletSkin < (int)rifle.BulletTextureBool.size() ? c.bulletSkin : -1);
    }
}

// ---- small catalogues -------------------------------------------------------------------

class SmallShopTest : public GunShopTest {
protected:
    // A shop of `rifles` (JSON list of PlayerAttributes) with the widgets the edges need.
    Zarn_PlayerSelection* Shop(const std::string& rifles, const std::string& extra = "") {
        // The scene text is put together around the rifle list. A "#id" refers to an object and
        // "#id/Type" to a component on it. `extra` lands right after the list, inside the same
        // fields, so it has to begin with a comma. Only rifle 0 gets an intial_val entry, with a
        // single Range. Unlike OpenShop, this neither deletes the progress nor resets the session.
        LoadSceneText(R"({"objects": [
          {"id": "prev", "name": "Prev"}, {"id": "next", "name": "Next"},
          {"id": "panel", "name": "NoCoins", "active": false},
          {"id": "previous", "name": "UnlockPrevious", "active": false},
          {"id": "buy", "name": "Buy", "components": [{"type": "Button"}]},
          {"id": "scopeInfo", "name": "ScopeInfo", "active": false, "components": [{"type": "Text"}]},
          {"id": "magInfo", "name": "MagInfo", "active": false, "components": [{"type": "Text"}]},
          {"id": "m", "name": "Model", "components": [{"type": "MeshRenderer", "fields": {"mesh": "box"}}]},
          {"id": "shop", "name": "Shop", "components": [{"type": "Zarn_PlayerSelection", "fields": {
            "Selection_UI": {"PrevBtn": "#prev", "NextBtn": "#next", "buyBtn": "#buy/Button"},
            "NoTEnoughCoinsPanel": "#panel", "unlockPreviousGunPanel": "#previous",
            "Left": "#prev", "right": "#next", "BuyButtonIssue": "#buy",
            "intial_val": [{"CanvasScope": "#scopeInfo", "CanvasScopeText": "#scopeInfo/Text", "Range": [300],
                            "CanvasMag": "#magInfo", "CanvasMagText": "#magInfo/Text"}],
            "Players": )" + rifles + extra + "}}]}]}");
        Step(1);
        shop = Object::FindObjectOfType<Zarn_PlayerSelection>();
        return shop;
    }
};

TEST_F(SmallShopTest, OneRifleHasNoNeighboursAndItsFirstLockedRifleCanBeBought) {
    Shop(R"([{"Name": "Only", "Locked": true, "cashPrice": 100}])");
    ASSERT_NE(shop, nullptr);
    EXPECT_FALSE(shop->Selection_UI.PrevBtn->activeSelf());
    EXPECT_FALSE(shop->Selection_UI.NextBtn->activeSelf());
    // The handlers are called directly although both arrows are hidden, so the index itself must
    // stop at the ends of the list.
    shop->Next();
    shop->Previous();
    EXPECT_EQ(shop->current, 0);
    SaveData::Instance.Coins = 100;
    shop->BuyCurrentPlayerWithCashPrice(nullptr);
    EXPECT_FALSE(shop->Players[0].Locked) << "the first rifle has no rifle before it";
    EXPECT_FALSE(shop->unlockPreviousGunPanel->activeSelf());
    EXPECT_EQ(SaveData::Instance.Coins, 0);
    // Closing the upgrade view sets the arrows again, which must not bring them back for a single
    // rifle.
    shop->OnUpgradeButton();
    shop->OnUpgradeButtonBack();
    EXPECT_FALSE(shop->Selection_UI.NextBtn->activeSelf());
    EXPECT_FALSE(shop->Selection_UI.PrevBtn->activeSelf());
}

TEST_F(SmallShopTest, ClosingTheUpgradeViewOnTheLastRifleHidesTheNextButton) {
    Shop(R"([{"Name": "A"}, {"Name": "B"}, {"Name": "C"}])");
    ASSERT_NE(shop, nullptr);
    struct Case {
        int rifle;
        bool prev, next;
    } cases[] = {{0, false, true}, {1, true, true}, {2, true, false}};
    // One shop serves all three cases, so the steps add up and the order of the cases matters: no
    // step stays on 0, one step leads to 1, and two more steps go to 2 and stay there, because
    // Next stops at the last rifle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rifle);
        for (int i = 0; i < c.rifle; ++i) shop->Next();
        ASSERT_EQ(shop->current, c.rifle);
        shop->OnUpgradeButton();
        shop->OnUpgradeButtonBack();
        EXPECT_EQ(shop->Selection_UI.PrevBtn->activeSelf(), c.prev);
        EXPECT_EQ(shop->Selection_UI.NextBtn->activeSelf(), c.next);
    }
}

// The price lists decide how many levels can be tapped, and the value lists are shorter. Level 2
// has a price in both tracks but no value of its own, so the last entry is used: 300 for the
// range, 4 for the clip.
TEST_F(SmallShopTest, ShortDesignerListsWarnOnceAndFallBack) {
    Shop(R"([{"Name": "Short", "ScopeCoins": [10, 10, 10], "MagzineCoins": [10, 10], "ClipSize": [4],
              "Texture": ["rifle_black", "rifle_gold"], "TextureLocked": [false, true], "TexturePrice": [0],
              "_renderer": "#m/MeshRenderer"}])");
    ASSERT_NE(shop, nullptr);
    // Both taps are made twice so that the counts of 1 below show that a repeated warning is not
    // logged again.
    for (int tap = 0; tap < 2; ++tap) {
        shop->OnScopeClick(2);
        shop->OnMagzineClick(2);
    }
    EXPECT_EQ(shop->intial_val[0].CanvasScopeText->text, "300 Meter");
    EXPECT_EQ(shop->intial_val[0].CanvasMagText->text, "4 Clip Size");
    EXPECT_EQ(logs.Count(LogLevel::Warning, "has no Range for scope level 2 (Range holds 1); showing the last"), 1);
    EXPECT_EQ(logs.Count(LogLevel::Warning, "has no ClipSize for magazine level 2 (ClipSize holds 1); using 4"), 1);

    // Skin 1 has no price, since the list holds only the one for skin 0. The 1000 coins rule out a
    // refusal for lack of money, and two attempts must log a single warning.
    SaveData::Instance.Coins = 1000;
    shop->TextureApply(1);
    shop->OnBuy();
    shop->OnBuy();
    EXPECT_TRUE(shop->Players[0].TextureLocked[1]);
    EXPECT_EQ(SaveData::Instance.Coins, 1000);
    EXPECT_EQ(logs.Count(LogLevel::Warning, "has no TexturePrice for rifle skin 1 (TexturePrice holds 1); it cannot be bought"), 1);

    // A level past the price list cannot be tapped at all.
    shop->OnScopeClick(4);
    EXPECT_EQ(logs.Count(LogLevel::Warning, "has no scope level 4 (its track has 3 levels); the tap is ignored"), 1);
}

TEST_F(SmallShopTest, AnAvatarNumberOutOfRangeShowsTheFirstAvatar) {
    struct Case {
        int avatar;
        const char* shown;
        bool warned;
    } cases[] = {{1, "builtin:ring", false}, {9, "builtin:circle", true}, {-2, "builtin:circle", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.avatar);
        DestroyAll();
        GameSession::Reset();
        // The log is emptied for each case, so the count below belongs to this avatar number
        // alone.
        logs.Clear();
        // The number is stored before the scene is loaded, because the shop picks the picture as
        // it starts. With two pictures only 0 and 1 are valid: 1 shows the ring, while 9 and -2
        // fall back to the circle.
        Prefs::SetInt("Avatar", c.avatar);
        LoadSceneText(R"({"objects": [
          {"id": "face", "name": "Face", "components": [{"type": "Image"}]},
          {"id": "shop", "name": "Shop", "components": [{"type": "Zarn_PlayerSelection", "fields": {
            "Players": [{"Name": "A"}], "AvatarImage": "#face/Image", "AvatarSprite": ["builtin:circle", "builtin:ring"]}}]}]})");
        Step(1);
        ASSERT_NE(GameObject::Find("Face"), nullptr) << logs.Dump();
        Image* face = GameObject::Find("Face")->GetComponent<Image>();
        ASSERT_NE(face->sprite, nullptr);
        EXPECT_EQ(face->sprite->name, c.shown);
        // The warning names the number that was asked for, not the one used instead, and a valid
        // number must log none.
        EXPECT_EQ(logs.Count(LogLevel::Warning, "AvatarSprite has no picture " + std::to_string(c.avatar) +
                                                     " (it holds 2); picture 0 is shown"),
                  c.warned ? 1 : 0);
    }
}

}  // namespace
