// Two targets walk to a meeting point, stop there, then leave town by one exit.
#pragma once
#include <vector>

#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"
#include "town/ScriptSteps.h"

/// With level set, sends Agent1 to Point1 and Agent2 to Point2. At a checkpoint tagged "2" the
/// pair stop ("Idle") and 8 s later leave for LastDest (myLastDestination when LastDest is
/// empty); while the checkpoint stays inside, both are hurried on to LastDest. A checkpoint
/// tagged "3" is the exit: a target got away (reason 4).
class Level5 : public Behaviour {
public:
    Ref<GameObject> Point1;              ///< where Agent1 walks first
    Ref<GameObject> Point2;              ///< where Agent2 walks first
    Ref<NavAgent> Agent1;                ///< the first target's agent
    Ref<NavAgent> Agent2;                ///< the second target's agent
    Ref<Animator> Anim;                  ///< set idle at the stop
    bool level = false;                  ///< act at start
    std::vector<Ref<Animator>> Anim2;    ///< [0] Agent1's character, [1] Agent2's
    Ref<GameObject> LastDest;            ///< the exit
    Ref<GameObject> myLastDestination;   ///< the exit taken when LastDest is left empty

    static constexpr float kStopTime = 8.0f;  ///< seconds at the stop
    static constexpr int kTargetEscaped = 4;  ///< the reason the mission is lost

    void Awake() override;
    void Start() override;
    void OnTriggerEnter(Collider* other) override;
    void OnTriggerStay(Collider* other) override;
    static void Reflect(Reflector<Level5>& r);

private:
    Sequence LeaveAfterStop();
    void HurryOn(const Ref<NavAgent>& agent, const char* agentField, size_t animIndex);
    ScriptFields fields_;
};
