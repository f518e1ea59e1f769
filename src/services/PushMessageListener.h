// Logs what the push-messaging service delivers. The registration token is a secret that
// identifies this device to the sender, so only its arrival is logged, never its value.
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Services.h"

/// Subscribes to the push service's token and messages and logs them.
class PushMessageListener : public Behaviour {
public:
    /// Subscribes to the token-received and message-received notifications.
    void Start() override;
    /// Drops the subscriptions.
    void OnDestroy() override;
    /// No designer fields.
    static void Reflect(Reflector<PushMessageListener>& r) {}

private:
    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const PushMessage& message);
    PushMessaging* service_ = nullptr;
    SubscriptionToken tokenSubscription_ = 0;
    SubscriptionToken messageSubscription_ = 0;
};
