#include "services/PersistentServices.h"

#include "platform/GameLifecycle.h"
#include "platform/Object.h"
#include "services/AnalyticsReporter.h"
#include "services/PushMessageListener.h"

namespace {
Ref<GameObject> g_services;

void Create() {
    if (g_services) return;
    GameObject* services = GameObject::Create(PersistentServices::objectName);
    Object::DontDestroyOnLoad(services);
    services->AddComponent<AnalyticsReporter>();    // collection starts now
    services->AddComponent<PushMessageListener>();  // subscribes on the first frame
    g_services = services;
}

// Before the services themselves go down, so the listener's subscriptions end with the run.
void Destroy() {
    if (GameObject* services = g_services.get()) Object::Destroy(services);
    g_services = nullptr;
}

const bool kStarts = GameLifecycle::OnStart(Create);
const bool kStops = GameLifecycle::OnStop(Destroy);
}  // namespace

GameObject* PersistentServices::Get() { return g_services.get(); }
