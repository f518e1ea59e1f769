// Where the shop camera goes to look at one rifle's bullets, magazine and scope.
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"

/// The three camera anchors of one rifle (one per catalogue entry, same order).
struct CameraPos {
    Ref<Transform> Bullets;  ///< pose for the bullet track
    Ref<Transform> Magzine;  ///< pose for the magazine track
    Ref<Transform> Scope;    ///< pose for the scope track

    static void Reflect(Reflector<CameraPos>& r);
};
