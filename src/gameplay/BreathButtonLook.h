// What the hold-breath button shows: its caption says how it works (pressed, or tapped with
// the toggle option) and its face lights while the rig in use holds the breath, so a breath
// held by a tap is never a hidden state.
#pragma once
#include <string>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

class Image;
class Text;

/// On the hold-breath button; reads the rig the gameplay handler is using.
class BreathButtonLook : public Behaviour {
public:
    Ref<Image> Face;               ///< the button's disc
    Color HeldColor{0.95f, 0.76f, 0.31f, 0.92f};  ///< the disc while the breath is held
    Ref<Text> Caption;             ///< the button's label
    std::string HoldCaption;       ///< label in the hold mode
    std::string ToggleCaption;     ///< label in the toggle mode while breathing
    std::string LatchedCaption;    ///< label in the toggle mode while the breath is held

    void Start() override;
    void Update() override;

    static void Reflect(Reflector<BreathButtonLook>& r);

private:
    Color designed_;
};
