/*
 * Owns the local ad, analytics and push services from start-up to shutdown and publishes them
 * through the instance pointers the game reads. Startup builds them on one shared clock and links
 * the ad service's start to a consent line in the analytics file. PostUpdate then drives ads,
 * overlay and push each frame, while analytics needs no tick. Shutdown takes the pointers away
 * before it destroys anything.
 */
#include "engine/services/ServicesSystem.h"

#include <filesystem>

#include "engine/core/Json.h"
#include "engine/services/AdOverlay.h"
#include "engine/services/LocalAdMediator.h"
#include "engine/services/LocalAnalytics.h"
#include "engine/services/LocalPushService.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/Time.h"

namespace {
const bool kRegistered = RegisterEngineSystem(&ServicesSystem::Get(), SystemOrder::Services);

double RealNow() { return Time::unscaledTimeAsDouble(); }

// A missing or unparsable file gives the fallback settings. Faults inside a document that does
// parse are only logged, and the settings read from it are still used.
AdConfig LoadAdConfig() {
    auto text = Resources::LoadText("ads.json");
    if (!text) {
        Debug::LogError("Ad settings content/ads.json are missing: the house ads show one built-in card");
        return AdConfig::Fallback();
    }
    std::string error;
    auto doc = ParseContentJson(*text, error);
    if (!doc) {
        Debug::LogError("Ad settings content/ads.json cannot be read: " + error);
        return AdConfig::Fallback();
    }
    std::vector<std::string> faults;
    AdConfig config = AdConfig::FromJSON(*doc, faults);
    for (const std::string& f : faults) Debug::LogError("content/ads.json: " + f);
    return config;
}
}  // namespace

ServicesSystem& ServicesSystem::Get() {
    static ServicesSystem system;
    return system;
}

void ServicesSystem::Startup(const EngineConfig& config) {
    const std::string dataDir = config.dataDir.empty() ? Application::persistentDataPath() : config.dataDir;
    if (!config.noAds) {
        ads_ = std::make_unique<LocalAdMediator>(LoadAdConfig(), RealNow);
        overlay_ = std::make_unique<AdOverlay>();
        AdMediator::SetInstance(ads_.get());
    }
    analytics_ = std::make_unique<LocalAnalytics>((std::filesystem::path(dataDir) / "analytics.jsonl").string(), RealNow);
    AnalyticsService::SetInstance(analytics_.get());
    // What the ad service was told about consent goes beside the analytics, where support
    // and the tests read the run's record.
    if (ads_) ads_->OnInitialized([analytics = analytics_.get()](AdConsent consent) { analytics->LogAdConsent(consent); });
    push_ = std::make_unique<LocalPushService>((std::filesystem::path(dataDir) / "push").string(), RealNow);
    PushMessaging::SetInstance(push_.get());
}

// The order matters. The instance pointers go first, so nobody can fetch a service that is being
// destroyed. The ad mediator goes before the analytics because its start-up callback holds a bare
// pointer to them.
void ServicesSystem::Shutdown() {
    AdMediator::SetInstance(nullptr);
    AnalyticsService::SetInstance(nullptr);
    PushMessaging::SetInstance(nullptr);
    overlay_.reset();
    ads_.reset();
    analytics_.reset();  // waits for a dependency check still on its worker thread
    push_.reset();
}

void ServicesSystem::PostUpdate(float /*dt*/) {
    if (ads_) {
        // Ticked before the overlay is synced, so the view shows this frame's ads and not the last
        // frame's.
        ads_->Tick();
        if (overlay_) overlay_->Sync(*ads_);
    }
    if (push_) push_->Tick();
}
