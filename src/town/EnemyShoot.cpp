/*
 * Runs a timed chain of shots and two ways of ending it. Start opens the first sequence; each
 * sequence waits, fires and starts its successor, and fireSequence is what StopFiring needs to
 * break the chain. Update polls the Animator for the kill signal, while HoldFireIAmDied is a
 * direct call; both end in StopFiring and a disabled component.
 */
#include "town/EnemyShoot.h"

#include "town/DeathWatch.h"

LONGSHOT_COMPONENT(EnemyShoot)

void EnemyShoot::Reflect(Reflector<EnemyShoot>& r) {
    r.field("Anim", &EnemyShoot::Anim)
        .field("BulletTemplate", &EnemyShoot::BulletTemplate)
        .field("SpwanPoint", &EnemyShoot::SpwanPoint)
        .field("ShootWait", &EnemyShoot::ShootWait)
        .min(0)
        .unit("s")
        .method("HoldFireIAmDied", &EnemyShoot::HoldFireIAmDied);
}

void EnemyShoot::Start() {
    once = true;
    fireSequence = StartSequence(StartShooting());
}

Sequence EnemyShoot::StartShooting() {
    // The wait comes before the shot, so with ShootWait at 2 the shots fall about 2, 4 and 6 s
    // after start, and none at start itself.
    co_await Wait(ShootWait);
    Release();
    // Each shot's sequence starts the next one: the handle always names the one now waiting.
    fireSequence = StartSequence(StartShooting());
}

void EnemyShoot::Release() {
    // Both references are checked before the return, so when both are missing neither hides the
    // other.
    const bool haveTemplate = RequireReference((bool)BulletTemplate, reportedTemplate_, *this, "EnemyShoot",
                                               "BulletTemplate", "no shot is released");
    const bool haveSpawn = RequireReference((bool)SpwanPoint, reportedSpawn_, *this, "EnemyShoot",
                                            "SpwanPoint", "no shot is released");
    if (!haveTemplate || !haveSpawn) return;
    const Transform* at = SpwanPoint->transform();
    Object::Instantiate(BulletTemplate, at->position(), at->rotation());
}

void EnemyShoot::Update() {
    if (isDied || !once) return;
    if (!RequireReference((bool)Anim, reportedAnim_, *this, "EnemyShoot", "Anim",
                          "it shoots until it is removed"))
        return;
    if (!KillSignalSeen(*Anim)) return;
    StopFiring();
    SetEnabled(false);
}

void EnemyShoot::HoldFireIAmDied() {
    isDied = true;
    StopFiring();
    SetEnabled(false);
}

void EnemyShoot::StopFiring() {
    if (fireSequence) StopSequence(fireSequence);
    // Cleared so that a second stop, such as HoldFireIAmDied after the kill signal, finds nothing
    // left to stop.
    fireSequence = {};
}
