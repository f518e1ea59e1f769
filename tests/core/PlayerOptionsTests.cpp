// The player's options: how they are kept in the preferences, the settings rows that change
// them, and the text size step as the screens' texts take it.
#include <gtest/gtest.h>

#include <string>

#include "core/OptionsPanel.h"
#include "core/PlayerOptions.h"
#include "core/PrefsKeys.h"
#include "core/TextScaler.h"
#include "platform/Object.h"
#include "platform/Prefs.h"
#include "platform/UI.h"
#include "support/GameTest.h"

namespace {

class Options : public GameTest {};

// Every option goes into its own key and comes back; an untouched store reads as designed.
TEST_F(Options, EachOptionIsKeptUnderItsKey) {
    EXPECT_EQ(PlayerOptions::Load(), PlayerOptions{});
    struct Case {
        const char* key;
        void (*set)(PlayerOptions&);
        int stored;
    };
    const Case cases[] = {
        {PrefsKeys::BreathToggle, [](PlayerOptions& o) { o.breathToggle = true; }, 1},
        {PrefsKeys::LeftHanded, [](PlayerOptions& o) { o.leftHanded = true; }, 1},
        {PrefsKeys::ReducedMotion, [](PlayerOptions& o) { o.reducedMotion = true; }, 1},
        {PrefsKeys::TextSize, [](PlayerOptions& o) { o.textSize = 2; }, 2},
        {PrefsKeys::SafeMarkers, [](PlayerOptions& o) { o.safeMarkers = true; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Prefs::DeleteAll();
        PlayerOptions o;
        c.set(o);
        o.Save();
        EXPECT_EQ(Prefs::GetInt(c.key, -1), c.stored);
        EXPECT_EQ(PlayerOptions::Load(), o);
        // The other keys hold the designed choice, written out too.
        for (const Case& other : cases)
            if (other.key != c.key) EXPECT_EQ(Prefs::GetInt(other.key, -1), 0) << other.key;
    }
}

// A text size step outside the range (an edited preferences file) reads as the nearest step,
// with one warning per stored value however often it is read.
TEST_F(Options, AStoredTextSizeOutOfRangeReadsAsTheNearestStep) {
    struct Case {
        int stored;
        int read;
    };
    for (const Case c : {Case{-4, 0}, Case{1, 1}, Case{9, 2}, Case{1000000, 2}}) {
        SCOPED_TRACE(c.stored);
        logs.Clear();
        Prefs::SetInt(PrefsKeys::TextSize, c.stored);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(PlayerOptions::Load().textSize, c.read);
        const int warnings =
            logs.Count(LogLevel::Warning, "Options: the stored text size step " + std::to_string(c.stored));
        EXPECT_EQ(warnings, c.stored == c.read ? 0 : 1);
    }
    // A step saved from out of range is written within it.
    PlayerOptions o;
    o.textSize = 7;
    o.Save();
    EXPECT_EQ(Prefs::GetInt(PrefsKeys::TextSize), 2);
}

TEST_F(Options, WhatReducedMotionChanges) {
    PlayerOptions full, reduced;
    reduced.reducedMotion = true;
    EXPECT_EQ(full.BobShare(), 1.0f);
    EXPECT_EQ(reduced.BobShare(), 0.0f);
    EXPECT_EQ(full.RecoilShare(), 1.0f);
    EXPECT_FLOAT_EQ(reduced.RecoilShare(), 0.4f);
    // Each slow-motion step runs faster, never past normal time; full motion keeps the ladder.
    struct Case {
        float designed, reduced;
    };
    for (const Case c : {Case{0.03f, 0.075f}, Case{0.2f, 0.5f}, Case{0.4f, 1.0f}, Case{1.0f, 1.0f}}) {
        EXPECT_FLOAT_EQ(full.SlowMotionScale(c.designed), c.designed);
        EXPECT_FLOAT_EQ(reduced.SlowMotionScale(c.designed), c.reduced);
    }
}

// The settings rows: a panel whose buttons stand for the choices of each option.
class Panel : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        std::string rows;
        auto row = [&](const char* name, int count) {
            std::string list = "[";
            for (int i = 0; i < count; ++i) {
                const std::string id = std::string(name) + std::to_string(i);
                rows += R"(, {"id": ")" + id + R"(", "name": ")" + id + R"(", "components": [{"type": "RectTransform"},
                    {"type": "Image"}, {"type": "Button"}]})";
                list += std::string(i ? ", " : "") + "\"#" + id + "/Button\"";
            }
            return list + "]";
        };
        const std::string fields = R"("BreathChoices": )" + row("breath", 2) + R"(, "HandChoices": )" + row("hand", 2) +
                                   R"(, "MotionChoices": )" + row("motion", 2) + R"(, "TextSizeChoices": )" +
                                   row("size", 3) + R"(, "MarkerChoices": )" + row("marker", 2);
        LoadSceneText(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Options", "components": [{"type": "RectTransform"}, {"type": "OptionsPanel", "fields": {)" +
                      fields + R"(}}]})" + rows + "]}]}");
        panel = Object::FindObjectOfType<OptionsPanel>();
        ASSERT_NE(panel, nullptr) << logs.Dump();
        Step(1);
    }
    // Which button of a row is lit (the one that cannot be pressed); -1 for none, -2 for several.
    static int Lit(const std::vector<Ref<Button>>& row) {
        int lit = -1;
        for (int i = 0; i < (int)row.size(); ++i)
            if (!row[i]->interactable()) lit = lit == -1 ? i : -2;
        return lit;
    }
    OptionsPanel* panel = nullptr;
};

TEST_F(Panel, AChoiceIsStoredLitAndLogged) {
    struct Case {
        void (*choose)(OptionsPanel&, int);
        int value;
        std::vector<Ref<Button>> OptionsPanel::*row;
        const char* key;
        const char* line;
    };
    const Case cases[] = {
        {[](OptionsPanel& p, int v) { p.SetBreathMode(v); }, 1, &OptionsPanel::BreathChoices, PrefsKeys::BreathToggle, "Options: hold breath by toggle"},
        {[](OptionsPanel& p, int v) { p.SetHand(v); }, 1, &OptionsPanel::HandChoices, PrefsKeys::LeftHanded, "Options: left-handed layout"},
        {[](OptionsPanel& p, int v) { p.SetMotion(v); }, 1, &OptionsPanel::MotionChoices, PrefsKeys::ReducedMotion, "Options: reduced camera motion"},
        {[](OptionsPanel& p, int v) { p.SetTextSize(v); }, 2, &OptionsPanel::TextSizeChoices, PrefsKeys::TextSize, "Options: text size step 2 (130 %)"},
        {[](OptionsPanel& p, int v) { p.SetMarkers(v); }, 1, &OptionsPanel::MarkerChoices, PrefsKeys::SafeMarkers, "Options: high contrast target markers"},
        {[](OptionsPanel& p, int v) { p.SetTextSize(v); }, 1, &OptionsPanel::TextSizeChoices, PrefsKeys::TextSize, "Options: text size step 1 (115 %)"},
        {[](OptionsPanel& p, int v) { p.SetHand(v); }, 0, &OptionsPanel::HandChoices, PrefsKeys::LeftHanded, "Options: right-handed layout"},
    };
    // Designed for the first choice of every row.
    for (auto row : {&OptionsPanel::BreathChoices, &OptionsPanel::HandChoices, &OptionsPanel::MotionChoices,
                     &OptionsPanel::TextSizeChoices, &OptionsPanel::MarkerChoices})
        EXPECT_EQ(Lit(panel->*row), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        c.choose(*panel, c.value);
        EXPECT_EQ(Prefs::GetInt(c.key, -1), c.value);
        EXPECT_EQ(Lit(panel->*c.row), c.value);
        EXPECT_TRUE(Logged(c.line, LogLevel::Info));
    }
    // The other options kept their choices on the way.
    const PlayerOptions o = PlayerOptions::Load();
    EXPECT_TRUE(o.breathToggle && o.reducedMotion && o.safeMarkers);
    EXPECT_FALSE(o.leftHanded);
    EXPECT_EQ(o.textSize, 1);
}

TEST_F(Panel, AChoiceNoButtonStandsForIsRefused) {
    panel->SetTextSize(1);
    for (int bad : {-1, 3, 100}) {
        panel->SetTextSize(bad);
        EXPECT_TRUE(Logged("Options: text size has no choice " + std::to_string(bad) + " (0 .. 2); the choice is ignored",
                           LogLevel::Warning));
        panel->SetMarkers(bad);
        EXPECT_TRUE(Logged("Options: target markers has no choice " + std::to_string(bad), LogLevel::Warning));
    }
    EXPECT_EQ(PlayerOptions::Load().textSize, 1);
    EXPECT_FALSE(PlayerOptions::Load().safeMarkers);
    EXPECT_EQ(Lit(panel->TextSizeChoices), 1);
}

// Opening the panel shows what is stored, changed elsewhere (the other settings panel).
TEST_F(Panel, OpeningThePanelShowsTheStoredChoices) {
    panel->gameObject()->SetActive(false);
    PlayerOptions o;
    o.leftHanded = true;
    o.textSize = 2;
    o.Save();
    panel->gameObject()->SetActive(true);
    EXPECT_EQ(Lit(panel->HandChoices), 1);
    EXPECT_EQ(Lit(panel->TextSizeChoices), 2);
    EXPECT_EQ(Lit(panel->BreathChoices), 0);
}

// Texts of a canvas with their designed sizes: a body text with room to wrap, a caption that
// fills its button at the designed size, a text not yet written, and an inactive one.
class Scaler : public GameTest {
protected:
    void Build() {
        LoadSceneText(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "TextScaler"}],
            "children": [
              {"name": "Body", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [600, 300]}},
                  {"type": "Text", "fields": {"text": "Drag to find the target.", "fontSize": 20}}]},
              {"name": "Button", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [150, 64]}}],
               "children": [{"name": "Label", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
                  {"type": "Text", "fields": {"text": "REDUCED", "fontSize": 30}}]}]},
              {"name": "Coins", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [100, 40]}},
                  {"type": "Text", "fields": {"text": "", "fontSize": 30}}]},
              {"name": "Hidden", "active": false, "components": [{"type": "RectTransform"},
                  {"type": "Text", "fields": {"text": "x", "fontSize": 10}}]}]}]})");
        scaler = Object::FindObjectOfType<TextScaler>();
        ASSERT_NE(scaler, nullptr) << logs.Dump();
        Step(1);
    }
    // The text of the object with this name under the canvas, hidden ones too.
    Text* Named(const std::string& name) {
        for (Text* t : scaler->gameObject()->GetComponentsInChildren<Text>(true))
            if (t->gameObject()->name() == name) return t;
        ADD_FAILURE() << "no text " << name;
        return nullptr;
    }
    int Size(const std::string& name) {
        Text* t = Named(name);
        return t ? t->fontSize : -1;
    }
    Text* label() { return Named("Label"); }
    TextScaler* scaler = nullptr;
};

TEST_F(Scaler, TextsTakeTheStepFromTheirDesignedSize) {
    Prefs::SetInt(PrefsKeys::TextSize, 2);
    Build();
    EXPECT_EQ(Size("Body"), 26);
    EXPECT_EQ(Size("Coins"), 39);  // written later: the whole factor
    EXPECT_EQ(Size("Hidden"), 13);
    // The caption filled most of its button at 30: it grows only while it stays on one line.
    const int caption = label()->fontSize;
    EXPECT_GE(caption, 30);
    EXPECT_LT(caption, 39);
    EXPECT_LE(label()->preferredWidth(), 150.0f);
    // Back to the designed sizes exactly, and up again to the same sizes: never scaled twice.
    for (int step : {0, 2, 1, 0}) {
        SCOPED_TRACE(step);
        Prefs::SetInt(PrefsKeys::TextSize, step);
        Step(1);
        EXPECT_EQ(scaler->appliedStep(), step);
        const int body[] = {20, 23, 26};
        const int hidden[] = {10, 12, 13};
        EXPECT_EQ(Size("Body"), body[step]);
        EXPECT_EQ(Size("Hidden"), hidden[step]);
        if (step == 0) EXPECT_EQ(label()->fontSize, 30);
        if (step == 2) EXPECT_EQ(label()->fontSize, caption);
    }
}

TEST_F(Scaler, TheDesignedStepLeavesEveryTextAsItIs) {
    Build();
    EXPECT_EQ(scaler->appliedStep(), 0);
    EXPECT_EQ(Size("Body"), 20);
    EXPECT_EQ(label()->fontSize, 30);
    EXPECT_FALSE(Logged("Text size:"));
}

// A text made under the canvas after the screen started joins at its size then.
TEST_F(Scaler, ATextMadeLaterJoinsAtItsOwnSize) {
    Build();
    GameObject* row = GameObject::Create("Row");
    row->AddComponent<RectTransform>()->sizeDelta = {400, 50};
    Text* t = row->AddComponent<Text>();
    t->fontSize = 40;
    row->transform()->SetParent(scaler->transform(), false);
    Prefs::SetInt(PrefsKeys::TextSize, 1);
    Step(1);
    EXPECT_EQ(t->fontSize, 46);
    Prefs::SetInt(PrefsKeys::TextSize, 0);
    Step(1);
    EXPECT_EQ(t->fontSize, 40);
    EXPECT_TRUE(Logged("Text size: 5 texts of 'Canvas' at 100 %"));
}

}  // namespace
