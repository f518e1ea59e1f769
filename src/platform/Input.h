// Player input as the game reads it: touches (the mouse is touch 0), mouse buttons, keys,
// the back key and the virtual axes. The state changes once per frame, in the input phase,
// so every reader sees the same values for the whole frame.
#pragma once
#include <string>
#include <string_view>

#include "platform/KeyCode.h"
#include "platform/Math.h"

/// Where a touch is in its life during the current frame.
enum class TouchPhase {
    Began,       ///< the finger went down this frame
    Moved,       ///< the finger moved this frame
    Stationary,  ///< the finger is down and did not move this frame
    Ended,       ///< the finger was lifted this frame (last frame it is listed)
    Canceled,    ///< the system took the touch away (last frame it is listed)
};

/// One finger on the screen (or the mouse with its left button held, as finger 0).
struct Touch {
    int fingerId = 0;            ///< stable id for the touch's whole life
    Vector2 position;            ///< screen pixels, origin at the lower left
    Vector2 deltaPosition;       ///< movement since the previous frame, pixels
    TouchPhase phase = TouchPhase::Began;  ///< phase in this frame
};

/// The frame's input state.
class Input {
public:
    /// Number of touches listed this frame (including those that ended this frame).
    static int touchCount();
    /// Touch i in order of first contact; a default touch with an error logged when out of range.
    static Touch GetTouch(int i);

    /// Last known mouse (pointer 0) position in screen pixels.
    static Vector2 mousePosition();
    /// True while mouse button i (0 left, 1 right, 2 middle) is held.
    static bool GetMouseButton(int button);
    /// True in the frame mouse button i went down.
    static bool GetMouseButtonDown(int button);
    /// True in the frame mouse button i was released.
    static bool GetMouseButtonUp(int button);
    /// Wheel movement this frame (positive away from the user).
    static float mouseScrollDelta();

    /// True while the key is held.
    static bool GetKey(KeyCode key);
    /// True in the frame the key went down (not on auto-repeat).
    static bool GetKeyDown(KeyCode key);
    /// True in the frame the key was released.
    static bool GetKeyUp(KeyCode key);
    /// True when any key or mouse button went down this frame.
    static bool anyKeyDown();
    /// Text typed this frame (UTF-8).
    static const std::string& inputString();

    /// True for the frame the back key was pressed (Escape on desktop, the Android back key).
    static bool backPressed();

    /// A virtual axis: "Mouse X"/"Mouse Y" (touch drag), "Horizontal"/"Vertical" (smoothed keys),
    /// "Mouse ScrollWheel"; 0 with an error logged once for an unknown name.
    static float GetAxis(std::string_view axisName);
    /// The same axis without smoothing (keys give -1, 0 or 1).
    static float GetAxisRaw(std::string_view axisName);
};

/// Settings of the touch look axes "Mouse X" and "Mouse Y".
///
/// The axes give the per-frame drag of the steering touch in axis units: the first touch (or
/// the mouse with its left button) whose press did not land on interactive UI (a button,
/// slider, input field, toggle or pointer handler). One unit is `screenFractionPerUnit` of the
/// screen height, so the same physical gesture gives the same amount at any resolution: with
/// the default 0.1, dragging over a tenth of the screen height gives 1 unit. Positive X is a
/// drag to the right, positive Y a drag upwards. The axes read 0 while nothing steers.
struct TouchAxes {
    /// Fraction of the screen height that makes one axis unit (default 0.1).
    static float screenFractionPerUnit();
    /// Changes the fraction (must be positive; other values are ignored with an error).
    static void SetScreenFractionPerUnit(float fraction);
    /// Pixels of drag that give one axis unit at the current screen height.
    static float pixelsPerUnit();
};

/// Input the game makes itself (the autoplay bot): touches and keys queued for the next input
/// phase on the very path the window queues a person's, so they reach the UI (presses,
/// clicks, holds) and the look axes exactly as a finger would. Positions are screen pixels,
/// origin at the lower left. Pointer ids name fingers; the window uses 0 for the mouse and
/// 1, 2, ... for real fingers, so a bot keeps to ids of its own (kFirstPointer and up).
class InputInjection {
public:
    /// First pointer id kept for injected fingers (clear of the mouse and of real fingers).
    static constexpr int kFirstPointer = 100;
    /// A finger goes down at position.
    static void PointerDown(int pointerId, Vector2 position);
    /// A held finger moves to position.
    static void PointerMove(int pointerId, Vector2 position);
    /// A held finger is lifted at position.
    static void PointerUp(int pointerId, Vector2 position);
    /// A key goes down / up.
    static void KeyDown(KeyCode key);
    static void KeyUp(KeyCode key);
    /// True when a press at position would land on interactive UI (a button, slider, input
    /// field, toggle or pointer handler) as the screen stands now: such a press presses the
    /// control and never steers the look axes.
    static bool LandsOnControl(Vector2 position);
};
