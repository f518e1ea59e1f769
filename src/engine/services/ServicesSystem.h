// The engine system that owns the house ad, analytics and push services (engine side).
#pragma once
#include <memory>

#include "engine/EngineSystem.h"

class AdOverlay;
class LocalAdMediator;
class LocalAnalytics;
class LocalPushService;

/// Creates the house services at start-up, installs them as the process-wide instances,
/// advances their real-time clocks every frame and removes them at shutdown.
class ServicesSystem final : public EngineSystem {
public:
    /// The registered system.
    static ServicesSystem& Get();
    const char* systemName() const override { return "services"; }
    void Startup(const EngineConfig& config) override;
    void Shutdown() override;
    void PostUpdate(float dt) override;

    /// The house ad mediator, or null (a run with --no-ads, or before start-up).
    LocalAdMediator* ads() const { return ads_.get(); }
    /// The house analytics service, or null before start-up.
    LocalAnalytics* analytics() const { return analytics_.get(); }
    /// The house push service, or null before start-up.
    LocalPushService* push() const { return push_.get(); }
    /// The view of the house ads, or null without an ad mediator.
    AdOverlay* overlay() const { return overlay_.get(); }

private:
    std::unique_ptr<LocalAdMediator> ads_;
    std::unique_ptr<AdOverlay> overlay_;
    std::unique_ptr<LocalAnalytics> analytics_;
    std::unique_ptr<LocalPushService> push_;
};
