/*
 * Shifts the level grid relative to where it stands when the panel opens, but sets x to a fixed 0
 * when it closes, so the grid's resting x has to be 0. The y and z values are kept.
 */
#include "mission/LevelObjectivePanelHandler.h"

LONGSHOT_COMPONENT(LevelObjectivePanelHandler)

void LevelObjectivePanelHandler::Reflect(Reflector<LevelObjectivePanelHandler>& r) {
    r.field("xDifference", &LevelObjectivePanelHandler::xDifference)
        .field("levelContent", &LevelObjectivePanelHandler::levelContent);
}

void LevelObjectivePanelHandler::OnEnable() {
    if (!levelContent) return;
    Vector3 p = levelContent->localPosition();
    p.x += xDifference;
    levelContent->SetLocalPosition(p);
}

void LevelObjectivePanelHandler::OnDisable() {
    if (!levelContent) return;
    Vector3 p = levelContent->localPosition();
    p.x = 0.0f;
    levelContent->SetLocalPosition(p);
}
