// The rifle of every mission rig: the fire cycle played through an animator with the triggers
// "Shoot", "Bolt" and "Reload"; the magazine follows the upgrade bought in the shop.
#pragma once
#include "gameplay/Gun.h"

class Animator;

/// A Gun driven by an animator state machine.
class GunMecanim : public Gun {
public:
    Ref<Animator> animator;  ///< the rifle's state machine (its own when unset)

    void Start() override;
    void UpdateGun() override;
    void ShootAnimation() override;
    static void Reflect(Reflector<GunMecanim>& r);

private:
    /// The empty magazine's pause before the reload starts.
    Sequence ReloadAfterEmpty();
    /// Shows or hides the scope's HUD pieces and steers the zoom toward the slider.
    void ScopeHud();
    void SetTrigger(const char* name) const;

    SequenceHandle emptyWait_;
};
