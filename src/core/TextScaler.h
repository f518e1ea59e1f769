// Scales the texts of a screen by the player's text size step. It sits on a canvas and keeps
// each text's designed size, so the step can change while the screen is shown (from the
// settings panel) and every size follows from the designed one, never from a scaled one.
#pragma once
#include <utility>
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"

class Text;

/// Every Text under the object, inactive ones too, at its designed size times the step's factor.
class TextScaler : public Behaviour {
public:
    void Start() override;
    /// Follows a change of the step made while the screen is shown.
    void LateUpdate() override;

    /// The step last applied (-1 before the first).
    int appliedStep() const { return applied_; }

    static void Reflect(Reflector<TextScaler>& r);

private:
    void Apply(int step);
    std::vector<std::pair<Ref<Text>, int>> designed_;  // each text and its designed font size
    int applied_ = -1;
};
