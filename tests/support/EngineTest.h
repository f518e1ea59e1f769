// A headless engine for tests: a fresh world, a temporary data folder, frames stepped by hand.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/Debug.h"

class GameObject;

/// Base fixture: every test starts with an empty world at time 0 with time scale 1.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    /// Runs frames of dt seconds of real time each (the time scale applies as in the game).
    void Step(int frames = 1, double dt = 1.0 / 60.0);
    /// Runs 1/60 s frames until at least seconds of real time have passed.
    void StepSeconds(double seconds);
    /// Builds a scene from JSON text ({"objects": [...], "settings": {...}}) and wakes it.
    std::vector<GameObject*> LoadSceneText(const std::string& json, const std::string& name = "Test");
    /// True when a line containing text was logged at level (or at any level).
    bool Logged(const std::string& text) const;
    /// True when a line containing text was logged at this level.
    bool Logged(const std::string& text, LogLevel level) const;
    /// Lines logged during the test.
    std::vector<std::pair<LogLevel, std::string>> logs;
    /// The test's own data folder (removed afterwards).
    std::string dataDir;

private:
    int sink_ = 0;
};
