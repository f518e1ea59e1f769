/*
 * Trades one watched rewarded video for an ad-free run. Start requests a video and begins polling;
 * each poll either requests again or shows the panel. ShowRewardedVideo takes the claim and plays
 * the video, the completion event arrives in OnVideoWatched, and the holder of the claim goes on
 * to RewardedVideoCompleted. That sets the shared SessionAd flag, which makes a later Start or
 * check in any offer return early.
 */
#include "services/panels/Zarn_OfferWall.h"

#include "core/GameManager.h"
#include "platform/Time.h"
#include "services/AdSceneLabels.h"
#include "services/Zarn_AdsManager.h"
#include "services/panels/RewardedVideoClaim.h"

LONGSHOT_COMPONENT(Zarn_OfferWall)

namespace {
constexpr float kPollSeconds = 0.1f;
}  // namespace

void Zarn_OfferWall::Reflect(Reflector<Zarn_OfferWall>& r) {
    r.field("EnabeOfferWall", &Zarn_OfferWall::EnabeOfferWall)
        .field("OfferWall", &Zarn_OfferWall::OfferWall)
        .field("SequenceID", &Zarn_OfferWall::SequenceID)
        .method("ShowRewardedVideo", &Zarn_OfferWall::ShowRewardedVideo)
        .method("RewardedVideoCompleted", &Zarn_OfferWall::RewardedVideoCompleted)
        .method("CheckRewardedVideo", &Zarn_OfferWall::CheckRewardedVideo);
}

void Zarn_OfferWall::OnEnable() {
    subscribedTo_ = AdMediator::Instance();
    if (subscribedTo_) subscription_ = subscribedTo_->SubscribeRewardedVideoCompleted([this] { OnVideoWatched(); });
}

void Zarn_OfferWall::OnDisable() {
    // Compared with the current instance first, so the token is not handed to a mediator that has
    // since been replaced or has gone.
    if (subscribedTo_ && subscribedTo_ == AdMediator::Instance())
        subscribedTo_->UnsubscribeRewardedVideoCompleted(subscription_);
    subscribedTo_ = nullptr;
    subscription_ = 0;
}

void Zarn_OfferWall::Start() {
    if (OfferWall) OfferWall->SetActive(false);
    // An ad-free run has nothing left to offer.
    if (GameManager::Instance().SessionAd) return;
    AdMediator* m = AdMediator::Instance();
    if (!m) return;
    m->LoadRewardedVideo(SequenceID);
    CheckRewardedVideo();
    polling_ = true;
    nextPoll_ = Time::unscaledTime() + kPollSeconds;
}

void Zarn_OfferWall::Update() {
    if (!polling_ || Time::unscaledTime() < nextPoll_) return;
    nextPoll_ = Time::unscaledTime() + kPollSeconds;
    CheckRewardedVideo();
}

void Zarn_OfferWall::CheckRewardedVideo() {
    AdMediator* m = AdMediator::Instance();
    // Another offer may have set SessionAd while this one was polling, so it is tested again on
    // each check.
    if (!m || GameManager::Instance().SessionAd) return;
    if (!m->IsRewardedVideoAvailable(SequenceID)) {
        m->LoadRewardedVideo(SequenceID);
        return;
    }
    if (OfferWall) OfferWall->SetActive(true);
}

void Zarn_OfferWall::ShowRewardedVideo() {
    // Claimed before playing, so a completion reported during the call below would already find
    // its owner.
    RewardedVideoClaim::Claim(*this);
    Zarn_AdsManager::ShowRewardedVideo(SequenceID, AdSceneLabels::RewardedVideo);
}

// Every offer on the screen hears the event; only the one whose video it was rewards.
void Zarn_OfferWall::OnVideoWatched() {
    if (RewardedVideoClaim::Redeem(*this)) RewardedVideoCompleted();
}

void Zarn_OfferWall::RewardedVideoCompleted() {
    GameManager::Instance().SessionAd = true;
    Zarn_AdsManager::HideBanner();
    if (OfferWall) OfferWall->SetActive(false);
    polling_ = false;
}
