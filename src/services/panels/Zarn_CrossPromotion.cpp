/*
 * Rotates promotion tiles drawn from a catalogue that the whole process shares. Start decides
 * whether there is anything to promote, then sets a repeating timer that runs RepeatPromo by name.
 * Each tick fills the widgets of the chosen layout, stores the store address for OpenPromoGame and
 * moves index on, so a press opens the tile last drawn. HidePromotion is the shared way out when
 * promotion is off or the list is empty.
 */
#include "services/panels/Zarn_CrossPromotion.h"

#include "platform/Application.h"
#include "platform/Debug.h"
#include "services/StoreAddress.h"

LONGSHOT_COMPONENT(Zarn_CrossPromotion)

namespace {
// The timer is started and cancelled by this name, which Reflect also binds to the method, so the
// two must stay the same.
constexpr const char* kRotate = "RepeatPromo";
constexpr float kFirstTileDelay = 1.0f;
constexpr float kDefaultRepeatRate = 5.0f;

void SetShown(const Ref<GameObject>& panel, bool on) {
    if (panel) panel->SetActive(on);
}
}  // namespace

void Zarn_CrossPromotion::Reflect(Reflector<Zarn_CrossPromotion>& r) {
    using C = Zarn_CrossPromotion;
    r.field("EnabePromotion", &C::EnabePromotion)
        .field("Developr", &C::Developr)
        .field("PromoType", &C::PromoType)
        .field("RepeatRate", &C::RepeatRate)
        .above(0)
        .unit("s")
        .field("PromotionPanel", &C::PromotionPanel)
        .field("BannerPanel", &C::BannerPanel)
        .field("FramePanel", &C::FramePanel)
        .field("Icon_banner", &C::Icon_banner)
        .field("Icon_frame", &C::Icon_frame)
        .field("Name_banner", &C::Name_banner)
        .method("OpenPromoGame", &C::OpenPromoGame)
        .method("RepeatPromo", &C::RepeatPromo)
        .method("GetGames", &C::GetGames);
}

const std::vector<Games>& Zarn_CrossPromotion::PromoGames() const { return PromoCatalogue::GamesOf(Developr); }

void Zarn_CrossPromotion::GetGames() { PromoCatalogue::GamesOf(Developr); }

void Zarn_CrossPromotion::HidePromotion() {
    SetShown(PromotionPanel, false);
    CancelInvoke(kRotate);
}

void Zarn_CrossPromotion::Start() {
    if (!PromoCatalogue::IsLoaded(Developr)) GetGames();
    if (!EnabePromotion || PromoGames().empty()) {
        HidePromotion();
        return;
    }
    float rate = RepeatRate;
    // The negated test also catches NaN, which compares false with everything, so it takes the
    // default rate too.
    if (!(rate > 0)) {
        Debug::LogError("Zarn_CrossPromotion: RepeatRate must be above 0 (is " + std::to_string(rate) + "); using " +
                        std::to_string(kDefaultRepeatRate));
        rate = kDefaultRepeatRate;
    }
    InvokeRepeating(kRotate, kFirstTileDelay, rate);
    SetShown(PromotionPanel, true);
    const bool banner = PromoType == Promo::Banner;
    SetShown(BannerPanel, banner);
    SetShown(FramePanel, !banner);
}

void Zarn_CrossPromotion::RepeatPromo() {
    const std::vector<Games>& games = PromoGames();
    if (games.empty()) {
        HidePromotion();
        return;
    }
    // index is a public field and can hold any value; one outside the list restarts at the first
    // game.
    if (index < 0 || index >= (int)games.size()) index = 0;
    const Games& game = games[(size_t)index];
    if (PromoType == Promo::Banner) {
        if (Icon_banner) Icon_banner->sprite = game.Icon;
        promoName = game.Name;
        if (Name_banner) Name_banner->text = game.Name;
    } else if (PromoType == Promo::Frame) {
        if (Icon_frame) Icon_frame->sprite = game.Icon;
        promoName = game.Name;
    }
    promoLink = StoreAddress::DetailsURL(game.BundleID);
    // With three games, index 2 becomes (2 + 1) % 3 = 0; the empty check above keeps the divisor
    // above zero.
    index = (index + 1) % (int)games.size();
}

void Zarn_CrossPromotion::OpenPromoGame() {
    if (promoLink.empty()) return;  // before the first tile there is nothing to open
    Application::OpenURL(promoLink);
}
