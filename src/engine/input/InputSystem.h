// Engine side of the input state: what the UI event system and the scenario steps need
// beyond the game's Input API.
#pragma once
#include <functional>
#include <vector>

#include "engine/InputEvents.h"
#include "platform/Math.h"

namespace input {

/// The raw events drained from InputEventQueue() at the start of this frame, in arrival order.
const std::vector<InputEvent>& FrameEvents();

/// Answers whether a press at a screen position lands on interactive UI. The UI installs
/// one so that a press on a button never steers the look axes.
using InteractiveUIQuery = std::function<bool(Vector2 screenPosition)>;
/// Installs the query (an empty function means nothing is interactive).
void SetInteractiveUIQuery(InteractiveUIQuery query);
/// Asks the installed query (false when none is installed).
bool LandsOnInteractiveUI(Vector2 screenPosition);

/// True while pointer id is down (touch or mouse left button).
bool IsPointerDown(int pointerId);
/// Last known position of a pointer (the mouse position for 0), or nothing when never seen.
bool PointerPosition(int pointerId, Vector2& out);

/// Takes every touch away at the next input phase (phase Canceled) and releases held keys and
/// mouse buttons: the window calls it when it loses focus or the app is paused, so no press
/// stays held. The UI drops the presses without clicks.
void CancelAll();
/// True when CancelAll was called and the next input phase has not applied it yet.
bool CancelPending();

/// Drains the queue into the state now (the input phase does this every frame).
void ProcessFrame();
/// Forgets every touch, key and axis value (tests, new runs).
void ResetState();

}  // namespace input
