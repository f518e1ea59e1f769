// The killer and his mark: whoever falls first decides what the other does.
#pragma once
#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "town/ScriptSteps.h"

/// Keeps the streets empty (switches the town's traffic off when it wakes). If the killer dies
/// first, the other character runs for Dest; if the other one dies first, he is left idle. Only
/// the first death acts; the killer's is looked at first in a frame.
class Level4 : public Behaviour {
public:
    Ref<Animator> Anim;             ///< the other character's state machine
    Ref<NavAgent> Agent;            ///< the other character's agent
    Ref<Animator> KillerAnim;       ///< the killer's state machine
    Ref<GameObject> Dest;           ///< where the other character runs
    Ref<GameObject> TrafficSystem;  ///< the town's traffic
    Ref<GameObject> TrafficSpawner; ///< and its spawner

    void Awake() override;
    void Start() override;
    void Update() override;
    static void Reflect(Reflector<Level4>& r);

    /// True until the first death has been acted on.
    bool watching() const { return once; }

private:
    bool once = false;
    ScriptFields fields_;
};
