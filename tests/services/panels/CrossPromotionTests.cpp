// The promotion tiles: the rotation, each label's own list, and lists that are not right.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Application.h"
#include "services/StoreAddress.h"
#include "services/panels/Zarn_CrossPromotion.h"
#include "support/GameTest.h"

namespace {
namespace fs = std::filesystem;

// Pointers into the scene MakeTile builds. They own nothing and are good only until the objects
// are destroyed.
struct Tile {
    Zarn_CrossPromotion* promo;
    GameObject* panel;
    GameObject* banner;
    GameObject* frame;
    Image* bannerIcon;
    Image* frameIcon;
    Text* name;
};

class CrossPromotionTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // Taken before UseLists changes the content folder. It stays the copy source however often
        // a test calls UseLists, as NothingToShowHidesThePanel does in its loop.
        shipped = Application::contentPath();
    }
    std::string shipped;  // the game's own content folder
    // Both layouts are wired whichever one is asked for, so a test can check that the other stays
    // hidden. The fields are filled in after AddComponent and before any frame runs; the caller
    // then steps to bring the tile to life. Only the banner has a name text.
    Tile MakeTile(Developers label, Promo layout = Promo::Banner, float rate = 5.0f) {
        Tile t;
        GameObject* root = GameObject::Create("Promo");
        t.panel = GameObject::Create("PromotionPanel", root->transform());
        t.banner = GameObject::Create("BannerPanel", t.panel->transform());
        t.frame = GameObject::Create("FramePanel", t.panel->transform());
        t.bannerIcon = GameObject::Create("Icon", t.banner->transform())->AddComponent<Image>();
        t.name = GameObject::Create("Name", t.banner->transform())->AddComponent<Text>();
        t.frameIcon = GameObject::Create("Icon", t.frame->transform())->AddComponent<Image>();
        t.promo = root->AddComponent<Zarn_CrossPromotion>();
        t.promo->Developr = label;
        t.promo->PromoType = layout;
        t.promo->RepeatRate = rate;
        t.promo->PromotionPanel = t.panel;
        t.promo->BannerPanel = t.banner;
        t.promo->FramePanel = t.frame;
        t.promo->Icon_banner = t.bannerIcon;
        t.promo->Icon_frame = t.frameIcon;
        t.promo->Name_banner = t.name;
        return t;
    }

    // A content folder of its own holding one label's list (and the shipped icons).
    void UseLists(const std::map<std::string, std::string>& lists) {
        // Lies under the test's own data folder, so it goes when that is removed in TearDown.
        const fs::path dir = fs::path(dataDir) / "content";
        fs::create_directories(dir / "CrossPromotion" / "Developers");
        // Neither copy may overwrite, so both throw if the files are already there: a second call
        // in one test needs the content folder removed first.
        fs::copy(fs::path(shipped) / "CrossPromotion" / "Icons", dir / "CrossPromotion" / "Icons",
                 fs::copy_options::recursive);
        fs::copy_file(fs::path(shipped) / "build.json", dir / "build.json");
        // The label becomes the file name, as in NorthPeak.xml; a label left out of the map has no
        // list file at all.
        for (const auto& [label, xml] : lists)
            std::ofstream(dir / "CrossPromotion" / "Developers" / (label + ".xml")) << xml;
        UseContentDir(dir.string());
    }
};

// Three games: 0, 1, 2, 0 ..., the first a second after start, then every RepeatRate seconds.
TEST_F(CrossPromotionTest, TilesRotateInListOrderEveryRepeatRate) {
    Tile t = MakeTile(Developers::BlueHarbor, Promo::Banner, 2.0f);
    // One frame is enough to load the list and lay out the panels; the first tile comes later.
    Step();
    const std::vector<Games>& games = t.promo->PromoGames();
    ASSERT_EQ(games.size(), 3u);
    EXPECT_TRUE(t.panel->activeSelf());
    EXPECT_TRUE(t.banner->activeSelf());
    EXPECT_FALSE(t.frame->activeSelf());
    EXPECT_EQ(t.promo->promoLink, "") << "nothing to open before the first tile";

    // With a rate of 2 the tiles change at 1, 3, 5, 7 and 9 s. Most checks fall 0.05 s after a
    // change, and the one at 2.9 shows that game 0 holds until the next is due. At 7 s the three
    // games have run out and game 0 returns.
    const struct {
        double at;  // seconds since start
        size_t game;
    } schedule[] = {{1.05, 0}, {2.9, 0}, {3.05, 1}, {5.05, 2}, {7.05, 0}, {9.05, 1}};
    // The Step above used up one frame already. StepSeconds gets just the difference to the next
    // time, and each is a whole number of frames (62, 111, 9, then 120), so rounding up adds no
    // drift.
    double now = 1.0 / 60.0;
    for (const auto& s : schedule) {
        StepSeconds(s.at - now);
        now = s.at;
        SCOPED_TRACE("at " + std::to_string(s.at) + " s");
        const Games& g = games[s.game];
        EXPECT_EQ(t.name->text, g.Name);
        EXPECT_EQ(t.promo->promoName, g.Name);
        EXPECT_EQ(t.bannerIcon->sprite, g.Icon);
        EXPECT_EQ(t.promo->promoLink, StoreAddress::DetailsURL(g.BundleID));
    }
    // Fixed texts, because the loop only compares the tile with the same list it was filled from.
    EXPECT_EQ(games[0].Name, "Harbor Drift");
    EXPECT_EQ(StoreAddress::DetailsURL(games[0].BundleID),
              "https://play.google.com/store/apps/details?id=com.blueharbor.drift");

    t.promo->OpenPromoGame();
    ASSERT_FALSE(Application::openedURLs().empty());
    EXPECT_EQ(Application::openedURLs().back(), t.promo->promoLink);
}

// Each component shows its own label's games, in either layout.
TEST_F(CrossPromotionTest, EachComponentShowsItsOwnLabel) {
    Tile fox = MakeTile(Developers::IronFox, Promo::Frame);
    Tile lantern = MakeTile(Developers::PaperLantern, Promo::Banner);
    StepSeconds(1.1);
    EXPECT_EQ(fox.promo->promoName, "Fox Rally");
    EXPECT_EQ(fox.frameIcon->sprite, fox.promo->PromoGames()[0].Icon);
    EXPECT_EQ(fox.name->text, "") << "the frame layout has no name";
    EXPECT_TRUE(fox.frame->activeSelf());
    EXPECT_FALSE(fox.banner->activeSelf());
    EXPECT_EQ(lantern.promo->promoName, "Lantern Festival");
    EXPECT_EQ(lantern.name->text, "Lantern Festival");
}

// A label's list is read once per run: a second component of the label does not read it again.
TEST_F(CrossPromotionTest, AListIsReadOncePerLabel) {
    // The bundle id must have a shipped icon, or the game would be dropped from the list.
    const std::string one = "<games><game><name>First</name><bundleid>com.zarn.longshotarena</bundleid></game></games>";
    UseLists({{"ZarnStudio", one}});
    Tile a = MakeTile(Developers::ZarnStudio);
    Step();
    EXPECT_TRUE(PromoCatalogue::IsLoaded(Developers::ZarnStudio));
    // A second reading would now find no games, so b would hide its panel and have no name to
    // show.
    std::ofstream(fs::path(dataDir) / "content/CrossPromotion/Developers/ZarnStudio.xml") << "<games/>";
    Tile b = MakeTile(Developers::ZarnStudio);
    StepSeconds(1.1);
    EXPECT_EQ(b.promo->promoName, "First");
    EXPECT_TRUE(b.panel->activeSelf());
}

TEST_F(CrossPromotionTest, NothingToShowHidesThePanel) {
    const struct {
        const char* what;
        const char* xml;  // null: no list file at all
        bool enabled;
    } cases[] = {
        {"an empty list", "<games></games>", true},
        {"a list of broken games", "<games><game><name>No id</name></game>text</games>", true},
        {"not XML", "<games><game>", true},
        {"no list", nullptr, true},
        {"promotion switched off", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts a new run, since a label's list is read once per run and each case brings its own
        // for NorthPeak.
        GameSession::Reset();
        std::map<std::string, std::string> lists;
        if (c.xml) lists["NorthPeak"] = c.xml;
        UseLists(lists);
        LogRecorder log;
        Tile t = MakeTile(Developers::NorthPeak);
        if (!c.enabled) t.promo->EnabePromotion = false;
        // Long enough for two turns at a rate of 5, at 1 s and 6 s, so a late tile or a repeated
        // warning would be caught.
        StepSeconds(7.0);
        EXPECT_FALSE(t.panel->activeSelf());
        EXPECT_EQ(t.promo->promoLink, "");
        if (c.enabled) EXPECT_EQ(log.Count(LogLevel::Warning, "Cross-promotion"), 1) << log.Dump();
        Object::Destroy(t.promo->gameObject());
        FlushEndOfFrame();
        // UseLists copies into this folder again in the next case and can't copy over existing
        // files.
        fs::remove_all(fs::path(dataDir) / "content");
    }
}

// What a list may hold that is not a game: each is skipped and said, the good games stay.
TEST_F(CrossPromotionTest, MalformedListsKeepOnlyCompleteGames) {
    const std::string icons = "CrossPromotion/Icons/ZarnStudio";
    const std::string good = "<game><name>Longshot Arena</name><bundleid>com.zarn.longshotarena</bundleid>"
                             "<appid>5101</appid></game>";
    // The number of faults must match exactly, while each text here need only be part of the fault
    // at the same position. Entries are counted from 1. The bundle id names the icon file, as in
    // com.zarn.missing.png, and goes into the store address, so ids such as ../../build and
    // com.a?id=b are turned down.
    const struct {
        const char* what;
        std::string xml;
        size_t games;
        std::vector<std::string> faults;  // a part of each fault line, in order
    } cases[] = {
        {"a good list", "<games>" + good + "</games>", 1, {}},
        {"no games", "<games/>", 0, {"holds no games"}},
        {"not a document", "<games>" + good, 0, {"not a readable XML document"}},
        {"two roots", "<games/><games/>", 0, {"not a readable XML document"}},
        {"text between games", "<games>stray" + good + "words</games>", 1, {"text between the games"}},
        {"comments are not games", "<games><!-- soon -->" + good + "</games>", 1, {}},
        {"a game without a name", "<games><game><bundleid>com.zarn.longshotarena</bundleid></game>" + good + "</games>",
         1, {"entry 1 <game> has no name"}},
        {"a game without a bundle id", "<games><game><name>X</name></game></games>", 0, {"entry 1 <game> has no valid bundleid"}},
        {"a bundle id that leaves its folder", "<games><game><name>X</name><bundleid>../../build</bundleid></game></games>",
         0, {"has no valid bundleid"}},
        {"a bundle id with a query", "<games><game><name>X</name><bundleid>com.a?id=b</bundleid></game></games>", 0,
         {"has no valid bundleid"}},
        {"a game without its icon", "<games><game><name>X</name><bundleid>com.zarn.missing</bundleid></game>" + good +
         "</games>", 1, {"entry 1 <game> has no icon CrossPromotion/Icons/ZarnStudio/com.zarn.missing.png"}},
        {"no appid is fine", "<games><game><name>A</name><bundleid>com.zarn.rooftoprunner</bundleid></game></games>", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes the XML text itself, so no list file is needed; icons is the folder where the
        // bundle ids are looked up.
        GameListRead read = PromoCatalogue::Read(c.xml, icons);
        EXPECT_EQ(read.games.size(), c.games);
        // Has to stop the test on a mismatch, as the loop below indexes read.faults by the
        // expected count.
        ASSERT_EQ(read.faults.size(), c.faults.size()) << (read.faults.empty() ? "" : read.faults[0]);
        for (size_t i = 0; i < c.faults.size(); ++i) EXPECT_NE(read.faults[i].find(c.faults[i]), std::string::npos) << read.faults[i];
        for (const Games& g : read.games) EXPECT_NE(g.Icon, nullptr);
    }
    GameListRead read = PromoCatalogue::Read("<games>" + good + "</games>", icons);
    ASSERT_EQ(read.games.size(), 1u);
    EXPECT_EQ(read.games[0].Name, "Longshot Arena");
    EXPECT_EQ(read.games[0].BundleID, "com.zarn.longshotarena");
    EXPECT_EQ(read.games[0].AppID, "5101");
}

// Every label the game names ships a list whose games all load.
TEST_F(CrossPromotionTest, EveryLabelShipsAUsableList) {
    for (Developers label : {Developers::ZarnStudio, Developers::NorthPeak, Developers::BlueHarbor, Developers::IronFox,
                             Developers::PaperLantern}) {
        SCOPED_TRACE(ToString(label));
        LogRecorder log;
        EXPECT_GE(PromoCatalogue::GamesOf(label).size(), 3u);
        // A skipped game would be logged, so silence shows that the whole list loaded and not just
        // three of it.
        EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0) << log.Dump();
    }
}

}  // namespace
