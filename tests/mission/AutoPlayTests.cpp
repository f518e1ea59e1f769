// The autoplay bot on the shipped mission: it wins through the touch controls, holds its fire
// while someone stands in front of the target, never shoots a dead target, reports a loss with
// its reason, and only watches when it does not drive.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/GameManager.h"
#include "gameplay/FPSController.h"
#include "gameplay/Handler.h"
#include "mission/AutoPlay.h"
#include "mission/Zarn_GameController.h"
#include "platform/Animation.h"
#include "platform/Application.h"
#include "platform/Input.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "support/GameTest.h"

namespace {

class AutoPlayTest : public GameTest {
protected:
    // The mission of level with rifle 0, as --level starts it, and the bot in it.
    AutoPlay* Start(int level, bool drive = true) {
        StartGame();
        GameManager::EnsureInitialized();
        GameManager::Instance().CurrentLevel = level;
        GameManager::Instance().CurrentPlayer = 0;
        EXPECT_TRUE(LoadScene("GamePlay"));
        return AutoPlay::Launch(drive);
    }
    // Frames until the bot ends the run or seconds of game time pass; also notes whether any
    // of the bot's fingers was ever down.
    void PlayFor(double seconds) {
        const double end = Time::timeAsDouble() + seconds;
        for (int i = 0; i < 60 * 600 && !Application::isQuitting() && Time::timeAsDouble() < end; ++i) {
            Step();
            for (int t = 0; t < Input::touchCount(); ++t)
                if (Input::GetTouch(t).fingerId >= InputInjection::kFirstPointer) botTouched = true;
        }
    }
    static GameObject* TargetHead(const std::string& level, const std::string& name) {
        Transform* t = GameObject::Find("Levels")->transform()->Find(level + "/" + name + "/Hips/Chest/Head");
        return t ? t->gameObject() : nullptr;
    }
    bool botTouched = false;
};

const std::regex kLine(R"(autoplay: level \d+ (won|lost|unfinished) reason -?\d+ shots \d+ headshots \d+ game \d+\.\d s real \d+\.\d\d s)");

TEST_F(AutoPlayTest, WinsLevelOneThroughTheControlsAndSaysSoInOneLine) {
    AutoPlay* bot = Start(1);
    Zarn_GameController* gc = Object::FindObjectOfType<Zarn_GameController>();
    ASSERT_NE(gc, nullptr);
    PlayFor(60);
    ASSERT_TRUE(Application::isQuitting()) << "the bot ends the run itself";
    EXPECT_EQ(bot->outcome(), "won");
    EXPECT_EQ(bot->reasonIndex(), -1);
    EXPECT_EQ(bot->shots(), 1) << "one deciding shot";
    EXPECT_EQ(Handler::Instance->Headshot, 1);
    EXPECT_TRUE(std::regex_match(bot->summary(), kLine)) << bot->summary();
    EXPECT_NE(bot->summary().find("level 1 won reason -1 shots 1 headshots 1 game "), std::string::npos) << bot->summary();
    EXPECT_TRUE(botTouched) << "it played with its own fingers";
    EXPECT_FALSE(gc->ftuePanel->activeInHierarchy()) << "the first-mission tutorial was closed";
    EXPECT_TRUE(gc->Game_Elements.LevelComplete->activeInHierarchy());
    EXPECT_FALSE(TargetHead("Level01", "Target_1")->GetComponentInParent<Animator>()->isActiveAndEnabled());
}

TEST_F(AutoPlayTest, HoldsItsFireWhileSomeoneStandsInFrontOfTheTarget) {
    AutoPlay* bot = Start(1);
    PlayFor(0.2);
    // A live passer-by (a character with its state machine running) right in the line of
    // sight, a few steps from the rifle.
    FPSController* rig = Handler::Instance->Controller.get();
    ASSERT_NE(rig, nullptr);
    GameObject* head = TargetHead("Level01", "Target_1");
    ASSERT_NE(head, nullptr);
    const Vector3 eye = rig->FPSCamera->transform()->position();
    const Vector3 toward = (head->GetComponent<Collider>()->bounds().center - eye).normalized();
    GameObject* passerBy = GameObject::Create("PasserBy");
    passerBy->SetTag("Pedestrian");
    passerBy->transform()->SetPosition(eye + toward * 6.0f);
    passerBy->AddComponent<Animator>();
    passerBy->AddComponent<BoxCollider>()->SetSize({3, 3, 3});
    Physics::SyncTransforms();

    PlayFor(8);
    EXPECT_EQ(bot->shots(), 0);
    EXPECT_TRUE(bot->outcome().empty());
    EXPECT_NE(GameManager::Instance().GameStatus, "Loose");
    EXPECT_TRUE(TargetHead("Level01", "Target_1")->GetComponentInParent<Animator>()->isActiveAndEnabled());

    // The line clears: the shot comes and wins.
    Object::Destroy(passerBy);
    PlayFor(30);
    EXPECT_EQ(bot->outcome(), "won");
    EXPECT_EQ(bot->shots(), 1);
}

TEST_F(AutoPlayTest, NeverShootsADeadTargetAndReportsTheLossWithItsReason) {
    AutoPlay* bot = Start(23);
    Zarn_GameController* gc = Object::FindObjectOfType<Zarn_GameController>();
    PlayFor(0.1);
    // The official drops dead by another hand: nobody is left to shoot, and the clock runs out.
    TargetHead("Level23", "Official")->GetComponentInParent<Animator>()->SetEnabled(false);
    PlayFor(60);
    ASSERT_TRUE(Application::isQuitting());
    EXPECT_EQ(bot->outcome(), "lost");
    EXPECT_EQ(bot->shots(), 0);
    ASSERT_FALSE(gc->States.empty());
    EXPECT_EQ(gc->States[bot->reasonIndex()].Reason, gc->Game_Elements.GameOverText->text);
    EXPECT_EQ(bot->reasonIndex(), 0) << "time is up";
    EXPECT_NE(bot->summary().find("level 23 lost reason 0 shots 0 headshots 0"), std::string::npos) << bot->summary();
}

TEST_F(AutoPlayTest, AWatchingBotTouchesNothingAndStillReportsTheEnd) {
    AutoPlay* bot = Start(1, /*drive=*/false);
    PlayFor(3);
    EXPECT_FALSE(botTouched);
    EXPECT_TRUE(bot->outcome().empty());
    EXPECT_TRUE(Object::FindObjectOfType<Zarn_GameController>()->ftuePanel->activeInHierarchy())
        << "nobody closed the tutorial";
    GameManager::Instance().TaskComplete();
    PlayFor(10);
    EXPECT_EQ(bot->outcome(), "won");
    EXPECT_EQ(bot->shots(), 0);
    EXPECT_FALSE(botTouched);
}

}  // namespace
