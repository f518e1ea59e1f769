// The subscription lists behind the service events: tokens, and changes made from inside a callback.
#include <gtest/gtest.h>

#include "platform/Services.h"

namespace {

// Checks how a subscription list behaves when it is changed during a raise, and how tokens
// identify subscriptions. Callbacks run in the order they subscribed; a removal takes effect
// within the running raise, while an addition waits for the next one. Tokens differ between
// events, so one used on the wrong event removes nothing.
TEST(ServiceEventTest, CallbacksMayUnsubscribeThemselvesOrOthersWhileRaised) {
    ServiceEvent<int> event;
    std::vector<std::string> calls;
    // Declared ahead of its Subscribe call because the first callback captures it by reference and
    // reads it only when raised.
    SubscriptionToken second = 0;
    SubscriptionToken first = event.Subscribe([&](int v) {
        calls.push_back("first " + std::to_string(v));
        event.Unsubscribe(second);  // not yet called this round: it must not be
    });
    second = event.Subscribe([&](int v) { calls.push_back("second " + std::to_string(v)); });
    SubscriptionToken self = 0;
    self = event.Subscribe([&](int v) {
        calls.push_back("self " + std::to_string(v));
        event.Unsubscribe(self);
        event.Subscribe([&](int w) { calls.push_back("late " + std::to_string(w)); });  // from the next raise on
    });
    // Raise(1) runs first, which removes second, then self, which removes itself and adds late.
    // Raise(2) runs first and late, the two subscriptions still counted at the end.
    event.Raise(1);
    event.Raise(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "self 1", "first 2", "late 2"}));
    EXPECT_TRUE(event.IsSubscribed(first));
    EXPECT_FALSE(event.IsSubscribed(second));
    event.Unsubscribe(12345);  // unknown tokens are ignored
    EXPECT_EQ(event.size(), 2u);
}

TEST(ServiceEventTest, TokensAreUniqueAcrossEvents) {
    ServiceEvent<> a;
    ServiceEvent<const std::string&> b;
    SubscriptionToken ta = a.Subscribe([] {});
    SubscriptionToken tb = b.Subscribe([](const std::string&) {});
    EXPECT_NE(ta, tb);
    EXPECT_NE(ta, 0);
    b.Unsubscribe(ta);
    EXPECT_TRUE(b.IsSubscribed(tb)) << "a token of one event never removes a subscription of another";
}

TEST(ServiceEventTest, RaiseToReachesOneSubscriber) {
    ServiceEvent<int> event;
    int a = 0, b = 0;
    SubscriptionToken ta = event.Subscribe([&](int v) { a += v; });
    event.Subscribe([&](int v) { b += v; });
    event.RaiseTo(ta, 5);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 0);
}

}  // namespace
