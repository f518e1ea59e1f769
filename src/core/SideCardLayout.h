// A card that sits beside a centred card, such as the ad-free offer beside a mission's
// outcome: on a screen wide enough the side card stays at its designed place by the edge.
// On a narrower one (4:3, say) the two would overlap, so while the side card shows they move
// together: the main card slides over to make room and both shrink as far as they must to fit
// side by side between the margins, centred as a pair. With the side card hidden, the main
// card is back at its designed place and size.
#pragma once
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

class RectTransform;

/// Keeps Side beside Card on screens too narrow for both at their designed places.
class SideCardLayout : public Behaviour {
public:
    Ref<RectTransform> Card;  ///< the centred card (anchored at its parent's centre)
    Ref<RectTransform> Side;  ///< the side card's placement (anchored at its parent's right edge)
    Ref<GameObject> SideFace; ///< shown while the side card is up (the side card itself when empty)
    float Gap = 16;           ///< space between the two cards, canvas units

    void Start() override;
    void LateUpdate() override;

    /// Where the two cards go in a parent `width` wide: the main card's x offset from the
    /// centre, the side card's offset from the right edge, and the scale of both.
    struct Placement {
        float cardX = 0, sideX = 0, scale = 1;
    };
    /// cardX and sideX are the designed offsets, margin the side card's designed distance from
    /// the edge (used on the left of the pair as well).
    static Placement Fit(float width, float cardWidth, float sideWidth, float cardX, float sideX, float margin,
                         float gap);

    static void Reflect(Reflector<SideCardLayout>& r);

private:
    void Apply(bool sideShown);
    bool ready_ = false;
    bool reported_ = false;
    Vector2 cardDesigned_, sideDesigned_;
    Vector3 cardScale_, sideScale_;
    Placement applied_{};
    bool appliedValid_ = false;
};
