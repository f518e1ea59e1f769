// A small icon advertisement of the ad service laid over this UI object while it is on
// screen. Only an ad this object put up is ever taken down by it.
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"

/// Shows an icon ad over its object while enabled.
class IconAdPanel : public Behaviour {
public:
    int sceneIndex = 0;  ///< placement id passed to the ad service

    /// Puts the icon ad over the object (when there is an ad service).
    void OnEnable() override;
    /// A hidden object takes its ad with it.
    void OnDisable() override;
    /// Destroys the icon ad.
    void OnDestroy() override;
    /// Destroys the icon ad (bindable).
    void OnDisableAd();
    /// Designer fields.
    static void Reflect(Reflector<IconAdPanel>& r);

private:
    bool shown_ = false;
};
