// Hides a target's arrow marker once the target is dead (and shows its dropped gun, if any).
#pragma once
#include "platform/Animation.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

/// While Anim runs, nothing; once it is off, every frame: Gun on (when set), Arrow off.
class ArrowOff : public Behaviour {
public:
    Ref<GameObject> Arrow;  ///< the target's arrow marker
    Ref<GameObject> Gun;    ///< shown when the target dies (may be empty)
    Ref<Animator> Anim;     ///< the target's state machine

    void Update() override;
    static void Reflect(Reflector<ArrowOff>& r);

private:
    bool reportedAnim_ = false;
    bool reportedArrow_ = false;
};
