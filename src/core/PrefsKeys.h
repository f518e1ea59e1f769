// Keys of the preferences store used by the game. They are part of the player's data on
// disk: never rename one, or existing players lose the value.
#pragma once

namespace PrefsKeys {
/// int: 0 until the main menu has run once (then the profile is restored).
inline constexpr const char* firsttime = "firsttime";
/// text: the player's display name.
inline constexpr const char* PlayerName = "PlayerName";
/// int: index of the chosen avatar picture.
inline constexpr const char* Avatar = "Avatar";
/// int: index of the chosen flag picture.
inline constexpr const char* Flag = "Flag";
/// int, read by presence: the first-mission tutorial has been shown.
inline constexpr const char* ShownTutorial = "ShownTutorial";
/// int: non-zero once the player agreed to the ad-consent dialog.
inline constexpr const char* IsFirsttime = "IsFirsttime";
/// int: the player left the level selection by its back button.
inline constexpr const char* SHOW_GARAGE = "SHOW_GARAGE";
}  // namespace PrefsKeys
