// A headless engine for tests: a fresh world, a temporary data folder, frames stepped by hand.
// Tests reach the engine only through this fixture (game tests through GameTest on top of it).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Debug.h"
#include "platform/KeyCode.h"
#include "platform/Math.h"
#include "support/LogRecorder.h"

class GameObject;

/// Base fixture: every test starts with an empty world at time 0 with time scale 1, no scene
/// load pending, no key or pointer held and no quit requested, whatever ran before it.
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
    /// Loads a scene of the content folder (or a scene file by path) now, replacing the
    /// active one as a scene change does; false when it cannot be read.
    bool LoadScene(const std::string& name);
    /// Name of the active scene.
    std::string ActiveScene() const;
    /// Carries out the destructions and scene loads requested so far, as the end of a frame does.
    void FlushEndOfFrame();
    /// Destroys every object now, the ones kept across scene loads too.
    void DestroyAll();
    /// Puts the clocks and the frame count back to 0.
    void ResetTime();
    /// The screen is w x h pixels for the rest of the test (the window's size, as the canvases
    /// and hit tests see it).
    void SetScreenSize(int w, int h);
    /// Reads scenes and resources from this folder for the rest of the test.
    void UseContentDir(const std::string& dir);
    /// Runs the game's start steps, as the app does once its services are up and before the
    /// first scene; TearDown runs the stop steps.
    void StartGame();
    /// Runs the game's stop steps now (nothing when the game was not started).
    void StopGame();
    /// Raw input for the next frame, as the window gives it (screen pixels, origin at the lower
    /// left; finger 0 is the mouse).
    void PointerDown(Vector2 position, int finger = 0);
    void PointerMove(Vector2 position, int finger = 0);
    void PointerUp(Vector2 position, int finger = 0);
    void KeyDown(KeyCode key);
    void KeyUp(KeyCode key);
    /// Typed text (a character key such as "-" arrives this way).
    void TypeText(const std::string& text);
    /// Mouse-wheel notches (positive away from the player).
    void Scroll(float notches);
    /// True when a line containing text was logged at level (or at any level).
    bool Logged(const std::string& text) const;
    /// True when a line containing text was logged at this level.
    bool Logged(const std::string& text, LogLevel level) const;
    /// Lines logged during the test.
    LogRecorder logs;
    /// The test's own data folder (removed afterwards).
    std::string dataDir;

private:
    int savedScreenWidth_ = 0;
    int savedScreenHeight_ = 0;
};
