#include "core/GameManager.h"

#include <new>
#include <string_view>

#include "core/GameSession.h"
#include "core/IMissionController.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "platform/Debug.h"
#include "platform/Object.h"

GameManager* GameManager::instance = nullptr;

// Rebuilt in place rather than replaced, so a reference taken before the reset still reads
// the instance that Instance() returns after it.
const bool GameManager::inSession = GameSession::Register("GameManager", [] {
    if (instance) {
        instance->~GameManager();
        new (instance) GameManager();
    }
    totalLevelsCount = initialTotalLevelsCount;
});

namespace {
constexpr std::string_view kLostStatus = "Loose";
constexpr std::string_view kControllerTag = "GameController";

// Reports go to the mission controller of the scene being played. Outside the gameplay
// scene there is none; that is a wiring mistake in a scene, not a reason to crash.
IMissionController* ControllerFor(std::string_view operation) {
    IMissionController* controller = GameManager::FindMissionController();
    if (!controller)
        Debug::LogError("GameManager." + std::string(operation) +
                        ": no mission controller in the scene (no active object tagged \"GameController\" "
                        "with a mission controller component); the call is skipped");
    return controller;
}
}  // namespace

GameManager& GameManager::Instance() {
    if (!instance) instance = new GameManager();  // lives until the process ends, on purpose
    return *instance;
}

IMissionController* GameManager::FindMissionController() {
    GameObject* holder = GameObject::FindWithTag(kControllerTag);
    if (!holder) return nullptr;
    for (const auto& component : holder->components()) {
        if (component->destroyRequested()) continue;
        if (auto* controller = dynamic_cast<IMissionController*>(component.get())) return controller;
    }
    return nullptr;
}

void GameManager::TaskComplete() {
    IMissionController* controller = ControllerFor("TaskComplete");
    if (!controller) return;
    if (Objectives >= 1) --Objectives;
    controller->OnLevelCheck(0);
}

void GameManager::GameLoose(int reasonIndex) {
    if (GameStatus == kLostStatus) {
        Debug::LogWarning("Game loose being called multiple times !");
        return;
    }
    IMissionController* controller = ControllerFor("GameLoose");
    if (!controller) return;
    GameStatus = kLostStatus;
    controller->OnLevelCheck(reasonIndex);
}

void GameManager::PauseTimer() {
    if (IMissionController* controller = ControllerFor("PauseTimer")) controller->SetTimerPaused(true);
}

void GameManager::ResumeTimer() {
    if (IMissionController* controller = ControllerFor("ResumeTimer")) controller->SetTimerPaused(false);
}

void GameManager::InitializeGame() {
    SaveData::Instance = SaveData();
    Zarn_SaveLoad::LoadProgress();
    Instance().Initialized = true;
}

bool GameManager::EnsureInitialized() {
    if (Instance().Initialized) return false;
    InitializeGame();
    return true;
}
