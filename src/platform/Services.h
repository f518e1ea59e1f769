// The outside services the game calls: ad mediation, analytics and push messaging. Each
// has one process-wide instance that may be absent (a run without ads, a test); callers
// test for it and skip the call when it is absent. The engine installs house
// implementations at start-up.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GameObject;

/// Identifies one subscription to a service event; 0 is no subscription.
using SubscriptionToken = int;

/// A fresh token, unique across every event of the process.
inline SubscriptionToken NextSubscriptionToken() {
    static SubscriptionToken last = 0;
    return ++last;
}

/// A list of callbacks with tokens; safe to subscribe or unsubscribe from inside a callback.
template <class... Args>
class ServiceEvent {
public:
    /// Adds a callback; returns its token.
    SubscriptionToken Subscribe(std::function<void(Args...)> callback) {
        SubscriptionToken token = NextSubscriptionToken();
        entries_.push_back({token, std::make_shared<std::function<void(Args...)>>(std::move(callback))});
        return token;
    }
    /// Removes a callback by token; unknown tokens are ignored.
    void Unsubscribe(SubscriptionToken token) {
        std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
    }
    /// Calls every callback subscribed when the raise began and still subscribed when its turn comes.
    void Raise(Args... args) {
        std::vector<Entry> snapshot = entries_;
        for (const Entry& e : snapshot)
            if (IsSubscribed(e.token)) (*e.callback)(args...);
    }
    /// Calls one subscriber's callback, if still subscribed.
    void RaiseTo(SubscriptionToken token, Args... args) {
        for (const Entry& e : entries_)
            if (e.token == token) {
                auto callback = e.callback;  // the callback may unsubscribe itself
                (*callback)(args...);
                return;
            }
    }
    /// True while the token is subscribed.
    bool IsSubscribed(SubscriptionToken token) const {
        for (const Entry& e : entries_)
            if (e.token == token) return true;
        return false;
    }
    /// Number of subscriptions.
    size_t size() const { return entries_.size(); }
    /// The newest subscription's token (tokens only grow, so it is the largest), 0 when none.
    SubscriptionToken newestToken() const { return entries_.empty() ? 0 : entries_.back().token; }
    /// Tokens in subscription order.
    std::vector<SubscriptionToken> tokens() const {
        std::vector<SubscriptionToken> out;
        for (const Entry& e : entries_) out.push_back(e.token);
        return out;
    }

private:
    struct Entry {
        SubscriptionToken token;
        std::shared_ptr<std::function<void(Args...)>> callback;
    };
    std::vector<Entry> entries_;
};

/// The player's answer to the ad-consent question as the ad service receives it: no answer
/// (the dialog was dismissed or never shown), yes, or no.
enum class AdConsent { Unknown, Granted, Refused };

/// "unknown", "granted" or "refused": the consent as the log and analytics lines write it.
inline const char* AdConsentName(AdConsent consent) {
    switch (consent) {
        case AdConsent::Granted: return "granted";
        case AdConsent::Refused: return "refused";
        case AdConsent::Unknown: break;
    }
    return "unknown";
}

/// The ad-mediation service: interstitials, banners, rewarded videos, native and icon ads.
/// The integer id of every call is the screen's ad sequence id.
class AdMediator {
public:
    virtual ~AdMediator() = default;
    /// The process-wide instance, or null when the game runs without ads.
    static AdMediator* Instance();
    /// Installs the instance (null removes it); the caller keeps ownership.
    static void SetInstance(AdMediator* mediator);

    /// Starts the service with the player's consent as it stands (only Granted allows
    /// personalised ads).
    virtual void Initialize(AdConsent userConsent) = 0;
    /// Shows a full-screen ad for id if one is ready.
    virtual void ShowInterstitial(int id) = 0;
    /// Plays a rewarded video for id; a fully watched video raises RewardedVideoCompleted.
    virtual void ShowRewardedVideo(int id) = 0;
    /// Fetches a rewarded video for id for later.
    virtual void LoadRewardedVideo(int id) = 0;
    /// True when a rewarded video for id is ready now.
    virtual bool IsRewardedVideoAvailable(int id) = 0;
    /// Shows the banner for id.
    virtual void ShowBanner(int id) = 0;
    /// Removes the banner.
    virtual void HideBanner() = 0;
    /// Draws a native ad over the panel's screen rectangle.
    virtual void ShowNativeAd(GameObject* panel, int id) = 0;
    /// Removes the native ad of id.
    virtual void HideNativeAd(int id) = 0;
    /// Draws a small icon ad over the object's screen rectangle.
    virtual void ShowIconAd(GameObject* target, int id) = 0;
    /// Removes the icon ad of that object and id.
    virtual void DestroyIconAd(GameObject* target, int id) = 0;
    /// Web address of the more-games page from the service's configuration.
    virtual std::string MoreGamesURL() = 0;

    /// Subscribes to "a rewarded video was watched to the end" (raised once per video, to every subscriber).
    SubscriptionToken SubscribeRewardedVideoCompleted(std::function<void()> callback) {
        return rewardedVideoCompleted_.Subscribe(std::move(callback));
    }
    /// Unsubscribes a token returned by SubscribeRewardedVideoCompleted.
    void UnsubscribeRewardedVideoCompleted(SubscriptionToken token) { rewardedVideoCompleted_.Unsubscribe(token); }

protected:
    /// Raises the rewarded-video-completed event; implementations call it on the main thread.
    void RaiseRewardedVideoCompleted() { rewardedVideoCompleted_.Raise(); }

private:
    ServiceEvent<> rewardedVideoCompleted_;
};

/// The analytics service: events and user properties.
class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    /// The process-wide instance, or null.
    static AnalyticsService* Instance();
    /// Installs the instance (null removes it); the caller keeps ownership.
    static void SetInstance(AnalyticsService* service);

    /// Checks the service's dependencies; onComplete receives the status (0: available),
    /// possibly on another thread, so it must touch no game state.
    virtual void CheckDependencies(std::function<void(int status)> onComplete) = 0;
    /// Turns event collection on or off; safe to call from any thread.
    virtual void SetCollectionEnabled(bool enabled) = 0;
    /// Stores a user property.
    virtual void SetUserProperty(std::string_view name, std::string_view value) = 0;
    /// Records one event with one parameter.
    virtual void LogEvent(std::string_view name, std::string_view parameter, std::string_view value) = 0;
};

/// A push message as delivered to the game.
struct PushMessage {
    std::string from;                          ///< sender text
    std::map<std::string, std::string> data;   ///< other members of the message, as texts
};

/// The push-messaging service: a registration token and incoming messages.
class PushMessaging {
public:
    virtual ~PushMessaging() = default;
    /// The process-wide instance, or null.
    static PushMessaging* Instance();
    /// Installs the instance (null removes it); the caller keeps ownership.
    static void SetInstance(PushMessaging* service);

    /// Subscribes to the registration token (a secret: never log it).
    SubscriptionToken SubscribeTokenReceived(std::function<void(const std::string& token)> callback) {
        return tokenReceived_.Subscribe(std::move(callback));
    }
    /// Subscribes to incoming messages.
    SubscriptionToken SubscribeMessageReceived(std::function<void(const PushMessage& message)> callback) {
        return messageReceived_.Subscribe(std::move(callback));
    }
    /// Removes a subscription of either kind.
    void Unsubscribe(SubscriptionToken token) {
        tokenReceived_.Unsubscribe(token);
        messageReceived_.Unsubscribe(token);
    }

protected:
    /// Subscriptions to the token, for implementations.
    ServiceEvent<const std::string&>& tokenReceived() { return tokenReceived_; }
    /// Subscriptions to messages, for implementations.
    ServiceEvent<const PushMessage&>& messageReceived() { return messageReceived_; }

private:
    ServiceEvent<const std::string&> tokenReceived_;
    ServiceEvent<const PushMessage&> messageReceived_;
};
