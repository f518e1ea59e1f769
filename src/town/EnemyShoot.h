// A target that shoots back: a shot from its muzzle every ShootWait seconds until it dies.
#pragma once
#include "platform/Animation.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

/// Releases a copy of BulletTemplate at SpwanPoint every ShootWait seconds of game time, from
/// start until the kill signal or HoldFireIAmDied. The shot carries its own motion (Move).
class EnemyShoot : public Behaviour {
public:
    Ref<Animator> Anim;          ///< the target's state machine: its switching off is the kill signal
    Prefab BulletTemplate;       ///< the shot released each time
    Ref<GameObject> SpwanPoint;  ///< where shots appear, with its position and rotation
    float ShootWait = 0;         ///< pause before each shot, seconds of game time

    void Start() override;
    void Update() override;
    /// Waits ShootWait, releases one shot, then hands over to a new sequence of its own.
    Sequence StartShooting();
    /// Stops the shooting at once and disables this component (the ragdoll switch calls it).
    void HoldFireIAmDied();
    static void Reflect(Reflector<EnemyShoot>& r);

    /// True once HoldFireIAmDied has run.
    bool hasDied() const { return isDied; }
    /// The latest shooting sequence started (empty before start).
    SequenceHandle currentFireSequence() const { return fireSequence; }

private:
    void StopFiring();
    void Release();
    bool once = false;
    bool isDied = false;
    SequenceHandle fireSequence;
    bool reportedAnim_ = false;
    bool reportedTemplate_ = false;
    bool reportedSpawn_ = false;
};
