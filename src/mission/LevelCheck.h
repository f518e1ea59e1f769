// The content rules of the level records that the loader cannot know: every level has an
// objective, every objective an instruction, and rewards come with brackets. --validate runs
// them over every scene file that holds a mission controller.
#pragma once
#include <string>

namespace LevelCheck {
/// Checks the level records of every Zarn_GameController in one scene file's text; logs each
/// fault (naming file and level) and returns how many there were.
int CheckSceneText(const std::string& file, const std::string& text);
/// Runs CheckSceneText over every scene in content/scenes.
int CheckAllScenes();
}  // namespace LevelCheck
