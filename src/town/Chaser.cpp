#include "town/Chaser.h"

#include "platform/Animation.h"
#include "platform/Debug.h"
#include "platform/Navigation.h"
#include "town/Level2.h"

LONGSHOT_COMPONENT(Chaser)

void Chaser::Reflect(Reflector<Chaser>& r) {
    r.field("Gun", &Chaser::Gun)
        .field("_chaser", &Chaser::_chaser)
        .field("LooKAT", &Chaser::LooKAT)
        .field("Blood", &Chaser::Blood);
}

// After the agents have moved: an agent turns its character along its path, and a gunman
// still walking the last steps must keep facing his mark.
void Chaser::LateUpdate() {
    if (LooKAT) transform()->LookAt(LooKAT->position(), Vector3::up());
}

void Chaser::OnTriggerEnter(Collider* other) {
    if (!IsCheckpoint(other, "2")) return;
    if (_chaser)
        OpenFire();
    else
        WalkOn();
}

bool Chaser::IsAlive() const {
    const Animator* anim = GetComponent<Animator>();
    return !anim || !IsDead(*anim);
}

void Chaser::OpenFire() {
    if (Level2* level = FindObjectOfType<Level2>()) {
        if (level->Instantiate_DefendPlayer)
            LooKAT = level->Instantiate_DefendPlayer->transform();
        else
            fields_.Fault(*this, "Level2.Instantiate_DefendPlayer",
                          "the scene's Level2 has no protected person; the attacker does not turn on him");
    } else {
        fields_.Fault(*this, "Level2", "no Level2 in the scene; the attacker does not turn on the protected person");
    }
    if (Animator* anim = GetComponent<Animator>())
        anim->SetBool("Shoot", true);
    else
        fields_.Fault(*this, "Animator", "the object has no Animator; its \"Shoot\" is not set on");
    StartSequence(DrawGun());
}

Sequence Chaser::DrawGun() {
    co_await Wait(kGunDelay);
    fields_.SetActive(*this, Gun, "Gun", true);
}

void Chaser::WalkOn() {
    Level2* level = FindObjectOfType<Level2>();
    if (!level)
        fields_.Fault(*this, "Level2", "no Level2 in the scene; the protected person is not sent on to LastDest");
    else if (NavAgent* agent = GetComponent<NavAgent>())
        fields_.Send(*this, agent, "NavAgent", level->LastDest, "Level2.LastDest");
    StartSequence(ShotDown());
}

// The attacker's fire takes ten seconds to bring him down. A dead gunman fires no more: with
// every attacker down (and none still to come) he lives, so a mission already won by the kills
// is not turned into a loss.
Sequence Chaser::ShotDown() {
    co_await Wait(kDeathDelay);
    if (!AnAttackerThreatens()) {
        Debug::Log("Chaser on '" + name() + "': every attacker is down; the protected person lives");
        co_return;
    }
    if (NavAgent* agent = GetComponent<NavAgent>()) agent->SetSpeed(0);
    fields_.SetActive(*this, Blood, "Blood", true);
    if (Animator* anim = GetComponent<Animator>())
        anim->SetBool("Die", true);
    else
        fields_.Fault(*this, "Animator", "the object has no Animator; its \"Die\" is not set on");
    LoseMission(kProtectedPersonKilled);
}

bool Chaser::AnAttackerThreatens() {
    if (Level2* level = FindObjectOfType<Level2>(); level && level->attackersToCome() > 0) return true;
    for (Chaser* c : FindObjectsOfType<Chaser>())
        if (c->_chaser && c->IsAlive()) return true;
    return false;
}
