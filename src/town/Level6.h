// The bag snatch: a thief takes a woman's hand-bag and runs.
#pragma once
#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"
#include "town/ScriptSteps.h"

/// With level set, 3 s after start the bag changes hands, the woman stands still, the thief runs
/// for Dest1. A checkpoint tagged "2" turns him towards Dest2; one tagged "3" is his way out:
/// the thief got away (reason 5).
class Level6 : public Behaviour {
public:
    Ref<NavAgent> TheifAgent;       ///< the thief's agent
    Ref<Animator> GirlAnim;         ///< the woman's state machine
    Ref<Animator> TheifAnim;        ///< the thief's state machine
    Ref<GameObject> TheifHandBag;   ///< the bag the thief carries (hidden until the snatch)
    Ref<GameObject> GirlHandBag;    ///< the bag the woman carries
    Ref<GameObject> Dest1;          ///< where the thief first runs
    Ref<GameObject> Dest2;          ///< where he turns at the checkpoint
    bool level = false;             ///< act at start

    static constexpr float kSnatchDelay = 3.0f;  ///< seconds from start to the snatch
    static constexpr int kThiefGotAway = 5;      ///< the reason the mission is lost

    void Awake() override;
    void Start() override;
    void OnTriggerEnter(Collider* other) override;
    static void Reflect(Reflector<Level6>& r);

private:
    Sequence Snatch();
    ScriptFields fields_;
};
