// The high-contrast target markers: the shipped targets' arrows wear blue and yellow while the
// option is chosen, each copy its own, and go back to red and orange when it is not.
#include <gtest/gtest.h>

#include <string>

#include "core/PrefsKeys.h"
#include "platform/Object.h"
#include "platform/Prefs.h"
#include "platform/Render.h"
#include "support/GameTest.h"
#include "town/MarkerPalette.h"

namespace {

class Markers : public GameTest {
protected:
    void Load(const char* prefab) {
        LoadSceneText(std::string(R"({"objects": [{"prefab": ")") + prefab + R"(", "name": "One", "position": [-1.5, 0, 0]},
            {"prefab": ")" + prefab + R"(", "name": "Two", "position": [1.5, 0, 0]}]})");
        Step(1);
    }
    std::string Wears(const char* who, const char* part) {
        GameObject* go = GameObject::Find(std::string(who) + "/Arrow/" + part);
        if (!go) return "(no " + std::string(part) + ")";
        auto m = go->GetComponent<MeshRenderer>()->material();
        return m ? m->name : "(none)";
    }
};

TEST_F(Markers, EachTargetsArrowFollowsTheOption) {
    for (const char* prefab : {"target_a", "target_b"}) {
        SCOPED_TRACE(prefab);
        DestroyAll();
        Prefs::SetInt(PrefsKeys::SafeMarkers, 1);
        Load(prefab);
        for (const char* who : {"One", "Two"}) {
            EXPECT_EQ(Wears(who, "Arrow_Head"), "town_marker_safe") << who;
            EXPECT_EQ(Wears(who, "Arrow_Shaft"), "town_marker_shaft_safe") << who;
        }
        // Switched off in the mission's settings panel: the designed look comes back.
        Prefs::SetInt(PrefsKeys::SafeMarkers, 0);
        Step(1);
        for (const char* who : {"One", "Two"}) {
            EXPECT_EQ(Wears(who, "Arrow_Head"), "town_marker") << who;
            EXPECT_EQ(Wears(who, "Arrow_Shaft"), "town_marker_shaft") << who;
        }
        Prefs::SetInt(PrefsKeys::SafeMarkers, 1);
        Step(1);
        EXPECT_EQ(Wears("Two", "Arrow_Head"), "town_marker_safe");
    }
}

TEST_F(Markers, TheDesignedLookStaysWithoutTheOption) {
    Load("target_a");
    EXPECT_EQ(Wears("One", "Arrow_Head"), "town_marker");
    EXPECT_FALSE(GameObject::Find("One/Arrow")->GetComponent<MarkerPalette>()->safe());
}

// Lists of different lengths: the parts with both change, the error says so once.
TEST_F(Markers, UnevenListsChangeOnlyThePartsWithBoth) {
    Prefs::SetInt(PrefsKeys::SafeMarkers, 1);
    LoadSceneText(R"({"objects": [{"name": "Arrow", "components": [{"type": "MarkerPalette", "fields": {
            "Renderers": ["#head/MeshRenderer", "#shaft/MeshRenderer"],
            "SafeMaterials": [{"name": "blue", "color": "#1446f0"}]}}],
        "children": [
          {"id": "head", "name": "Head", "components": [{"type": "MeshRenderer", "fields": {"mesh": "cone", "materials": [{"name": "red"}]}}]},
          {"id": "shaft", "name": "Shaft", "components": [{"type": "MeshRenderer", "fields": {"mesh": "cylinder", "materials": [{"name": "orange"}]}}]}]}]})");
    Step(2);
    EXPECT_EQ(GameObject::Find("Arrow/Head")->GetComponent<MeshRenderer>()->material()->name, "blue");
    EXPECT_EQ(GameObject::Find("Arrow/Shaft")->GetComponent<MeshRenderer>()->material()->name, "orange");
    EXPECT_EQ(logs.Count(LogLevel::Error, "MarkerPalette on 'Arrow': 2 Renderers but 1 SafeMaterials"), 1);
}

}  // namespace
