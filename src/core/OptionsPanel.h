// The options rows of a settings panel (the main menu's and the mission's): each option is a
// row of choice buttons, and the button of the choice in force is lit and cannot be pressed,
// as the music and sound pairs beside them do.
#pragma once
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"

class Button;
struct PlayerOptions;

/// Shows and changes the player's options. Each list holds one button per choice, in the order
/// of the values: 0 first.
class OptionsPanel : public Behaviour {
public:
    std::vector<Ref<Button>> BreathChoices;    ///< HOLD (0), TOGGLE (1)
    std::vector<Ref<Button>> HandChoices;      ///< RIGHT (0), LEFT (1)
    std::vector<Ref<Button>> MotionChoices;    ///< FULL (0), REDUCED (1)
    std::vector<Ref<Button>> TextSizeChoices;  ///< one per text size step
    std::vector<Ref<Button>> MarkerChoices;    ///< STANDARD (0), HIGH CONTRAST (1)

    /// Shows the options in force each time the panel opens.
    void OnEnable() override;

    /// The bound choices. A value no button stands for is refused with a warning.
    void SetBreathMode(int toggle);
    void SetHand(int left);
    void SetMotion(int reduced);
    void SetTextSize(int step);
    void SetMarkers(int safe);

    /// Lights the buttons of the options in force.
    void Refresh();

    static void Reflect(Reflector<OptionsPanel>& r);

private:
    // Checks a choice, stores it and shows it; false (with a warning) when it is out of range.
    bool Choose(const char* option, int value, int count, void (*apply)(PlayerOptions&, int));
};
