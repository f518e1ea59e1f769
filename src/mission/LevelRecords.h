// The designer's records of the gameplay scene: one Level_Data per mission, and the records
// naming the scene's panels, sounds and failure reasons. Plain data filled in the scene file;
// nothing in code creates or changes them. Every number starts at 0, every flag false and
// every reference and text empty.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/UI.h"

/// What a reward bracket pays out.
enum class RewardTypes : int { Coins = 0, Other = 1 };
LONGSHOT_ENUM(RewardTypes, Coins, Other)

/// One objective of a level.
struct Objectives_Info {
    Ref<GameObject> FinishPoint;  ///< marker shown while this objective is the current one (optional)
    std::string Instruction;      ///< instruction line text
    static void Reflect(Reflector<Objectives_Info>& r);
};

/// One item placed when the level is set up.
struct ItemSpawner {
    Ref<GameObject> Item;       ///< the object to place
    Ref<Transform> SpawnPoint;  ///< position and rotation it takes
    static void Reflect(Reflector<ItemSpawner>& r);
};

/// One reward of a bracket.
struct Reward_Info {
    RewardTypes RewardType = RewardTypes::Coins;
    int RewardAmount = 0;
    static void Reflect(Reflector<Reward_Info>& r);
};

/// One reward bracket by share of time left, whole percent, both bounds included.
struct Reward_Data {
    int MinTime = 0;
    int MaxTime = 0;
    std::vector<Reward_Info> RewardInfo;
    static void Reflect(Reflector<Reward_Data>& r);
};

/// One mission.
struct Level_Data {
    Ref<GameObject> LevelObject;          ///< root of this level's own content
    Ref<Transform> playerSpawnPoint;      ///< where the rifle's player object is placed
    std::vector<ItemSpawner> Items;       ///< objects moved to their spawn points at set-up
    std::vector<Objectives_Info> Objectives;  ///< in the order the player meets them
    bool isTimeBased = false;             ///< the mission has a countdown
    int Minutes = 0;                      ///< countdown length, minutes part
    int Seconds = 0;                      ///< countdown length, seconds part
    bool GiveReward = false;              ///< evaluate the reward brackets on a win
    std::vector<Reward_Data> RewardLevels;  ///< reward brackets by share of time left
    static void Reflect(Reflector<Level_Data>& r);
};

/// One failure reason; its index is the reasonIndex of GameManager::GameLoose.
struct GameOver {
    std::shared_ptr<const Sprite> Icon;  ///< the failure panel's logo
    std::string Reason;                  ///< the failure panel's text
    static void Reflect(Reflector<GameOver>& r);
};

/// The mission's music loops and sounds.
struct SFX_Objects {
    std::vector<Ref<GameObject>> BGMusicLoops;       ///< deactivated when the mission ends
    std::shared_ptr<const AudioClip> LevelCompleteSFX;  ///< played once on a win
    std::shared_ptr<const AudioClip> LevelFailedSFX;    ///< played once on a loss
    Ref<GameObject> CountDown;                       ///< warning object of the last 15 seconds
    static void Reflect(Reflector<SFX_Objects>& r);
};

/// The mission scene's panels and texts.
struct Game_Dialogues {
    Ref<GameObject> LevelComplete;   ///< after a won mission that is not the last playable level
    Ref<GameObject> FinalComplete;   ///< after winning the last playable level
    Ref<GameObject> LevelFailed;     ///< after a lost mission
    Ref<GameObject> ReasonObject;    ///< part of the failure panel that shows the reason
    Ref<Image> GameOverLogo;         ///< takes the reason's Icon
    Ref<Text> GameOverText;          ///< takes the reason's Reason
    Ref<GameObject> GameExit;        ///< hidden at set-up
    Ref<GameObject> PauseMenu;       ///< hidden at set-up
    Ref<GameObject> HelpScreen;      ///< hidden at set-up
    Ref<GameObject> LoadingScreen;   ///< hidden at set-up; shown before any scene load
    Ref<GameObject> Timer;           ///< the countdown display (time-based levels only)
    Ref<Text> Timer_txt;             ///< "mm:ss"
    Ref<Text> InstructionText;       ///< the current objective's instruction
    static void Reflect(Reflector<Game_Dialogues>& r);
};

/// One row of the briefing's coin table (row N-1 for level N).
struct rewards {
    int headShot = 0;    ///< coins per head shot
    int NormalShot = 0;  ///< coins for completing the level
    static void Reflect(Reflector<rewards>& r);
};

/// The designer's faults of a level record, worded as the mission controller logs them at
/// set-up and the validator reports them.
namespace LevelMessages {
inline constexpr const char* kNoObjectives = "No Objectives have been defined in the inspector !";
inline constexpr const char* kNoRewards = "No Rewards have been defined in the inspector !";
/// The warning for an objective without instruction text (level and objective 1-based).
inline std::string MissingInstruction(int level, int objective) {
    return "Please write insctruction for Level->" + std::to_string(level) + " Objective->" + std::to_string(objective) +
           " in the inspector !";
}
}  // namespace LevelMessages
