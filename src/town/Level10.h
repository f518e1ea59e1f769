// The bomber: he walks to his mark, stops, and 1.5 s later the bomb goes off.
#pragma once
#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"
#include "town/ScriptSteps.h"

/// With Level set, sends the bomber to Dest. At a checkpoint tagged "2" he stops ("Idle") and
/// lights the fuse (Boom): 1.5 s later the Explosion appears at Dest, the mission is lost (reason
/// 3) and the bomber is gone with it — unless he was shot dead during the fuse.
class Level10 : public Behaviour {
public:
    Ref<Animator> Anim;    ///< the bomber's state machine
    Ref<NavAgent> Agent;   ///< the bomber's agent
    Ref<GameObject> Dest;  ///< his mark, where the bomb goes off
    bool Level = false;    ///< act at start
    Prefab Explosion;      ///< the blast

    static constexpr float kFuse = 1.5f;   ///< seconds from the stop to the blast
    static constexpr int kBombWentOff = 3; ///< the reason the mission is lost

    void Start() override;
    void OnTriggerEnter(Collider* other) override;
    static void Reflect(Reflector<Level10>& r);

    /// The blast's fuse.
    Sequence Boom();

private:
    ScriptFields fields_;
};
