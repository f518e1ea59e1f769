// The number beside a stat bar: the bar's fill as a whole number out of 100, kept in step
// with the bar whoever changes it.
#pragma once
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/UI.h"

/// Shows a filled image's fill amount times 100 in the Text on the same object.
class BarValueText : public Behaviour {
public:
    Ref<Image> bar;  ///< the stat bar (a Filled image)

    void LateUpdate() override;
    static void Reflect(Reflector<BarValueText>& r);

private:
    int shown_ = -1;
};
