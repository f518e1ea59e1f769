/*
 * Settles the ad consent, starts the ads with it and loads the next scene. Start either finds
 * stored consent and goes on at once, or shows the dialog and waits for a button or the back key.
 * Each way out ends in GoOn, which accepts the first answer only, initialises the ads, hides the
 * dialog and loads the scene. Only Yes writes to the preferences, so the other answers leave the
 * question open for the next launch.
 */
#include "services/panels/ConsentScript.h"

#include "core/PrefsKeys.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/Input.h"
#include "platform/Prefs.h"
#include "platform/SceneManager.h"
#include "services/Zarn_AdsManager.h"

LONGSHOT_COMPONENT(ConsentScript)

namespace {
constexpr const char* kDefaultSplash = "SplashScreen";
}  // namespace

void ConsentScript::Reflect(Reflector<ConsentScript>& r) {
    r.field("PrivacyPolicyLink", &ConsentScript::PrivacyPolicyLink)
        .field("TermConditionsLink", &ConsentScript::TermConditionsLink)
        .field("SplashScreen", &ConsentScript::SplashScreen)
        .method("Yes", &ConsentScript::Yes)
        .method("No", &ConsentScript::No)
        .method("Dismiss", &ConsentScript::Dismiss)
        .method("openPrivacyPolicy", &ConsentScript::openPrivacyPolicy)
        .method("openTermPolicy", &ConsentScript::openTermPolicy);
}

void ConsentScript::Start() {
    Transform* t = transform();
    dialog = t->childCount() > 0 ? t->GetChild(0)->gameObject() : nullptr;
    // Going by its use here, a nonzero value means that consent was stored; Yes writes 1.
    if (Prefs::GetInt(PrefsKeys::IsFirsttime) != 0) {
        GoOn(AdConsent::Granted);
        return;
    }
    if (!dialog) {
        // Without a dialog there is no one to ask: the run goes on, with no answer given.
        Debug::LogError("ConsentScript: " + gameObject()->name() + " has no child to show as the consent dialog");
        GoOn(AdConsent::Unknown);
        return;
    }
    dialog->SetActive(true);
    // Set only once the dialog is up, so the back key does nothing before that.
    asking_ = true;
}

void ConsentScript::Update() {
    if (asking_ && !answered_ && Input::backPressed()) Dismiss();
}

void ConsentScript::Yes() {
    // GoOn makes the same check, but the preference is written before GoOn is reached. Without
    // this line, a Yes pressed after a No would store consent although the ads were started with a
    // refusal.
    if (answered_) return;
    Prefs::SetInt(PrefsKeys::IsFirsttime, 1);
    Prefs::Save();
    GoOn(AdConsent::Granted);
}

void ConsentScript::No() { GoOn(AdConsent::Refused); }

void ConsentScript::Dismiss() { GoOn(AdConsent::Unknown); }

// One answer per launch: a second press in the same frame changes nothing.
void ConsentScript::GoOn(AdConsent consent) {
    if (answered_) return;
    // Never cleared again in this component, so later presses are ignored while the next scene
    // loads.
    answered_ = true;
    asking_ = false;
    // The ads are initialised before the scene load is requested, so requests from the next scene
    // come after it.
    Zarn_AdsManager::InitializeAds(consent);
    if (dialog) dialog->SetActive(false);
    std::string next = SplashScreen;
    if (next.empty()) {
        Debug::LogError(std::string("ConsentScript: no scene to go on to; loading ") + kDefaultSplash);
        next = kDefaultSplash;
    }
    SceneManager::LoadScene(next);
}

void ConsentScript::Open(const std::string& link, const char* what) {
    // An unset link costs only a warning; the dialog stays open and can still be answered.
    if (link.empty()) {
        Debug::LogWarning(std::string("ConsentScript: no address set for the ") + what);
        return;
    }
    Application::OpenURL(link);
}

void ConsentScript::openPrivacyPolicy() { Open(PrivacyPolicyLink, "privacy policy"); }

void ConsentScript::openTermPolicy() { Open(TermConditionsLink, "terms and conditions"); }
