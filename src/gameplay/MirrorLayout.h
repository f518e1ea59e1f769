// The left-handed layout of the mission controls: the fire, scope and reload buttons, the zoom
// slider and hold-breath change sides, so the rifle is under the left thumb. It mirrors the
// listed controls left to right (anchors, pivot and position) when the scene starts with the
// option set, and again whenever the option changes while the mission is on.
#pragma once
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"

class RectTransform;

/// Mirrors Targets across the vertical centre line of their parents while the left-handed
/// layout is chosen.
class MirrorLayout : public Behaviour {
public:
    std::vector<Ref<RectTransform>> Targets;  ///< the controls that change sides

    void Start() override;
    /// Follows a change of the option made in the mission's settings panel.
    void LateUpdate() override;

    /// True while the targets are shown mirrored.
    bool mirrored() const { return mirrored_; }

    /// One control mirrored left to right inside its parent (twice gives it back as it was).
    static void Mirror(RectTransform& rt);

    static void Reflect(Reflector<MirrorLayout>& r);

private:
    void Flip();
    bool mirrored_ = false;
    bool reportedEmpty_ = false;
};
