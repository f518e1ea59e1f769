// The analytics wrapper and the event vocabulary the screens send.
#include <gtest/gtest.h>

#include "core/GameSession.h"
#include "services/AnalyticsEvents.h"
#include "services/AnalyticsReporter.h"
#include "services/ServicesTestSupport.h"

namespace {

// Pins the texts of the analytics events and follows them to a recording service. Send turns the
// three texts of an event into a user property and then a logged event. AnalyticsReporter asks the
// service for its dependency check, which completes on another thread, so the test waits for that
// before it looks at the result. The last test counts the warnings given when there is no service.
TEST(AnalyticsEventsTest, TextsOfEveryEvent) {
    struct Case {
        AnalyticsEventText made;
        AnalyticsEventText expected;
    };
    // The strings are compared character by character, so their spacing, spelling and capitals are
    // part of the contract. LevelStarted(5), for example, has the scene name "level_Started" with
    // a capital S, the identifier "level_started" without one, and a value with a space before the
    // 5.
    const Case cases[] = {
        {AnalyticsEvents::MainMenuStarted(), {"main_menu", "main_menu", "main_menu_started"}},
        {AnalyticsEvents::PlayerSelectionStarted(), {"player_selection", "player_selection", "player_selection_started"}},
        {AnalyticsEvents::PlayerBought("Dragunov"),
         {"player_selection", "player_buyed", "player_selection_started  Dragunov Buyed"}},
        {AnalyticsEvents::LevelSelectionStarted(), {"level_selection", "level_selection", "level_selection_started"}},
        {AnalyticsEvents::LevelStarted(5), {"level_Started", "level_started", "level_selection_ 5 level_selected"}},
        {AnalyticsEvents::LevelStarted(3), {"level_Started", "level_started", "level_selection_ 3 level_selected"}},
        {AnalyticsEvents::LevelFailed(17), {"level_failed", "level_failed_ 17 failed", "level_failed_ 17 failed"}},
        {AnalyticsEvents::LevelComplete(30),
         {"level_complete", "level_complete_ 30 complete", "level_complete_ 30 complete"}},
    };
    for (const Case& c : cases) {
        // Compared field by field, so a failure shows which of the three texts differs.
        EXPECT_EQ(c.made.SceneName, c.expected.SceneName);
        EXPECT_EQ(c.made.Identifier, c.expected.Identifier);
        EXPECT_EQ(c.made.value, c.expected.value);
    }
}

using AnalyticsReporterTest = GameTest;

TEST_F(AnalyticsReporterTest, EventSetsTheUserPropertyThenLogsTheEvent) {
    RecordingAnalytics service;
    Installed<RecordingAnalytics, AnalyticsService> install(&service);
    AnalyticsEvents::Send(AnalyticsEvents::LevelStarted(5));
    // The identifier names both the user property and the event's parameter, the scene name
    // becomes the event's name, and the same value goes into both calls. The vector also fixes the
    // order: property first.
    EXPECT_EQ(service.calls, (std::vector<std::string>{
                                 "property level_started=level_selection_ 5 level_selected",
                                 "event level_Started level_started=level_selection_ 5 level_selected"}));
}

TEST_F(AnalyticsReporterTest, StartUpEnablesCollectionWhateverTheStatus) {
    // Status 0 must log no error and 2 must log one, yet collection is switched on in both cases.
    for (int status : {0, 2}) {
        SCOPED_TRACE(status);
        // Declared before install, so it is destroyed after it: the former service is put back
        // first, and then the destructor joins the worker thread.
        RecordingAnalytics service(status);
        Installed<RecordingAnalytics, AnalyticsService> install(&service);
        LogRecorder log;
        GameObject* go = GameObject::Create("Analytics");
        go->AddComponent<AnalyticsReporter>();  // its start-up runs as it is created
        // Needed before the checks below. The recorder reports completion only after the
        // reporter's callback has returned, so the flag and any error line are in place by then.
        ASSERT_TRUE(service.WaitForCheck());
        EXPECT_FALSE(service.completedOnMainThread());
        EXPECT_TRUE(service.enabled());
        EXPECT_EQ(log.Count(LogLevel::Error, "status " + std::to_string(status)), status == 0 ? 0 : 1);
        // Removes the reporter while its service still exists, and gives the next status a clean
        // start.
        DestroyAll();
    }
}

TEST_F(AnalyticsReporterTest, WithoutAServiceNothingBreaks) {
    Installed<AnalyticsService, AnalyticsService> none(nullptr);
    LogRecorder log;
    GameObject::Create("Analytics")->AddComponent<AnalyticsReporter>();
    AnalyticsEvents::Send(AnalyticsEvents::MainMenuStarted());
    AnalyticsEvents::Send(AnalyticsEvents::MainMenuStarted());
    // Creating the reporter and sending two events must give one warning between them.
    EXPECT_EQ(log.Count(LogLevel::Warning, "Analytics service not found"), 1) << "said once per run, not per event";

    // A new session is a new run: it is said again, once.
    GameSession::Reset();
    AnalyticsEvents::Send(AnalyticsEvents::MainMenuStarted());
    AnalyticsEvents::Send(AnalyticsEvents::MainMenuStarted());
    // The recorder has been running since the start of the test, so 2 is the total: one warning
    // from before the reset and one from after it.
    EXPECT_EQ(log.Count(LogLevel::Warning, "Analytics service not found"), 2);
}

}  // namespace
