// The push listener: what it logs, what it must never log, and its subscriptions.
#include <gtest/gtest.h>

#include "services/PushMessageListener.h"
#include "services/ServicesTestSupport.h"

namespace {

// Sends tokens and messages by hand through a ManualPush and checks the lines that the listener
// logs. MakeListener creates the listener and steps one frame, because it subscribes on its first
// update; anything sent before that would not reach it. The service is therefore installed first,
// and the recorder mostly starts after the listener is ready. The other tests cover unsubscribing
// on destruction and running with no service.
class PushMessageListenerTest : public GameTest {
protected:
    PushMessageListener* MakeListener() {
        auto* listener = GameObject::Create("Push")->AddComponent<PushMessageListener>();
        Step();  // subscribes when first updated
        return listener;
    }
    // Lives as long as the fixture, and so longer than the Installed object that hands it out in a
    // test.
    ManualPush push;
};

TEST_F(PushMessageListenerTest, LogsTheTokenArrivalButNeverTheToken) {
    Installed<ManualPush, PushMessaging> install(&push);
    MakeListener();
    LogRecorder log;
    const std::string token = "d41d8cd98f00b204e9800998ecf8427e-secret";
    push.SendToken(token);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The line ends after the colon and the space, where a value would otherwise follow.
    EXPECT_EQ(lines[0], std::make_pair(LogLevel::Info, std::string("Received Registration Token: ")));
    // Looks for the first eight characters only, so a shortened token in the log fails the test
    // too.
    EXPECT_FALSE(log.Logged(token.substr(0, 8)));
}

TEST_F(PushMessageListenerTest, LogsTheSenderOfEachMessage) {
    Installed<ManualPush, PushMessaging> install(&push);
    MakeListener();
    LogRecorder log;
    push.SendMessage("Zarn Studio");
    // An empty sender is still a message, so it gets a line of its own with nothing after the
    // prefix.
    push.SendMessage("");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second, "Received a new message from: Zarn Studio");
    EXPECT_EQ(lines[1].second, "Received a new message from: ");
}

TEST_F(PushMessageListenerTest, SenderCannotForgeLogLines) {
    Installed<ManualPush, PushMessaging> install(&push);
    MakeListener();
    LogRecorder log;
    // Written out unchanged, the line feed would start a second line that looks like an error from
    // the game.
    push.SendMessage("Zarn\nERROR: fake line\r");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The doubled backslash stands for one real backslash: the line feed must appear as the four
    // visible characters \x0a and the carriage return as \x0d, all within one line.
    EXPECT_EQ(lines[0].second, "Received a new message from: Zarn\\x0aERROR: fake line\\x0d");
}

TEST_F(PushMessageListenerTest, DestroyedListenerIsUnsubscribed) {
    Installed<ManualPush, PushMessaging> install(&push);
    PushMessageListener* listener = MakeListener();
    // One subscription for tokens and one for messages.
    EXPECT_EQ(push.subscriptions(), 2u);
    Object::Destroy(listener->gameObject());
    // Destroy takes effect at the end of the frame, so the subscriptions are counted after the
    // flush.
    FlushEndOfFrame();
    EXPECT_EQ(push.subscriptions(), 0u);
    LogRecorder log;
    push.SendMessage("late");
    // A message sent after the listener has gone must find nobody to log it.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PushMessageListenerTest, WithoutAServiceItOnlyWarns) {
    Installed<PushMessaging, PushMessaging> none(nullptr);
    // Started before the listener here, because the warning is written while MakeListener runs.
    LogRecorder log;
    MakeListener();
    EXPECT_EQ(log.Count(LogLevel::Warning, "Push messaging service not found"), 1);
}

}  // namespace
