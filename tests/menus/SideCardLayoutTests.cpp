// The ad-free offer beside a mission's outcome card: on every screen shape the two lie side by
// side, never one over the other, and on a screen wide enough the outcome card keeps its
// designed place and size.
#include <gtest/gtest.h>

#include <string>

#include "core/SideCardLayout.h"
#include "platform/Object.h"
#include "platform/UI.h"
#include "services/panels/Zarn_OfferWall.h"
#include "support/GameTest.h"

namespace {

// The outcome card (760 wide, centred) and the offer (220 wide, 24 from the right edge).
constexpr float kCard = 760, kSide = 220, kMargin = 24, kGap = 16;

TEST(SideCardFit, PairFitsBetweenTheMarginsOnlyWhenItMust) {
    struct Case {
        const char* what;
        float width;
        bool moves;
    };
    const Case cases[] = {
        {"16:9, the designed places are just clear", 1280, false},
        {"wider still", 1560, false},
        {"4:3", 960, true},
        {"a little short of clear", 1270, true},
        {"portrait-narrow", 400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SideCardLayout::Placement p = SideCardLayout::Fit(c.width, kCard, kSide, 0, -kMargin, kMargin, kGap);
        // Both cards in the parent's space, left to right edges.
        const float cardLeft = c.width / 2 + p.cardX - kCard * p.scale / 2, cardRight = cardLeft + kCard * p.scale;
        const float sideRight = c.width + p.sideX, sideLeft = sideRight - kSide * p.scale;
        EXPECT_LE(cardRight + kGap * p.scale - 1e-3f, sideLeft) << "the cards overlap";
        if (!c.moves) {
            EXPECT_EQ(p.cardX, 0);
            EXPECT_EQ(p.sideX, -kMargin);
            EXPECT_EQ(p.scale, 1);
            continue;
        }
        EXPECT_LE(p.scale, 1);
        EXPECT_GT(p.scale, 0);
        EXPECT_GE(cardLeft, -1e-3f) << "the card reaches past the left edge";
        EXPECT_LE(sideRight, c.width + 1e-3f) << "the offer reaches past the right edge";
        EXPECT_NEAR(cardLeft, c.width - sideRight, 1e-3f) << "the pair is not centred";
        EXPECT_GE(cardLeft + 1e-3f, std::min(kMargin, kMargin * p.scale)) << "no margin on the left";
    }
}

bool CardsOverlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
bool OnScreen(const Rect& outer, const Rect& inner) {
    return outer.x <= inner.x + 0.5f && outer.y <= inner.y + 0.5f &&
           outer.x + outer.width + 0.5f >= inner.x + inner.width && outer.y + outer.height + 0.5f >= inner.y + inner.height;
}

class OutcomeOfferTest : public GameTest {};

TEST_F(OutcomeOfferTest, OfferLiesBesideTheOutcomeCardOnEveryScreenShape) {
    struct Size {
        int width, height;
        bool designed;  // room for both at their designed places
    };
    const Size sizes[] = {{1280, 720, true}, {2340, 1080, true}, {1024, 768, false}, {960, 720, false}, {1280, 1024, false}};
    for (const Size& s : sizes) {
        for (const char* panel : {"LevelFailed", "LevelComplete"}) {
            SCOPED_TRACE(std::string(panel) + " at " + std::to_string(s.width) + "x" + std::to_string(s.height));
            SetScreenSize(s.width, s.height);
            DestroyAll();
            ASSERT_TRUE(LoadScene("GamePlay"));
            Step(2);
            Transform* root = GameObject::Find("Canvas")->transform()->Find(panel);
            ASSERT_NE(root, nullptr);
            // The test shows and hides the offer itself, not the ad service's readiness.
            Transform* offer = root->Find("AdFreeOffer/Offer");
            ASSERT_NE(offer, nullptr);
            root->Find("AdFreeOffer")->GetComponent<Zarn_OfferWall>()->SetEnabled(false);
            offer->gameObject()->SetActive(false);
            root->gameObject()->SetActive(true);
            Step(1);
            RectTransform* card = root->Find("Card")->GetComponent<RectTransform>();
            const Rect designed = card->screenRect();
            offer->gameObject()->SetActive(true);
            Step(1);
            const Rect c = card->screenRect(), o = offer->GetComponent<RectTransform>()->screenRect();
            const Rect screen{0, 0, (float)s.width, (float)s.height};
            EXPECT_FALSE(CardsOverlap(c, o)) << "card " << c.x << "+" << c.width << ", offer " << o.x << "+" << o.width;
            EXPECT_TRUE(OnScreen(screen, c)) << "the card reaches past the screen";
            EXPECT_TRUE(OnScreen(screen, o)) << "the offer reaches past the screen";
            if (s.designed) {
                EXPECT_NEAR(c.x, designed.x, 0.5f);
                EXPECT_NEAR(c.width, designed.width, 0.5f);
            } else {
                EXPECT_LT(c.width, designed.width) << "the card should have made room";
            }
            // With the offer gone the card is back where it was designed to be.
            offer->gameObject()->SetActive(false);
            Step(1);
            const Rect back = card->screenRect();
            EXPECT_NEAR(back.x, designed.x, 0.5f);
            EXPECT_NEAR(back.width, designed.width, 0.5f);
        }
    }
}

}  // namespace
