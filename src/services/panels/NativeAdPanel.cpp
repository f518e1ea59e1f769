/*
 * Keeps a native ad up while its panel is enabled and removes it once, whichever of the three
 * removal calls comes first.
 */
#include "services/panels/NativeAdPanel.h"

#include "platform/Services.h"

LONGSHOT_COMPONENT(NativeAdPanel)

void NativeAdPanel::Reflect(Reflector<NativeAdPanel>& r) {
    r.field("sceneIndex", &NativeAdPanel::sceneIndex).method("OnDisableAD", &NativeAdPanel::OnDisableAD);
}

void NativeAdPanel::OnEnable() {
    AdMediator* m = AdMediator::Instance();
    if (!m) return;
    m->ShowNativeAd(gameObject(), sceneIndex);
    shown_ = true;
}

void NativeAdPanel::OnDisable() { OnDisableAD(); }

void NativeAdPanel::OnDestroy() { OnDisableAD(); }

void NativeAdPanel::OnDisableAD() {
    if (!shown_) return;
    shown_ = false;
    // Hiding names the ad by placement id alone, so sceneIndex must not change while the ad is up.
    if (AdMediator* m = AdMediator::Instance()) m->HideNativeAd(sceneIndex);
}
