// The screens that show the banner ad along the bottom edge keep what is theirs clear of it, in a
// desktop window and on wide phone screens: no control, text or card lies under the banner or
// past an edge of the screen. Full-screen backdrops (dimmers, the loading screen) lie under
// the whole banner by design and are not counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/UI.h"
#include "services/Zarn_AdsManager.h"
#include "support/GameTest.h"

namespace {

struct ScreenSize {
    int width, height;
};
// A desktop window and two phone shapes in landscape (16:9 and the taller 19.5:9).
const ScreenSize kScreens[] = {{1280, 720}, {1920, 1080}, {2340, 1080}};

struct Screen {
    const char* scene;
    bool bannerOnBareScreen;          // the banner shows with no panel up
    std::vector<const char*> panels;  // shown one at a time (paths under Canvas), each with the banner
};

bool Overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
bool Encloses(const Rect& outer, const Rect& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.width >= inner.x + inner.width &&
           outer.y + outer.height >= inner.y + inner.height;
}
std::string Describe(const Rect& r) {
    return "(" + std::to_string((int)r.x) + ", " + std::to_string((int)r.y) + ", " + std::to_string((int)r.width) +
           " x " + std::to_string((int)r.height) + ")";
}

std::string PathOf(Transform* t) {
    std::string path = t->name();
    for (Transform* p = t->parent(); p; p = p->parent()) path = p->name() + "/" + path;
    return path;
}

class BannerClearanceTest : public GameTest {
protected:
    // The banner as the ad overlay shows it, in screen pixels.
    Rect ShowBanner() {
        Zarn_AdsManager::ShowBanner(0, "layout check");
        Step(1);
        for (Transform* t : Object::FindObjectsOfType<Transform>(true))
            if (t->name() == "Banner" && t->parent() && t->parent()->name() == "AdOverlay" &&
                t->gameObject()->activeInHierarchy())
                if (auto* r = t->GetComponent<RectTransform>()) return r->screenRect();
        ADD_FAILURE() << "no banner on display";
        return {};
    }

    static GameObject* Ui(const std::string& path) {
        GameObject* canvas = GameObject::Find("Canvas");
        Transform* t = canvas ? canvas->transform()->Find(path) : nullptr;
        return t ? t->gameObject() : nullptr;
    }

    static bool Below(Transform* t, Transform* root) {
        for (; t; t = t->parent())
            if (t == root) return true;
        return false;
    }

    // Everything drawn or pressed on the screen's canvas (below `root`) that lies under the
    // banner or off the screen.
    std::vector<std::string> Faults(const Rect& banner, const Rect& screen, Transform* root) {
        std::vector<std::string> out;
        auto check = [&](Component* c, const char* what) {
            auto* r = c->gameObject()->GetComponent<RectTransform>();
            if (!r || !c->gameObject()->activeInHierarchy() || !Below(c->transform(), root)) return;
            const Rect box = r->screenRect();
            if (box.width <= 0 || box.height <= 0 || Encloses(box, banner)) return;
            if (Overlaps(box, banner)) out.push_back(std::string(what) + " " + PathOf(c->transform()) + " " + Describe(box) +
                                                     " lies under the banner " + Describe(banner));
            else if (!Encloses(screen, box))
                out.push_back(std::string(what) + " " + PathOf(c->transform()) + " " + Describe(box) +
                              " reaches past the screen");
        };
        for (PointerTarget* p : Object::FindObjectsOfType<PointerTarget>())
            if (p->enabled()) check(p, "control");
        for (Text* t : Object::FindObjectsOfType<Text>())
            if (t->enabled() && !t->text.empty()) check(t, "text");
        for (Image* i : Object::FindObjectsOfType<Image>())
            if (i->enabled() && i->color.a > 0) check(i, "picture");
        return out;
    }

    void CheckScreen(const Screen& s) {
        for (const ScreenSize& size : kScreens) {
            SCOPED_TRACE(std::string(s.scene) + " at " + std::to_string(size.width) + "x" + std::to_string(size.height));
            SetScreenSize(size.width, size.height);
            DestroyAll();
            ASSERT_TRUE(LoadScene(s.scene));
            Step(2);
            const Rect banner = ShowBanner();
            const Rect screen{0, 0, (float)size.width, (float)size.height};
            std::vector<GameObject*> panels;
            for (const char* path : s.panels) {
                GameObject* panel = Ui(path);
                ASSERT_NE(panel, nullptr) << path;
                panels.push_back(panel);
            }
            for (GameObject* p : panels) p->SetActive(false);
            Step(1);
            if (s.bannerOnBareScreen)
                for (const std::string& f : Faults(banner, screen, GameObject::Find("Canvas")->transform()))
                    ADD_FAILURE() << "on the bare screen: " << f;
            for (size_t i = 0; i < panels.size(); ++i) {
                panels[i]->SetActive(true);
                Step(1);
                for (const std::string& f : Faults(banner, screen, panels[i]->transform()))
                    ADD_FAILURE() << "on " << s.panels[i] << ": " << f;
                panels[i]->SetActive(false);
            }
        }
    }
};

TEST_F(BannerClearanceTest, MainMenuAndItsPanels) {
    CheckScreen({"MainMenu", true, {"AvatarPanel", "Settings", "HelpScreen", "ExitDialogue", "ResetConfirm"}});
}

TEST_F(BannerClearanceTest, LoadingScreenOfTheLevelSelection) {
    CheckScreen({"LevelSelection", false, {"LoadingScreen"}});
}

TEST_F(BannerClearanceTest, MissionControlsAndPanels) {
    CheckScreen({"GamePlay", true,
                 {"Controls/HoldBreathButton", "Controls/ZoomSlider", "Tutorial", "PauseMenu", "HelpScreen", "GameExit", "LevelComplete", "FinalComplete", "LevelFailed",
                  "SettingsPanel", "InstructionPanel"}});
}

}  // namespace
