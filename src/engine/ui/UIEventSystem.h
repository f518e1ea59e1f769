// Engine side of the UI event system: the per-frame pointer routing and what it last did,
// for the scenario steps and tests.
#pragma once
#include <cstdint>

#include "engine/ui/UITree.h"
#include "platform/UI.h"

namespace ui {

/// What a press or a click of one pointer last did.
struct PointerOutcome {
    uint64_t frame = 0;            ///< frame it happened in (0: never)
    Vector2 position;              ///< where
    Ref<GameObject> hit;           ///< object of the topmost raycast graphic, if any
    Ref<GameObject> target;        ///< press target (object with a PointerTarget), if any
    bool accepted = false;         ///< some handler on the target reacted
};

/// The last press of a pointer.
const PointerOutcome& LastPress(int pointerId);
/// The last click (release over the press target) of a pointer, or its last release.
const PointerOutcome& LastRelease(int pointerId);

/// Routes this frame's pointer and key events to the UI (the UI phase of the frame).
void ProcessUIFrame();
/// The graphics and controls as of the latest walk in this frame (walks again when stale).
const UIFrame& CurrentFrame();
/// Forgets presses and selection (scene unloads, tests), and the outcomes of the last press and
/// release unless keepOutcomes (a scene unload keeps them).
void ResetEventSystem(bool keepOutcomes = false);
/// Drops the selection when it is go, without side effects (an input field ending its edit).
void ClearSelectionIf(const GameObject* go);

}  // namespace ui
