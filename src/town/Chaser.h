// Both sides of the escort mission: the gunman who follows the client, and the client himself.
#pragma once
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"
#include "town/ScriptSteps.h"

/// On a character of the escort (Level2). Every frame it faces LooKAT. The attacker (_chaser)
/// arriving at a checkpoint tagged "2" turns on the protected person, shoots and draws his Gun
/// 0.3 s later; the protected person arriving there walks on to Level2.LastDest and is shot down
/// 10 s later, losing the mission (reason 2) — unless by then every attacker is dead.
class Chaser : public Behaviour {
public:
    Ref<GameObject> Gun;     ///< the attacker's weapon, shown when he opens fire
    bool _chaser = false;    ///< this character is the attacker
    Ref<Transform> LooKAT;   ///< what to face (may be empty)
    Ref<GameObject> Blood;   ///< shown when the protected person is shot

    static constexpr float kGunDelay = 0.3f;    ///< seconds from the attacker's arrival to his gun
    static constexpr float kDeathDelay = 10.0f; ///< seconds from the protected person's arrival to his death
    static constexpr int kProtectedPersonKilled = 2;  ///< the reason the mission is lost

    void LateUpdate() override;
    void OnTriggerEnter(Collider* other) override;
    static void Reflect(Reflector<Chaser>& r);

    /// True while this character's state machine runs (one without a state machine counts alive).
    bool IsAlive() const;

private:
    void OpenFire();
    void WalkOn();
    Sequence DrawGun();
    Sequence ShotDown();
    static bool AnAttackerThreatens();
    ScriptFields fields_;
};
