// Optional services that a system provides to the command line (engine side).
#pragma once
#include <functional>
#include <string>

/// Hooks a system may fill in at start-up; empty when the system is not linked.
struct EngineHooks {
    /// Queues a PNG of the frame at a game time; false when there is nothing to draw with.
    std::function<bool(const std::string& path, double atGameSeconds)> requestScreenshot;
    /// Seconds the frame loop should sleep to honour the frame-rate cap (the window paces vsync itself).
    std::function<double()> frameBudget;
    /// Starts a bot that plays the game (gameplay side), for --autoplay.
    std::function<void()> startAutoplay;
    /// The one set of hooks.
    static EngineHooks& Get() {
        static EngineHooks h;
        return h;
    }
};
