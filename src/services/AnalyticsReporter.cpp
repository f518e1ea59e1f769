#include "services/AnalyticsReporter.h"

#include <atomic>

#include "core/GameSession.h"
#include "platform/Debug.h"
#include "platform/Services.h"

LONGSHOT_COMPONENT(AnalyticsReporter)

namespace {
std::atomic<bool> g_warnedMissingService{false};
const bool kInSession =
    GameSession::Register("AnalyticsReporter", [] { g_warnedMissingService.store(false); });

// Said once per session: a build without the service would otherwise repeat it for every event.
void WarnMissingService() {
    if (!g_warnedMissingService.exchange(true))
        Debug::LogWarning("Analytics service not found: analytics events are not sent");
}
}  // namespace

void AnalyticsReporter::Awake() {
    AnalyticsService* service = AnalyticsService::Instance();
    if (!service) {
        WarnMissingService();
        return;
    }
    // May complete on the service's worker thread: only the log and the service's own
    // (thread-safe) switch are touched here, never game state.
    service->CheckDependencies([service](int status) {
        if (status != 0)
            Debug::LogError("Could not resolve all analytics dependencies: status " + std::to_string(status));
        service->SetCollectionEnabled(true);
    });
}

void AnalyticsReporter::Event(const std::string& SceneName, const std::string& Identifier, const std::string& value) {
    AnalyticsService* service = AnalyticsService::Instance();
    if (!service) {
        WarnMissingService();
        return;
    }
    service->SetUserProperty(Identifier, value);
    service->LogEvent(SceneName, Identifier, value);
}
