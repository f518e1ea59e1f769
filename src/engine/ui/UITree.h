// The UI hierarchy as the engine sees it: active canvases, the layout walk, hit tests.
#pragma once
#include <vector>

#include "engine/ui/RectLayout.h"
#include "platform/UI.h"

namespace ui {

/// One graphic in draw order, with what the walk worked out for it.
struct UIElement {
    Graphic* graphic = nullptr;   ///< the graphic
    Canvas* canvas = nullptr;     ///< root canvas drawing it
    Rect screenRect;              ///< pixels, origin lower left
    Vector2 screenPivot;          ///< pivot in pixels (rotation centre)
    float rotation = 0;           ///< degrees, counter-clockwise
    float alpha = 1;              ///< product of the CanvasGroup alphas above
    bool raycastable = false;     ///< receives the pointer (raycastTarget and groups allow it)
    float unitScale = 1;          ///< pixels per canvas unit at this element (hierarchy scales applied)
};

/// Everything one walk over the canvases found.
struct UIFrame {
    std::vector<UIElement> elements;        ///< graphics back to front
    std::vector<Selectable*> selectables;   ///< active, enabled controls
};

/// Writes the active root canvases (no active canvas above them) into out, in draw order.
void RootCanvases(std::vector<Canvas*>& out);
/// Adds or removes a canvas from the active list (Canvas::OnEnable/OnDisable).
void RegisterCanvas(Canvas* c, bool on);

/// Lays out every canvas (writing the Transforms' localPosition) and lists its graphics.
void CollectFrame(UIFrame& out);
/// Topmost raycastable element under a screen point, or null; elements of `skip` (a canvas
/// drawn over the game's, say) are looked through.
const UIElement* HitTest(const UIFrame& frame, Vector2 screenPoint, const Canvas* skip = nullptr);
/// The object that takes a press on hitObject: the first object from it upward that carries an
/// active, enabled PointerTarget; null when none.
GameObject* FindPressTarget(GameObject* hitObject);
/// True unless an enabled CanvasGroup at or above the object forbids interaction.
bool GroupsAllowInteraction(const GameObject* go);

/// Where an element lies: its rectangle in the parent's space and that space's mapping to the
/// screen, computed on demand without changing anything. False outside any canvas (then the
/// screen in pixels stands in for the canvas).
struct Placement {
    Rect rect;                 ///< in the parent's space (canvas units)
    SpaceToScreen toScreen;    ///< maps the element's own (scaled) space to pixels
    Canvas* canvas = nullptr;  ///< root canvas, or null
    float rotation = 0;        ///< accumulated z rotation, degrees
};
/// Computes the placement of an object inside the UI.
Placement PlacementOf(const GameObject* go);

}  // namespace ui
