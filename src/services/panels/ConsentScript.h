// The first-launch ad-consent dialog. The player's answer goes to the ad service as it is:
// yes (kept, so later launches go straight on), no or no answer at all (kept nowhere, so the
// next launch asks again). Then the run moves on to the splash.
#pragma once
#include <string>

#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Services.h"

/// Asks for ad consent once, starts the ads and leads on to the splash scene.
class ConsentScript : public Behaviour {
public:
    std::string PrivacyPolicyLink;           ///< web address of the privacy policy
    std::string TermConditionsLink;          ///< web address of the terms and conditions
    std::string SplashScreen = "SplashScreen";  ///< scene loaded after the answer
    Ref<GameObject> dialog;                  ///< the dialog: the object's first child, found at start

    /// Goes straight on when consent was given before; shows the dialog otherwise.
    void Start() override;
    /// The back key dismisses the dialog: no answer.
    void Update() override;
    /// Consent given: kept for later launches.
    void Yes();
    /// Consent refused: nothing kept, the dialog asks again next launch.
    void No();
    /// The dialog closed without an answer: nothing kept, the ads start without consent.
    void Dismiss();
    /// Opens the privacy policy.
    void openPrivacyPolicy();
    /// Opens the terms and conditions.
    void openTermPolicy();
    /// Designer fields and the dialog's buttons.
    static void Reflect(Reflector<ConsentScript>& r);

private:
    void GoOn(AdConsent consent);
    static void Open(const std::string& link, const char* what);
    bool asking_ = false;
    bool answered_ = false;
};
