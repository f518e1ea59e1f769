/*
 * Ties an icon ad to the time its object is enabled, with a single removal path behind OnDisable,
 * OnDestroy and the bindable method.
 */
#include "services/panels/IconAdPanel.h"

#include "platform/Services.h"

LONGSHOT_COMPONENT(IconAdPanel)

void IconAdPanel::Reflect(Reflector<IconAdPanel>& r) {
    r.field("sceneIndex", &IconAdPanel::sceneIndex).method("OnDisableAd", &IconAdPanel::OnDisableAd);
}

void IconAdPanel::OnEnable() {
    AdMediator* m = AdMediator::Instance();
    if (!m) return;
    m->ShowIconAd(gameObject(), sceneIndex);
    shown_ = true;
}

void IconAdPanel::OnDisable() { OnDisableAd(); }

void IconAdPanel::OnDestroy() { OnDisableAd(); }

void IconAdPanel::OnDisableAd() {
    // Several of these calls can come for one ad; the flag lets only the first reach the mediator.
    if (!shown_) return;
    shown_ = false;
    if (AdMediator* m = AdMediator::Instance()) m->DestroyIconAd(gameObject(), sceneIndex);
}
