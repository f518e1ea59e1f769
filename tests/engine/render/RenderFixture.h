// An offscreen engine for render tests: one GL context for the whole test program, scenes
// loaded from JSON text, frames drawn by hand and read back as images.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/Math.h"
#include "support/LogRecorder.h"

class GameObject;

/// Pixel facts about a picture.
struct Picture {
    ImageData image;
    /// Colour at a pixel (x from the left, y from the BOTTOM, as screen coordinates), 0..1.
    Color At(int x, int y) const;
    /// Mean colour of a box of pixels around (x, y), screen coordinates.
    Color Mean(int x0, int y0, int x1, int y1) const;
    /// Share of pixels in a box (screen coordinates, exclusive end) that pass a test.
    template <class F>
    float Share(int x0, int y0, int x1, int y1, F test) const {
        int n = 0, hit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n)
                if (test(At(x, y))) ++hit;
        return n ? (float)hit / (float)n : 0.0f;
    }
};

/// Brightness of a colour.
float Luma(const Color& c);

/// The engine started offscreen once per test program; an empty world per test.
class OffscreenEngineTest : public ::testing::Test {
public:
    static constexpr int kWidth = 320, kHeight = 240;  ///< the test screen

protected:
    void SetUp() override;
    void TearDown() override;
    /// Builds a scene from JSON text ({"objects": [...], "settings": {...}}) and wakes it.
    std::vector<GameObject*> Load(const std::string& json);
    /// Runs frames with drawing.
    void Draw(int frames = 1);
    /// Runs frames without drawing.
    void Step(int frames = 1);
    /// Carries out the destructions requested so far.
    void FlushDestroyed();
    /// The last frame, read back.
    Picture Grab();
    /// Writes the picture under the build folder (for looking at it) and returns its path.
    std::string Save(const Picture& p, const std::string& name);
    /// Lines logged during the test.
    LogRecorder logs;
    /// True when a line containing text was logged at this level.
    bool Logged(const std::string& text, LogLevel level) const;
};

/// Tests that look at pictures: skipped (with the reason) only when no GL context exists at all.
class RenderTest : public OffscreenEngineTest {
protected:
    void SetUp() override;
};
