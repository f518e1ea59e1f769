// The boss runs off when his man falls.
#pragma once
#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "town/ScriptSteps.h"

/// The first frame the target is dead, the boss runs for Pos. Once only.
class Level16 : public Behaviour {
public:
    Ref<NavAgent> Agent;  ///< the boss's agent
    Ref<Animator> Boss;   ///< the boss's state machine
    Ref<Animator> Anim;   ///< the target's state machine
    Ref<GameObject> Pos;  ///< where the boss runs

    void Awake() override;
    void Start() override;
    void Update() override;
    static void Reflect(Reflector<Level16>& r);

    /// True until the target's death has been acted on.
    bool watching() const { return once; }

private:
    bool once = false;
    ScriptFields fields_;
};
