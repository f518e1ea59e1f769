// The one door through which every screen asks for advertisements. Each request carries
// the screen's ad sequence id and a scene label for the log, honours the ad-free flag and
// goes on to the ad mediator when there is one.
#pragma once
#include <string>

#include "platform/Services.h"

/// Static ad requests; holds no state.
class Zarn_AdsManager {
public:
    /// Starts the ad mediator with the player's consent as it stands: unknown (no answer),
    /// granted or refused, passed on unchanged and written to the log.
    static void InitializeAds(AdConsent consent);
    /// A full-screen ad, unless the run is ad-free.
    static void ShowInterstitial(int sequenceID, const std::string& SceneName);
    /// A rewarded video; plays even when the run is ad-free.
    static void ShowRewardedVideo(int sequenceID, const std::string& SceneName);
    /// The banner, unless the run is ad-free.
    static void ShowBanner(int sequenceID, const std::string& SceneName);
    /// Removes the banner (also when the run is ad-free).
    static void HideBanner();
};
