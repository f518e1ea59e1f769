// Game time stopped by panels that may be open together (the pause menu, the instruction
// panel). The first panel to stop time remembers the time scale that was running, a slow-motion
// step of a bullet-time shot as well as the normal 1; the last one to close brings it back.
#pragma once

/// Overlapping stops of game time, each panel holding its own.
class TimeHold {
public:
    /// Who holds time stopped (a bit each, so one holder cannot count twice).
    enum Holder : unsigned { PauseMenu = 1u << 0, Instructions = 1u << 1 };

    /// Stops game time for who; the running scale is remembered when nobody held it yet.
    static void Stop(Holder who);
    /// Lets go of who's stop; the last holder to let go restores the remembered scale. A
    /// release by a panel that held nothing sets scale 1 when no other panel holds time.
    static void Release(Holder who);
    /// Sets the time scale, or, while time is held stopped, the scale it comes back to.
    static void SetScale(float scale);
    /// Nobody holds time (a new scene starts with every panel closed).
    static void Reset();

private:
    static inline unsigned holders_ = 0;
    static inline float resumeScale_ = 1.0f;
};
