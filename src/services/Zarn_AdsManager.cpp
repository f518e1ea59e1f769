/*
 * Passes ad requests on to the ad mediator and logs them on the way. Each request looks the
 * mediator up anew through one helper, which warns when there is none, and then gives up.
 * Interstitials and banners also stop at the session's ad-free flag; rewarded videos and hiding
 * the banner do not look at it.
 */
#include "services/Zarn_AdsManager.h"

#include "core/GameManager.h"
#include "platform/Debug.h"
#include "platform/Services.h"

namespace {
constexpr const char* kNoMediator = "Mediar Ads Instance Not Found !";

AdMediator* Mediator() {
    AdMediator* m = AdMediator::Instance();
    if (!m) Debug::LogWarning(kNoMediator);
    return m;
}

std::string RequestLine(const char* prefix, int sequenceID, const std::string& sceneName) {
    return std::string(prefix) + " ----------> Sequence ID : " + std::to_string(sequenceID) + " | Scene : " + sceneName;
}
}  // namespace

void Zarn_AdsManager::InitializeAds(AdConsent consent) {
    AdMediator* m = Mediator();
    if (!m) return;
    Debug::Log(std::string("Initialize Ads Called ----------> User Consent : ") + AdConsentName(consent));
    m->Initialize(consent);
}

void Zarn_AdsManager::ShowInterstitial(int sequenceID, const std::string& SceneName) {
    AdMediator* m = Mediator();
    // The mediator is looked up first, so its absence is warned about in an ad-free run too. The
    // ad-free flag drops the request before the log line, so a logged request is one that was
    // passed on.
    if (!m || GameManager::Instance().SessionAd) return;
    Debug::Log(RequestLine("Show Ad Called", sequenceID, SceneName));
    m->ShowInterstitial(sequenceID);
}

void Zarn_AdsManager::ShowRewardedVideo(int sequenceID, const std::string& SceneName) {
    AdMediator* m = Mediator();
    if (!m) return;
    Debug::Log(RequestLine("Show Ad Called", sequenceID, SceneName));
    m->ShowRewardedVideo(sequenceID);
}

void Zarn_AdsManager::ShowBanner(int sequenceID, const std::string& SceneName) {
    AdMediator* m = Mediator();
    if (!m || GameManager::Instance().SessionAd) return;
    Debug::Log(RequestLine("Show Banner Called", sequenceID, SceneName));
    m->ShowBanner(sequenceID);
}

void Zarn_AdsManager::HideBanner() {
    AdMediator* m = Mediator();
    if (!m) return;
    Debug::Log("Hide Banner Called ---------->");
    m->HideBanner();
}
