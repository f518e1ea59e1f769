/*
 * Switches a Text between its designed wording and LeftHanded as the player's layout option
 * changes. OnEnable captures the designed wording before Show can overwrite it, and LateUpdate
 * rewrites the text only when the option differs from what was last shown.
 */
#include "gameplay/HandedText.h"

#include "core/PlayerOptions.h"
#include "platform/Debug.h"
#include "platform/UI.h"

LONGSHOT_COMPONENT(HandedText)

void HandedText::Reflect(Reflector<HandedText>& r) { r.field("LeftHanded", &HandedText::LeftHanded); }

Text* HandedText::Target() {
    Text* t = GetComponent<Text>();
    if (!t && !reportedMissing_) {
        Debug::LogError("HandedText on '" + name() + "': no Text on the object; nothing to word for the layout");
        reportedMissing_ = true;
    }
    return t;
}

void HandedText::OnEnable() {
    Text* t = Target();
    if (!t) return;
    // Captured once: on a later enable the Text may already hold the left-handed wording.
    if (!captured_) {
        designed_ = t->text;
        captured_ = true;
    }
    Show(PlayerOptions::Load().leftHanded);
}

void HandedText::LateUpdate() {
    const bool left = PlayerOptions::Load().leftHanded;
    if (captured_ && left != shownLeft_) Show(left);
}

void HandedText::Show(bool left) {
    Text* t = Target();
    if (!t) return;
    // An empty LeftHanded keeps the designed wording in both layouts.
    t->text = left && !LeftHanded.empty() ? LeftHanded : designed_;
    shownLeft_ = left;
}
