/*
 * Turns the mediator's current state into UI objects. Sync drives everything: it builds the object
 * tree once there is something to show, then redraws the full-screen card and the banner only when
 * the mediator's version differs from the last one drawn. Native and icon cards are placed again
 * on each call, because their panels can move without the version changing. State flows from the
 * mediator to the objects, and presses go back through a mediator looked up at click time. The
 * Show and Place steps use objects that Build creates, so Build has to come first.
 */
#include "engine/services/AdOverlay.h"

#include <algorithm>
#include <cmath>

#include "engine/services/LocalAdMediator.h"
#include "engine/services/ServicesSystem.h"
#include "engine/ui/UIEventSystem.h"
#include "platform/Application.h"
#include "platform/UI.h"

namespace {
RectTransform* Place(GameObject* go, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 position,
                    Vector2 size) {
    auto* r = go->AddComponent<RectTransform>();
    r->anchorMin = anchorMin;
    r->anchorMax = anchorMax;
    r->pivot = pivot;
    r->anchoredPosition = position;
    r->sizeDelta = size;
    return r;
}

GameObject* Child(Transform* parent, const char* name) { return GameObject::Create(name, parent); }

Text* Label(GameObject* go, float size, TextAnchor alignment, Color color) {
    auto* t = go->AddComponent<Text>();
    t->fontSize = (int)size;
    t->alignment = alignment;
    t->color = color;
    // Captions let the pointer through, so a press on a button's text reaches the button's image
    // beneath it.
    t->raycastTarget = false;
    return t;
}

// Clicks go through the system each time: the overlay's objects may outlive a mediator.
LocalAdMediator* Mediator() { return ServicesSystem::Get().ads(); }

Button* MakeButton(Transform* parent, const char* name, Vector2 anchor, Vector2 position, Vector2 size, Color fill,
                   const std::string& caption, float captionSize) {
    GameObject* go = Child(parent, name);
    Place(go, anchor, anchor, {0.5f, 0.5f}, position, size);
    go->AddComponent<Image>()->color = fill;
    auto* button = go->AddComponent<Button>();
    GameObject* label = Child(go->transform(), "Label");
    Place(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    Label(label, captionSize, TextAnchor::MiddleCenter, Color::white())->text = caption;
    return button;
}
}  // namespace

// Leaves the new card's own rect unset: each caller sizes and anchors it afterwards. Inside, the
// title takes the upper half and the body the lower half, both by anchors, so they follow whatever
// size the caller gives. The badge text is read from texts_ here and not touched by Fill.
AdOverlay::CardView AdOverlay::MakeCard(Transform* parent, const std::string& name, float titleSize, float bodySize) {
    CardView v;
    GameObject* go = GameObject::Create(name, parent);
    go->AddComponent<RectTransform>();
    v.object = go;
    v.background = go->AddComponent<Image>();
    GameObject* badge = Child(go->transform(), "Badge");
    Place(badge, {0, 1}, {0, 1}, {0, 1}, {8, -4}, {60, 28});
    Label(badge, 18, TextAnchor::UpperLeft, Color(1, 1, 1, 0.7f))->text = texts_.badge;
    GameObject* title = Child(go->transform(), "Title");
    Place(title, {0, 0.5f}, {1, 1}, {0.5f, 1}, {0, -6}, {-24, 0});
    v.title = Label(title, titleSize, TextAnchor::MiddleCenter, Color::white());
    GameObject* body = Child(go->transform(), "Body");
    Place(body, {0, 0}, {1, 0.5f}, {0.5f, 0}, {0, 6}, {-24, 0});
    v.body = Label(body, bodySize, TextAnchor::MiddleCenter, Color(0.9f, 0.92f, 0.95f, 1));
    return v;
}

void AdOverlay::Fill(CardView& view, const AdCard& card) {
    if (view.background) view.background->color = card.background;
    if (view.title) {
        view.title->text = card.title;
        view.title->color = card.accent;
    }
    if (view.body) view.body->text = card.body;
}

void AdOverlay::Build(const AdTexts& texts) {
    // Copied before any object is made, because MakeCard and the buttons below read their words
    // from texts_.
    texts_ = texts;
    GameObject* root = GameObject::Create("AdOverlay");
    root->AddComponent<RectTransform>();
    Canvas* canvas = root->AddComponent<Canvas>();
    canvas->sortOrder = kSortOrder;
    Object::DontDestroyOnLoad(root);
    root_ = root;
    canvas_ = canvas;

    // Full screen: a dimmed backdrop that takes every press, the card, its action and close.
    GameObject* full = Child(root->transform(), "FullScreen");
    Place(full, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    full->AddComponent<Image>()->color = Color(0, 0, 0, 0.85f);
    fullScreen_ = full;
    fullCard_ = MakeCard(full->transform(), "Card", 54, 30);
    if (auto* r = fullCard_.object->GetComponent<RectTransform>()) r->sizeDelta = {820, 460};
    // The body sits above the action button and the countdown, which take the card's foot.
    if (fullCard_.body)
        if (auto* r = fullCard_.body->gameObject()->GetComponent<RectTransform>()) {
            // The body's area is the lower half of a 460-high card, 230 units. Raised by 124 and
            // shortened by 124, it spans 124 to 230. The action button is 76 high around 70, so it
            // ends at 108 and stays clear of the text.
            r->anchoredPosition = {0, 124};
            r->sizeDelta = {-24, -124};
        }
    Transform* card = fullCard_.object->transform();
    Button* action = MakeButton(card, "Action", {0.5f, 0}, {0, 70}, {320, 76}, Color(0.2f, 0.55f, 0.3f, 1),
                                texts_.action, 30);
    action->onClick.AddListener([] {
        if (LocalAdMediator* m = Mediator()) m->ClickFullScreen();
    });
    action_ = action->gameObject();
    GameObject* countdown = Child(card, "Countdown");
    // Shares its spot with the action button. That works because ShowFullScreen turns on the
    // button only for interstitials and the countdown only for rewarded videos.
    Place(countdown, {0.5f, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 70}, {600, 60});
    countdown_ = Label(countdown, 30, TextAnchor::MiddleCenter, Color::white());
    Button* close =
        MakeButton(card, "Close", {1, 1}, {-36, -36}, {56, 56}, Color(0.15f, 0.15f, 0.15f, 0.9f), texts_.close, 30);
    close->onClick.AddListener([] {
        if (LocalAdMediator* m = Mediator()) m->CloseFullScreen();
    });
    full->SetActive(false);

    GameObject* banner = Child(root->transform(), "Banner");
    Place(banner, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 0}, {728, 90});
    banner_ = banner;
    bannerCard_ = MakeCard(banner->transform(), "Card", 28, 20);
    if (auto* r = bannerCard_.object->GetComponent<RectTransform>()) r->StretchToParent();
    banner->SetActive(false);
}

void AdOverlay::ShowFullScreen(LocalAdMediator& ads) {
    const auto& shown = ads.fullScreen();
    fullScreen_->SetActive(shown.has_value());
    // With no ad the old card's contents stay in the hidden objects; the next ad overwrites them
    // through Fill.
    if (!shown) return;
    Fill(fullCard_, shown->card);
    const bool rewarded = shown->kind == AdKind::RewardedVideo;
    if (action_) action_->SetActive(!rewarded && !shown->card.url.empty());
    if (countdown_) countdown_->gameObject()->SetActive(rewarded);
    // The seconds left are never negative, so -1 matches no real value and forces Sync to write
    // the countdown text for the new ad.
    shownSeconds_ = -1;
}

void AdOverlay::ShowBanner(LocalAdMediator& ads) {
    banner_->SetActive(ads.banner().has_value());
    if (ads.banner()) Fill(bannerCard_, ads.banner()->second);
}

// True when something of the game's canvases that takes the pointer lies over the middle of
// the panel: a dialog's dimmer, say. The overlay draws above every game canvas, so an ad left
// up there would float over the dialog.
bool AdOverlay::Covered(const GameObject* panel, Vector2 centre) const {
    // Only this one point is tested, so something lying over just a corner of the panel leaves the
    // ad up.
    const ui::UIElement* e = ui::HitTest(ui::CurrentFrame(), centre, canvas_.get());
    if (!e || !e->graphic) return false;
    const GameObject* hit = e->graphic->gameObject();
    // The panel's own graphics and those of its children are expected under the pointer and do not
    // count as cover.
    return hit != panel && !hit->transform()->IsChildOf(panel->transform());
}

// Native and icon ads follow their panels every frame: a panel may move or scale.
void AdOverlay::PlaceAds(LocalAdMediator& ads) {
    const auto& placed = ads.placed();
    // Views are a pool matched to ads by index: it grows to the largest number placed at once, and
    // spare views are hidden rather than destroyed. When an entry is removed, later ads shift to
    // other views, which is why name, position and card are written again on each pass.
    while (placedViews_.size() < placed.size()) {
        CardView v = MakeCard(root_->transform(), "Placed", 26, 18);
        if (auto* r = v.object->GetComponent<RectTransform>()) {
            // Anchoring and pivoting at the bottom-left corner makes anchoredPosition the card's
            // own corner, so the panel's screen x and y can be used directly once scaled.
            r->anchorMin = r->anchorMax = r->pivot = Vector2(0, 0);
        }
        placedViews_.push_back(v);
    }
    // Converts screen pixels to canvas units: at scale 2, a panel 200 pixels wide at x 100 gives a
    // card 100 units wide at x 50. The lower bound keeps the divisions below from dividing by
    // zero.
    const float scale = canvas_ ? std::max(canvas_->effectiveScale(), 1e-6f) : 1.0f;
    for (size_t i = 0; i < placedViews_.size(); ++i) {
        CardView& v = placedViews_[i];
        if (!v.object) continue;
        if (i >= placed.size() || !placed[i].target) {
            v.object->SetActive(false);
            continue;
        }
        const PlacedAd& ad = placed[i];
        v.object->SetName(std::string(ad.kind == AdKind::Native ? "Native_" : "Icon_") + std::to_string(ad.id));
        auto* targetRect = ad.target->GetComponent<RectTransform>();
        Rect screen = targetRect ? targetRect->screenRect() : Rect{0, 0, 0, 0};
        if (auto* r = v.object->GetComponent<RectTransform>()) {
            r->anchoredPosition = Vector2(screen.x / scale, screen.y / scale);
            r->sizeDelta = Vector2(screen.width / scale, screen.height / scale);
        }
        // A panel that is hidden, or covered by a dialog, takes its ad with it.
        const bool shown = ad.target->activeInHierarchy();
        v.object->SetActive(shown && !Covered(ad.target.get(), Vector2(screen.x + screen.width * 0.5f,
                                                                         screen.y + screen.height * 0.5f)));
        Fill(v, ad.card);
        if (v.body) v.body->gameObject()->SetActive(ad.kind == AdKind::Native);
        // Has to follow Fill, since the fit compares and measures the title text that Fill has
        // just written.
        if (ad.kind == AdKind::Icon) FitIconTitle(v, Vector2(screen.width / scale, screen.height / scale));
    }
}

void AdOverlay::FitIconTitle(CardView& v, Vector2 size) {
    Text* title = v.title.get();
    // The size search runs again only when the panel's size or the title has changed; otherwise
    // the last fit stands.
    if (!title || (size == v.fittedSize && title->text == v.fittedTitle)) return;
    v.fittedSize = size;
    v.fittedTitle = title->text;
    constexpr float kBadgeRoom = 16, kLargest = 26, kSmallest = 10;
    if (auto* r = title->gameObject()->GetComponent<RectTransform>()) {
        r->anchorMin = Vector2(0, 0);
        r->anchorMax = Vector2(1, 1);
        r->pivot = Vector2(0.5f, 0.5f);
        // Moving the title down 8 while making it 20 shorter than the panel leaves 18 units above
        // for the badge and 2 below.
        r->anchoredPosition = Vector2(0, -kBadgeRoom / 2);
        r->sizeDelta = Vector2(-12, -kBadgeRoom - 4);
    }
    const float room = std::max(size.y - kBadgeRoom - 4, 1.0f);
    // Tries sizes from 26 down to 10 and keeps the first whose text fits the height: a panel 90
    // high leaves room for 70. If none fits, the title stays at 10.
    for (float f = kLargest; f >= kSmallest; f -= 1) {
        title->fontSize = (int)f;
        if (title->preferredHeight() <= room) break;
    }
}

void AdOverlay::Sync(LocalAdMediator& ads) {
    const bool anything = ads.fullScreen() || ads.banner() || !ads.placed().empty();
    if (!root_) {
        // No objects are created until there is an ad to draw.
        if (!anything) return;
        // The objects were destroyed (a test emptied the world): start over.
        placedViews_.clear();
        // The mediator's version counts up from 0, so this value differs from it and makes the
        // check below redraw the new objects.
        shownVersion_ = UINT64_MAX;
        Build(ads.config().texts);
    }
    if (ads.version() != shownVersion_) {
        shownVersion_ = ads.version();
        ShowFullScreen(ads);
        ShowBanner(ads);
    }
    PlaceAds(ads);
    if (ads.fullScreen() && ads.fullScreen()->kind == AdKind::RewardedVideo && countdown_) {
        // Rounding up shows 5 while 4.2 seconds remain, and 0 only once the time has run out.
        int seconds = (int)std::ceil(ads.RewardedSecondsLeft());
        if (seconds != shownSeconds_) {
            shownSeconds_ = seconds;
            countdown_->text = texts_.Countdown(seconds);
        }
    }
}
