// A native advertisement of the ad service laid over this UI panel while the panel is on
// screen. Only an ad this panel put up is ever taken down by it.
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"

/// Shows a native ad over its panel while enabled.
class NativeAdPanel : public Behaviour {
public:
    int sceneIndex = 0;  ///< placement id passed to the ad service

    /// Puts the ad over the panel (when there is an ad service).
    void OnEnable() override;
    /// A hidden panel takes its ad with it.
    void OnDisable() override;
    /// Removes the ad.
    void OnDestroy() override;
    /// Removes the ad (bindable).
    void OnDisableAD();
    /// Designer fields.
    static void Reflect(Reflector<NativeAdPanel>& r);

private:
    bool shown_ = false;
};
