// Game time (scaled) and real time, as seen by the frame loop.
#pragma once
#include <cstdint>

/// The frame clock. Game time runs at the time scale; real time does not.
class Time {
public:
    /// Game time since start, seconds (stops at time scale 0).
    static float time() { return (float)time_; }
    /// Game time since start, double precision.
    static double timeAsDouble() { return time_; }
    /// Scaled duration of the current frame.
    static float deltaTime() { return deltaTime_; }
    /// Real time since start, seconds.
    static float unscaledTime() { return (float)unscaledTime_; }
    /// Real time since start, double precision.
    static double unscaledTimeAsDouble() { return unscaledTime_; }
    /// Real duration of the current frame.
    static float unscaledDeltaTime() { return unscaledDeltaTime_; }
    /// Real time since start (same clock as unscaledTime).
    static float realtimeSinceStartup() { return (float)unscaledTime_; }
    /// Fixed step length in game seconds (0.02 by default).
    static float fixedDeltaTime() { return fixedDeltaTime_; }
    /// Changes the fixed step length (must be positive).
    static void SetFixedDeltaTime(float dt) {
        if (dt > 0) fixedDeltaTime_ = dt;
    }
    /// Global time scale: 1 normal, 0 paused, below 1 slow motion.
    static float timeScale() { return timeScale_; }
    /// Sets the global time scale (negative values are taken as 0).
    static void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
    /// Frames started since launch.
    static uint64_t frameCount() { return frameCount_; }
    /// Game time of the fixed step being run (inside FixedUpdate), else time.
    static float fixedTime() { return (float)fixedTime_; }

private:
    friend class World;
    static inline double time_ = 0, unscaledTime_ = 0, fixedTime_ = 0;
    static inline float deltaTime_ = 0, unscaledDeltaTime_ = 0, fixedDeltaTime_ = 0.02f, timeScale_ = 1;
    static inline uint64_t frameCount_ = 0;
};
