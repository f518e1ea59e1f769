/*
 * Turns presses on the settings buttons into stored preferences and lights the button that matches
 * each one. The panel keeps no copy of the options: a change loads them, alters one field, saves,
 * then reads them again to light the rows. The five setters all go through Choose, which checks
 * the value before anything is written, and they log only once it has accepted.
 */
#include "core/OptionsPanel.h"

#include <string>

#include "core/PlayerOptions.h"
#include "platform/Debug.h"
#include "platform/UI.h"

LONGSHOT_COMPONENT(OptionsPanel)

void OptionsPanel::Reflect(Reflector<OptionsPanel>& r) {
    r.field("BreathChoices", &OptionsPanel::BreathChoices)
        .field("HandChoices", &OptionsPanel::HandChoices)
        .field("MotionChoices", &OptionsPanel::MotionChoices)
        .field("TextSizeChoices", &OptionsPanel::TextSizeChoices)
        .field("MarkerChoices", &OptionsPanel::MarkerChoices)
        .method("SetBreathMode", &OptionsPanel::SetBreathMode)
        .method("SetHand", &OptionsPanel::SetHand)
        .method("SetMotion", &OptionsPanel::SetMotion)
        .method("SetTextSize", &OptionsPanel::SetTextSize)
        .method("SetMarkers", &OptionsPanel::SetMarkers);
}

namespace {
// Indexed by the choice value, so the order in these arrays must match the 0 and 1 the setters
// test. The index is in range because Choose has returned true by then.
const char* const kBreathWords[] = {"hold", "toggle"};
const char* const kHandWords[] = {"right-handed", "left-handed"};
const char* const kMotionWords[] = {"full", "reduced"};
const char* const kMarkerWords[] = {"standard", "high contrast"};

// The chosen button is lit (not interactable), the others can be pressed.
void Light(const std::vector<Ref<Button>>& choices, int chosen) {
    // An empty slot is skipped but still takes up its index, so the buttons after it keep their
    // values.
    for (int i = 0; i < (int)choices.size(); ++i)
        if (choices[i]) choices[i]->SetInteractable(i != chosen);
}
}  // namespace

void OptionsPanel::OnEnable() { Refresh(); }

void OptionsPanel::Refresh() {
    const PlayerOptions o = PlayerOptions::Load();
    Light(BreathChoices, o.breathToggle ? 1 : 0);
    Light(HandChoices, o.leftHanded ? 1 : 0);
    Light(MotionChoices, o.reducedMotion ? 1 : 0);
    Light(TextSizeChoices, o.textSize);
    Light(MarkerChoices, o.safeMarkers ? 1 : 0);
}

bool OptionsPanel::Choose(const char* option, int value, int count, void (*apply)(PlayerOptions&, int)) {
    if (value < 0 || value >= count) {
        Debug::LogWarning(std::string("Options: ") + option + " has no choice " + std::to_string(value) + " (0 .. " +
                          std::to_string(count - 1) + "); the choice is ignored");
        return false;
    }
    // Save writes all the options, so the stored ones are loaded first; starting from a default
    // PlayerOptions would reset the other four.
    PlayerOptions o = PlayerOptions::Load();
    apply(o, value);
    o.Save();
    Refresh();
    return true;
}

void OptionsPanel::SetBreathMode(int toggle) {
    if (Choose("hold breath", toggle, 2, [](PlayerOptions& o, int v) { o.breathToggle = v == 1; }))
        Debug::Log(std::string("Options: hold breath by ") + kBreathWords[toggle]);
}

void OptionsPanel::SetHand(int left) {
    if (Choose("layout", left, 2, [](PlayerOptions& o, int v) { o.leftHanded = v == 1; }))
        Debug::Log(std::string("Options: ") + kHandWords[left] + " layout");
}

void OptionsPanel::SetMotion(int reduced) {
    if (Choose("camera motion", reduced, 2, [](PlayerOptions& o, int v) { o.reducedMotion = v == 1; }))
        Debug::Log(std::string("Options: ") + kMotionWords[reduced] + " camera motion");
}

void OptionsPanel::SetTextSize(int step) {
    // Adding 0.5 rounds the percentage before the cast cuts off the fraction: step 1 has factor
    // 1.15 and is logged as 115 %.
    if (Choose("text size", step, PlayerOptions::kTextSizeSteps, [](PlayerOptions& o, int v) { o.textSize = v; }))
        Debug::Log("Options: text size step " + std::to_string(step) + " (" +
                   std::to_string((int)(PlayerOptions::kTextScales[step] * 100 + 0.5f)) + " %)");
}

void OptionsPanel::SetMarkers(int safe) {
    if (Choose("target markers", safe, 2, [](PlayerOptions& o, int v) { o.safeMarkers = v == 1; }))
        Debug::Log(std::string("Options: ") + kMarkerWords[safe] + " target markers");
}
