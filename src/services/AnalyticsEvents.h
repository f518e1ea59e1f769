// The game's analytics vocabulary: which event each screen sends, with which parameter and
// value. Screens build their events here so the texts (inner blanks and all) live in one
// place; the receiving dashboards match them letter for letter.
#pragma once
#include <string>

/// One analytics event as passed to AnalyticsReporter::Event.
struct AnalyticsEventText {
    std::string SceneName;   ///< event name
    std::string Identifier;  ///< parameter name (also the user property's name)
    std::string value;       ///< parameter value
    /// Field-by-field equality.
    bool operator==(const AnalyticsEventText&) const = default;
};

namespace AnalyticsEvents {
/// The main menu started.
AnalyticsEventText MainMenuStarted();
/// The gun shop started.
AnalyticsEventText PlayerSelectionStarted();
/// A rifle was bought with coins; rifleName is its catalogue name.
AnalyticsEventText PlayerBought(const std::string& rifleName);
/// The level selection started.
AnalyticsEventText LevelSelectionStarted();
/// A level was started from the level grid (level is GameManager's CurrentLevel).
AnalyticsEventText LevelStarted(int level);
/// A mission was failed.
AnalyticsEventText LevelFailed(int level);
/// A mission was completed.
AnalyticsEventText LevelComplete(int level);
/// Sends one of the above through AnalyticsReporter::Event.
void Send(const AnalyticsEventText& event);
}  // namespace AnalyticsEvents
