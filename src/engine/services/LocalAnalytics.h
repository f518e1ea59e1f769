// The house analytics service: every event and user property becomes one JSON line in
// analytics.jsonl in the data folder, so runs can be inspected and tests can read them.
#pragma once
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Services.h"

/// Analytics written as JSON lines to a file.
class LocalAnalytics : public AnalyticsService {
public:
    /// Writes to path (the folder must exist or be creatable); now() gives real time for the lines.
    LocalAnalytics(std::string path, std::function<double()> now);
    /// Waits for any dependency check still running.
    ~LocalAnalytics() override;

    /// Completes on a worker thread with status 0.
    void CheckDependencies(std::function<void(int status)> onComplete) override;
    void SetCollectionEnabled(bool enabled) override;
    void SetUserProperty(std::string_view name, std::string_view value) override;
    void LogEvent(std::string_view name, std::string_view parameter, std::string_view value) override;

    /// Records the consent the ad service was started with: a line of type "ad_consent" whose
    /// value is "unknown", "granted" or "refused" (not an analytics event: it is kept whether
    /// or not collection is on).
    void LogAdConsent(AdConsent consent);

    /// True once collection has been enabled.
    bool collectionEnabled() const { return collectionEnabled_.load(); }
    /// Blocks until every dependency check started so far has completed (tests, shutdown).
    void WaitForChecks();
    /// The file written to.
    const std::string& path() const { return path_; }

private:
    void Append(const std::string& line);
    std::string path_;
    std::function<double()> now_;
    std::atomic<bool> collectionEnabled_{false};
    std::mutex fileMutex_;
    std::mutex checksMutex_;
    std::vector<std::future<void>> checks_;
};
