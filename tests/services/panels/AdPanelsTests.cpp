// Native and icon ad panels: an ad while shown, gone when hidden or destroyed, and nothing
// at all without an ad service.
#include <gtest/gtest.h>

#include <functional>

#include "services/panels/IconAdPanel.h"
#include "services/panels/NativeAdPanel.h"
#include "services/panels/PanelsTestSupport.h"

namespace {

class AdPanelsTest : public GameTest {
protected:
    RecordingMediator mediator;
};

struct Kind {
    const char* what;
    std::function<Behaviour*(GameObject*, int)> add;
    std::function<void(Behaviour*)> remove;  // the bindable removal
    std::string shown, hidden;               // the calls for placement 8
};

std::vector<Kind> Kinds() {
    return {
        {"native", [](GameObject* o, int id) -> Behaviour* {
             auto* p = o->AddComponent<NativeAdPanel>();
             p->sceneIndex = id;
             return p;
         },
         [](Behaviour* b) { static_cast<NativeAdPanel*>(b)->OnDisableAD(); }, "native 8", "hide native 8"},
        {"icon", [](GameObject* o, int id) -> Behaviour* {
             auto* p = o->AddComponent<IconAdPanel>();
             p->sceneIndex = id;
             return p;
         },
         [](Behaviour* b) { static_cast<IconAdPanel*>(b)->OnDisableAd(); }, "icon 8", "destroy icon 8"},
    };
}

// Shown while the panel is, removed once when it hides, shown again when it comes back; the
// bindable removal and the destruction take down only what is up.
TEST_F(AdPanelsTest, TheAdFollowsThePanel) {
    Installed<RecordingMediator, AdMediator> install(&mediator);
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.what);
        mediator.calls.clear();
        GameObject* panel = GameObject::Create("Panel");
        panel->SetActive(false);
        Behaviour* p = k.add(panel, 8);
        EXPECT_TRUE(mediator.calls.empty()) << "nothing while the panel is hidden";
        panel->SetActive(true);
        EXPECT_EQ(mediator.calls, std::vector<std::string>{k.shown});
        panel->SetActive(false);
        panel->SetActive(true);
        EXPECT_EQ(mediator.calls, (std::vector<std::string>{k.shown, k.hidden, k.shown}));
        k.remove(p);
        k.remove(p);
        Object::Destroy(panel);
        FlushEndOfFrame();
        EXPECT_EQ(mediator.calls, (std::vector<std::string>{k.shown, k.hidden, k.shown, k.hidden}));
    }
}

// Enabled with no ad service: nothing shown, nothing asked when it goes, even if a service
// has come up meanwhile.
TEST_F(AdPanelsTest, WithoutAnAdServiceAPanelDoesNothing) {
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.what);
        GameObject* panel = GameObject::Create("Panel");
        {
            Installed<AdMediator, AdMediator> none(nullptr);
            LogRecorder log;
            k.add(panel, 8);
            Step();
            EXPECT_TRUE(log.lines().empty()) << log.Dump();
        }
        Installed<RecordingMediator, AdMediator> install(&mediator);
        mediator.calls.clear();
        Object::Destroy(panel);
        FlushEndOfFrame();
        EXPECT_TRUE(mediator.calls.empty());
    }
}

}  // namespace
