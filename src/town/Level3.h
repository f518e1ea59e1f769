// The runaway: a target breaks from cover and runs for the edge of town.
#pragma once
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"
#include "town/ScriptSteps.h"

/// With level set, creates Enemy at SpwanPoint (upright) and sends it to Dest. Reaching a
/// checkpoint tagged "2" loses the mission: the target got away (reason 4). The copy on the
/// runner himself carries level off and only watches for the checkpoint.
class Level3 : public Behaviour {
public:
    Prefab Enemy;                ///< template of the runner
    Ref<GameObject> SpwanPoint;  ///< where he appears
    Ref<GameObject> Dest;        ///< where he runs
    bool level = false;          ///< act at start (off: only the checkpoint is watched)

    static constexpr int kTargetEscaped = 4;  ///< the reason the mission is lost

    void Start() override;
    void OnTriggerEnter(Collider* other) override;
    static void Reflect(Reflector<Level3>& r);

    /// The runner created at start (empty before, or when it could not be made).
    const Ref<GameObject>& runner() const { return runner_; }

private:
    ScriptFields fields_;
    Ref<GameObject> runner_;
};
