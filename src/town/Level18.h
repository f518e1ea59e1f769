// The group escape: every target runs for the same way out.
#pragma once
#include <vector>

#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"
#include "town/ScriptSteps.h"

/// With level set, sends every agent of Agent, in order, to DestPos. A checkpoint tagged "2" is
/// the way out: a target got away (reason 4).
class Level18 : public Behaviour {
public:
    std::vector<Ref<NavAgent>> Agent;  ///< the escapees' agents
    Ref<GameObject> DestPos;           ///< the way out
    bool level = false;                ///< act at start

    static constexpr int kTargetEscaped = 4;  ///< the reason the mission is lost

    void Start() override;
    void OnTriggerEnter(Collider* other) override;
    static void Reflect(Reflector<Level18>& r);

private:
    ScriptFields fields_;
};
