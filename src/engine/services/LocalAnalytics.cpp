#include "engine/services/LocalAnalytics.h"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/Debug.h"

LocalAnalytics::LocalAnalytics(std::string path, std::function<double()> now)
    : path_(std::move(path)), now_(std::move(now)) {}

LocalAnalytics::~LocalAnalytics() { WaitForChecks(); }

void LocalAnalytics::CheckDependencies(std::function<void(int status)> onComplete) {
    std::lock_guard<std::mutex> lock(checksMutex_);
    std::erase_if(checks_, [](std::future<void>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // The real service resolves its dependencies in the background; so does this one, so
    // the game's completion step is exercised off the main thread as it will be on a phone.
    checks_.push_back(std::async(std::launch::async, [cb = std::move(onComplete)] {
        if (cb) cb(0);
    }));
}

void LocalAnalytics::WaitForChecks() {
    std::vector<std::future<void>> pending;
    {
        std::lock_guard<std::mutex> lock(checksMutex_);
        pending.swap(checks_);
    }
    for (auto& f : pending) f.wait();
}

void LocalAnalytics::SetCollectionEnabled(bool enabled) { collectionEnabled_.store(enabled); }

// Lines logged before collection is enabled are kept, marked "collected": false, so a test
// or a developer can see what the game sent too early instead of losing it.
void LocalAnalytics::SetUserProperty(std::string_view name, std::string_view value) {
    nlohmann::ordered_json j;
    j["type"] = "user_property";
    j["name"] = name;
    j["value"] = value;
    j["collected"] = collectionEnabled();
    j["time"] = now_ ? now_() : 0.0;
    Append(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void LocalAnalytics::LogEvent(std::string_view name, std::string_view parameter, std::string_view value) {
    nlohmann::ordered_json j;
    j["type"] = "event";
    j["name"] = name;
    j["parameter"] = parameter;
    j["value"] = value;
    j["collected"] = collectionEnabled();
    j["time"] = now_ ? now_() : 0.0;
    Append(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void LocalAnalytics::LogAdConsent(AdConsent consent) {
    nlohmann::ordered_json j;
    j["type"] = "ad_consent";
    j["value"] = AdConsentName(consent);
    j["time"] = now_ ? now_() : 0.0;
    Append(j.dump());
}

void LocalAnalytics::Append(const std::string& line) {
    std::lock_guard<std::mutex> lock(fileMutex_);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    FILE* f = std::fopen(path_.c_str(), "ab");
    if (!f) {
        Debug::LogError("Analytics: cannot open " + path_ + " for appending");
        return;
    }
    std::string out = line + "\n";
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) Debug::LogError("Analytics: cannot write to " + path_);
}
