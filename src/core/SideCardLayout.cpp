/*
 * Start checks the anchors and records the designed offsets and scales; until that succeeds,
 * LateUpdate does nothing. Each frame LateUpdate tells Apply whether the side card shows, and
 * Apply writes either the designed placement or the one Fit computes. Fit is pure arithmetic on
 * offsets from the parent's centre and right edge, so it holds only for the anchors and pivots
 * Start insists on.
 */
#include "core/SideCardLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/Debug.h"
#include "platform/UI.h"

LONGSHOT_COMPONENT(SideCardLayout)

void SideCardLayout::Reflect(Reflector<SideCardLayout>& r) {
    r.field("Card", &SideCardLayout::Card)
        .field("Side", &SideCardLayout::Side)
        .field("SideFace", &SideCardLayout::SideFace)
        .field("Gap", &SideCardLayout::Gap)
        .min(0);
}

// With width 1000, cards 600 and 300 wide, cardX 0, sideX -20, margin 20 and gap 16, the card
// would end at 800 but the side card starts at 680. The pair is 916 wide and fits unscaled, so
// left is 42, cardX -158 and sideX -42.
SideCardLayout::Placement SideCardLayout::Fit(float width, float cardWidth, float sideWidth, float cardX, float sideX,
                                              float margin, float gap) {
    Placement p{cardX, sideX, 1};
    // Room enough when the centred card's right edge stays clear of the side card's left one.
    const float cardRight = width * 0.5f + cardX + cardWidth * 0.5f;
    const float sideLeft = width + sideX - sideWidth;
    if (cardRight + gap <= sideLeft || width <= 0) return p;
    const float pair = cardWidth + gap + sideWidth;
    // Gap and margins shrink by the same factor as the cards; the cap at 1 keeps a roomy parent
    // from enlarging them.
    p.scale = std::min(1.0f, width / (pair + 2 * margin));
    const float left = (width - pair * p.scale) * 0.5f;  // the pair's left edge
    p.cardX = left + cardWidth * p.scale * 0.5f - width * 0.5f;
    p.sideX = -left;
    return p;
}

void SideCardLayout::Start() {
    if (!Card || !Side) {
        Debug::LogError("SideCardLayout on '" + name() + "': " + (Card ? "Side" : "Card") +
                        " is empty; the cards keep their designed places");
        reported_ = true;
        return;
    }
    const bool centred = Card->anchorMin.x == 0.5f && Card->anchorMax.x == 0.5f && Card->pivot.x == 0.5f;
    const bool byEdge = Side->anchorMin.x == 1 && Side->anchorMax.x == 1 && Side->pivot.x == 1;
    if (!centred || !byEdge) {
        Debug::LogError("SideCardLayout on '" + name() +
                        "': Card must be anchored and pivoted at its parent's centre and Side at the right edge; "
                        "the cards keep their designed places");
        reported_ = true;
        return;
    }
    // Taken once, before Apply moves anything, so later placements never build on an already
    // shifted or shrunk one.
    cardDesigned_ = Card->anchoredPosition;
    sideDesigned_ = Side->anchoredPosition;
    cardScale_ = Card->transform()->localScale();
    sideScale_ = Side->transform()->localScale();
    ready_ = true;
}

void SideCardLayout::LateUpdate() {
    if (!ready_) return;
    if (!Card || !Side) {
        if (!reported_) Debug::LogError("SideCardLayout on '" + name() + "': a card is gone; the layout stops");
        reported_ = true;
        ready_ = false;
        return;
    }
    GameObject* face = SideFace ? SideFace.get() : Side->gameObject();
    Apply(face->activeInHierarchy());
}

void SideCardLayout::Apply(bool sideShown) {
    // This stands when the side card is hidden, which is how the main card returns to its place.
    Placement p{cardDesigned_.x, sideDesigned_.x, 1};
    Transform* parent = Card->transform()->parent();
    RectTransform* area = parent ? parent->gameObject()->GetComponent<RectTransform>() : nullptr;
    if (sideShown && area)
        p = Fit(area->rect().width, Card->sizeDelta.x, Side->sizeDelta.x, cardDesigned_.x, sideDesigned_.x,
                -sideDesigned_.x, Gap);
    // Written only when it changes: a moved or rescaled element lays its whole subtree out again.
    if (appliedValid_ && p.cardX == applied_.cardX && p.sideX == applied_.sideX && p.scale == applied_.scale) return;
    applied_ = p;
    appliedValid_ = true;
    Card->anchoredPosition.x = p.cardX;
    Side->anchoredPosition.x = p.sideX;
    Card->transform()->SetLocalScale(cardScale_ * p.scale);
    Side->transform()->SetLocalScale(sideScale_ * p.scale);
}
