// The ads facade: log lines, the ad-free flag, and requests without a mediator.
#include <gtest/gtest.h>

#include <functional>

#include "services/AdSceneLabels.h"
#include "services/Zarn_AdsManager.h"
#include "services/ServicesTestSupport.h"

namespace {

// Checks the ad calls the game makes, by what they log and what they pass on to the mediator. One
// table of requests is run under different conditions: with a recording mediator, with the ad-free
// flag set, and with no mediator at all. Each test installs its mediator for its own scope, and
// each request gets a new LogRecorder, so one request's lines cannot be counted for another. A
// last test follows the consent value through InitializeAds.
class AdsManagerTest : public GameTest {
protected:
    // As a member of the fixture it outlives the Installed object in the test body, so the former
    // mediator is back in place before this one is destroyed.
    RecordingMediator mediator;
};

// One call to the ads manager with its expected effects.
struct Request {
    const char* what;
    std::function<void()> call;
    std::string line;          // the log line it writes
    std::string forwarded;     // what the mediator receives
    // True for interstitials and banners. Rewarded videos and hiding a banner still go through in
    // an ad-free run.
    bool skippedWhenAdFree;
};

// Returns a new vector each time, so a test can add rows of its own. The ids include 0 and -3 to
// show that they are passed on unchanged: ShowInterstitial(-3, ...) must log "Sequence ID : -3"
// and reach the mediator as "interstitial -3".
std::vector<Request> Requests() {
    return {
        {"interstitial", [] { Zarn_AdsManager::ShowInterstitial(2, AdSceneLabels::MainMenu); },
         "Show Ad Called ----------> Sequence ID : 2 | Scene : Main Menu", "interstitial 2", true},
        {"banner", [] { Zarn_AdsManager::ShowBanner(0, AdSceneLabels::Gameplay); },
         "Show Banner Called ----------> Sequence ID : 0 | Scene : Gameplay", "banner 0", true},
        {"rewarded video", [] { Zarn_AdsManager::ShowRewardedVideo(7, AdSceneLabels::RewardedVideo); },
         "Show Ad Called ----------> Sequence ID : 7 | Scene : Rewarded Video", "rewarded 7", false},
        {"interstitial on a level", [] { Zarn_AdsManager::ShowInterstitial(-3, AdSceneLabels::GamePlayLevel(12)); },
         "Show Ad Called ----------> Sequence ID : -3 | Scene : Game Play - Level : 12", "interstitial -3", true},
        {"hide banner", [] { Zarn_AdsManager::HideBanner(); }, "Hide Banner Called ---------->", "hide banner", false},
    };
}

TEST_F(AdsManagerTest, EachRequestLogsItsLineAndReachesTheMediator) {
    Installed<RecordingMediator, AdMediator> install(&mediator);
    for (const Request& r : Requests()) {
        SCOPED_TRACE(r.what);
        // The mediator is shared by all rows, so the calls of the row before are dropped first.
        mediator.calls.clear();
        // Created before the call and destroyed at the end of the row, so it holds this request's
        // lines only.
        LogRecorder log;
        r.call();
        auto lines = log.lines();
        // Has to be an ASSERT, because the next line reads lines[0].
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::make_pair(LogLevel::Info, r.line));
        EXPECT_EQ(mediator.calls, std::vector<std::string>{r.forwarded});
    }
}

TEST_F(AdsManagerTest, AdFreeRunSkipsInterstitialsAndBannersSilently) {
    Installed<RecordingMediator, AdMediator> install(&mediator);
    // The flag that makes the run ad-free. It sits on the shared GameManager, so it applies to
    // each request below.
    GameManager::Instance().SessionAd = true;
    for (const Request& r : Requests()) {
        SCOPED_TRACE(r.what);
        mediator.calls.clear();
        LogRecorder log;
        r.call();
        if (r.skippedWhenAdFree) {
            // Checks for no lines at all, which also rules out a message saying that the ad was
            // skipped.
            EXPECT_TRUE(log.lines().empty());
            EXPECT_TRUE(mediator.calls.empty());
        } else {
            EXPECT_EQ(log.Count(LogLevel::Info, r.line), 1);
            EXPECT_EQ(mediator.calls, std::vector<std::string>{r.forwarded});
        }
    }
}

TEST_F(AdsManagerTest, WithoutAMediatorEveryRequestOnlyWarns) {
    // Installs a null mediator, so that one already present, such as the engine's own, does not
    // answer the requests.
    Installed<AdMediator, AdMediator> none(nullptr);
    auto requests = Requests();
    // Initializing belongs to this test only. Its expected line and forwarded call are left empty
    // because neither is looked at here.
    requests.push_back({"initialize", [] { Zarn_AdsManager::InitializeAds(AdConsent::Granted); }, "", "", false});
    // The warning must appear in both modes. In an ad-free run it shows that the missing mediator
    // is noticed before the flag can silence an interstitial or a banner.
    for (bool adFree : {false, true}) {
        GameManager::Instance().SessionAd = adFree;
        for (const Request& r : requests) {
            SCOPED_TRACE(std::string(r.what) + (adFree ? " (ad-free)" : ""));
            LogRecorder log;
            r.call();
            auto lines = log.lines();
            ASSERT_EQ(lines.size(), 1u);
            // As this is the only line, the usual "Called" line must not be written when there is
            // nobody to forward to.
            EXPECT_EQ(lines[0], std::make_pair(LogLevel::Warning, std::string("Mediar Ads Instance Not Found !")));
        }
    }
}

// A refusal or no answer must never reach the service as consent: each value goes on as it is.
TEST_F(AdsManagerTest, InitializePassesTheConsentAsItIs) {
    Installed<RecordingMediator, AdMediator> install(&mediator);
    // Each consent value is paired with its own texts, so mapping one value onto another fails in
    // the mediator's call or in the log line.
    const struct {
        AdConsent consent;
        const char* forwarded;
        const char* line;
    } cases[] = {
        {AdConsent::Granted, "initialize granted", "Initialize Ads Called ----------> User Consent : granted"},
        {AdConsent::Refused, "initialize refused", "Initialize Ads Called ----------> User Consent : refused"},
        {AdConsent::Unknown, "initialize unknown", "Initialize Ads Called ----------> User Consent : unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forwarded);
        mediator.calls.clear();
        LogRecorder log;
        Zarn_AdsManager::InitializeAds(c.consent);
        EXPECT_EQ(mediator.calls, std::vector<std::string>{c.forwarded});
        // Compares the whole log, so an extra line fails as well as a wrong one.
        EXPECT_EQ(log.lines(), (std::vector<std::pair<LogLevel, std::string>>{{LogLevel::Info, c.line}}));
    }
}

}  // namespace
