/*
 * Shows the breath state on a button: each frame Update asks the handler's current rig whether the
 * breath is held, then picks the face colour and caption from that and the player's toggle option.
 */
#include "gameplay/BreathButtonLook.h"

#include "core/PlayerOptions.h"
#include "gameplay/FPSController.h"
#include "gameplay/Handler.h"
#include "platform/UI.h"

LONGSHOT_COMPONENT(BreathButtonLook)

void BreathButtonLook::Reflect(Reflector<BreathButtonLook>& r) {
    r.field("Face", &BreathButtonLook::Face)
        .field("HeldColor", &BreathButtonLook::HeldColor)
        .field("Caption", &BreathButtonLook::Caption)
        .field("HoldCaption", &BreathButtonLook::HoldCaption)
        .field("ToggleCaption", &BreathButtonLook::ToggleCaption)
        .field("LatchedCaption", &BreathButtonLook::LatchedCaption);
}

void BreathButtonLook::Start() {
    // Read before Update first overwrites it; this is the colour restored on release.
    if (Face) designed_ = Face->color;
}

void BreathButtonLook::Update() {
    const FPSController* rig = Handler::Instance ? Handler::Instance->Controller.get() : nullptr;
    const bool held = rig && rig->breathHeld();
    if (Face) Face->color = held ? HeldColor : designed_;
    if (!Caption) return;
    const std::string& caption = !PlayerOptions::Load().breathToggle ? HoldCaption : held ? LatchedCaption : ToggleCaption;
    // An empty caption leaves the label's text as it was.
    if (!caption.empty() && Caption->text != caption) Caption->text = caption;
}
