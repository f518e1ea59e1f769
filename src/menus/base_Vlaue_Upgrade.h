// The base values of one rifle before any upgrade, with the scope's reach per level and the
// two info labels the upgrade view shows beside the rifle.
#pragma once
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/UI.h"

/// Base values and info labels of one rifle (one per catalogue entry, same order).
struct base_Vlaue_Upgrade {
    int damage = 0;                ///< damage before bullet upgrades
    int zoom = 0;                  ///< zoom before scope upgrades
    int range = 0;                 ///< range before scope upgrades
    int magzine = 0;               ///< magazine before magazine upgrades
    Ref<GameObject> CanvasScope;   ///< label beside the scope
    Ref<GameObject> CanvasMag;     ///< label beside the magazine
    Ref<Text> CanvasScopeText;     ///< the scope label's text ("850 Meter")
    Ref<Text> CanvasMagText;       ///< the magazine label's text ("7 Clip Size")
    std::vector<int> Range;        ///< the scope's reach in meters per scope level, at level - 1
    int BaseClipSize = 0;          ///< clip with no magazine upgrade (the model's own); 0: the mission's starting clip

    static void Reflect(Reflector<base_Vlaue_Upgrade>& r);
};
