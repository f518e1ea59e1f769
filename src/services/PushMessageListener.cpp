#include "services/PushMessageListener.h"

#include "platform/Debug.h"

LONGSHOT_COMPONENT(PushMessageListener)

namespace {
// The sender text comes from outside the game: control characters are shown escaped, so a
// message cannot forge extra lines in the log.
std::string Printable(const std::string& text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += (char)c;
        }
    }
    return out;
}
}  // namespace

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
    Debug::Log("Received a new message from: " + Printable(message.from));
}
