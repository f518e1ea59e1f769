// What GameManager needs from the mission controller. The controller lives in a higher
// floor of the game (mission/), so core only knows it through this interface.
#pragma once

/// The mission controller as seen from the game state: the outcome check and the timer.
class IMissionController {
public:
    virtual ~IMissionController() = default;
    /// Runs the mission's outcome check; reasonIndex picks the failure reason shown.
    virtual void OnLevelCheck(int reasonIndex) = 0;
    /// Freezes (true) or resumes (false) the mission countdown.
    virtual void SetTimerPaused(bool paused) = 0;
};
