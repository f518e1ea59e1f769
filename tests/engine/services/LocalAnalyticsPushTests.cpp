// The house analytics file and the folder-fed push service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/services/LocalAnalytics.h"
#include "engine/services/LocalPushService.h"
#include "platform/Debug.h"
#include "support/LogRecorder.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Runs the analytics writer and the folder-fed push service against a scratch folder, with the
// test in charge of the clock. Both services take a lambda that reads `now`, so a test moves time
// by assigning to that member. Analytics tests log entries and parse the file back line by line.
// Push tests drop files into the folder, call Tick or Poll, and then check the callbacks, the
// recorded log and what is left on disk. The push service has to be built before a file is
// dropped, since SetUp makes only the parent folder.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test runs going on at the same time apart, and the test name
        // separates the tests within one run. Removing the folder first clears leftovers from an
        // earlier process that had the same id.
        dir_ = fs::temp_directory_path() / ("longshot-svc-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Debug::SetStderr(false);
    }
    void TearDown() override {
        Debug::SetStderr(true);
        // With an error_code, remove_all reports failure through `ec` instead of throwing, so a
        // failed clean-up does not fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // json::parse throws on a line that is not complete JSON, so a record broken over two lines
    // fails the test here. A missing file gives an empty list.
    std::vector<json> Lines(const fs::path& file) {
        std::ifstream in(file);
        std::vector<json> out;
        for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
        return out;
    }
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the next Tick looks. A failed open goes unreported, for example when the folder does
    // not exist yet.
    void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::vector<LogRecorder::Line> Log() { return log_.lines(); }
    bool LogMentions(const std::string& text) { return log_.Logged(text); }
    fs::path dir_;
    LogRecorder log_;
    // Seconds, as the services see them. The lambdas capture `this`, so an assignment here takes
    // effect the next time a service asks for the time.
    double now = 0;
};

using LocalAnalyticsTest = TempFolder;

TEST_F(LocalAnalyticsTest, DependencyCheckCompletesOnAWorkerWithStatusZero) {
    LocalAnalytics analytics((dir_ / "analytics.jsonl").string(), [this] { return now; });
    std::mutex m;
    int status = -1;
    std::thread::id ranOn;
    // The callback runs on another thread, so `status` and `ranOn` are written and read under the
    // mutex.
    analytics.CheckDependencies([&](int s) {
        std::lock_guard<std::mutex> lock(m);
        status = s;
        ranOn = std::this_thread::get_id();
    });
    // The wait comes before the lock is taken: the callback needs the same mutex, and holding it
    // while waiting would deadlock.
    analytics.WaitForChecks();
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(status, 0);
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST_F(LocalAnalyticsTest, EveryEventAndPropertyIsOneJsonLine) {
    const fs::path file = dir_ / "data" / "analytics.jsonl";  // the folder is made on first write
    LocalAnalytics analytics(file.string(), [this] { return now; });
    now = 1.5;
    analytics.LogEvent("main_menu", "main_menu", "main_menu_started");  // before collection is on
    analytics.SetCollectionEnabled(true);
    now = 2.0;
    analytics.SetUserProperty("level_started", "level_selection_ 5 level_selected");
    analytics.LogEvent("level_Started", "level_started", "level_selection_ 5 level_selected");
    // Written raw, the newline would split this record in two and break both the parsing and the
    // count of four lines.
    analytics.LogEvent("quote \" and \n newline", "p", "ünïcode");

    // The writer is still alive here, so this passes only if entries reach the file without
    // waiting for its destructor.
    auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], json::parse(R"({"type":"event","name":"main_menu","parameter":"main_menu",
                                        "value":"main_menu_started","collected":false,"time":1.5})"));
    EXPECT_EQ(lines[1], json::parse(R"({"type":"user_property","name":"level_started",
                                        "value":"level_selection_ 5 level_selected","collected":true,"time":2.0})"));
    EXPECT_EQ(lines[2]["name"], "level_Started");
    EXPECT_EQ(lines[2]["collected"], true);
    EXPECT_EQ(lines[3]["name"], "quote \" and \n newline");
    EXPECT_EQ(lines[3]["value"], "ünïcode");
}

TEST_F(LocalAnalyticsTest, UnwritableFileIsAnErrorNotACrash) {
    // A folder cannot be opened as a file for writing even by a privileged user, so the failure
    // does not depend on permission bits.
    fs::create_directories(dir_ / "analytics.jsonl");  // a folder where the file should be
    LocalAnalytics analytics((dir_ / "analytics.jsonl").string(), [this] { return now; });
    analytics.LogEvent("a", "b", "c");
    EXPECT_TRUE(LogMentions("Analytics: cannot open"));
}

class LocalPushTest : public TempFolder {
protected:
    fs::path Folder() { return dir_ / "push"; }
    LocalPushService MakeService() { return LocalPushService(Folder().string(), [this] { return now; }); }
};

TEST_F(LocalPushTest, TokenReachesEachSubscriberOnceAndIsNeverLogged) {
    LocalPushService push = MakeService();
    std::vector<std::string> first, second;
    // One listener joins before the first Tick and one after it. The clock stays at 0 throughout,
    // so the second listener gets the token on the next Tick without a poll interval passing, and
    // the third Tick repeats nothing.
    push.SubscribeTokenReceived([&](const std::string& t) { first.push_back(t); });
    push.Tick();
    push.SubscribeTokenReceived([&](const std::string& t) { second.push_back(t); });
    push.Tick();
    push.Tick();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0], second[0]);
    EXPECT_GE(first[0].size(), 32u);
    EXPECT_FALSE(LogMentions(first[0]));
    LocalPushService another = MakeService();
    std::string otherToken;
    another.SubscribeTokenReceived([&](const std::string& t) { otherToken = t; });
    another.Tick();
    EXPECT_NE(otherToken, first[0]) << "tokens are not derived from a fixed seed";
}

TEST_F(LocalPushTest, DroppedFilesBecomeMessagesAndAreRemoved) {
    LocalPushService push = MakeService();
    std::vector<PushMessage> got;
    push.SubscribeMessageReceived([&](const PushMessage& m) { got.push_back(m); });
    // b.json is written before a.json, so the order checked below cannot come from the order of
    // writing. The number 3 arrives in `data` as the string "3".
    Write(Folder() / "b.json", R"({"from": "Zarn Studio", "title": "New levels", "count": 3})");
    Write(Folder() / "a.json", R"({"from": "Promotions"})");
    // A leading dot or a trailing .tmp keeps a file from being picked up, and it stays in the
    // folder untouched.
    Write(Folder() / ".c.json", R"({"from": "still being written"})");
    Write(Folder() / "d.json.tmp", R"({"from": "still being written"})");
    push.Tick();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].from, "Promotions");  // in name order
    EXPECT_EQ(got[1].from, "Zarn Studio");
    EXPECT_EQ(got[1].data.at("title"), "New levels");
    EXPECT_EQ(got[1].data.at("count"), "3");
    EXPECT_FALSE(fs::exists(Folder() / "a.json"));
    EXPECT_FALSE(fs::exists(Folder() / "b.json"));
    EXPECT_TRUE(fs::exists(Folder() / ".c.json"));
    EXPECT_TRUE(fs::exists(Folder() / "d.json.tmp"));
}

TEST_F(LocalPushTest, FolderIsPolledAboutOnceASecondOfRealTime) {
    LocalPushService push = MakeService();
    int got = 0;
    push.SubscribeMessageReceived([&](const PushMessage&) { ++got; });
    push.Tick();  // first poll at once: nothing there
    Write(Folder() / "m.json", R"({"from": "x"})");
    // Half a second after the poll at 0 is too early, so the file waits; at exactly 1.0 the next
    // poll is due.
    now = 0.5;
    push.Tick();
    EXPECT_EQ(got, 0);
    now = 1.0;
    push.Tick();
    EXPECT_EQ(got, 1);
}

// The poll skips a folder that has not changed for a while; a file dropped after such a quiet
// spell, or a listener that comes late, is still served on the next poll.
TEST_F(LocalPushTest, AQuietFolderStillDeliversWhatArrivesLater) {
    LocalPushService push = MakeService();
    int got = 0;
    push.SubscribeMessageReceived([&](const PushMessage&) { ++got; });
    push.Tick();
    // An hour-old folder time makes the folder look long unchanged. The loop then ticks at 1, 2, 3
    // and 4 with nothing to find.
    fs::last_write_time(Folder(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    for (now = 1; now < 5; now += 1) push.Tick();
    Write(Folder() / "late.json", R"({"from": "x"})");
    // Writing the file set the folder's time to the present. Moving it back to an hour ago plus
    // one second leaves it old but different from before, so the read must come from the change
    // and not from the time being recent.
    fs::last_write_time(Folder(), fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::seconds(1));
    now = 6;
    push.Tick();
    EXPECT_EQ(got, 1) << "the folder's time moved: it is read";

    // A file waiting in a quiet folder reaches a listener who subscribes only now.
    LocalPushService quiet = MakeService();
    // `push` is not ticked again, so it cannot take this file before `quiet` does. The Tick at 10
    // has no listener and leaves the file; the one at 12 must deliver it although the folder's
    // time has not moved.
    Write(Folder() / "waiting.json", R"({"from": "y"})");
    fs::last_write_time(Folder(), fs::file_time_type::clock::now() - std::chrono::hours(2));
    now = 10;
    quiet.Tick();
    int late = 0;
    quiet.SubscribeMessageReceived([&](const PushMessage&) { ++late; });
    now = 12;
    quiet.Tick();
    EXPECT_EQ(late, 1);
    EXPECT_FALSE(fs::exists(Folder() / "waiting.json"));
}

TEST_F(LocalPushTest, UnreadableFilesAreSkippedWithAWarningAndSetAside) {
    struct Case {
        const char* name;
        const char* text;
    };
    // The four ways to fail are truncated JSON, valid JSON that is not an object, an object
    // without "from", and a "from" that is not a string.
    const Case cases[] = {{"broken.json", "{\"from\": "}, {"array.json", "[1]"}, {"nofrom.json", "{\"title\": 1}"},
                          {"numfrom.json", "{\"from\": 7}"}};
    LocalPushService push = MakeService();
    int got = 0;
    push.SubscribeMessageReceived([&](const PushMessage&) { ++got; });
    for (const Case& c : cases) Write(Folder() / c.name, c.text);
    Write(Folder() / "good.json", R"({"from": "ok"})");
    // Poll is called directly, so the second call below reads the folder again although the clock
    // still stands at 0.
    push.Poll();
    EXPECT_EQ(got, 1) << "the good file is delivered, the bad ones do not stop it";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(LogMentions(std::string("Push message file ") + c.name));
        EXPECT_TRUE(fs::exists(Folder() / (std::string(c.name) + ".bad")));
    }
    const size_t warnings = Log().size();
    push.Poll();
    EXPECT_EQ(Log().size(), warnings) << "a set-aside file is not warned about again";
}

TEST_F(LocalPushTest, MessagesWaitUntilSomeoneListens) {
    LocalPushService push = MakeService();
    Write(Folder() / "m.json", R"({"from": "x"})");
    push.Tick();
    EXPECT_TRUE(fs::exists(Folder() / "m.json"));
    int got = 0;
    push.SubscribeMessageReceived([&](const PushMessage&) { ++got; });
    // Two seconds on, a new poll is due; the file left by the first Tick is then delivered.
    now = 2;
    push.Tick();
    EXPECT_EQ(got, 1);
}

}  // namespace
