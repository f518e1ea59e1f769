// Desktop keys for the mission's touch controls. A key presses its HUD button exactly as a
// finger would: it does nothing while the button is hidden, locked or behind a panel.
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"

class Button;
class PointerDownHandler;
class PointerUpHandler;
class Slider;

/// Space or Return fires, R reloads, F or the right mouse button toggles the scope, Left Shift
/// holds the breath while held, I opens the orders, the mouse wheel turns the zoom slider.
class HudShortcuts : public Behaviour {
public:
    Ref<Button> Fire;
    Ref<Button> Reload;
    Ref<Button> Scope;
    Ref<Button> Instruction;
    Ref<GameObject> HoldBreath;  ///< carries the press and release handlers of the breath button
    Ref<Slider> Zoom;
    float ZoomStep = 2;          ///< degrees of field of view per wheel notch

    void Update() override;
    static void Reflect(Reflector<HudShortcuts>& r);

private:
    bool holding_ = false;  // the breath key's press reached the button
};
