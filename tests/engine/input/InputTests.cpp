/*
 * Pushes synthetic pointer, key and text events into the engine's queue, advances frames, and
 * checks what the Input and TouchAxes queries then report. Events pushed between two calls of Step
 * are seen together by the next one, so the tests run as push, Step, expect. The fixture brackets
 * each test with a reset of the input state, because that state, the screen size and the axis
 * scale are shared by the whole process. Look axes depend on the screen height, so pixel distances
 * are derived from it or from pixelsPerUnit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/InputEvents.h"
#include "engine/core/EngineContext.h"
#include "engine/input/InputSystem.h"
#include "platform/Input.h"
#include "support/EngineTest.h"

namespace {

class InputTest : public EngineTest {
protected:
    // The base fixture is set up first, so the screen size saved here is the one it leaves behind,
    // and TearDown can put that same size back.
    void SetUp() override {
        EngineTest::SetUp();
        input::ResetState();
        savedW_ = EngineContext::Get().screenWidth;
        savedH_ = EngineContext::Get().screenHeight;
    }
    // Undoes what a test may have changed globally, even when a failed ASSERT left its body early.
    // Tests that expect 0.1 of the screen height per axis unit rely on the scale being restored
    // here.
    void TearDown() override {
        input::SetInteractiveUIQuery(nullptr);
        TouchAxes::SetScreenFractionPerUnit(0.1f);
        EngineContext::Get().screenWidth = savedW_;
        EngineContext::Get().screenHeight = savedH_;
        input::ResetState();
        EngineTest::TearDown();
    }
    // Queues the event without stepping, so several calls can land in one frame. Positions are in
    // pixels.
    static void Pointer(InputEventType type, int id, float x, float y) {
        InputEvent e;
        e.type = type;
        e.pointerId = id;
        e.position = {x, y};
        PushInputEvent(e);
    }
    static void Down(int id, float x, float y) { Pointer(InputEventType::PointerDown, id, x, y); }
    static void Move(int id, float x, float y) { Pointer(InputEventType::PointerMove, id, x, y); }
    static void Up(int id, float x, float y) { Pointer(InputEventType::PointerUp, id, x, y); }
    static void Key(KeyCode k, bool down) {
        InputEvent e;
        e.type = down ? InputEventType::KeyDown : InputEventType::KeyUp;
        e.key = k;
        PushInputEvent(e);
    }
    // Writes straight into the shared context; TearDown restores the old size.
    static void SetScreen(int w, int h) {
        EngineContext::Get().screenWidth = w;
        EngineContext::Get().screenHeight = h;
    }

private:
    int savedW_ = 0, savedH_ = 0;
};

TEST_F(InputTest, TouchPhasesFollowTheFingerAcrossFrames) {
    Down(3, 100, 100);
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    Touch t = Input::GetTouch(0);
    EXPECT_EQ(t.fingerId, 3);
    EXPECT_EQ(t.phase, TouchPhase::Began);
    EXPECT_EQ(t.position, Vector2(100, 100));
    EXPECT_EQ(t.deltaPosition, Vector2(0, 0));

    // Began lasts one frame. A finger that is still down with no new event turns Stationary.
    Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);

    // Two moves in one frame add up: x goes 100 to 110 to 120, a delta of 20, and y goes 100 to 95
    // to 90, a delta of -10. The position is that of the last move.
    Move(3, 110, 95);
    Move(3, 120, 90);
    Step();
    t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Moved);
    EXPECT_EQ(t.deltaPosition, Vector2(20, -10));
    EXPECT_EQ(t.position, Vector2(120, 90));

    // The touch stays listed for the frame of its release, so game code can see Ended, and is gone
    // one frame later.
    Up(3, 120, 90);
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Step();
    EXPECT_EQ(Input::touchCount(), 0);
}

// Press and release arrive together, yet the release must show up one frame late. Reporting both
// at once would hide the press from code that waits for Began.
TEST_F(InputTest, TapWithinOneFrameIsSeenAsBeganThenEnded) {
    Down(1, 10, 10);
    Up(1, 10, 10);
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Step();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, MouseIsTouchZeroAndLeftButton) {
    Down(0, 40, 50);
    Step();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    EXPECT_EQ(Input::mousePosition(), Vector2(40, 50));
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);

    Step();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));

    // The release carries its own position, and the mouse has to follow it even though no move
    // event came before.
    Up(0, 45, 55);
    Step();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mousePosition(), Vector2(45, 55));

    // Another finger is not the mouse.
    Down(2, 300, 300);
    Step();
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mousePosition(), Vector2(45, 55));
}

TEST_F(InputTest, HoverMovesTheMouseWithoutATouch) {
    // No press comes first, so pointer 0 moves the mouse position but must not create a touch or
    // hold the button.
    Move(0, 5, 6);
    Step();
    EXPECT_EQ(Input::mousePosition(), Vector2(5, 6));
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST_F(InputTest, RightButtonComesFromItsKeyCode) {
    Key(KeyCode::Mouse1, true);
    Step();
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_FALSE(Input::GetMouseButton(0));
    Key(KeyCode::Mouse1, false);
    Step();
    EXPECT_TRUE(Input::GetMouseButtonUp(1));
    EXPECT_FALSE(Input::GetMouseButton(1));
    // A button index that no mouse button here uses reads as not pressed.
    EXPECT_FALSE(Input::GetMouseButton(7));
}

TEST_F(InputTest, KeysReportDownAndUpOnlyInTheirFrame) {
    Key(KeyCode::A, true);
    Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
    EXPECT_TRUE(Input::GetKey(KeyCode::A));
    EXPECT_TRUE(Input::anyKeyDown());

    // A second press without a release in between keeps the key held but must not count as a new
    // press, neither for GetKeyDown nor for anyKeyDown.
    Key(KeyCode::A, true);  // auto-repeat
    Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::A));
    EXPECT_TRUE(Input::GetKey(KeyCode::A));
    EXPECT_FALSE(Input::anyKeyDown());

    Key(KeyCode::A, false);
    Step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::A));
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
    Step();
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::A));
}

TEST_F(InputTest, BackIsPressedForOneFrame) {
    struct Case {
        const char* name;
        std::function<void()> push;
    };
    const Case cases[] = {
        {"Escape key", [] { Key(KeyCode::Escape, true); }},
        {"back event", [] {
             InputEvent e;
             e.type = InputEventType::Back;
             PushInputEvent(e);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has to start with back not pressed, or the check after the push would prove
        // nothing.
        EXPECT_FALSE(Input::backPressed());
        c.push();
        Step();
        EXPECT_TRUE(Input::backPressed());
        Step();
        EXPECT_FALSE(Input::backPressed());
        // Lets go of Escape before the next press. Without it a later Escape press would count as
        // auto-repeat and back would not fire.
        Key(KeyCode::Escape, false);
        Step();
    }
    // Holding Escape (auto-repeat) does not press back again.
    Key(KeyCode::Escape, true);
    Step();
    Key(KeyCode::Escape, true);
    Step();
    EXPECT_FALSE(Input::backPressed());
}

TEST_F(InputTest, TypedTextIsCollectedForTheFrame) {
    InputEvent e;
    e.type = InputEventType::TextInput;
    e.text = "ab";
    PushInputEvent(e);
    // One character in two UTF-8 bytes. Both events fall in the same frame, so the text is joined
    // in order with the bytes intact.
    e.text = "\xC3\xA9";
    PushInputEvent(e);
    Step();
    EXPECT_EQ(Input::inputString(), "ab\xC3\xA9");
    Step();
    EXPECT_EQ(Input::inputString(), "");
}

TEST_F(InputTest, GetTouchOutOfRangeLogsAndReturnsADefaultTouch) {
    // No event was pushed, so the touch list is empty and even index 0 is out of range.
    Touch t = Input::GetTouch(0);
    EXPECT_EQ(t.fingerId, 0);
    EXPECT_EQ(t.position, Vector2(0, 0));
    EXPECT_TRUE(Logged("out of range", LogLevel::Error));
}

TEST_F(InputTest, LookAxesGiveTheDragInScreenFractionsAtAnyResolution) {
    for (int height : {720, 1440}) {
        SCOPED_TRACE(height);
        SetScreen(height * 16 / 9, height);
        // One axis unit is a tenth of the height: 72 pixels at 720 and 144 at 1440. A drag of 1.5
        // units is therefore 108 or 216 pixels, and must read 1.5 in both cases.
        float unit = height * 0.1f;
        EXPECT_FLOAT_EQ(TouchAxes::pixelsPerUnit(), unit);
        Down(5, 200, 200);
        Step();
        EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
        Move(5, 200 + 1.5f * unit, 200 - 0.5f * unit);
        Step();
        EXPECT_NEAR(Input::GetAxis("Mouse X"), 1.5f, 1e-4f);
        EXPECT_NEAR(Input::GetAxis("Mouse Y"), -0.5f, 1e-4f);
        EXPECT_NEAR(Input::GetAxisRaw("Mouse X"), 1.5f, 1e-4f);
        Step();  // held still
        EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
        EXPECT_EQ(Input::GetAxis("Mouse Y"), 0.0f);
        Up(5, 200 + 1.5f * unit, 200 - 0.5f * unit);
        // One frame reports the touch as Ended and the next removes it, so the second resolution
        // starts without a leftover finger.
        Step(2);
    }
}

TEST_F(InputTest, LookAxesIgnoreAPressTheUIClaims) {
    // Everything left of x = 100 stands for a button.
    input::SetInteractiveUIQuery([](Vector2 p) { return p.x < 100; });
    float unit = TouchAxes::pixelsPerUnit();
    Down(1, 50, 50);
    Step();
    Move(1, 50 + unit, 50);
    Step();
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);

    // A second finger on open screen steers while the first still holds the button.
    Down(2, 500, 300);
    Step();
    Move(1, 50 + 3 * unit, 50);
    Move(2, 500 - 2 * unit, 300);
    Step();
    EXPECT_NEAR(Input::GetAxis("Mouse X"), -2.0f, 1e-4f);

    // A drag that began on the button keeps not steering after it leaves the button.
    Up(2, 500 - 2 * unit, 300);
    Step(2);
    Move(1, 600, 50);
    Step();
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
}

// Finger 7 went down first and moves one unit in y, while finger 8 moves four units in x. Mouse X
// must stay 0, so the drags are neither summed nor is the longer one picked.
TEST_F(InputTest, LookAxesFollowTheFirstSteeringTouch) {
    float unit = TouchAxes::pixelsPerUnit();
    Down(7, 300, 300);
    Down(8, 600, 300);
    Step();
    Move(7, 300, 300 + unit);
    Move(8, 600 + 4 * unit, 300);
    Step();
    EXPECT_NEAR(Input::GetAxis("Mouse Y"), 1.0f, 1e-4f);
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
}

TEST_F(InputTest, ScreenFractionPerUnitScalesTheAxes) {
    TouchAxes::SetScreenFractionPerUnit(0.2f);
    float h = (float)EngineContext::Get().screenHeight;
    EXPECT_FLOAT_EQ(TouchAxes::pixelsPerUnit(), h * 0.2f);
    Down(1, 100, 100);
    Step();
    // A drag of 0.1 of the height at 0.2 of the height per unit gives 0.1 / 0.2 = 0.5.
    Move(1, 100 + h * 0.1f, 100);
    Step();
    EXPECT_NEAR(Input::GetAxis("Mouse X"), 0.5f, 1e-4f);

    // Rejected values leave the earlier 0.2 in force. NaN is listed because it compares false with
    // everything, so a plain test for "zero or less" would let it through.
    for (float bad : {0.0f, -1.0f, NAN}) {
        TouchAxes::SetScreenFractionPerUnit(bad);
        EXPECT_FLOAT_EQ(TouchAxes::screenFractionPerUnit(), 0.2f);
    }
    EXPECT_TRUE(Logged("must be positive", LogLevel::Error));
}

TEST_F(InputTest, KeyboardAxesRampWhileRawAxesJump) {
    Key(KeyCode::D, true);
    Step();
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f);
    // The smoothed axis climbs by 3 per second, which is 3/60 = 0.05 in one frame. The next 30
    // frames would add 1.5, so it has to stop at exactly 1.
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 3.0f / 60.0f, 1e-4f);
    Step(30);
    EXPECT_EQ(Input::GetAxis("Horizontal"), 1.0f);
    // Release and opposite press share a frame. The smoothed value restarts from 0 and reads
    // -0.05, where easing back from 1 would give 0.95.
    Key(KeyCode::D, false);
    Key(KeyCode::LeftArrow, true);
    Step();
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), -1.0f);
    // Reversing snaps through zero instead of crawling back from +1.
    EXPECT_NEAR(Input::GetAxis("Horizontal"), -3.0f / 60.0f, 1e-4f);
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 0.0f);
}

TEST_F(InputTest, UnknownAxisReadsZeroAndIsReportedOnce) {
    EXPECT_EQ(Input::GetAxis("Jump"), 0.0f);
    EXPECT_EQ(Input::GetAxisRaw("Jump"), 0.0f);
    // Both axis functions asked for the same unknown name, so a count of 1 shows that they share
    // the memory of what was reported.
    int count = 0;
    for (auto& [level, line] : logs.lines())
        if (level == LogLevel::Error && line.find("\"Jump\"") != std::string::npos) ++count;
    EXPECT_EQ(count, 1);
}

}  // namespace

namespace {

TEST_F(InputTest, CancelTakesEveryTouchAndKeyAway) {
    Down(0, 10, 10);
    Down(4, 300, 300);
    Key(KeyCode::W, true);
    Step();
    // Cancelling acts like a release of everything held: the next frame shows touches as Canceled
    // and gives the up edge for the button and the key, so game code is not left with a stuck
    // input.
    input::CancelAll();
    Step();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Canceled);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::W));
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
    EXPECT_FALSE(input::IsPointerDown(4));
    Step();
    EXPECT_EQ(Input::touchCount(), 0);
    // A late release of a cancelled finger changes nothing.
    Up(4, 300, 300);
    Step();
    EXPECT_EQ(Input::touchCount(), 0);
}

}  // namespace
