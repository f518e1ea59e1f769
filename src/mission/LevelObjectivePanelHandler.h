// Slides the level grid aside while the briefing panel is open, so the two sit side by side.
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"

/// On the briefing panel: shifts levelContent by xDifference when shown, back to x 0 when hidden.
class LevelObjectivePanelHandler : public Behaviour {
public:
    float xDifference = 0.0f;   ///< sideways shift of the grid while the panel is open
    Ref<Transform> levelContent; ///< the level grid's content element

    /// The panel is shown: the grid moves by xDifference.
    void OnEnable() override;
    /// The panel is hidden: the grid returns to local x 0.
    void OnDisable() override;
    /// Designer fields.
    static void Reflect(Reflector<LevelObjectivePanelHandler>& r);
};
