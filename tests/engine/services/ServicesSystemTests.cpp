// The house services as the game runs them: installed at start-up, ticking with the frame
// loop, a rewarded video shown headless through the overlay, and a run without ads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/InputEvents.h"
#include "engine/core/EngineContext.h"
#include "engine/core/ScenarioRunner.h"
#include "engine/core/World.h"
#include "engine/services/AdOverlay.h"
#include "engine/services/LocalAdMediator.h"
#include "engine/services/LocalAnalytics.h"
#include "engine/services/ServicesSystem.h"
#include "platform/Debug.h"
#include "platform/Time.h"
#include "platform/UI.h"

namespace {
namespace fs = std::filesystem;

// Runs the installed services inside the real frame loop, headless and with a temporary data
// folder. A test calls Start to choose a run with or without ads, makes requests through the
// global service instances, and advances Frames so that the overlay and the push folder are
// served. Results are read from the overlay's object tree, the callbacks and the analytics file.
// The services, the world and the time scale are shared by the whole process, so they have to be
// put back before the next test.
class ServicesSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("longshot-svcsys-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        EngineContext::Configure(dir_.string(), EngineContext::DefaultContentDir());
        Debug::SetStderr(false);
    }
    void TearDown() override {
        // Some tests have already shut the services down by this point, so Shutdown has to accept
        // a second call.
        ServicesSystem::Get().Shutdown();
        World::Get().DestroyAll();
        Debug::SetStderr(true);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Kept out of SetUp because `noAds` has to be set before Startup reads the configuration, and
    // the tests differ in it.
    void Start(bool noAds) {
        EngineConfig cfg;
        cfg.headless = true;
        cfg.dataDir = dir_.string();
        cfg.noAds = noAds;
        World::Get().SetConfig(cfg);
        ServicesSystem::Get().Startup(cfg);
    }
    // Steps the world by a fixed sixtieth of a second without sleeping, so six seconds of play are
    // about 360 calls. At least one frame runs for any positive duration.
    static void Frames(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60.0) World::Get().RunFrame(1.0 / 60.0, false);
    }
    // Gives null both when the overlay has not been built and when the path leads nowhere; an
    // empty path means the overlay's root. Hidden children are found too, which the checks for an
    // inactive "Banner" and "FullScreen" rely on.
    static GameObject* Find(const std::string& path) {
        GameObject* root = GameObject::Find("AdOverlay");
        if (!root) return nullptr;
        if (path.empty()) return root;
        Transform* t = root->transform()->Find(path);
        return t ? t->gameObject() : nullptr;
    }
    fs::path dir_;
};

TEST_F(ServicesSystemTest, StartUpInstallsTheHouseServices) {
    Start(false);
    ASSERT_NE(AdMediator::Instance(), nullptr);
    EXPECT_EQ(AdMediator::Instance(), ServicesSystem::Get().ads());
    ASSERT_NE(AnalyticsService::Instance(), nullptr);
    EXPECT_NE(PushMessaging::Instance(), nullptr);
    EXPECT_TRUE(fs::is_directory(dir_ / "push"));

    AnalyticsService::Instance()->LogEvent("main_menu", "main_menu", "main_menu_started");
    // The file is read while the service is still running, so the event must be on disk as soon as
    // LogEvent returns.
    std::ifstream in(dir_ / "analytics.jsonl");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_NE(line.find("main_menu_started"), std::string::npos);

    ServicesSystem::Get().Shutdown();
    EXPECT_EQ(AdMediator::Instance(), nullptr);
    EXPECT_EQ(AnalyticsService::Instance(), nullptr);
    EXPECT_EQ(PushMessaging::Instance(), nullptr);
}

// What the ad service was told about consent is kept beside the analytics, one line per start.
TEST_F(ServicesSystemTest, TheConsentTheAdServiceReceivedIsWrittenDown) {
    Start(false);
    // Three calls stand for three starts. The last one decides the consent in force, while the
    // file keeps all three in order.
    for (AdConsent c : {AdConsent::Refused, AdConsent::Unknown, AdConsent::Granted})
        AdMediator::Instance()->Initialize(c);
    EXPECT_EQ(ServicesSystem::Get().ads()->userConsent(), AdConsent::Granted);
    std::ifstream in(dir_ / "analytics.jsonl");
    std::vector<std::string> values;
    for (std::string line; std::getline(in, line);) {
        // With exceptions turned off, a line that does not parse gives a discarded value, which
        // is_object rejects. The type filter passes over other kinds of entry in the same file.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.value("type", "") == "ad_consent") values.push_back(j.value("value", ""));
    }
    EXPECT_EQ(values, (std::vector<std::string>{"refused", "unknown", "granted"}));
}

TEST_F(ServicesSystemTest, RunWithoutAdsHasNoMediatorButAnalytics) {
    Start(true);
    EXPECT_EQ(AdMediator::Instance(), nullptr);
    EXPECT_NE(AnalyticsService::Instance(), nullptr);
    // A few frames give an overlay the chance to appear, so its absence afterwards means
    // something.
    Frames(0.1);
    EXPECT_EQ(GameObject::Find("AdOverlay"), nullptr);
}

TEST_F(ServicesSystemTest, RewardedVideoShownHeadlessRaisesItsCompletionOnce) {
    Start(false);
    int completed = 0;
    AdMediator::Instance()->SubscribeRewardedVideoCompleted([&] { ++completed; });
    AdMediator::Instance()->ShowRewardedVideo(3);
    // The overlay is looked up only after some frames have run, since it is brought up to date as
    // the world runs.
    Frames(0.05);
    GameObject* full = Find("FullScreen");
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->activeInHierarchy());
    EXPECT_EQ(Find("")->sceneIndex(), -1) << "the overlay is kept across scene loads";
    ASSERT_TRUE(World::Get().LoadSceneNow("MainMenu"));
    // Comparing the pointer shows that the same object survived, not that an equal one was built
    // again after the load.
    ASSERT_EQ(Find("FullScreen"), full) << "a scene load in the middle of a video keeps it";
    GameObject* countdown = Find("FullScreen/Card/Countdown");
    ASSERT_NE(countdown, nullptr);
    EXPECT_EQ(countdown->GetComponent<Text>()->text, "Reward in 5 s");
    EXPECT_FALSE(Find("FullScreen/Card/Action")->activeInHierarchy()) << "a video has no link button";

    // The time scale is global, so it is set back to 1 before the checks that follow; left at 0 it
    // would freeze scaled time for later tests.
    Time::SetTimeScale(0.0f);  // a paused game does not stop the video: it runs on real time
    // The countdown read 5 s, so 5.1 s of frames run just past its end. The further second below
    // shows that the completion is not raised again.
    Frames(5.1);
    Time::SetTimeScale(1.0f);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(full->activeInHierarchy());
    Frames(1.0);
    EXPECT_EQ(completed, 1);
}

TEST_F(ServicesSystemTest, ClosingTheVideoByItsCloseButtonPaysNothing) {
    Start(false);
    int completed = 0;
    AdMediator::Instance()->SubscribeRewardedVideoCompleted([&] { ++completed; });
    AdMediator::Instance()->ShowRewardedVideo(3);
    Frames(0.1);
    GameObject* close = Find("FullScreen/Card/Close");
    ASSERT_NE(close, nullptr);
    // The position comes from the button's own layout, so the click still lands if the card is
    // rearranged. The frames before it let that layout take place.
    Vector2 at = close->GetComponent<RectTransform>()->screenCenter();
    InputEvent e;
    e.position = at;
    e.type = InputEventType::PointerDown;
    PushInputEvent(e);
    e.type = InputEventType::PointerUp;
    // A frame runs between press and release so that they arrive as two steps of one click, as
    // they would from a real pointer.
    World::Get().RunFrame(1.0 / 60.0, false);
    PushInputEvent(e);
    Frames(0.1);
    EXPECT_FALSE(ServicesSystem::Get().ads()->fullScreen());
    EXPECT_FALSE(Find("FullScreen")->activeInHierarchy());
    // Six seconds is longer than the video's countdown, so a countdown still running behind the
    // closed card would show up as a completion.
    Frames(6.0);
    EXPECT_EQ(completed, 0);
}

TEST_F(ServicesSystemTest, BannerAndNativeAdsAreDrawnWhereAsked) {
    Start(false);
    GameObject* canvasObject = GameObject::Create("MenuCanvas");
    canvasObject->AddComponent<RectTransform>();
    canvasObject->AddComponent<Canvas>();
    GameObject* panel = GameObject::Create("NativePanel", canvasObject->transform());
    auto* rect = panel->AddComponent<RectTransform>();
    rect->anchoredPosition = {200, -100};
    rect->sizeDelta = {300, 150};
    panel->AddComponent<Image>();

    AdMediator::Instance()->ShowBanner(0);
    AdMediator::Instance()->ShowNativeAd(panel, 6);
    Frames(0.05);
    ASSERT_NE(Find("Banner"), nullptr);
    EXPECT_TRUE(Find("Banner")->activeInHierarchy());
    // The overlay names an ad's object after its kind and id: native ad 6 is "Native_6", and icon
    // ad 3 in the next test is "Icon_3".
    GameObject* native = Find("Native_6");
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(native->activeInHierarchy());
    Frames(0.05);
    // The panel and the ad hang under different roots, so their anchored positions cannot be
    // compared directly; screen rectangles can. One unit of tolerance allows for rounding.
    Rect want = rect->screenRect(), got = native->GetComponent<RectTransform>()->screenRect();
    EXPECT_NEAR(got.x, want.x, 1.0f);
    EXPECT_NEAR(got.y, want.y, 1.0f);
    EXPECT_NEAR(got.width, want.width, 1.0f);
    EXPECT_NEAR(got.height, want.height, 1.0f);

    // The mediator is not told about this. The ad has to follow the panel's state by itself within
    // the next frames.
    panel->SetActive(false);
    Frames(0.05);
    EXPECT_FALSE(native->activeInHierarchy()) << "a hidden panel hides its ad";
    AdMediator::Instance()->HideBanner();
    AdMediator::Instance()->HideNativeAd(6);
    Frames(0.05);
    EXPECT_FALSE(Find("Banner")->activeInHierarchy());
}

// A dialog opened over an ad's panel (its dimmer takes the pointer there) hides the ad, which
// the overlay would otherwise draw above the dialog; it is back when the dialog closes. A
// picture that lets the pointer through, and the panel's own children, do not count.
TEST_F(ServicesSystemTest, AnAdUnderADialogIsHiddenUntilTheDialogCloses) {
    Start(false);
    GameObject* canvasObject = GameObject::Create("ShopCanvas");
    canvasObject->AddComponent<RectTransform>();
    canvasObject->AddComponent<Canvas>();
    GameObject* panel = GameObject::Create("IconPanel", canvasObject->transform());
    auto* rect = panel->AddComponent<RectTransform>();
    rect->anchoredPosition = {150, 250};
    rect->sizeDelta = {190, 60};
    panel->AddComponent<Image>();
    // This child covers the whole panel with an image of its own. If children counted as covers,
    // the ad would never show.
    GameObject* label = GameObject::Create("Placeholder", panel->transform());
    label->AddComponent<RectTransform>()->StretchToParent();
    label->AddComponent<Image>();
    // Both pictures are added to the canvas after the panel, so they lie over it and fill the
    // screen. They differ only in `raycast`, which makes that flag the one thing deciding whether
    // the ad is hidden.
    auto fullScreen = [&](const char* name, bool raycast) {
        GameObject* go = GameObject::Create(name, canvasObject->transform());
        go->AddComponent<RectTransform>()->StretchToParent();
        go->AddComponent<Image>()->raycastTarget = raycast;
        return go;
    };
    GameObject* glow = fullScreen("Glow", false);
    GameObject* dimmer = fullScreen("Dimmer", true);
    // The dimmer starts hidden so that the first check sees the glow alone.
    dimmer->SetActive(false);

    AdMediator::Instance()->ShowIconAd(panel, 3);
    Frames(0.05);
    GameObject* icon = Find("Icon_3");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->activeInHierarchy()) << "only a glow that lets the pointer through lies over the panel";

    dimmer->SetActive(true);
    Frames(0.05);
    EXPECT_FALSE(icon->activeInHierarchy()) << "the ad would float above the dialog";
    dimmer->SetActive(false);
    Frames(0.05);
    EXPECT_TRUE(icon->activeInHierarchy()) << "the dialog closed";
    glow->SetActive(false);
    AdMediator::Instance()->DestroyIconAd(panel, 3);
}

TEST_F(ServicesSystemTest, ScenarioOpsSeeAndCloseTheAds) {
    Start(false);
    int messages = 0;
    std::string sender;
    PushMessaging::Instance()->SubscribeMessageReceived([&](const PushMessage& m) {
        ++messages;
        sender = m.from;
    });
    // Logged before the script starts; the expectAnalytics step must find exactly this one entry.
    AnalyticsService::Instance()->LogEvent("level_Started", "level_started", "level_selection_ 5 level_selected");
    AdMediator::Instance()->ShowBanner(0);
    AdMediator::Instance()->ShowRewardedVideo(3);
    ScenarioRunner& runner = ScenarioRunner::Get();
    // The script closes the rewarded video and waits 6 s, past its countdown, before checking that
    // no video completed. The last wait of 1.5 s is longer than the push service's polling
    // interval of about a second, so the dropped message reaches the listener subscribed above.
    runner.LoadSteps(nlohmann::json::parse(R"([
        {"do": "expectAd", "kind": "rewarded", "id": 3},
        {"do": "expectAd", "kind": "banner", "id": 0},
        {"do": "expectAd", "kind": "interstitial", "showing": false},
        {"do": "closeAd"},
        {"do": "expectAd", "kind": "rewarded", "showing": false},
        {"do": "wait", "realSeconds": 6},
        {"do": "expectAd", "completedVideos": 0},
        {"do": "expectAnalytics", "name": "level_Started", "value": "level_selection_ 5 level_selected", "count": 1},
        {"do": "expectAnalytics", "name": "main_menu", "absent": true},
        {"do": "pushMessage", "from": "Zarn Studio", "data": {"title": "hi"}},
        {"do": "wait", "realSeconds": 1.5}
    ])"),
                     "services ops");
    // The limit is 1200 frames, or 20 s of game time, while the script's waits add up to 7.5 s. A
    // step that never ends therefore fails the check on passed() instead of hanging the run.
    for (int i = 0; i < 60 * 20 && runner.active(); ++i) World::Get().RunFrame(1.0 / 60.0, false);
    EXPECT_TRUE(runner.passed());
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(sender, "Zarn Studio");

    // A check that does not hold fails the scenario.
    AdMediator::Instance()->ShowInterstitial(2);
    // The interstitial has just been shown, so expecting it not to be showing must fail. This
    // guards against an op that passes whatever the state.
    runner.LoadSteps(nlohmann::json::parse(R"([{"do": "expectAd", "kind": "interstitial", "showing": false}])"),
                     "failing op");
    for (int i = 0; i < 10 && runner.active(); ++i) World::Get().RunFrame(1.0 / 60.0, false);
    EXPECT_TRUE(runner.failed());
}

}  // namespace
