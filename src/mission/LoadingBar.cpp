/*
 * Copies the progress of the controller's current scene load into the image each update, and at
 * once when enabled, so no stale fill shows; without a load the bar is empty.
 */
#include "mission/LoadingBar.h"

#include "mission/Zarn_GameController.h"
#include "platform/SceneManager.h"

LONGSHOT_COMPONENT(LoadingBar)

void LoadingBar::Reflect(Reflector<LoadingBar>& r) { r.field("fill", &LoadingBar::fill); }

void LoadingBar::OnEnable() { Update(); }

void LoadingBar::Update() {
    if (!fill) return;
    auto op = Zarn_GameController::CurrentLoad();
    fill->fillAmount = op ? op->progress() : 0.0f;
}
