// The scene labels that go with ad requests. They only appear in the log line of each
// request, but support reads those lines, so every screen uses the same words.
#pragma once
#include <string>

namespace AdSceneLabels {
/// Main menu interstitial and banner.
inline constexpr const char* MainMenu = "Main Menu";
/// Level selection screen start.
inline constexpr const char* LevelSelection = "Level Selection";
/// Loading sequences of the level selection and the gun shop.
inline constexpr const char* LoadingScreen = "Loading Screen";
/// Gun shop screen start.
inline constexpr const char* PlayerSelection = "Player Selection";
/// Banner at the start of a mission.
inline constexpr const char* Gameplay = "Gameplay";
/// Rewarded videos of the offers.
inline constexpr const char* RewardedVideo = "Rewarded Video";
/// Interstitials on pause and at the end of a mission: "Game Play - Level : " and the level number.
inline std::string GamePlayLevel(int level) { return "Game Play - Level : " + std::to_string(level); }
}  // namespace AdSceneLabels
