// The ad-free offer: watch one rewarded video and the rest of the run has no interstitials
// and no banners. Its panel shows once a video is ready and the run is not ad-free yet; it
// polls the ad service on the real clock, as the mission's outcome panel it sits on stops
// game time.
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Services.h"

/// An ad-free rest of the run for a watched rewarded video.
class Zarn_OfferWall : public Behaviour {
public:
    bool EnabeOfferWall = false;  ///< kept for the designer; the offer does not read it
    Ref<GameObject> OfferWall;    ///< the offer panel
    int SequenceID = 0;           ///< ad sequence id of the offer

    /// Subscribes to the ad service's rewarded-video-completed event.
    void OnEnable() override;
    /// Drops the subscription.
    void OnDisable() override;
    /// Hides the panel; unless the run is ad-free already, asks for a video and starts polling.
    void Start() override;
    /// Polls every 0.1 s of real time: the outcome panel it serves stops the game's clock.
    void Update() override;
    /// Shows the panel once a video is ready; asks for one again while none is.
    void CheckRewardedVideo();
    /// The watch control: plays this offer's video.
    void ShowRewardedVideo();
    /// The reward: the run turns ad-free, the banner goes, the panel hides.
    void RewardedVideoCompleted();
    /// Designer fields and the bindable steps.
    static void Reflect(Reflector<Zarn_OfferWall>& r);

private:
    void OnVideoWatched();
    bool polling_ = false;
    float nextPoll_ = 0;
    AdMediator* subscribedTo_ = nullptr;
    SubscriptionToken subscription_ = 0;
};
