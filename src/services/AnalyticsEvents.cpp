/*
 * Builds the three texts of each analytics event and hands them to the reporter. The builder
 * functions only fill in a struct; nothing is sent until the result goes to Send, which passes the
 * fields on in the order they are declared.
 */
#include "services/AnalyticsEvents.h"

#include "services/AnalyticsReporter.h"

namespace AnalyticsEvents {

AnalyticsEventText MainMenuStarted() { return {"main_menu", "main_menu", "main_menu_started"}; }

AnalyticsEventText PlayerSelectionStarted() {
    return {"player_selection", "player_selection", "player_selection_started"};
}

AnalyticsEventText PlayerBought(const std::string& rifleName) {
    return {"player_selection", "player_buyed", "player_selection_started  " + rifleName + " Buyed"};
}

AnalyticsEventText LevelSelectionStarted() { return {"level_selection", "level_selection", "level_selection_started"}; }

AnalyticsEventText LevelStarted(int level) {
    // Level 3 gives the value "level_selection_ 3 level_selected".
    return {"level_Started", "level_started", "level_selection_ " + std::to_string(level) + " level_selected"};
}

AnalyticsEventText LevelFailed(int level) {
    // One text serves as both parameter name and value, so each level has its own parameter: level
    // 3 gives "level_failed_ 3 failed" twice.
    std::string text = "level_failed_ " + std::to_string(level) + " failed";
    return {"level_failed", text, text};
}

AnalyticsEventText LevelComplete(int level) {
    std::string text = "level_complete_ " + std::to_string(level) + " complete";
    return {"level_complete", text, text};
}

void Send(const AnalyticsEventText& event) { AnalyticsReporter::Event(event.SceneName, event.Identifier, event.value); }

}  // namespace AnalyticsEvents
