/*
 * Polls a state machine for death and answers it a single time: Start arms the watch through once,
 * and Update disarms it as it sends the boss off.
 */
#include "town/Level16.h"

LONGSHOT_COMPONENT(Level16)

void Level16::Reflect(Reflector<Level16>& r) {
    r.field("Agent", &Level16::Agent)
        .field("Boss", &Level16::Boss)
        .field("Anim", &Level16::Anim)
        .field("Pos", &Level16::Pos);
}

void Level16::Awake() {
    fields_.Given("Agent", (bool)Agent);
}

void Level16::Start() {
    once = true;
}

void Level16::Update() {
    if (!once) return;
    if (!fields_.Need(*this, (bool)Anim, "Anim", "the target's death is not noticed") || !IsDead(*Anim)) return;
    // Cleared before the steps below, so they are not repeated in later frames even if one of
    // their references is missing.
    once = false;
    fields_.SetBool(*this, Boss, "Boss", "Run", true);
    fields_.Send(*this, Agent, "Agent", Pos, "Pos");
}
