/*
 * Polls for a rewarded video, opens the offer when one is available and pays coins once it has
 * been watched. Start hides the offer and begins the poll; CheckRewardedVideo either requests a
 * video or opens the dialog. A press claims the coming video for this offer, and the mediator's
 * completion event pays only if that claim can be redeemed. Paying closes the offer and requests
 * the next video, which a poll still running can then present.
 */
#include "services/panels/CoinsRewardOfferwall.h"

#include <algorithm>
#include <climits>

#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "mission/Helper.h"
#include "services/AdSceneLabels.h"
#include "services/Zarn_AdsManager.h"
#include "services/panels/RewardButtonPulse.h"
#include "services/panels/RewardedVideoClaim.h"

LONGSHOT_COMPONENT(CoinsRewardOfferwall)

namespace {
// The name under which Reflect registers the method; the repeating call is started, queried and
// cancelled by it.
constexpr const char* kPoll = "CheckRewardedVideo";
constexpr float kPollSeconds = 0.1f;
constexpr float kToastSeconds = 2.0f;
const Color kToastGreen = Color::green();
}  // namespace

void CoinsRewardOfferwall::Reflect(Reflector<CoinsRewardOfferwall>& r) {
    using C = CoinsRewardOfferwall;
    r.field("OfferWallDialog", &C::OfferWallDialog)
        .field("watchAdButton", &C::watchAdButton)
        .field("infoText", &C::infoText)
        .field("SequenceID", &C::SequenceID)
        .field("showOneTime", &C::showOneTime)
        .field("coinsToGive", &C::coinsToGive)
        .min(0)
        .field("objectToSendMessage", &C::objectToSendMessage)
        .field("messageMethodName", &C::messageMethodName)
        .method("ShowRewardedVideo", &C::ShowRewardedVideo)
        .method("RewardedVideoCompleted", &C::RewardedVideoCompleted)
        .method("CheckRewardedVideo", &C::CheckRewardedVideo);
}

std::string CoinsRewardOfferwall::RewardToast(int coins) {
    return "Congrats! You have got " + std::to_string(coins) + " Coins.";
}

void CoinsRewardOfferwall::OnEnable() {
    // The mediator is remembered so that OnDisable can tell whether the current one is still the
    // one that issued the subscription.
    subscribedTo_ = AdMediator::Instance();
    if (subscribedTo_) subscription_ = subscribedTo_->SubscribeRewardedVideoCompleted([this] { OnVideoWatched(); });
}

void CoinsRewardOfferwall::OnDisable() {
    // The service may have been replaced or shut down meanwhile; its subscriptions went with it.
    if (subscribedTo_ && subscribedTo_ == AdMediator::Instance())
        subscribedTo_->UnsubscribeRewardedVideoCompleted(subscription_);
    subscribedTo_ = nullptr;
    subscription_ = 0;
}

void CoinsRewardOfferwall::Start() {
    if (OfferWallDialog) OfferWallDialog->SetActive(false);
    // Dialog and button are shut before the first check below, which may open both at once if a
    // video is already available.
    SetButtonLive(false);
    if (AdMediator* m = AdMediator::Instance()) m->LoadRewardedVideo(SequenceID);
    // Checks immediately instead of leaving the offer closed until the first tick, 0.1 seconds
    // later.
    CheckRewardedVideo();
    InvokeRepeating(kPoll, kPollSeconds, kPollSeconds);
}

void CoinsRewardOfferwall::SetButtonLive(bool live) {
    if (!watchAdButton) return;
    watchAdButton->SetInteractable(live);
    // The pulse component is optional; without it the button is still locked and unlocked.
    if (auto* pulse = watchAdButton->GetComponent<RewardButtonPulse>()) pulse->SetEnabled(live);
}

void CoinsRewardOfferwall::CheckRewardedVideo() {
    AdMediator* m = AdMediator::Instance();
    if (!m) return;
    // While no video is available, each tick repeats the load request, so a load that came to
    // nothing is followed by another.
    if (!m->IsRewardedVideoAvailable(SequenceID)) {
        m->LoadRewardedVideo(SequenceID);
        return;
    }
    if (OfferWallDialog) OfferWallDialog->SetActive(true);
    if (watchAdButton) watchAdButton->gameObject()->SetActive(true);
    SetButtonLive(true);
}

void CoinsRewardOfferwall::ShowRewardedVideo() {
    // Claimed before the video is requested, so the claim is in place by the time the completion
    // event arrives.
    RewardedVideoClaim::Claim(*this);
    Zarn_AdsManager::ShowRewardedVideo(SequenceID, AdSceneLabels::RewardedVideo);
    // With showOneTime the poll ends here, so it cannot open the dialog again after the reward.
    // Otherwise it goes on, and the offer returns at the next tick that finds a video.
    if (showOneTime && IsInvoking(kPoll)) CancelInvoke(kPoll);
}

// Every offer on the screen hears the event; only the one whose video it was pays.
void CoinsRewardOfferwall::OnVideoWatched() {
    if (RewardedVideoClaim::Redeem(*this)) RewardedVideoCompleted();
}

void CoinsRewardOfferwall::RewardedVideoCompleted() {
    if (OfferWallDialog) OfferWallDialog->SetActive(false);
    SetButtonLive(false);

    // A balance at the top of the range stays there rather than wrapping round.
    const long long coins = (long long)SaveData::Instance.Coins + coinsToGive;
    // The sum is formed in long long because int could overflow: 2147483000 plus 1000 makes
    // 2147484000, which is stored as 2147483647. The clamp must come before the cast.
    SaveData::Instance.Coins = (int)std::clamp<long long>(coins, INT_MIN, INT_MAX);
    Zarn_SaveLoad::SaveProgress();

    if (infoText)
        if (Text* toast = infoText->GetComponent<Text>())
            Helper::ShowMessage(toast, RewardToast(coinsToGive), kToastGreen, kToastSeconds);
    // Sent after the balance has changed, so a receiver that refreshes its coin display reads the
    // new amount.
    if (objectToSendMessage && !messageMethodName.empty()) objectToSendMessage->SendMessage(messageMethodName);

    if (AdMediator* m = AdMediator::Instance()) m->LoadRewardedVideo(SequenceID);
}
