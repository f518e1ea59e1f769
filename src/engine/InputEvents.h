// Raw input as the window (or a scenario) produces it; the input system turns it into Input state.
#pragma once
#include <string>
#include <vector>

#include "platform/KeyCode.h"
#include "platform/Math.h"

/// Kinds of raw input event.
enum class InputEventType { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, TextInput, Back, Scroll };

/// One raw input event. Positions are screen pixels, origin at the lower left.
struct InputEvent {
    InputEventType type = InputEventType::PointerMove;
    int pointerId = 0;          ///< touch finger id; 0 for the mouse
    Vector2 position;           ///< pointer position
    KeyCode key = KeyCode::None;
    std::string text;           ///< TextInput
    float scroll = 0;           ///< Scroll
};

/// Queues an event for the next input phase.
void PushInputEvent(const InputEvent& e);
/// The queued events; the input system drains it every frame.
std::vector<InputEvent>& InputEventQueue();
