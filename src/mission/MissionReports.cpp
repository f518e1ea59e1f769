/*
 * Exposes GameManager's mission calls under bindable names, so that scene wiring can reach them
 * through a component. It keeps no state of its own, and reasonIndex is passed on unchecked; the
 * range test happens in Zarn_GameController::SetGameOverReason.
 */
#include "mission/MissionReports.h"

#include "core/GameManager.h"

LONGSHOT_COMPONENT(MissionReports)

void MissionReports::Reflect(Reflector<MissionReports>& r) {
    r.method("TaskComplete", &MissionReports::TaskComplete)
        .method("GameLoose", &MissionReports::GameLoose)
        .method("PauseTimer", &MissionReports::PauseTimer)
        .method("ResumeTimer", &MissionReports::ResumeTimer);
}

void MissionReports::TaskComplete() { GameManager::Instance().TaskComplete(); }
void MissionReports::GameLoose(int reasonIndex) { GameManager::Instance().GameLoose(reasonIndex); }
void MissionReports::PauseTimer() { GameManager::Instance().PauseTimer(); }
void MissionReports::ResumeTimer() { GameManager::Instance().ResumeTimer(); }
