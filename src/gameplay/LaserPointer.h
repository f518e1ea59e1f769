// The aim ray: every frame, what lies under the crosshair and how far away it is.
#pragma once
#include <string>

#include "platform/Object.h"
#include "platform/Reflect.h"

class NavAgent;

/// Casts Length units along its object's forward axis every frame and records the struck
/// collider, its tag, the character's agent for a target or pedestrian, and the distance from
/// the player into Handler.Distance.
class LaserPointer : public Behaviour {
public:
    float Length = 1000;           ///< range of the ray, units
    Ref<Transform> hitcol;         ///< runtime: the collider under the crosshair (kept from the last hit)
    Ref<GameObject> FpsPlayer;     ///< the player; distances are measured from it
    std::string Tag;               ///< runtime: tag of the aimed object, empty when nothing is aimed at
    Ref<NavAgent> Agent;           ///< runtime: the aimed character's agent

    void Update() override;
    /// One cast of the ray (Update runs it; tests call it directly).
    void Cast();
    static void Reflect(Reflector<LaserPointer>& r);

    /// True when the last cast struck something (hitcol and the distance are from it).
    bool hitThisFrame() const { return hitThisFrame_; }

private:
    bool hitThisFrame_ = false;
    bool warnedNoPlayer_ = false;
};
