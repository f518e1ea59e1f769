// The process-wide service instances. They are plain pointers on purpose: the engine (or
// a test) owns each service and removes it before destroying it.
#include "platform/Services.h"

namespace {
AdMediator* g_adMediator = nullptr;
AnalyticsService* g_analytics = nullptr;
PushMessaging* g_push = nullptr;
}  // namespace

AdMediator* AdMediator::Instance() { return g_adMediator; }
void AdMediator::SetInstance(AdMediator* mediator) { g_adMediator = mediator; }
AnalyticsService* AnalyticsService::Instance() { return g_analytics; }
void AnalyticsService::SetInstance(AnalyticsService* service) { g_analytics = service; }
PushMessaging* PushMessaging::Instance() { return g_push; }
void PushMessaging::SetInstance(PushMessaging* service) { g_push = service; }
