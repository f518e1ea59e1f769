#include "engine/services/LocalPushService.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "engine/core/Json.h"
#include "platform/Debug.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {
// The token stands for this installation; it comes from the system's entropy, not from
// the game's seeded random engine, so it neither repeats across runs nor shifts game draws.
std::string MakeToken() {
    std::random_device rd;
    static const char* hex = "0123456789abcdef";
    std::string t;
    for (int i = 0; i < 40; ++i) t.push_back(hex[rd() & 0xF]);
    return t;
}

bool Ignored(const std::string& name) {
    auto endsWith = [&](const char* suffix) {
        std::string s(suffix);
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    return name.empty() || name[0] == '.' || endsWith(".tmp") || endsWith(".bad");
}

bool ReadMessage(const fs::path& file, PushMessage& out, std::string& why) {
    // A FIFO dropped into the folder must not hang the game, nor a link to a device flood it.
    FileText read = Files::ReadRegular(file.string(), kMaxDataFileBytes);
    if (!read.ok()) {
        why = read.status == FileRead::Unreadable ? "cannot be read (" + read.reason + ")" : "is refused: " + read.reason;
        return false;
    }
    std::string error;
    auto parsed = ParseJsonLimited(read.text, error);
    if (!parsed || !parsed->is_object()) {
        why = "is not a JSON object";
        return false;
    }
    const nlohmann::json& j = *parsed;
    auto from = j.find("from");
    if (from == j.end() || !from->is_string()) {
        why = "has no \"from\" text";
        return false;
    }
    out.from = from->get<std::string>();
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "from") continue;
        out.data[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
    }
    return true;
}
}  // namespace

LocalPushService::LocalPushService(std::string folder, std::function<double()> now, double pollSeconds)
    : folder_(std::move(folder)), folderPath_(folder_), now_(std::move(now)), pollSeconds_(pollSeconds), token_(MakeToken()) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) Debug::LogError("Push messages: cannot create " + folder_ + ": " + ec.message());
}

void LocalPushService::Tick() {
    // Each subscriber hears the token once, on the main thread, from the first tick after it
    // subscribed. Only a newer subscription than the last seen can be waiting for it, so most
    // frames skip the list (and its copy) altogether.
    const SubscriptionToken newest = tokenReceived().newestToken();
    if (newest > newestTold_) {
        for (SubscriptionToken t : tokenReceived().tokens())
            if (tokenDelivered_.insert(t).second) tokenReceived().RaiseTo(t, token_);
        newestTold_ = newest;
    }
    double now = now_();
    if (now - lastPoll_ < pollSeconds_) return;
    lastPoll_ = now;
    if (FolderMayHaveChanged()) Poll();
}

bool LocalPushService::FolderMayHaveChanged() {
    // Listing the folder costs a directory read and heap blocks every second of play. Nothing
    // can have arrived while the folder's modification time stands, its last change lies
    // further back than a coarse file-system clock could hide a second one, and the listeners
    // are those of the last look (messages wait until someone listens).
    std::error_code ec;
    const fs::file_time_type stamp = fs::last_write_time(folderPath_, ec);
    const size_t listeners = messageReceived().size();
    const bool settled = !ec && fs::file_time_type::clock::now() - stamp > std::chrono::seconds(2);
    const bool unchanged = looked_ && settled && stamp == lookedStamp_ && listeners == lookedListeners_;
    looked_ = !ec;
    lookedStamp_ = stamp;
    lookedListeners_ = listeners;
    return !unchanged;
}

int LocalPushService::Poll() {
    // Messages wait in the folder until someone listens, as they would on the device.
    if (messageReceived().size() == 0) return 0;
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        if (Ignored(it->path().filename().string())) continue;
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    int delivered = 0;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        if (stuck_.count(name)) continue;
        PushMessage message;
        std::string why;
        if (!ReadMessage(file, message, why)) {
            std::error_code moveError;
            fs::rename(file, file.string() + ".bad", moveError);
            if (moveError) stuck_.insert(name);
            Debug::LogWarning("Push message file " + name + " " + why + "; skipped" +
                              (moveError ? std::string() : " (kept as " + name + ".bad)"));
            continue;
        }
        // Removed before delivery: a listener that crashes must not get the message again forever.
        std::error_code removeError;
        fs::remove(file, removeError);
        if (removeError) {
            stuck_.insert(name);
            Debug::LogWarning("Push message file " + name + " cannot be removed; it is delivered once only");
        }
        messageReceived().Raise(message);
        ++delivered;
    }
    return delivered;
}
