// A text that names sides of the screen ("the slider on the right", "left thumb"): with the
// left-handed layout the controls it speaks of have changed sides, so it shows its left-handed
// wording instead. The Text on the object holds the right-handed wording as designed.
#pragma once
#include <string>

#include "platform/Object.h"
#include "platform/Reflect.h"

class Text;

/// Shows LeftHanded on the object's Text while the left-handed layout is chosen, the designed
/// text otherwise; it follows a change of the option while shown.
class HandedText : public Behaviour {
public:
    std::string LeftHanded;  ///< the wording for the mirrored controls

    void OnEnable() override;
    /// Follows a change of the option made while the text is shown.
    void LateUpdate() override;

    /// True while the left-handed wording is shown.
    bool leftHandedShown() const { return shownLeft_; }

    static void Reflect(Reflector<HandedText>& r);

private:
    void Show(bool left);
    Text* Target();
    std::string designed_;
    bool captured_ = false;
    bool shownLeft_ = false;
    bool reportedMissing_ = false;
};
