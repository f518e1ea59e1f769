#include "town/Level10.h"

#include "platform/Debug.h"

LONGSHOT_COMPONENT(Level10)

void Level10::Reflect(Reflector<Level10>& r) {
    r.field("Anim", &Level10::Anim)
        .field("Agent", &Level10::Agent)
        .field("Dest", &Level10::Dest)
        .field("Level", &Level10::Level)
        .field("Explosion", &Level10::Explosion);
}

void Level10::Start() {
    if (Level) fields_.Send(*this, Agent, "Agent", Dest, "Dest");
}

void Level10::OnTriggerEnter(Collider* other) {
    if (!IsCheckpoint(other, "2")) return;
    fields_.SetBool(*this, Anim, "Anim", "Idle", true);
    StartSequence(Boom());
}

// The fuse is the player's last chance: a bomber shot dead before it burns down sets nothing
// off, so the kill that won the mission stays a win.
Sequence Level10::Boom() {
    co_await Wait(kFuse);
    if (Anim && IsDead(*Anim)) {
        Debug::Log("Level10 on '" + name() + "': the bomber is dead; the bomb does not go off");
        co_return;
    }
    if (fields_.Need(*this, (bool)Explosion, "Explosion", "the blast is not shown") &&
        fields_.Need(*this, (bool)Dest, "Dest", "the blast is not shown"))
        CreateAt(Explosion, *Dest);
    LoseMission(kBombWentOff);
    if (fields_.Need(*this, (bool)Anim, "Anim", "the bomber is not removed")) Anim->gameObject()->SetActive(false);
}
