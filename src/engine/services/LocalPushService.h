// The house push-messaging service. It hands out one registration token per subscriber
// and turns every file dropped into the data folder's push/ directory into a message:
// the file holds a JSON object with a "from" text. Write files under a temporary name
// (a leading dot or a .tmp ending) and rename them into place, so a half-written file is
// never read.
#pragma once
#include <filesystem>
#include <set>
#include <string>

#include "platform/Services.h"

/// Push messages from files in a folder, polled about once a second of real time.
class LocalPushService : public PushMessaging {
public:
    /// Watches folder (created when missing); now() gives real time in seconds.
    LocalPushService(std::string folder, std::function<double()> now, double pollSeconds = 1.0);

    /// Delivers the token to new subscribers and, when a poll is due, the waiting messages.
    void Tick();
    /// Reads the folder now: each readable message is delivered and its file removed; an
    /// unreadable one is renamed to "<name>.bad" with a warning. Returns messages delivered.
    int Poll();
    /// The watched folder.
    const std::string& folder() const { return folder_; }

private:
    bool FolderMayHaveChanged();

    std::string folder_;
    std::filesystem::path folderPath_;
    std::function<double()> now_;
    double pollSeconds_;
    double lastPoll_ = -1e300;
    std::string token_;
    std::set<SubscriptionToken> tokenDelivered_;
    SubscriptionToken newestTold_ = 0;  // newest subscription already handed the token
    std::set<std::string> stuck_;
    // The folder as the last poll found it.
    bool looked_ = false;
    std::filesystem::file_time_type lookedStamp_;
    size_t lookedListeners_ = 0;  // unreadable files that could not be moved aside: warned once
};
