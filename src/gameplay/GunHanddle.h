// The rifle holder of the rig: activates one rifle and forwards every command to it.
#pragma once
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"

class Camera;
class Gun;

/// Holds the rig's rifles; commands go to CurrentGun and are ignored without one.
class GunHanddle : public Behaviour {
public:
    Ref<Camera> FPScamera;       ///< the scope camera, handed to every rifle as its NormalCamera
    std::vector<Ref<Gun>> Guns;  ///< the rifles; when empty at start, every Gun under the holder
    int GunIndex = 0;            ///< index of the active rifle
    Ref<Gun> CurrentGun;         ///< the active rifle

    void Start() override;
    void Shoot();
    void Reload();
    void Zoom();
    void ZoomToggle();
    void ZoomAdjust(int delta);
    /// Sets the current rifle's rig breath (0 holds it, 1 breathes).
    void HoldBreath(int noiseMult);
    /// Deactivates every rifle and activates Guns[index] when it exists (only while the scope camera is enabled).
    void SwitchGun(int index);
    /// Switches to the next rifle, wrapping after the last.
    void SwitchGun();
    static void Reflect(Reflector<GunHanddle>& r);

private:
    // CurrentGun while it is set and active, else null (commands are then ignored).
    Gun* ActiveGun() const;
};
