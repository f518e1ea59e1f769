// The round of a shot that needs no bullet camera: a streak that flies straight ahead and stops
// at the first thing in its way. It only shows the shot; it changes nothing in the game.
#pragma once
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"

/// Flies along its own forward axis on game time and stops at the first collider its path
/// crosses (triggers are passed through), or once it has flown `range`.
class PlainBullet : public Behaviour {
public:
    float speed = 400;     ///< units per second of game time
    float range = 1000;    ///< it stops after flying this far, units
    int mask = (int)Physics::kDefaultRaycastLayers;  ///< layers it stops on

    void Update() override;
    static void Reflect(Reflector<PlainBullet>& r);

    /// True once it has met a collider or flown its range.
    bool stopped() const { return stopped_; }

private:
    float flown_ = 0;
    bool stopped_ = false;
};
