// The rewarded-coins offer: it waits until the ad service has a rewarded video ready, then
// shows its dialog with a pulsing watch button; a video watched to the end adds the coins,
// saves, shows a toast and asks another object (the screen) to refresh its coin display.
#pragma once
#include <string>

#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Services.h"
#include "platform/UI.h"

/// Coins for a watched rewarded video.
class CoinsRewardOfferwall : public Behaviour {
public:
    Ref<GameObject> OfferWallDialog;      ///< the offer dialog: hidden until a video is ready (optional)
    Ref<Button> watchAdButton;            ///< the watch button; its pulse runs only while it can be pressed (optional)
    Ref<GameObject> infoText;             ///< holds the Text of the reward toast (optional)
    int SequenceID = 0;                   ///< ad sequence id of the offer
    bool showOneTime = false;             ///< stop polling once a video has been asked for
    int coinsToGive = 1000;               ///< coins per watched video
    Ref<GameObject> objectToSendMessage;  ///< told after a reward (optional)
    std::string messageMethodName;        ///< the operation invoked on it ("CoinsUpdate")

    /// Subscribes to the ad service's rewarded-video-completed event.
    void OnEnable() override;
    /// Drops the subscription.
    void OnDisable() override;
    /// Hides the dialog, locks the button, asks for a video and starts polling.
    void Start() override;
    /// Shows the offer once a video is ready; asks for one again while none is.
    void CheckRewardedVideo();
    /// The watch button: plays this offer's video.
    void ShowRewardedVideo();
    /// The reward: coins, save, toast, message, next video.
    void RewardedVideoCompleted();
    /// The toast of a reward of coins coins.
    static std::string RewardToast(int coins);
    /// Designer fields and the bindable steps.
    static void Reflect(Reflector<CoinsRewardOfferwall>& r);

private:
    void OnVideoWatched();
    void SetButtonLive(bool live);
    AdMediator* subscribedTo_ = nullptr;
    SubscriptionToken subscription_ = 0;
};
