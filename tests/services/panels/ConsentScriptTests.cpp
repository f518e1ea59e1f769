// The consent dialog: each answer reaches the ad service as it is, and only a yes is kept.
#include <gtest/gtest.h>

#include "core/PrefsKeys.h"
#include "platform/Application.h"
#include "platform/Prefs.h"
#include "services/panels/ConsentScript.h"
#include "services/panels/PanelsTestSupport.h"

namespace {

class ConsentScriptTest : public GameTest {
protected:
    // Runs one frame, so the script has already chosen between asking and moving on when this
    // returns. After a kept yes the run is in the next scene by then, so the returned pointer is
    // for tests where the dialog came up.
    ConsentScript* MakeConsent() {
        GameObject* root = GameObject::Create("Consent");
        GameObject* d = GameObject::Create("Dialog", root->transform());
        d->SetActive(false);
        dialog = d;
        GameObject::Create("Other", root->transform());
        auto* consent = root->AddComponent<ConsentScript>();
        consent->PrivacyPolicyLink = "https://example.org/privacy";
        consent->TermConditionsLink = "https://example.org/terms";
        consent->SplashScreen = "SplashScreen";
        Step();
        return consent;
    }
    RecordingMediator mediator;
    Ref<GameObject> dialog;  // gone with the scene once the run moves on
};

TEST_F(ConsentScriptTest, EachAnswerReachesTheAdsAsItIs) {
    const struct {
        const char* what;
        void (ConsentScript::*answer)();
        const char* initialize;
        bool kept;
    } cases[] = {
        {"yes", &ConsentScript::Yes, "initialize granted", true},
        {"no", &ConsentScript::No, "initialize refused", false},
        {"dismissed", &ConsentScript::Dismiss, "initialize unknown", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A yes kept by the first case would skip the dialog in the two after it.
        Prefs::DeleteAll();
        Installed<RecordingMediator, AdMediator> install(&mediator);
        // The mediator outlives the loop body, so an earlier case's call would spoil the exact
        // comparison below.
        mediator.calls.clear();
        // The case before ended in SplashScreen; without this the last check would hold even if
        // the answer led nowhere.
        LoadScene("Sample");
        ConsentScript* consent = MakeConsent();
        EXPECT_TRUE(dialog->activeSelf()) << "a first launch asks";
        EXPECT_TRUE(mediator.calls.empty()) << "no ads before an answer";
        (consent->*c.answer)();
        (consent->*c.answer)();  // a second press changes nothing
        // One entry for two presses: the list is compared whole, so a second initialize would fail
        // here.
        EXPECT_EQ(mediator.calls, std::vector<std::string>{c.initialize});
        // Read before the flush, because the scene changes there and takes the dialog with it.
        EXPECT_FALSE(dialog->activeSelf());
        EXPECT_EQ(Prefs::HasKey(PrefsKeys::IsFirsttime), c.kept);
        if (c.kept) EXPECT_EQ(Prefs::GetInt(PrefsKeys::IsFirsttime), 1);
        FlushEndOfFrame();
        EXPECT_EQ(ActiveScene(), "SplashScreen");
    }
}

TEST_F(ConsentScriptTest, AKeptYesGoesStraightOn) {
    Installed<RecordingMediator, AdMediator> install(&mediator);
    // Stored before the component exists, since its first frame acts on the kept answer.
    Prefs::SetInt(PrefsKeys::IsFirsttime, 1);
    MakeConsent();
    EXPECT_EQ(ActiveScene(), "SplashScreen") << "gone on within the first frame, the dialog never shown";
    EXPECT_EQ(mediator.calls, std::vector<std::string>{"initialize granted"});
}

TEST_F(ConsentScriptTest, TheBackKeyDismisses) {
    Installed<RecordingMediator, AdMediator> install(&mediator);
    MakeConsent();
    // Queued here and seen by the script in the frame that Step runs.
    KeyDown(KeyCode::Escape);
    Step();
    KeyUp(KeyCode::Escape);
    EXPECT_EQ(mediator.calls, std::vector<std::string>{"initialize unknown"});
    EXPECT_FALSE(Prefs::HasKey(PrefsKeys::IsFirsttime));
}

TEST_F(ConsentScriptTest, TheLinksOpenTheirAddresses) {
    ConsentScript* consent = MakeConsent();
    consent->openPrivacyPolicy();
    ASSERT_FALSE(Application::openedURLs().empty());
    EXPECT_EQ(Application::openedURLs().back(), "https://example.org/privacy");
    consent->openTermPolicy();
    EXPECT_EQ(Application::openedURLs().back(), "https://example.org/terms");
    consent->TermConditionsLink.clear();
    // openedURLs keeps growing, so an unchanged size shows that an empty address opens nothing.
    const size_t opened = Application::openedURLs().size();
    consent->openTermPolicy();
    EXPECT_EQ(Application::openedURLs().size(), opened);
    EXPECT_TRUE(Logged("no address set for the terms and conditions", LogLevel::Warning));
}

}  // namespace
