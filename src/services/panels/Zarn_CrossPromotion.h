// Rotating tiles that promote other games of a publisher label: every RepeatRate seconds
// the next game of the label's list, as a banner (icon and name) or a frame (icon only); a
// press on the tile opens the game's store page. Each component shows its own label's games;
// a label's list is read once per process, whichever component asks first.
#pragma once
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/UI.h"
#include "services/panels/PromoGames.h"

/// A promotion panel for the games of one publisher label.
class Zarn_CrossPromotion : public Behaviour {
public:
    bool EnabePromotion = true;                 ///< promotion on or off for this component
    Developers Developr = Developers::ZarnStudio;  ///< whose games to promote
    Promo PromoType = Promo::Banner;            ///< tile layout
    float RepeatRate = 5.0f;                    ///< seconds between tiles
    Ref<GameObject> PromotionPanel;             ///< the whole promotion
    Ref<GameObject> BannerPanel;                ///< the banner layout
    Ref<GameObject> FramePanel;                 ///< the frame layout
    Ref<Image> Icon_banner;                     ///< icon of the banner layout
    Ref<Image> Icon_frame;                      ///< icon of the frame layout
    Ref<Text> Name_banner;                      ///< game name of the banner layout
    std::string promoLink;                      ///< store address of the tile on display (empty before the first)
    std::string promoName;                      ///< name of the tile on display
    int index = 0;                              ///< next game to show

    /// Reads the list if needed; shows the layout and starts the rotation, or hides the panel.
    void Start() override;
    /// Shows game index and moves index on, back to 0 after the last.
    void RepeatPromo();
    /// Opens the store page of the tile on display.
    void OpenPromoGame();
    /// Reads this component's label's list (once per process per label).
    void GetGames();
    /// The games this component shows.
    const std::vector<Games>& PromoGames() const;
    /// Designer fields and the bindable steps.
    static void Reflect(Reflector<Zarn_CrossPromotion>& r);

private:
    void HidePromotion();
};
