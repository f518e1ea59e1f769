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

// The player's options (core/PlayerOptions.h). Kept short enough to need no allocation when
// read every frame.
/// int: 1 when a tap on hold-breath holds the breath until the next tap, 0 while pressed only.
inline constexpr const char* BreathToggle = "BreathToggle";
/// int: 1 mirrors the mission controls for a left thumb on the rifle.
inline constexpr const char* LeftHanded = "LeftHanded";
/// int: 1 for no camera bob, a gentler recoil kick and shorter slow motion.
inline constexpr const char* ReducedMotion = "ReducedMotion";
/// int: the text size step, 0 (as designed) to PlayerOptions::kTextSizeSteps - 1.
inline constexpr const char* TextSize = "TextSize";
/// int: 1 draws target markers in the blue and yellow high-contrast look.
inline constexpr const char* SafeMarkers = "SafeMarkers";
}  // namespace PrefsKeys
