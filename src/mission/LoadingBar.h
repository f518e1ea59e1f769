// The loading screen's progress bar: fills with the scene load the mission started.
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/UI.h"

/// Fills an image with the progress of the mission's scene load.
class LoadingBar : public Behaviour {
public:
    Ref<Image> fill;  ///< a Filled image; its fillAmount follows the load
    void OnEnable() override;
    void Update() override;
    static void Reflect(Reflector<LoadingBar>& r);
};
