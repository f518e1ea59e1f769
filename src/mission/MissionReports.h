// The mission's reports as bindable methods, for designer wiring (a trigger, a tutorial
// button, a scripted event) and scripted runs: each forwards to GameManager.
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"

/// Forwards TaskComplete, GameLoose, PauseTimer and ResumeTimer to GameManager.
class MissionReports : public Behaviour {
public:
    void TaskComplete();
    void GameLoose(int reasonIndex);
    void PauseTimer();
    void ResumeTimer();
    static void Reflect(Reflector<MissionReports>& r);
};
