// The briefing typewriter, the grid slide, the tutorial pages and the toast: timings and the
// fallbacks for tables that lack a level.
#include <gtest/gtest.h>

#include <string>

#include "core/GameManager.h"
#include "mission/AutoType.h"
#include "mission/GameTutorial.h"
#include "mission/Helper.h"
#include "mission/LevelObjectivePanelHandler.h"
#include "platform/Object.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "support/GameTest.h"

namespace {

// An object by name, active or not.
GameObject* Named(const std::string& name) {
    // Passing true brings inactive objects into the search, which the hidden pages and panels of
    // these scenes need. The first match wins, so the scenes below give each looked-up object a
    // name of its own.
    for (Transform* t : Object::FindObjectsOfType<Transform>(true))
        if (t->name() == name) return t->gameObject();
    // ADD_FAILURE records the missing name without returning. FAIL would not compile here, since
    // it returns void from a function that must return a pointer.
    ADD_FAILURE() << "no object " << name;
    return nullptr;
}

Text* TextOf(const char* name) { return Named(name)->GetComponent<Text>(); }

class BriefingTest : public GameTest {
protected:
    // Both tables hold exactly two entries, so levels 1 and 2 are covered and any other level
    // number runs past them. The scene gets one frame before the component is handed out.
    AutoType* Briefing() {
        LoadSceneText(R"({"objects": [
          {"id": "ins", "name": "Ins", "components": [{"type": "Text"}]},
          {"id": "load", "name": "Load", "components": [{"type": "Text"}]},
          {"id": "head", "name": "Head", "components": [{"type": "Text"}]},
          {"id": "norm", "name": "Norm", "components": [{"type": "Text"}]},
          {"name": "Briefing", "components": [{"type": "AutoType", "fields": {
             "reward": [{"headShot": 20, "NormalShot": 100}, {"headShot": 35, "NormalShot": 180}],
             "Instruction": ["Stop the man by the fountain now.", "Find the dealer at the market."],
             "insTructionText": "#ins/Text", "LoadingText": "#load/Text",
             "rewardHeadshotText": "#head/Text", "normalRewardText": "#norm/Text"}}]}]})");
        Step(1);
        return Object::FindObjectOfType<AutoType>();
    }
    // The level goes into GameManager first, because Objective() takes no argument and has to find
    // the level there.
    void Choose(AutoType* type, int level) {
        GameManager::Instance().CurrentLevel = level;
        type->Objective();
    }
};

TEST_F(BriefingTest, TypesTheLevelsTextIntoBothTextsOverTwoSeconds) {
    AutoType* type = Briefing();
    Choose(type, 1);
    const std::string full = "Stop the man by the fountain now.";
    // One second is half of the typing time, so the text must be partly there. The 1.1 s further
    // down brings the total to 2.1 s, just past the end.
    StepSeconds(1.0);
    const std::string half = TextOf("Ins")->plainText();
    EXPECT_FALSE(half.empty());
    EXPECT_LT(half.size(), full.size()) << "still typing after one second";
    // rfind with position 0 can match only at the very start, so a result of 0 means that half is
    // a prefix of the full text.
    EXPECT_EQ(full.rfind(half, 0), 0u) << "characters appear in order, unscrambled: " << half;
    StepSeconds(1.1);
    EXPECT_EQ(TextOf("Ins")->plainText(), full);
    EXPECT_EQ(TextOf("Load")->plainText(), full);
    // Level 1 uses the first reward row, 20 and 100. The labels and GameManager must agree, so
    // that the player is shown the amounts the mission holds.
    EXPECT_EQ(TextOf("Head")->text, "20");
    EXPECT_EQ(TextOf("Norm")->text, "100");
    EXPECT_EQ(GameManager::Instance().HeadShotReward, 20);
    EXPECT_EQ(GameManager::Instance().LevelReward, 100);
}

TEST_F(BriefingTest, AnotherLevelWhileTypingFinishesTheOldTextThenTypesTheNewOneFromTheStart) {
    AutoType* type = Briefing();
    Choose(type, 1);
    StepSeconds(0.5);
    ASSERT_TRUE(type->t.IsActive());
    // The handle is copied before the second choice, so the check after it still asks about the
    // first typing, whatever the component holds by then.
    TweenHandle first = type->t;
    Choose(type, 2);
    EXPECT_FALSE(first.IsActive()) << "the first typing was completed";
    // No frame has run since Choose. The old text must be completed before the label is cleared,
    // because the other order would leave the full first briefing here.
    EXPECT_EQ(TextOf("Ins")->plainText(), "") << "cleared for the new briefing";
    StepSeconds(0.3);
    const std::string typed = TextOf("Ins")->plainText();
    EXPECT_FALSE(typed.empty());
    EXPECT_EQ(std::string("Find the dealer at the market.").rfind(typed, 0), 0u) << typed;
    EXPECT_EQ(TextOf("Head")->text, "35");
    EXPECT_EQ(TextOf("Norm")->text, "180");
    EXPECT_EQ(GameManager::Instance().HeadShotReward, 35);
    EXPECT_EQ(GameManager::Instance().LevelReward, 180);
    // With the 0.3 s above this makes 2.3 s since the second choice, enough for a full two-second
    // typing that began anew.
    StepSeconds(2.0);
    EXPECT_EQ(TextOf("Ins")->plainText(), "Find the dealer at the market.");
}

TEST_F(BriefingTest, ALevelTheTablesLackShowsNoCoinsAndNoTextAndWarnsOnce) {
    AutoType* type = Briefing();
    // Level 3 lies one past the two rows, while 0 and -2 lie before the first. All three go
    // through the same component, so the single warning is counted per level and not per run.
    for (int level : {3, 0, -2}) {
        SCOPED_TRACE(level);
        // The rewards start at 7, so a zero afterwards proves that they were written and not
        // merely left alone.
        GameManager::Instance().HeadShotReward = 7;
        GameManager::Instance().LevelReward = 7;
        Choose(type, level);
        // The same level is chosen again to show that the repeat adds no second warning.
        Choose(type, level);
        StepSeconds(2.2);
        EXPECT_EQ(TextOf("Ins")->text, "");
        EXPECT_EQ(TextOf("Head")->text, "0");
        EXPECT_EQ(GameManager::Instance().HeadShotReward, 0);
        EXPECT_EQ(GameManager::Instance().LevelReward, 0);
        const std::string n = std::to_string(level);
        EXPECT_EQ(logs.Count(LogLevel::Warning, "AutoType: no reward row for level " + n + " (reward holds 2 rows)"), 1);
        EXPECT_EQ(logs.Count(LogLevel::Warning, "AutoType: no briefing for level " + n + " (Instruction holds 2 entries)"), 1);
    }
}

TEST_F(BriefingTest, OpeningAndClosingThePanelTwiceLeavesTheGridAtXZero) {
    // The panel starts inactive, so the first SetActive(true) below is its first opening. The grid
    // has y 5 and z 2 to show that the slide changes x alone.
    LoadSceneText(R"({"objects": [
      {"id": "grid", "name": "Grid", "position": [0, 5, 2]},
      {"name": "Panel", "active": false, "components": [{"type": "LevelObjectivePanelHandler",
         "fields": {"xDifference": -265, "levelContent": "#grid/Transform"}}]}]})");
    Step(1);
    GameObject* panel = Named("Panel");
    Transform* grid = Named("Grid")->transform();
    // A second round catches an offset that piles up: adding -265 without taking it back would
    // give -530 on the second opening.
    for (int round = 0; round < 2; ++round) {
        panel->SetActive(true);
        EXPECT_FLOAT_EQ(grid->localPosition().x, -265.0f);
        panel->SetActive(false);
        EXPECT_FLOAT_EQ(grid->localPosition().x, 0.0f);
    }
    EXPECT_FLOAT_EQ(grid->localPosition().y, 5.0f);
    EXPECT_FLOAT_EQ(grid->localPosition().z, 2.0f);
}

class TutorialTest : public GameTest {
protected:
    // The tutorial inside a mission of three objectives.
    GameTutorial* Tutorial(const std::string& pages) {
        // The level is set before the scene loads, so the mission controller finds level 1 and
        // counts its three objectives when it starts.
        GameManager::Instance().CurrentLevel = 1;
        LoadSceneText(R"({"objects": [
          {"id": "sfx", "name": "SFXController"}, {"id": "p0", "name": "Player_0"},
          {"id": "spawn", "name": "Spawn"}, {"id": "l1", "name": "L1", "active": false},
          {"id": "ctrl", "name": "GameController", "tag": "GameController", "components": [
            {"type": "Zarn_GameController", "fields": {"allPlayers": ["#p0"], "Levels": [
              {"LevelObject": "#l1", "playerSpawnPoint": "#spawn/Transform",
               "Objectives": [{"Instruction": "a"}, {"Instruction": "b"}, {"Instruction": "c"}]}]}}]},
          {"id": "panel", "name": "MsgPanel", "active": false},
          {"id": "p1", "name": "Page1", "active": false}, {"id": "p2", "name": "Page2", "active": false},
          {"id": "p3", "name": "Page3", "active": false},
          {"name": "Tutorial", "components": [{"type": "GameTutorial", "fields": {
             "Instruction": )" + pages + R"(, "MsgPanel": "#panel"}}]}]})");
        Step(1);
        // Three is the starting count that the tests below compare with when they expect 2.
        EXPECT_EQ(GameManager::Instance().Objectives, 3);
        return Object::FindObjectOfType<GameTutorial>();
    }
    static bool Shown(const char* name) { return Named(name)->activeSelf(); }
};

TEST_F(TutorialTest, PagesMoveOnOnlyWithTheControlOfThePageShownAndTheLastCompletesAnObjective) {
    GameTutorial* tut = Tutorial(R"(["#p1", "#p2", "#p3"])");
    EXPECT_TRUE(Shown("MsgPanel"));
    EXPECT_TRUE(Shown("Page1"));
    EXPECT_EQ(tut->x, 1);

    tut->ShowInstruction(2);
    EXPECT_TRUE(Shown("Page1")) << "out of turn";
    EXPECT_FALSE(Shown("Page2"));

    // The scale is set to 0 so that the check two lines down can only pass if ShowInstruction
    // itself puts it back to 1, before a frame runs.
    Time::SetTimeScale(0.0f);  // an instruction panel may hold the game still
    tut->ShowInstruction(1);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(Shown("Page1"));
    EXPECT_FALSE(Shown("MsgPanel"));
    tut->ShowInstruction(2);  // during the pause
    // The pause lasts three seconds: at 2.9 s the next page is still hidden, at 3.1 s it is up.
    // The extra call at the start of the pause must not bring it forward.
    StepSeconds(2.9);
    EXPECT_FALSE(Shown("Page2"));
    StepSeconds(0.2);
    EXPECT_TRUE(Shown("Page2"));
    EXPECT_TRUE(Shown("MsgPanel"));

    tut->ShowInstruction(2);
    StepSeconds(3.1);
    ASSERT_TRUE(Shown("Page3"));
    // The last page goes through the same pause, but at its end the objective count drops from 3
    // to 2 instead of a page opening.
    tut->ShowInstruction(3);
    StepSeconds(2.9);
    EXPECT_EQ(GameManager::Instance().Objectives, 3);
    StepSeconds(0.2);
    EXPECT_EQ(GameManager::Instance().Objectives, 2);
    EXPECT_FALSE(Shown("MsgPanel")) << "no page follows the last";
    EXPECT_FALSE(Shown("Page3"));
}

TEST_F(TutorialTest, ATutorialWithoutPagesWarnsAndCompletesItsObjectiveAfterThePause) {
    Tutorial("[]");
    EXPECT_TRUE(Logged("GameTutorial: no instruction pages", LogLevel::Warning));
    EXPECT_FALSE(Shown("MsgPanel"));
    StepSeconds(3.1);
    EXPECT_EQ(GameManager::Instance().Objectives, 2);
    // Five more seconds would hold another whole pause, so a completion that repeated itself would
    // show as 1.
    StepSeconds(5.0);
    EXPECT_EQ(GameManager::Instance().Objectives, 2) << "only once";
}

TEST_F(TutorialTest, AnUnsetPageIsSkippedWithOneWarning) {
    GameTutorial* tut = Tutorial(R"(["#p1", null])");
    tut->ShowInstruction(1);
    StepSeconds(3.1);
    // The unset page still takes its turn: the message panel opens, and control 2 is needed to
    // move on and complete the objective.
    EXPECT_TRUE(Shown("MsgPanel"));
    tut->ShowInstruction(2);
    StepSeconds(3.1);
    EXPECT_EQ(GameManager::Instance().Objectives, 2);
    EXPECT_EQ(logs.Count(LogLevel::Warning, "GameTutorial: page 2 is not set"), 1);
}

class ToastTest : public GameTest {
protected:
    Text* Label() {
        LoadSceneText(R"({"objects": [{"name": "Toast", "active": false, "components": [{"type": "Text"}]}]})");
        Step(1);
        // The toast object starts inactive, so the search has to include inactive objects.
        return Object::FindObjectOfType<Text>(true);
    }
};

TEST_F(ToastTest, FadesInStaysAndFadesOutThenHides) {
    Text* label = Label();
    Helper::ShowMessage(label, "+50 coins", Color(1, 0.8f, 0.2f, 1), 2.0f);
    EXPECT_TRUE(label->gameObject()->activeSelf());
    EXPECT_EQ(label->text, "+50 coins");
    EXPECT_FLOAT_EQ(label->color.r, 1.0f);
    // The colour passed in has alpha 1, yet the toast starts at 0 and keeps the red given, because
    // the fade drives alpha alone.
    EXPECT_FLOAT_EQ(label->color.a, 0.0f);
    // Halfway through the 0.3 s fade in, alpha must be clearly between its ends. The wide limits
    // leave room for the frame length.
    StepSeconds(0.15);
    EXPECT_GT(label->color.a, 0.05f);
    EXPECT_LT(label->color.a, 0.95f);
    StepSeconds(0.25);  // 0.4 s: fully in
    EXPECT_FLOAT_EQ(label->color.a, 1.0f);
    StepSeconds(1.85);  // 2.25 s: the two seconds of stay run from 0.3 s to 2.3 s
    EXPECT_FLOAT_EQ(label->color.a, 1.0f);
    StepSeconds(0.2);  // 2.45 s: fading out
    EXPECT_LT(label->color.a, 0.9f);
    EXPECT_GT(label->color.a, 0.0f);
    EXPECT_TRUE(label->gameObject()->activeSelf());
    StepSeconds(0.2);  // 2.65 s: done
    EXPECT_FALSE(label->gameObject()->activeSelf());
}

TEST_F(ToastTest, ASecondToastIsNotHiddenByTheEndOfTheFirst) {
    Text* label = Label();
    Helper::ShowMessage(label, "first", Color::white(), 1.0f);
    StepSeconds(1.0);
    Helper::ShowMessage(label, "second", Color::white(), 2.0f);
    // The second toast starts at 1.0 s and needs 0.3 + 2.0 + 0.3 s, which gives the end at 3.6 s.
    // A hide left over from the first would have struck at 1.6 s.
    StepSeconds(1.0);  // 2.0 s: the first would have ended at 1.6 s
    EXPECT_TRUE(label->gameObject()->activeSelf());
    EXPECT_EQ(label->text, "second");
    EXPECT_FLOAT_EQ(label->color.a, 1.0f);
    StepSeconds(1.8);  // 3.8 s: the second ends at 3.6 s
    EXPECT_FALSE(label->gameObject()->activeSelf());
}

TEST_F(ToastTest, NoTextElementIsWarnedAbout) {
    Helper::ShowMessage(nullptr, "lost", Color::white(), 1.0f);
    EXPECT_TRUE(Logged("Helper.ShowMessage: no text element to show \"lost\" in", LogLevel::Warning));
}

}  // namespace
