// The house ad mediator's logic on a hand-driven clock: fill, rewarded videos and their
// completion event, what each sequence id shows, placed ads, and the settings file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/World.h"
#include "engine/services/AdOverlay.h"
#include "engine/services/LocalAdMediator.h"
#include "platform/Application.h"
#include "platform/UI.h"

namespace {
using nlohmann::json;

AdConfig Config(const std::string& text) {
    std::vector<std::string> errors;
    AdConfig c = AdConfig::FromJSON(json::parse(text), errors);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    return c;
}

// The tests' time steps are built on these durations. Sequence 2 names a card for one kind only,
// sequence 5 gives a bare card name that holds for every kind, and other ids fall back to
// "default". Of the cards only "a" has an address.
const char* kSettings = R"({
  "moreGamesUrl": "https://example.org/more",
  "rewardedVideoSeconds": 5, "rewardedLoadSeconds": 1, "interstitialCloseAfterSeconds": 4,
  "cards": {"a": {"title": "Card A", "url": "https://example.org/a"}, "b": {"title": "Card B"},
            "c": {"title": "Card C"}},
  "default": {"interstitial": "a", "banner": "b", "rewarded": "c", "native": "a", "icon": "b"},
  "sequences": {"2": {"interstitial": "b"}, "5": "c"}
})";

class MediatorTest : public ::testing::Test {
protected:
    // The world is shared by the whole process, so objects made by a test have to go before the
    // next one starts.
    void TearDown() override { World::Get().DestroyAll(); }
    double now = 100.0;
    // The mediator reads time only through this function, which looks at now on each call, so
    // adding to now moves its clock at once. now is declared first and is therefore set before the
    // mediator is built.
    LocalAdMediator ads{Config(kSettings), [this] { return now; }};
    int completed = 0;
    // Letting go of the token does not end the subscription; that takes
    // UnsubscribeRewardedVideoCompleted.
    SubscriptionToken Subscribe() {
        return ads.SubscribeRewardedVideoCompleted([this] { ++completed; });
    }
};

TEST_F(MediatorTest, RewardedVideoWatchedToTheEndRaisesTheEventOnceToEverySubscriber) {
    int other = 0;
    Subscribe();
    ads.SubscribeRewardedVideoCompleted([&] { ++other; });
    ads.ShowRewardedVideo(3);
    ASSERT_TRUE(ads.fullScreen());
    EXPECT_EQ(ads.fullScreen()->kind, AdKind::RewardedVideo);
    // The video began at 100 and runs 5 seconds: at 104.9 there is 0.1 left, and at 105.1 it is
    // over.
    now += 4.9;
    ads.Tick();
    EXPECT_EQ(completed, 0);
    EXPECT_NEAR(ads.RewardedSecondsLeft(), 0.1, 1e-6);
    now += 0.2;
    ads.Tick();
    // Further ticks after the end, at once and ten seconds later, must not raise the event again.
    ads.Tick();
    now += 10;
    ads.Tick();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(other, 1);
    EXPECT_FALSE(ads.fullScreen());
}

TEST_F(MediatorTest, RewardedVideoClosedEarlyPaysNothing) {
    Subscribe();
    ads.ShowRewardedVideo(3);
    // Closed after 2 of its 5 seconds. The clock then moves past the time it would have ended, to
    // show that no completion was left waiting.
    now += 2;
    ads.CloseFullScreen();
    now += 10;
    ads.Tick();
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(ads.completedVideos(), 0);
}

TEST_F(MediatorTest, UnsubscribedCallbackIsNotCalled) {
    SubscriptionToken token = Subscribe();
    ads.UnsubscribeRewardedVideoCompleted(token);
    ads.ShowRewardedVideo(3);
    now += 6;
    ads.Tick();
    EXPECT_EQ(completed, 0);
    // The count of completed videos rises whether or not anyone listens.
    EXPECT_EQ(ads.completedVideos(), 1);
}

TEST_F(MediatorTest, SubscriberMayAskForTheNextVideoFromTheEvent) {
    ads.SubscribeRewardedVideoCompleted([this] {
        ++completed;
        // Runs inside the Tick that ends video 3. The mediator must have cleared that video before
        // it calls the subscribers; clearing it afterwards would take video 4 away with it.
        ads.ShowRewardedVideo(4);
    });
    ads.ShowRewardedVideo(3);
    now += 6;
    ads.Tick();
    ASSERT_TRUE(ads.fullScreen());
    EXPECT_EQ(ads.fullScreen()->id, 4);
    // Video 4 starts at the current time and has not run out, so the event has been raised only
    // once.
    EXPECT_EQ(completed, 1);
}

TEST_F(MediatorTest, LoadedVideoBecomesAvailableAfterTheLoadTime) {
    EXPECT_FALSE(ads.IsRewardedVideoAvailable(7));
    ads.LoadRewardedVideo(7);
    // Loading takes 1 second from time 100: not ready at 100.5, ready at 101.1. No Tick is called
    // in between, so availability has to follow from the clock at the moment of asking.
    now += 0.5;
    EXPECT_FALSE(ads.IsRewardedVideoAvailable(7));
    now += 0.6;
    EXPECT_TRUE(ads.IsRewardedVideoAvailable(7));
    EXPECT_FALSE(ads.IsRewardedVideoAvailable(8)) << "availability is per sequence id";
    ads.ShowInterstitial(1);
    EXPECT_FALSE(ads.IsRewardedVideoAvailable(7)) << "not while a full-screen ad is up";
    ads.CloseFullScreen();
    ads.ShowRewardedVideo(7);
    // Closed at once, without being watched to the end: being shown is what uses up the load.
    ads.CloseFullScreen();
    EXPECT_FALSE(ads.IsRewardedVideoAvailable(7)) << "a shown video is used up";
}

TEST_F(MediatorTest, EachSequenceIdShowsItsCard) {
    struct Case {
        AdKind kind;
        int id;
        const char* title;
    };
    // The two Banner rows follow each other without a HideBanner, so they also check that a new
    // banner request replaces the one on display.
    const Case cases[] = {
        {AdKind::Interstitial, 2, "Card B"},  // listed for this kind
        {AdKind::Interstitial, 9, "Card A"},  // unlisted: the default
        {AdKind::Banner, 2, "Card B"},        // listed id, other kind: the default
        {AdKind::Banner, 5, "Card C"},        // one card for every kind
        {AdKind::RewardedVideo, 5, "Card C"},
        {AdKind::RewardedVideo, 0, "Card C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(AdKindName(c.kind)) + " " + std::to_string(c.id));
        if (c.kind == AdKind::Banner) {
            ads.ShowBanner(c.id);
            ASSERT_TRUE(ads.banner());
            EXPECT_EQ(ads.banner()->first, c.id);
            EXPECT_EQ(ads.banner()->second.title, c.title);
        } else {
            // The two calls return nothing; the conditional only picks which of them is made.
            c.kind == AdKind::Interstitial ? ads.ShowInterstitial(c.id) : ads.ShowRewardedVideo(c.id);
            ASSERT_TRUE(ads.fullScreen());
            EXPECT_EQ(ads.fullScreen()->kind, c.kind);
            EXPECT_EQ(ads.fullScreen()->card.title, c.title);
            // The full-screen slot must be free again, because a request made while an ad is up is
            // dropped.
            ads.CloseFullScreen();
        }
    }
}

TEST_F(MediatorTest, FillServesTheConfiguredShareFromTheFirstRequest) {
    struct Case {
        double share;
        std::vector<bool> served;
    };
    // After n requests, n times the share, rounded up, have been served. For 0.5 the running count
    // is 1, 1, 2, 2, 3, 3; for a third it is 1, 1, 1, 2, 2, 2, so requests 1 and 4 are filled. A
    // third has no exact binary value, so that row also catches rounding slips.
    const Case cases[] = {
        {1.0, {true, true, true, true, true, true}},
        {0.0, {false, false, false, false, false, false}},
        {0.5, {true, false, true, false, true, false}},
        {1.0 / 3.0, {true, false, false, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        AdConfig config = Config(kSettings);
        config.fill["banner"] = c.share;
        // A mediator of its own for each case, so that the pattern starts again at the first
        // request.
        LocalAdMediator m(config, [this] { return now; });
        std::vector<bool> served;
        for (size_t i = 0; i < c.served.size(); ++i) {
            // Takes away the banner of the round before; otherwise an unfilled request would still
            // find one on display. In the first round there is none, and hiding is still allowed.
            m.HideBanner();
            m.ShowBanner(1);
            served.push_back(m.banner().has_value());
        }
        EXPECT_EQ(served, c.served);
    }
}

TEST_F(MediatorTest, UnattendedInterstitialClosesItselfAndASecondOneWaits) {
    ads.ShowInterstitial(1);
    now += 1;
    ads.ShowInterstitial(2);  // the first is still up: this one is dropped
    // The id shows which ad has the screen: the second request neither replaces the first nor
    // takes its place later, as the last check finds nothing up.
    EXPECT_EQ(ads.fullScreen()->id, 1);
    // The first ad opened at 100 and closes after 4 seconds: it is still up at 103.9 and gone at
    // 104.1. Had the dropped request at 101 restarted the count, it would have stayed until 105.
    now += 2.9;
    ads.Tick();
    EXPECT_TRUE(ads.fullScreen());
    now += 0.2;
    ads.Tick();
    EXPECT_FALSE(ads.fullScreen());
}

TEST_F(MediatorTest, ClickingTheCardOpensItsAddress) {
    // The list of opened addresses belongs to the application and may hold entries from other
    // tests, so only its growth is checked.
    const size_t before = Application::openedURLs().size();
    ads.ShowInterstitial(1);  // default card "a" has an address
    ads.ClickFullScreen();
    ASSERT_EQ(Application::openedURLs().size(), before + 1);
    EXPECT_EQ(Application::openedURLs().back(), "https://example.org/a");
    EXPECT_EQ(ads.MoreGamesURL(), "https://example.org/more");
}

TEST_F(MediatorTest, PlacedAdsFollowTheirObjects) {
    GameObject* panel = GameObject::Create("Panel");
    GameObject* icon = GameObject::Create("Icon");
    ads.ShowNativeAd(panel, 3);
    ads.ShowIconAd(icon, 4);
    ads.ShowIconAd(icon, 4);  // asked again: still one
    ASSERT_EQ(ads.placed().size(), 2u);
    // A native ad is hidden by its id alone, while an icon ad is removed only when both object and
    // id match.
    ads.HideNativeAd(3);
    ASSERT_EQ(ads.placed().size(), 1u);
    EXPECT_EQ(ads.placed()[0].kind, AdKind::Icon);
    ads.DestroyIconAd(icon, 5);  // another id: untouched
    EXPECT_EQ(ads.placed().size(), 1u);
    ads.DestroyIconAd(icon, 4);
    EXPECT_TRUE(ads.placed().empty());

    ads.ShowNativeAd(panel, 3);
    Object::Destroy(panel);
    // Destroy takes effect at the end of the frame, so the flush has to come before the Tick that
    // notices the missing panel and drops its ad.
    World::Get().FlushEndOfFrame();
    ads.Tick();
    EXPECT_TRUE(ads.placed().empty()) << "an ad whose panel is gone goes too";
    // Without an object to sit on, the request adds nothing.
    ads.ShowNativeAd(nullptr, 3);
    EXPECT_TRUE(ads.placed().empty());
}

TEST(AdConfigTest, FaultsAreReportedAndTheRestIsKept) {
    std::vector<std::string> errors;
    // One faulty entry of each sort beside good ones: a negative time, a share above 1, an unknown
    // kind, a bad colour, a card that is no object, an id that is no number and a card name that
    // does not exist.
    AdConfig c = AdConfig::FromJSON(json::parse(R"({
        "rewardedVideoSeconds": -2,
        "fill": {"banner": 1.5, "interstitial": 0.25, "popup": 1},
        "cards": {"a": {"title": "A", "background": "teal"}, "b": 3},
        "default": "a",
        "sequences": {"two": "a", "3": "missing", "4": {"interstitial": "a"}}
    })"),
                                    errors);
    // Looks for a part of a message in any of the errors, so neither their order nor their full
    // wording matters.
    auto mentions = [&](const std::string& text) {
        for (const auto& e : errors)
            if (e.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(mentions("rewardedVideoSeconds"));
    EXPECT_TRUE(mentions("banner"));
    EXPECT_TRUE(mentions("fill.popup"));
    EXPECT_TRUE(mentions("cards.a.background"));
    EXPECT_TRUE(mentions("cards.b"));
    EXPECT_TRUE(mentions("sequences.two"));
    EXPECT_TRUE(mentions("unknown card \"missing\""));
    // The negative time is replaced by the default of 5 seconds, whereas the share of 1.5 below is
    // brought down to 1.0.
    EXPECT_DOUBLE_EQ(c.rewardedVideoSeconds, 5.0);
    EXPECT_DOUBLE_EQ(c.fill["interstitial"], 0.25);
    EXPECT_DOUBLE_EQ(c.fill["banner"], 1.0);
    // Card "a" survives its bad background: the fault costs the one field, not the card.
    EXPECT_EQ(c.cards.count("a"), 1u);
    // The [] operator adds an empty entry when one is missing, so a lost sequence shows up here as
    // an empty name that differs from "a".
    EXPECT_EQ(c.sequences[4]["interstitial"], "a");

    // An unknown card name still shows something at run time.
    LocalAdMediator m(c, [] { return 0.0; });
    // Sequence 3 names the card "missing", so the title expected below comes from the only usable
    // card, \"A\".
    m.ShowInterstitial(3);
    ASSERT_TRUE(m.fullScreen());
    EXPECT_EQ(m.fullScreen()->card.title, "A");
}

TEST(AdConfigTest, OverlayTextsKeepTheirDefaultsUnlessGivenWell) {
    struct Case {
        const char* label;
        const char* texts;  // the "texts" member, or empty for none
        AdTexts expected;
        std::vector<std::string> faults;  // each is part of one reported error
    };
    const AdTexts defaults;
    // Each faulty text falls back to its own default and leaves its neighbours alone: in "wrong
    // entries" the good "close" is kept. A countdown without {seconds} is refused, as it could not
    // show the time left.
    const Case cases[] = {
        {"absent", "", defaults, {}},
        {"all given",
         R"({"badge": "Anzeige", "action": "Mehr", "close": "Zu", "rewardCountdown": "Noch {seconds} s"})",
         {"Anzeige", "Mehr", "Zu", "Noch {seconds} s"},
         {}},
        {"some given", R"({"close": "Close"})", {"Ad", "Learn more", "Close", "Reward in {seconds} s"}, {}},
        {"wrong entries", R"({"badge": 3, "close": "Close", "rewardCountdown": "Please wait", "skip": "Skip"})",
         {"Ad", "Learn more", "Close", "Reward in {seconds} s"},
         {"texts.badge: expected a text", "texts.rewardCountdown: must contain {seconds}", "texts.skip: unknown text"}},
        {"not an object", R"("Ad")", defaults, {"texts: expected an object"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Left without its closing brace so that the "texts" member can be added; the brace
        // follows at the parse.
        std::string text = R"({"cards": {"a": {"title": "A"}}, "default": "a")";
        if (*c.texts) text += std::string(R"(, "texts": )") + c.texts;
        std::vector<std::string> errors;
        const AdTexts got = AdConfig::FromJSON(json::parse(text + "}"), errors).texts;
        EXPECT_EQ(got.badge, c.expected.badge);
        EXPECT_EQ(got.action, c.expected.action);
        EXPECT_EQ(got.close, c.expected.close);
        EXPECT_EQ(got.rewardCountdown, c.expected.rewardCountdown);
        // The number of errors is compared as well as their wording, so an extra complaint about a
        // good entry fails the test.
        EXPECT_EQ(errors.size(), c.faults.size());
        for (const std::string& f : c.faults) {
            bool found = false;
            for (const auto& e : errors) found = found || e.find(f) != std::string::npos;
            EXPECT_TRUE(found) << "no error about " << f;
        }
    }
}

TEST(AdConfigTest, CountdownPutsInTheSecondsLeft) {
    AdTexts t;
    EXPECT_EQ(t.Countdown(5), "Reward in 5 s");
    t.rewardCountdown = "{seconds}";
    EXPECT_EQ(t.Countdown(12), "12");
    // Every {seconds} in the text is replaced, not just the first.
    t.rewardCountdown = "{seconds} s ({seconds})";
    EXPECT_EQ(t.Countdown(0), "0 s (0)");
}

TEST_F(MediatorTest, TheOverlayWritesTheWordsOfTheSettings) {
    std::string text = kSettings;
    // The last brace closes the whole object, so the new member, with its leading comma, goes in
    // behind "sequences".
    text.insert(text.rfind('}'), R"(, "texts": {"badge": "Anzeige", "action": "Mehr erfahren", "close": "Zu",
                                               "rewardCountdown": "Belohnung in {seconds} s"})");
    LocalAdMediator german(Config(text), [this] { return now; });
    AdOverlay overlay;
    // Returns a readable message instead of failing on a missing root, node or Text, so that a
    // failed comparison names the path that was not found.
    auto label = [&](const char* path) -> std::string {
        Transform* t = overlay.root() ? overlay.root()->transform()->Find(path) : nullptr;
        Text* txt = t ? t->gameObject()->GetComponent<Text>() : nullptr;
        return txt ? txt->text : "<no text at " + std::string(path) + ">";
    };
    german.ShowInterstitial(1);
    overlay.Sync(german);
    EXPECT_EQ(label("FullScreen/Card/Badge"), "Anzeige");
    EXPECT_EQ(label("FullScreen/Card/Action/Label"), "Mehr erfahren");
    EXPECT_EQ(label("FullScreen/Card/Close/Label"), "Zu");
    // The banner's texts are there after the same Sync, although no banner has been asked for.
    EXPECT_EQ(label("Banner/Card/Badge"), "Anzeige");
    // Frees the screen first; the rewarded video would otherwise be dropped.
    german.CloseFullScreen();
    german.ShowRewardedVideo(3);
    now += 1.5;
    overlay.Sync(german);
    // 1.5 of the 5 seconds have passed, and the 3.5 left are written as 4.
    EXPECT_EQ(label("FullScreen/Card/Countdown"), "Belohnung in 4 s");
}

TEST(AdConfigTest, ShippedSettingsHaveNoFaults) {
    auto text = Resources::LoadText("ads.json");
    ASSERT_TRUE(text);
    std::vector<std::string> errors;
    AdConfig c = AdConfig::FromJSON(json::parse(*text), errors);
    // Reports each fault as a failure of its own, so one run lists them all.
    for (const auto& e : errors) ADD_FAILURE() << e;
    EXPECT_FALSE(c.moreGamesUrl.empty());
    EXPECT_GT(c.rewardedVideoSeconds, 0.0);
}

}  // namespace
