// The game's scenes. A scene is loaded by the text of its member, so the names below
// must match the scene files under content/scenes/ letter for letter.
#pragma once
#include "platform/Reflect.h"

/// The game's scenes in build order; ToString(scene) is the name to load.
enum class Scenes : int {
    SplashScreen = 0,
    MainMenu = 1,
    LevelSelection = 2,
    PlayerSelection = 3,
    GamePlay = 4,
};
LONGSHOT_ENUM(Scenes, SplashScreen, MainMenu, LevelSelection, PlayerSelection, GamePlay)
