/*
 * Toggles the controls between two sides: mirrored_ records the side shown, and Flip reflects each
 * target that is set, then inverts the flag. Start and LateUpdate compare the option and call
 * Flip, which needs no direction because a second reflection undoes the first.
 */
#include "gameplay/MirrorLayout.h"

#include <string>

#include "core/PlayerOptions.h"
#include "platform/Debug.h"
#include "platform/UI.h"

LONGSHOT_COMPONENT(MirrorLayout)

void MirrorLayout::Reflect(Reflector<MirrorLayout>& r) { r.field("Targets", &MirrorLayout::Targets); }

void MirrorLayout::Mirror(RectTransform& rt) {
    // Kept because the next line overwrites anchorMin.x while anchorMax.x still needs the old
    // value: anchors 0.7 and 0.9 become 0.1 and 0.3, so min stays below max.
    const float minX = rt.anchorMin.x;
    rt.anchorMin.x = 1 - rt.anchorMax.x;
    rt.anchorMax.x = 1 - minX;
    rt.pivot.x = 1 - rt.pivot.x;
    rt.anchoredPosition.x = -rt.anchoredPosition.x;
}

void MirrorLayout::Start() {
    if (PlayerOptions::Load().leftHanded) Flip();
}

void MirrorLayout::LateUpdate() {
    if (PlayerOptions::Load().leftHanded != mirrored_) Flip();
}

void MirrorLayout::Flip() {
    int moved = 0;
    bool emptySeen = false;
    for (size_t i = 0; i < Targets.size(); ++i) {
        if (!Targets[i]) {
            if (!reportedEmpty_)
                Debug::LogError("MirrorLayout on '" + name() + "': Targets entry " + std::to_string(i) +
                                " is empty; that control keeps its side");
            emptySeen = true;
            continue;
        }
        Mirror(*Targets[i]);
        ++moved;
    }
    reportedEmpty_ = reportedEmpty_ || emptySeen;  // each flip would name them again
    mirrored_ = !mirrored_;
    Debug::Log(std::string(mirrored_ ? "Left-handed" : "Right-handed") + " layout: " + std::to_string(moved) +
               " controls on their " + (mirrored_ ? "mirrored" : "designed") + " side");
}
