#include "services/PushMessageListener.h"

#include "platform/Debug.h"

LONGSHOT_COMPONENT(PushMessageListener)

void PushMessageListener::Start() {
    service_ = PushMessaging::Instance();
    if (!service_) {
        Debug::LogWarning("Push messaging service not found: push messages are not received");
        return;
    }
    tokenSubscription_ = service_->SubscribeTokenReceived([this](const std::string& token) { OnTokenReceived(token); });
    messageSubscription_ =
        service_->SubscribeMessageReceived([this](const PushMessage& message) { OnMessageReceived(message); });
}

void PushMessageListener::OnDestroy() {
    // The service may have been replaced or shut down meanwhile; its subscriptions went with it.
    if (service_ && service_ == PushMessaging::Instance()) {
        service_->Unsubscribe(tokenSubscription_);
        service_->Unsubscribe(messageSubscription_);
    }
    service_ = nullptr;
}

void PushMessageListener::OnTokenReceived(const std::string& /*token*/) {
    Debug::Log("Received Registration Token: ");
}

void PushMessageListener::OnMessageReceived(const PushMessage& message) {
    Debug::Log("Received a new message from: " + message.from);
}
