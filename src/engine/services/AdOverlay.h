// Draws the house ad mediator's ads with the game's own UI: a full-screen card with a
// close control for interstitials and rewarded videos (with the countdown), a banner strip
// at the bottom, and cards laid over the panels of native and icon ads (not while a dialog
// covers the panel). The objects live under one "AdOverlay" canvas kept across scene loads,
// above every game canvas. Every word it writes comes from the mediator's settings (cards
// and "texts" of content/ads.json).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/services/LocalAdMediator.h"
#include "platform/Object.h"

class Canvas;
class Text;
class Image;

/// The view of a LocalAdMediator; Sync once a frame.
class AdOverlay {
public:
    /// Draws order above every game canvas.
    static constexpr int kSortOrder = 1000;
    /// Brings the objects in line with the mediator's state (creates them on first need).
    void Sync(LocalAdMediator& ads);
    /// The overlay's root object, or null before anything was shown.
    GameObject* root() const { return root_.get(); }

private:
    struct CardView {
        Ref<GameObject> object;
        Ref<Image> background;
        Ref<Text> title;
        Ref<Text> body;
        /// What the title's size was last fitted to (icon ads fit their title to the panel).
        Vector2 fittedSize;
        std::string fittedTitle;
    };
    /// An icon ad has room for its title only: it fills the panel, at the largest size that fits.
    static void FitIconTitle(CardView& view, Vector2 size);
    void Build(const AdTexts& texts);
    void ShowFullScreen(LocalAdMediator& ads);
    void ShowBanner(LocalAdMediator& ads);
    void PlaceAds(LocalAdMediator& ads);
    bool Covered(const GameObject* panel, Vector2 centre) const;
    CardView MakeCard(Transform* parent, const std::string& name, float titleSize, float bodySize);
    static void Fill(CardView& view, const AdCard& card);

    AdTexts texts_;
    Ref<GameObject> root_;
    Ref<Canvas> canvas_;
    Ref<GameObject> fullScreen_;
    CardView fullCard_;
    Ref<GameObject> action_;
    Ref<Text> countdown_;
    Ref<GameObject> banner_;
    CardView bannerCard_;
    std::vector<CardView> placedViews_;
    uint64_t shownVersion_ = UINT64_MAX;
    int shownSeconds_ = -1;
};
