#include "core/TextScaler.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/PlayerOptions.h"
#include "platform/Debug.h"
#include "platform/UI.h"

LONGSHOT_COMPONENT(TextScaler)

void TextScaler::Reflect(Reflector<TextScaler>&) {}

namespace {
// The size of a text at a step: its designed size times the factor, except that a text whose
// lines fit its width at the designed size grows only as far as they still fit, so a larger
// step never breaks a button's caption in the middle of a word. Texts set later (empty now)
// take the whole factor.
int FittedSize(Text& text, int designed, float scale) {
    const int scaled = std::max(1, (int)std::lround(designed * scale));
    if (scaled <= designed) return scaled;
    RectTransform* rt = text.rectTransform();
    if (!rt || text.horizontalOverflow != HorizontalWrapMode::Wrap) return scaled;
    text.fontSize = designed;
    const float needed = text.preferredWidth();
    const float room = rt->rectInParent().width;
    if (needed <= 0 || needed > room || needed * scaled / designed <= room) return scaled;
    return std::max(designed, (int)(designed * room / needed));
}
}  // namespace

void TextScaler::Start() { Apply(PlayerOptions::Load().textSize); }

void TextScaler::LateUpdate() {
    const int step = PlayerOptions::Load().textSize;
    if (step != applied_) Apply(step);
}

void TextScaler::Apply(int step) {
    // Texts made since the last pass (an instantiated row, say) join at the size they have now.
    for (Text* t : gameObject()->GetComponentsInChildren<Text>(true)) {
        const bool known = std::any_of(designed_.begin(), designed_.end(), [t](const auto& d) { return d.first.get() == t; });
        if (!known) designed_.emplace_back(Ref<Text>(t), t->fontSize);
    }
    std::erase_if(designed_, [](const auto& d) { return !d.first; });
    PlayerOptions o;
    o.textSize = step;
    const float scale = o.TextScale();
    for (auto& [text, size] : designed_) text->fontSize = FittedSize(*text, size, scale);
    if (applied_ >= 0 || step != 0)
        Debug::Log("Text size: " + std::to_string(designed_.size()) + " texts of '" + name() + "' at " +
                   std::to_string((int)std::lround(scale * 100)) + " %");
    applied_ = step;
}
