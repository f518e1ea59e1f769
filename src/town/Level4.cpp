/*
 * Switches two traffic objects off in Awake, then polls two state machines until one of them is
 * dead. Start arms the poll through once and either branch of Update disarms it, so only one of
 * the two reactions can run.
 */
#include "town/Level4.h"

LONGSHOT_COMPONENT(Level4)

void Level4::Reflect(Reflector<Level4>& r) {
    r.field("Anim", &Level4::Anim)
        .field("Agent", &Level4::Agent)
        .field("KillerAnim", &Level4::KillerAnim)
        .field("Dest", &Level4::Dest)
        .field("TrafficSystem", &Level4::TrafficSystem)
        .field("TrafficSpawner", &Level4::TrafficSpawner);
}

void Level4::Awake() {
    fields_.Given("Agent", (bool)Agent);
    fields_.SetActive(*this, TrafficSystem, "TrafficSystem", false);
    fields_.SetActive(*this, TrafficSpawner, "TrafficSpawner", false);
}

void Level4::Start() {
    once = true;
}

void Level4::Update() {
    if (!once) return;
    if (fields_.Need(*this, (bool)KillerAnim, "KillerAnim", "the killer's death is not noticed") &&
        IsDead(*KillerAnim)) {
        fields_.SetBool(*this, Anim, "Anim", "Run", true);
        fields_.Send(*this, Agent, "Agent", Dest, "Dest");
        once = false;
        // Without this return, a frame that finds both dead would run both reactions, setting
        // "Run" and then "Idle" on the same Animator.
        return;
    }
    if (fields_.Need(*this, (bool)Anim, "Anim", "the other character's death is not noticed") && IsDead(*Anim)) {
        Anim->SetBool("Idle", true);
        once = false;
    }
}
