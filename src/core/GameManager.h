// The process-wide game state: what the player chose for the next mission, the running
// mission's objectives and status, and the one door through which gameplay objects
// report to the mission controller.
#pragma once
#include <string>

class IMissionController;

/// Process-wide game state, created on first use and never destroyed. A new game session
/// (GameSession::Reset) puts the one instance back to its initial values in place.
class GameManager {
public:
    /// The single instance, created with the initial values on first use.
    static GameManager& Instance();

    /// The save file has been loaded in this process; never goes back to false.
    bool Initialized = false;
    /// totalLevelsCount until the level selection stores its count.
    static constexpr int initialTotalLevelsCount = 30;
    /// Number of playable levels (the level selection stores its count here).
    static inline int totalLevelsCount = initialTotalLevelsCount;
    /// Level chosen for the next mission, 1-based.
    int CurrentLevel = 17;
    /// Index of the rifle chosen in the gun shop, 0-based.
    int CurrentPlayer = 0;
    /// Mission status: empty while a mission runs or after it is won, "Loose" once it is lost.
    std::string GameStatus;
    /// Objectives still open in the current mission; never below 0.
    int Objectives = 0;
    /// Ad-free for the rest of this process (interstitials and banners skipped).
    bool SessionAd = false;
    /// Scope zoom limit of the chosen rifle.
    float ZoomValue = 19.0f;
    /// Magazine size of the chosen rifle.
    int ClipSize = 1;
    /// Skin index of the chosen rifle; negative means no skin.
    int GunTextureNo = 0;
    /// Coins for completing the current level.
    int LevelReward = 0;
    /// Coins per head shot in the current level.
    int HeadShotReward = 0;
    /// Equipped bullet skin index; -1 means none.
    int BulletTextureNo = -1;

    /// One objective done: counts Objectives down (not below 0) and runs the outcome check.
    void TaskComplete();
    /// The mission is lost for reasonIndex; a second call in the same mission only warns.
    void GameLoose(int reasonIndex);
    /// Freezes the mission countdown.
    void PauseTimer();
    /// Resumes the mission countdown.
    void ResumeTimer();

    /// The part every scene's InitializeGame shares: a fresh default SaveData::Instance,
    /// the save file loaded over it, Initialized set.
    static void InitializeGame();
    /// Runs InitializeGame when the save file has not been loaded yet; true when it ran.
    static bool EnsureInitialized();

    /// The mission controller of the loaded scene, looked up anew: the object tagged
    /// "GameController" and on it a component implementing IMissionController; null when absent.
    static IMissionController* FindMissionController();

    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

private:
    GameManager() = default;
    static GameManager* instance;
    static const bool inSession;  // registered with GameSession
};
