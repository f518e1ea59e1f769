// The rewarded-coins offer and the ad-free offer: what a watched video pays, and to whom.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "platform/UI.h"
#include "services/panels/CoinsRewardOfferwall.h"
#include "services/panels/PanelsTestSupport.h"
#include "services/panels/RewardButtonPulse.h"
#include "services/Zarn_AdsManager.h"
#include "services/panels/Zarn_OfferWall.h"

namespace {

// Counts the coin refreshes a screen is asked for.
class CoinsDisplay : public Behaviour {
public:
    int refreshed = 0;
    void CoinsUpdate() { ++refreshed; }
    // The offer calls its target by method name, so CoinsUpdate must be registered under the same
    // text that MakeCoinsOffer puts in messageMethodName.
    static void Reflect(Reflector<CoinsDisplay>& r) { r.method("CoinsUpdate", &CoinsDisplay::CoinsUpdate); }
};
LONGSHOT_COMPONENT(CoinsDisplay)

struct CoinsOffer {
    CoinsRewardOfferwall* offer;
    GameObject* dialog;
    Button* watch;
    Text* toast;
    CoinsDisplay* screen;
};

class RewardedOffersTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The exact totals below, such as 1000 and 1250, count on a balance that starts at 0.
        GameManager::InitializeGame();  // a fresh save file, as the splash makes it
    }

    // Builds a full offer whose first frame is still to run, so a test can change its fields or
    // the run's state before stepping. Each offer gets its own screen object, so refreshed tells
    // which offer was paid.
    CoinsOffer MakeCoinsOffer(int sequenceID, bool showOneTime = false) {
        CoinsOffer o;
        GameObject* root = GameObject::Create("CoinsOffer" + std::to_string(sequenceID));
        o.dialog = GameObject::Create("Dialog", root->transform());
        o.watch = GameObject::Create("Watch", o.dialog->transform())->AddComponent<Button>();
        o.watch->gameObject()->AddComponent<RewardButtonPulse>();
        // Under the root and not the dialog, because the toast has to be seen after the payment
        // has hidden the dialog.
        GameObject* toast = GameObject::Create("Toast", root->transform());
        o.toast = toast->AddComponent<Text>();
        toast->SetActive(false);
        o.screen = GameObject::Create("Screen")->AddComponent<CoinsDisplay>();
        o.offer = root->AddComponent<CoinsRewardOfferwall>();
        o.offer->OfferWallDialog = o.dialog;
        o.offer->watchAdButton = o.watch;
        o.offer->infoText = toast;
        o.offer->SequenceID = sequenceID;
        o.offer->showOneTime = showOneTime;
        o.offer->objectToSendMessage = o.screen->gameObject();
        o.offer->messageMethodName = "CoinsUpdate";
        return o;
    }

    // Parses the save file into a SaveData of its own instead of reading SaveData::Instance, so a
    // reward that was only added in memory shows up as a difference. Text that can't be parsed
    // gives -1, a value no balance check expects.
    static int SavedCoins() {
        std::ifstream in(Zarn_SaveLoad::GetSavePath());
        std::stringstream text;
        text << in.rdbuf();
        SaveData saved;
        return Zarn_SaveLoad::FromJSON(text.str(), saved) ? saved.Coins : -1;
    }

    ScriptedMediator mediator;
};

TEST_F(RewardedOffersTest, OfferWaitsForAVideoThenShowsAPulsingButton) {
    Installed<ScriptedMediator, AdMediator> install(&mediator);
    CoinsOffer o = MakeCoinsOffer(5);
    Step();
    EXPECT_FALSE(o.dialog->activeSelf());
    EXPECT_FALSE(o.watch->interactable());
    EXPECT_FALSE(o.watch->GetComponent<RewardButtonPulse>()->enabled());
    EXPECT_GE(mediator.Count("load 5"), 1) << "a video is asked for at start";

    const int loadsBefore = mediator.Count("load 5");
    // 21 frames, room for three polls 0.1 s apart. Loads are counted from loadsBefore so that the
    // request at start is left out.
    StepSeconds(0.35);
    EXPECT_GE(mediator.Count("load 5") - loadsBefore, 3) << "the load repeats every 0.1 s while none is ready";
    EXPECT_FALSE(o.dialog->activeSelf());

    mediator.available = true;
    // 9 frames, more than one polling interval, so the offer has looked again since the video
    // became ready.
    StepSeconds(0.15);
    EXPECT_TRUE(o.dialog->activeSelf());
    EXPECT_TRUE(o.watch->interactable());
    EXPECT_TRUE(o.watch->GetComponent<RewardButtonPulse>()->enabled());
}

TEST_F(RewardedOffersTest, AWatchedVideoPaysTheCoinsSavesAndSaysSo) {
    Installed<ScriptedMediator, AdMediator> install(&mediator);
    CoinsOffer o = MakeCoinsOffer(5);
    mediator.available = true;
    StepSeconds(0.15);
    ASSERT_EQ(o.offer->coinsToGive, 1000) << "the default reward";

    o.offer->ShowRewardedVideo();
    EXPECT_EQ(mediator.Count("rewarded 5"), 1);
    // Raises the event at once: the coins, the save file and the toast are checked with no frame
    // in between.
    mediator.FinishVideo();

    EXPECT_EQ(SaveData::Instance.Coins, 1000);
    EXPECT_EQ(SavedCoins(), 1000) << "the reward is in the save file at once";
    EXPECT_EQ(o.toast->text, "Congrats! You have got 1000 Coins.");
    EXPECT_TRUE(o.toast->gameObject()->activeSelf());
    EXPECT_EQ(o.screen->refreshed, 1);
    EXPECT_FALSE(o.dialog->activeSelf());
    EXPECT_FALSE(o.watch->interactable());
    EXPECT_FALSE(o.watch->GetComponent<RewardButtonPulse>()->enabled());
    EXPECT_EQ(mediator.calls.back(), "load 5") << "the next video is asked for";
    StepSeconds(3.0);
    EXPECT_FALSE(o.toast->gameObject()->activeSelf()) << "the toast goes after its two seconds";
}

// The completion event reaches every offer; only the one that showed the video pays, and a
// coins video never makes the run ad-free.
TEST_F(RewardedOffersTest, OnlyTheOfferThatAskedIsPaid) {
    Installed<ScriptedMediator, AdMediator> install(&mediator);
    CoinsOffer a = MakeCoinsOffer(5);
    CoinsOffer b = MakeCoinsOffer(6);
    // An amount of its own shows who was paid: if both offers paid for the first video, the total
    // would be 1250 instead of 1000.
    b.offer->coinsToGive = 250;
    // The ad-free offer listens to the same event; it must not take a coins video as its own and
    // set SessionAd.
    GameObject* adFreePanel = GameObject::Create("AdFreePanel");
    auto* adFree = GameObject::Create("AdFree")->AddComponent<Zarn_OfferWall>();
    adFree->OfferWall = adFreePanel;
    mediator.available = true;
    StepSeconds(0.15);

    a.offer->ShowRewardedVideo();
    mediator.FinishVideo();
    EXPECT_EQ(SaveData::Instance.Coins, 1000);
    EXPECT_EQ(a.screen->refreshed, 1);
    EXPECT_EQ(b.screen->refreshed, 0);
    EXPECT_FALSE(GameManager::Instance().SessionAd);

    mediator.FinishVideo();  // a second event with no video asked for pays no one
    EXPECT_EQ(SaveData::Instance.Coins, 1000);

    // Now b adds its 250 to the 1000, and the screen of a is not refreshed again.
    b.offer->ShowRewardedVideo();
    mediator.FinishVideo();
    EXPECT_EQ(SaveData::Instance.Coins, 1250);
    EXPECT_EQ(a.screen->refreshed, 1);
    EXPECT_EQ(b.screen->refreshed, 1);
    EXPECT_FALSE(GameManager::Instance().SessionAd);
}

TEST_F(RewardedOffersTest, AVideoStillPlaysInAnAdFreeRun) {
    Installed<ScriptedMediator, AdMediator> install(&mediator);
    CoinsOffer o = MakeCoinsOffer(5);
    // Set before the offer's first frame, so the offer meets an ad-free run from its start.
    GameManager::Instance().SessionAd = true;
    mediator.available = true;
    StepSeconds(0.15);
    EXPECT_TRUE(o.dialog->activeSelf());
    o.offer->ShowRewardedVideo();
    EXPECT_EQ(mediator.Count("rewarded 5"), 1);
    EXPECT_TRUE(Logged("Show Ad Called ----------> Sequence ID : 5 | Scene : Rewarded Video", LogLevel::Info));
    mediator.FinishVideo();
    EXPECT_EQ(SaveData::Instance.Coins, 1000);
}

// With showOneTime the polling ends at the first watch request: a video ready later brings
// the dialog back only when the offer goes on polling.
TEST_F(RewardedOffersTest, ShowOneTimeStopsThePolling) {
    for (bool oneTime : {true, false}) {
        SCOPED_TRACE(oneTime ? "showOneTime" : "polling on");
        Installed<ScriptedMediator, AdMediator> install(&mediator);
        mediator.calls.clear();
        CoinsOffer o = MakeCoinsOffer(5, oneTime);
        mediator.available = true;
        StepSeconds(0.15);
        o.offer->ShowRewardedVideo();
        // With no video ready when the first one finishes, the dialog has to stay down, which
        // gives the check below a known start.
        mediator.available = false;
        mediator.FinishVideo();
        EXPECT_FALSE(o.dialog->activeSelf());
        mediator.available = true;
        // 30 frames, about five polls: an offer still polling brings the dialog back, one that
        // stopped can't notice the video.
        StepSeconds(0.5);
        EXPECT_EQ(o.dialog->activeSelf(), !oneTime);
        // Otherwise this offer would still be there to hear the completion event of the next
        // round.
        Object::Destroy(o.offer->gameObject());
        FlushEndOfFrame();
    }
}

TEST_F(RewardedOffersTest, AnOfferWithoutItsOptionalObjectsStillPays) {
    Installed<ScriptedMediator, AdMediator> install(&mediator);
    auto* offer = GameObject::Create("Bare")->AddComponent<CoinsRewardOfferwall>();
    offer->SequenceID = 2;
    // A method name with no target object set, so the message has no one to go to and must be
    // passed over without a warning.
    offer->messageMethodName = "CoinsUpdate";
    mediator.available = true;
    StepSeconds(0.15);
    // Starts after the setup frames, so it covers the showing and the payment alone.
    LogRecorder log;
    offer->ShowRewardedVideo();
    mediator.FinishVideo();
    EXPECT_EQ(SaveData::Instance.Coins, 1000);
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0) << log.Dump();
}

TEST_F(RewardedOffersTest, TheAdFreeOfferEndsInterstitialsAndBannersForTheRun) {
    Installed<ScriptedMediator, AdMediator> install(&mediator);
    GameObject* panel = GameObject::Create("AdFreePanel");
    auto* offer = GameObject::Create("AdFree")->AddComponent<Zarn_OfferWall>();
    offer->OfferWall = panel;
    offer->SequenceID = 7;
    Step();
    EXPECT_FALSE(panel->activeSelf()) << "hidden until a video is ready";
    mediator.available = true;
    StepSeconds(0.15);
    EXPECT_TRUE(panel->activeSelf());

    offer->ShowRewardedVideo();
    EXPECT_EQ(mediator.Count("rewarded 7"), 1);
    mediator.FinishVideo();  // arrives through the subscription
    EXPECT_TRUE(GameManager::Instance().SessionAd);
    EXPECT_EQ(mediator.calls.back(), "hide banner");
    EXPECT_FALSE(panel->activeSelf());
    // A video is still ready and about three polls go by, so it is SessionAd that keeps the panel
    // down.
    StepSeconds(0.3);
    EXPECT_FALSE(panel->activeSelf()) << "nothing left to offer";
    EXPECT_EQ(SaveData::Instance.Coins, 0);

    // Drops the calls made so far, so an empty list means that neither request got past the
    // manager.
    mediator.calls.clear();
    Zarn_AdsManager::ShowInterstitial(1, "Main Menu");
    Zarn_AdsManager::ShowBanner(0, "Gameplay");
    EXPECT_TRUE(mediator.calls.empty());
}

TEST_F(RewardedOffersTest, TheAdFreeOfferStaysHiddenInAnAdFreeRun) {
    Installed<ScriptedMediator, AdMediator> install(&mediator);
    // Set before the offer exists, with a video ready from the start, so nothing but SessionAd can
    // keep the panel hidden.
    GameManager::Instance().SessionAd = true;
    mediator.available = true;
    GameObject* panel = GameObject::Create("AdFreePanel");
    auto* offer = GameObject::Create("AdFree")->AddComponent<Zarn_OfferWall>();
    offer->OfferWall = panel;
    StepSeconds(0.3);
    EXPECT_FALSE(panel->activeSelf());
}

}  // namespace
