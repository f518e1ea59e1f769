/*
 * Shows a timed message by chaining two alpha tweens: the end of the fade-in starts a delayed
 * fade-out, whose end hides the text. The handles sit in a static map keyed by the text's instance
 * id, which is how a later call finds and kills the tweens of an earlier one.
 */
#include "mission/Helper.h"

#include <cstdint>
#include <unordered_map>

#include "platform/Debug.h"
#include "platform/Tween.h"
#include "platform/UI.h"

namespace {
// The fades of the toast each text is showing now, by the text's instance id.
struct Toast {
    TweenHandle fadeIn, fadeOut;
};
std::unordered_map<uint64_t, Toast>& Toasts() {
    static std::unordered_map<uint64_t, Toast> toasts;
    return toasts;
}
}  // namespace

void Helper::ShowMessage(Text* messageUi, const std::string& msg, Color textClr, float stayDuration) {
    if (!messageUi) {
        Debug::LogWarning("Helper.ShowMessage: no text element to show \"" + msg + "\" in; the message is dropped");
        return;
    }
    const uint64_t id = messageUi->GetInstanceID();
    Toast& running = Toasts()[id];
    running.fadeIn.Kill();
    running.fadeOut.Kill();

    messageUi->text = msg;
    messageUi->gameObject()->SetActive(true);
    // The alpha of textClr is ignored: the text starts transparent and the fade ends at 1.
    messageUi->color = Color(textClr.r, textClr.g, textClr.b, 0.0f);

    Ref<Text> label(messageUi);
    running.fadeIn = Tween::Alpha(messageUi, 1.0f, kFadeSeconds).OnComplete([label, id, stayDuration] {
        if (!label) return;
        // Stored under the id as well, so a newer toast can also kill a fade that is still waiting
        // out its delay.
        Toasts()[id].fadeOut = Tween::Alpha(label.get(), 0.0f, kFadeSeconds)
                                   .SetDelay(stayDuration)
                                   .OnComplete([label, id] {
                                       Toasts().erase(id);
                                       if (label) label->gameObject()->SetActive(false);
                                   });
    });
}
