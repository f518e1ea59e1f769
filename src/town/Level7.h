// Prisoners led to their places: the first one turns as his marker says and waits.
#pragma once
#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"
#include "town/ScriptSteps.h"

/// With Level set, sends the three prisoners to PrsionPos, pos2 and pos3. At a checkpoint
/// tagged "2" the first prisoner takes the checkpoint's rotation and stands ("Idle").
class Level7 : public Behaviour {
public:
    Ref<NavAgent> PriosnerAgnet;  ///< the first prisoner's agent
    Ref<NavAgent> Prisoner2;      ///< the second prisoner's agent
    Ref<NavAgent> Prisoner3;      ///< the third prisoner's agent
    Ref<Animator> PrisnoerAnim;   ///< the first prisoner's state machine
    Ref<GameObject> PrsionPos;    ///< the first prisoner's place
    Ref<GameObject> pos2;         ///< the second's
    Ref<GameObject> pos3;         ///< the third's
    bool Level = false;           ///< act at start

    void Start() override;
    void OnTriggerEnter(Collider* other) override;
    static void Reflect(Reflector<Level7>& r);

private:
    ScriptFields fields_;
};
