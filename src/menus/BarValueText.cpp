/*
 * Polls the bar in LateUpdate and rewrites the label only when the rounded number changes.
 */
#include "menus/BarValueText.h"

#include <cmath>
#include <string>

LONGSHOT_COMPONENT(BarValueText)

void BarValueText::Reflect(Reflector<BarValueText>& r) { r.field("bar", &BarValueText::bar).needs<Text>(); }

void BarValueText::LateUpdate() {
    Text* label = GetComponent<Text>();
    if (!bar || !label) return;
    // Rounds to nearest: a fill of 0.456 shows 46, where a plain cast gives 45.
    const int value = (int)std::lround(bar->fillAmount * 100.0f);
    if (value == shown_) return;
    shown_ = value;
    label->text = std::to_string(value);
}
