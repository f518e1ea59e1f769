/*
 * Swaps an arrow for a gun on each frame the animator is off; there is no latch, so an arrow shown
 * again later is hidden by a following update.
 */
#include "town/ArrowOff.h"

#include "town/DeathWatch.h"

LONGSHOT_COMPONENT(ArrowOff)

void ArrowOff::Reflect(Reflector<ArrowOff>& r) {
    r.field("Arrow", &ArrowOff::Arrow).field("Gun", &ArrowOff::Gun).field("Anim", &ArrowOff::Anim);
}

void ArrowOff::Update() {
    if (!RequireReference((bool)Anim, reportedAnim_, *this, "ArrowOff", "Anim", "the arrow is never hidden"))
        return;
    if (!KillSignalSeen(*Anim)) return;
    // Done before the Arrow check, so a missing arrow does not hold back the gun.
    if (Gun) Gun->SetActive(true);
    if (RequireReference((bool)Arrow, reportedArrow_, *this, "ArrowOff", "Arrow",
                         "there is no arrow to hide"))
        Arrow->SetActive(false);
}
