// Test doubles for the outside services, installed for one test at a time.
#pragma once
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/GameManager.h"
#include "platform/Debug.h"
#include "platform/Services.h"
#include "support/GameTest.h"
#include "support/LogRecorder.h"

/// An ad mediator that records the calls it receives.
class RecordingMediator : public AdMediator {
public:
    // One text per call, in the order received: a short name and, where there is one, the id, as
    // in "interstitial 2". Tests compare these texts exactly, so changing the format means
    // changing their tables as well.
    std::vector<std::string> calls;
    void Initialize(AdConsent consent) override { calls.push_back(std::string("initialize ") + AdConsentName(consent)); }
    void ShowInterstitial(int id) override { calls.push_back("interstitial " + std::to_string(id)); }
    void ShowRewardedVideo(int id) override { calls.push_back("rewarded " + std::to_string(id)); }
    void LoadRewardedVideo(int id) override { calls.push_back("load " + std::to_string(id)); }
    // Answers that no video is ready, and leaves no entry in calls.
    bool IsRewardedVideoAvailable(int) override { return false; }
    void ShowBanner(int id) override { calls.push_back("banner " + std::to_string(id)); }
    void HideBanner() override { calls.push_back("hide banner"); }
    // Only the id is recorded; the object passed for the native and icon ads is ignored.
    void ShowNativeAd(GameObject*, int id) override { calls.push_back("native " + std::to_string(id)); }
    void HideNativeAd(int id) override { calls.push_back("hide native " + std::to_string(id)); }
    void ShowIconAd(GameObject*, int id) override { calls.push_back("icon " + std::to_string(id)); }
    void DestroyIconAd(GameObject*, int id) override { calls.push_back("destroy icon " + std::to_string(id)); }
    std::string MoreGamesURL() override { return {}; }
};

/// An analytics service that records calls and completes its check on a thread of its own.
class RecordingAnalytics : public AnalyticsService {
public:
    // The status is what CheckDependencies will report; with 0 the reporter logs no error.
    explicit RecordingAnalytics(int status = 0) : status_(status) {}
    ~RecordingAnalytics() override {
        // A std::thread that is still joinable ends the program when it is destroyed. Joining also
        // keeps the members alive until the workers have finished with them.
        for (auto& t : workers_) t.join();
    }
    void CheckDependencies(std::function<void(int)> done) override {
        // Returns at once and reports from a new thread, so callers have to cope with a late
        // answer from another thread. The callback is moved into the lambda, which keeps it alive
        // until it has run.
        workers_.emplace_back([this, done = std::move(done)] {
            // Called before the mutex is taken, because the callback may call
            // SetCollectionEnabled, which locks the same mutex; holding it here would deadlock.
            done(status_);
            std::lock_guard<std::mutex> lock(mutex_);
            completedOnMainThread_ = std::this_thread::get_id() == mainThread_;
            // Set after the callback has returned, so whoever sees it also sees what the callback
            // did.
            completed_ = true;
            cv_.notify_all();
        });
    }
    void SetCollectionEnabled(bool on) override {
        std::lock_guard<std::mutex> lock(mutex_);
        enabled_ = on;
    }
    void SetUserProperty(std::string_view name, std::string_view value) override {
        // The views are copied into a string, as the text they point to need not outlive the call.
        calls.push_back("property " + std::string(name) + "=" + std::string(value));
    }
    void LogEvent(std::string_view name, std::string_view parameter, std::string_view value) override {
        calls.push_back("event " + std::string(name) + " " + std::string(parameter) + "=" + std::string(value));
    }
    /// Waits for the check's completion step; false after a second without it.
    bool WaitForCheck() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested under the lock before waiting, so a check that finished earlier
        // returns at once and a spurious wake-up does not count. The wait gives up after five
        // seconds.
        return cv_.wait_for(lock, std::chrono::seconds(5), [this] { return completed_; });
    }
    bool enabled() {
        std::lock_guard<std::mutex> lock(mutex_);
        return enabled_;
    }
    bool completedOnMainThread() {
        std::lock_guard<std::mutex> lock(mutex_);
        return completedOnMainThread_;
    }
    std::vector<std::string> calls;

private:
    int status_;
    // The thread that creates the service, which in a test is the one running the test body.
    std::thread::id mainThread_ = std::this_thread::get_id();
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable cv_;
    // completedOnMainThread_ starts as true, so a test expecting false cannot pass before a check
    // has completed.
    bool completed_ = false, enabled_ = false, completedOnMainThread_ = true;
};

/// A push service the test drives by hand.
class ManualPush : public PushMessaging {
public:
    void SendToken(const std::string& token) { tokenReceived().Raise(token); }
    void SendMessage(const std::string& from) {
        PushMessage m;
        m.from = from;
        messageReceived().Raise(m);
    }
    // The sum of both events' subscribers, so a single listener counts as 2.
    size_t subscriptions() { return tokenReceived().size() + messageReceived().size(); }
};

/// Installs a service for one test and puts the previous one (the engine's house service,
/// or none) back afterwards.
template <class Service, class Base>
struct Installed {
    // The initializer runs before the body, so the current service is saved before it is replaced.
    // Base is the class that holds the instance, while Service may be a class derived from it; a
    // null pointer installs no service.
    explicit Installed(Service* s) : previous(Base::Instance()) { Base::SetInstance(s); }
    // Nested installs unwind in reverse order, each one putting back what it found.
    ~Installed() { Base::SetInstance(previous); }
    // A copy would put the previous service back a second time, perhaps over one installed since.
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
    // Not owned: it may be null, and it must outlive this object if it is to be put back.
    Base* previous;
};
