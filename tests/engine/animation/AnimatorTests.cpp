// The Animator and ClipPlayer components in the frame loop, and the shipped controllers.
#include <gtest/gtest.h>

#include "engine/animation/AnimationSystem.h"
#include "engine/animation/ClipMixer.h"
#include "platform/Animation.h"
#include "platform/Application.h"
#include "platform/Object.h"
#include "platform/Time.h"
#include "support/EngineTest.h"

namespace {

class AnimatorTest : public EngineTest {
protected:
    // A failed load is reported with EXPECT, since gtest's ASSERT macros can't be used in a
    // function that returns a value. The animator is returned even then, without a usable
    // controller.
    Animator* MakeAnimator(const std::string& controllerPath) {
        GameObject* go = GameObject::Create("Rifle");
        Animator* a = go->AddComponent<Animator>();
        a->controller = AnimatorController::Load(controllerPath);
        EXPECT_TRUE(a->controller) << controllerPath;
        return a;
    }
    // Counts matching log lines at every level; a line that holds the text twice still counts
    // once.
    int CountLogged(const std::string& text) const {
        int n = 0;
        for (auto& [l, m] : logs.lines())
            if (m.find(text) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(AnimatorTest, ControllerFieldLoadsFromSceneJson) {
    auto roots = LoadSceneText(R"({"objects": [{"id": "gun", "name": "Gun", "components": [
        {"type": "Animator", "fields": {"controller": "animators/rifle.json", "speed": 2}}]}]})");
    ASSERT_EQ(roots.size(), 1u);
    Animator* a = roots[0]->GetComponent<Animator>();
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->controller);
    EXPECT_FLOAT_EQ(a->speed, 2.0f);
    // No frame has run yet: the start state and the parameters can be read as soon as the scene is
    // loaded.
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("Idle"));
    EXPECT_TRUE(a->HasParameter("Reload"));
}

// Values are given as numbers whatever the parameter's type: 1 reads back as true for the bool
// Walk, while 2 stays a number for MoveState.
TEST_F(AnimatorTest, InitialParametersApplyOverDefaults) {
    auto roots = LoadSceneText(R"({"objects": [{"name": "Walker", "components": [
        {"type": "Animator", "fields": {"controller": "animators/humanoid.json",
          "initialParameters": [{"name": "Walk", "value": 1}, {"name": "MoveState", "value": 2}]}}]}]})");
    ASSERT_EQ(roots.size(), 1u);
    Animator* a = roots[0]->GetComponent<Animator>();
    ASSERT_TRUE(a && a->controller);
    EXPECT_TRUE(a->GetBool("Walk"));
    EXPECT_EQ(a->GetInteger("MoveState"), 2);
}

// The steps build on each other: each trigger is set only once the rifle is back in Idle, and the
// waits are chosen to outlast the clip before.
TEST_F(AnimatorTest, RifleCycleShootBoltReload) {
    Animator* a = MakeAnimator("animators/rifle.json");
    a->SetTrigger("Shoot");
    Step();
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("Shoot"));
    EXPECT_FALSE(a->GetBool("Shoot")) << "consumed";
    StepSeconds(0.5);  // the 0.4 s shot ends: back to idle by exit time
    // At this point the rifle may still be fading, with Shoot as the current state and Idle as the
    // next, so either is accepted. The further 0.2 s finishes the fade.
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("Idle") || a->GetNextStateInfo().IsName("Idle"));
    StepSeconds(0.2);
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("Idle"));

    a->SetTrigger("Bolt");
    Step();
    // The bolt fades in briefly and becomes current; the rifle reads its normalised time.
    StepSeconds(0.1);
    auto bolt = a->GetCurrentStateInfo();
    ASSERT_TRUE(bolt.IsName("Bolt"));
    EXPECT_FLOAT_EQ(bolt.length, 0.8f);
    float before = bolt.normalizedTime;
    StepSeconds(0.4);
    // 0.4 s of a 0.8 s clip is half its length. The difference is measured because the bolt's time
    // was already running when it was first read.
    EXPECT_NEAR(a->GetCurrentStateInfo().normalizedTime - before, 0.5f, 0.03f);

    // Together with the earlier 0.5 s this makes 1.1 s, enough for the 0.8 s bolt to end and fade
    // back to Idle.
    StepSeconds(0.6);
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("Idle"));
    a->SetTrigger("Reload");
    StepSeconds(0.2);
    auto reload = a->GetCurrentStateInfo();
    EXPECT_TRUE(reload.IsName("Reload"));
    EXPECT_FLOAT_EQ(reload.length, 2.0f);
}

TEST_F(AnimatorTest, GameTimeAndSpeedScaleProgress) {
    Animator* a = MakeAnimator("animators/humanoid.json");
    Time::SetTimeScale(0.5f);
    a->speed = 3;  // the bullet rig speeds its animation up during slow motion
    StepSeconds(1.0);
    // idle is 2 s long: 1 s real x 0.5 time scale x 3 speed = 1.5 s = 0.75 of a loop.
    EXPECT_NEAR(a->GetCurrentStateInfo().normalizedTime, 0.75f, 0.01f);
    // With a time scale of 0 the frames still run but no game time passes, so even a speed of 3
    // moves nothing.
    Time::SetTimeScale(0);
    float frozen = a->GetCurrentStateInfo().normalizedTime;
    StepSeconds(0.5);
    EXPECT_FLOAT_EQ(a->GetCurrentStateInfo().normalizedTime, frozen);
}

// Disabling the component and deactivating its object are tried in turn; each must freeze both the
// clip's time and the transitions.
TEST_F(AnimatorTest, DisabledOrInactiveAnimatorDoesNotAdvance) {
    Animator* a = MakeAnimator("animators/humanoid.json");
    Step(6);
    float t = a->GetCurrentStateInfo().normalizedTime;
    EXPECT_GT(t, 0.0f);
    a->SetEnabled(false);
    EXPECT_FALSE(a->isActiveAndEnabled());
    // The parameter is stored even though the animator is disabled. It takes effect in the first
    // step after the animator is enabled and active again, which is what the end of the test
    // checks.
    a->SetBool("Die", true);
    Step(30);
    EXPECT_FLOAT_EQ(a->GetCurrentStateInfo().normalizedTime, t);
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("idle")) << "no transition while disabled";
    a->SetEnabled(true);
    a->gameObject()->SetActive(false);
    Step(30);
    EXPECT_FLOAT_EQ(a->GetCurrentStateInfo().normalizedTime, t);
    a->gameObject()->SetActive(true);
    Step();
    // One step only begins the fade, so "die" is still the next state and not yet the current one.
    EXPECT_TRUE(a->IsInTransition());
    EXPECT_TRUE(a->GetNextStateInfo().IsName("die"));
}

// Earlier parameters are never cleared, so each new one has to win over those still set: Run over
// MoveState 1, Shoot over Run, and Die over them all. The half second in settle gives each fade
// time to finish.
TEST_F(AnimatorTest, HumanoidGaitsFollowTheGameParameters) {
    Animator* a = MakeAnimator("animators/humanoid.json");
    auto settle = [&] { StepSeconds(0.5); };
    a->SetInteger("MoveState", 1);
    settle();
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("walk"));
    a->SetBool("Run", true);  // panic from a nearby death
    settle();
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("run"));
    a->SetBool("Shoot", true);
    settle();
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("shoot"));
    a->SetBool("Die", true);
    settle();
    // The extra 2 s carries the clip beyond its length. A looping state would pass 1 as well,
    // which is why the loop flag is checked separately.
    StepSeconds(2.0);
    auto die = a->GetCurrentStateInfo();
    EXPECT_TRUE(die.IsName("die"));
    EXPECT_FALSE(die.loop);
    EXPECT_GT(die.normalizedTime, 1.0f) << "a finished one-shot keeps its time past the end";
}

// The phases are flags that stay set, each moving the rig one state further. Note that "third" is
// written in lower case, unlike "First" and "Second".
TEST_F(AnimatorTest, BulletRigFollowsItsPhases) {
    Animator* a = MakeAnimator("animators/bullet.json");
    a->SetBool("First", true);
    Step(2);
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("Release"));
    a->SetBool("Second", true);
    StepSeconds(0.2);
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("Flight"));
    a->SetBool("third", true);
    StepSeconds(0.2);
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("Impact"));
}

TEST_F(AnimatorTest, UnknownParameterWarnsOnceAndIsIgnored) {
    Animator* a = MakeAnimator("animators/rifle.json");
    // The trigger is set in five frames, yet one line naming it is expected: the warning is not
    // repeated for the same name.
    for (int i = 0; i < 5; ++i) {
        a->SetTrigger("Fire");
        Step();
    }
    EXPECT_EQ(CountLogged("\"Fire\""), 1);
    EXPECT_TRUE(Logged("no such parameter", LogLevel::Warning));
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("Idle"));
    // The parameter exists but has another type, so the call warns and must not arm the trigger.
    a->SetInteger("Shoot", 3);  // a trigger is not a number
    EXPECT_TRUE(Logged("another type", LogLevel::Warning));
    EXPECT_FALSE(a->GetBool("Shoot"));
}

// Without a controller, setting a parameter is logged and stepping does nothing. The state info is
// then an empty one, whose name is "" and which matches no state asked for here.
TEST_F(AnimatorTest, NoControllerIsHarmless) {
    GameObject* go = GameObject::Create("Empty");
    Animator* a = go->AddComponent<Animator>();
    a->SetBool("Run", true);
    Step(3);
    EXPECT_FALSE(a->GetCurrentStateInfo().IsName("idle"));
    EXPECT_EQ(a->GetCurrentStateInfo().name, "");
    EXPECT_TRUE(Logged("has no controller"));
}

TEST_F(AnimatorTest, DestroyedAnimatorLeavesTheRegistry) {
    Animator* a = MakeAnimator("animators/rifle.json");
    // This is a reference to the live registry and not a copy, so the second search sees the
    // removal. After the step the pointer serves only as an address to look for and is not
    // followed.
    const auto& all = animation::AllAnimators();
    EXPECT_NE(std::find(all.begin(), all.end(), a), all.end());
    Object::Destroy(a->gameObject());
    Step();
    EXPECT_EQ(std::find(all.begin(), all.end(), a), all.end());
}

TEST_F(AnimatorTest, EveryShippedControllerLoads) {
    auto files = Resources::List("animators");
    // An empty listing would let the loop below pass without checking a single controller.
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        std::string error;
        auto text = Resources::LoadText("animators/" + f);
        ASSERT_TRUE(text) << f;
        // Parsing the text directly gives the reason for a failure, which is then printed with the
        // test result.
        EXPECT_TRUE(AnimatorController::Parse(*text, f, error)) << error;
    }
}

TEST_F(AnimatorTest, PlayAndCrossFadeByStateName) {
    Animator* a = MakeAnimator("animators/humanoid.json");
    a->Play("run", 0.5f);
    // Play switches at once, with no step needed and no fade.
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("run"));
    EXPECT_FLOAT_EQ(a->GetCurrentStateInfo().normalizedTime, 0.5f);
    a->CrossFade("idle", 0.3f);
    EXPECT_TRUE(a->IsInTransition());
    StepSeconds(0.15);
    // Half of the 0.3 s fade has passed, so the weight is about 0.5. One frame of 1/60 s moves it
    // by about 0.056, so the tolerance allows for one frame either way.
    EXPECT_NEAR(a->blendWeight(), 0.5f, 0.06f);
    EXPECT_NEAR(a->GetAnimatorTransitionInfo().duration, 0.3f, 1e-5f);
    // An unknown state name is logged as an error, whereas an unknown parameter only gives a
    // warning.
    a->Play("nowhere");
    EXPECT_TRUE(Logged("no state named \"nowhere\"", LogLevel::Error));
}

TEST_F(AnimatorTest, PoseTimesAgreeWithTheStateInfos) {
    // The posers read pose and time alone; they must be the infos' own, faded or not, and the
    // empty info's without a controller or a fade.
    Animator* a = MakeAnimator("animators/humanoid.json");
    Animator* none = GameObject::Create("Empty")->AddComponent<Animator>();
    // The times are compared exactly, without a tolerance, because both calls must report the very
    // same value and not two separate calculations of it.
    auto expectSame = [](const AnimatorPoseTime& t, const AnimatorStateInfo& info, const char* what) {
        EXPECT_EQ(t.pose, info.pose) << what;
        EXPECT_EQ(t.normalizedTime, info.normalizedTime) << what;
    };
    // A null fadeTo means the state is played without a fade; the row's next pose is then not
    // checked. The start time is in clip lengths, so 1.25 is a quarter into the second loop.
    struct Case { const char* play; float at; const char* fadeTo; AnimatorPose current, next; };
    const Case cases[] = {
        {"die", 0.25f, nullptr, AnimatorPose::Dead, AnimatorPose::Idle},  // nothing leaves it unasked
        {"walk", 1.25f, "shoot", AnimatorPose::Walk, AnimatorPose::Shoot},
        {"run", 0.5f, "idle", AnimatorPose::Run, AnimatorPose::Idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.play);
        a->Play(c.play, c.at);
        // A 1 s fade is far from over after the two frames below, so the transition is sure to be
        // still running when the poses are read.
        if (c.fadeTo) a->CrossFade(c.fadeTo, 1.0f);
        Step(2);
        ASSERT_EQ(a->IsInTransition(), c.fadeTo != nullptr);
        EXPECT_EQ(a->currentPoseTime().pose, c.current);
        EXPECT_GT(a->currentPoseTime().normalizedTime, c.at);
        if (c.fadeTo) {
            EXPECT_EQ(a->nextPoseTime().pose, c.next);
        }
        expectSame(a->currentPoseTime(), a->GetCurrentStateInfo(), "current");
        // Without a fade this compares what both calls report for a next state that does not
        // exist.
        expectSame(a->nextPoseTime(), a->GetNextStateInfo(), "next");
    }
    expectSame(none->currentPoseTime(), none->GetCurrentStateInfo(), "no controller");
    expectSame(none->nextPoseTime(), none->GetNextStateInfo(), "no controller, next");
}

// ---- ClipPlayer ----

class ClipPlayerTest : public EngineTest {
protected:
    // Idle and Run loop, while Shoot is a 0.5 s one-shot, the only clip here that ends by itself.
    // The clips are filled in after the component has been added.
    ClipPlayer* MakePlayer(bool autoPlay) {
        GameObject* go = GameObject::Create("Actor");
        ClipPlayer* p = go->AddComponent<ClipPlayer>();
        p->clips = {{"Idle", 2.0f, true, 1}, {"Run", 1.0f, true, 1}, {"Shoot", 0.5f, false, 1}};
        p->clip = "Idle";
        p->playAutomatically = autoPlay;
        return p;
    }
};

TEST_F(ClipPlayerTest, PlaysAutomaticallyWhenEnabled) {
    auto roots = LoadSceneText(R"({"objects": [{"name": "Actor", "components": [
        {"type": "ClipPlayer", "fields": {"clip": "Idle", "playAutomatically": true,
          "clips": [{"name": "Idle", "length": 2, "loop": true}, {"name": "Run", "length": 1, "loop": true}]}}]}]})");
    ASSERT_EQ(roots.size(), 1u);
    ClipPlayer* p = roots[0]->GetComponent<ClipPlayer>();
    ASSERT_TRUE(p);
    // Nothing has called Play and no frame has run: loading the scene is enough to start the clip.
    // One second of its 2 s length then gives 0.5.
    EXPECT_TRUE(p->IsPlaying("Idle"));
    StepSeconds(1.0);
    EXPECT_NEAR(p->GetNormalizedTime("Idle"), 0.5f, 0.01f);
}

TEST_F(ClipPlayerTest, CrossFadeMovesWeightAndStopsTheOthers) {
    ClipPlayer* p = MakePlayer(false);
    p->Play("Idle");
    Step(6);
    p->CrossFade("Run", 0.3f, true);
    EXPECT_TRUE(p->IsPlaying("Run"));
    StepSeconds(0.15);
    // Halfway through the 0.3 s fade the weights cross at about 0.5 each. The old clip keeps
    // playing until the fade is over and is only then stopped, as the checks after a further 0.2 s
    // show.
    EXPECT_NEAR(p->GetWeight("Run"), 0.5f, 0.06f);
    EXPECT_NEAR(p->GetWeight("Idle"), 0.5f, 0.06f);
    EXPECT_TRUE(p->IsPlaying("Idle"));
    StepSeconds(0.2);
    EXPECT_FLOAT_EQ(p->GetWeight("Run"), 1.0f);
    EXPECT_FALSE(p->IsPlaying("Idle"));
    // Fading to what already plays does not restart it.
    float t = p->GetNormalizedTime("Run");
    p->CrossFade("Run", 0.3f, true);
    EXPECT_FLOAT_EQ(p->GetNormalizedTime("Run"), t);
}

// Without the stop flag only the new clip's weight changes. Both end at full weight, so weights
// are not shared out to a sum of 1.
TEST_F(ClipPlayerTest, CrossFadeWithoutStopAllLeavesOthersPlaying) {
    ClipPlayer* p = MakePlayer(false);
    p->Play("Idle");
    p->CrossFade("Run", 0.2f, false);
    StepSeconds(0.5);
    EXPECT_TRUE(p->IsPlaying("Idle"));
    EXPECT_FLOAT_EQ(p->GetWeight("Idle"), 1.0f);
    EXPECT_FLOAT_EQ(p->GetWeight("Run"), 1.0f);
}

TEST_F(ClipPlayerTest, QueuedClipStartsWhenTheCurrentOneEnds) {
    ClipPlayer* p = MakePlayer(false);
    p->PlayQueued("Idle");  // nothing plays: starts at once
    EXPECT_TRUE(p->IsPlaying("Idle"));
    // Play replaces the running Idle, so the Idle queued next has to wait for Shoot to end.
    p->Play("Shoot");
    p->PlayQueued("Idle");
    EXPECT_EQ(p->queuedCount(), 1u);
    EXPECT_FALSE(p->IsPlaying("Idle"));
    // Shoot lasts 0.5 s, so it is still playing after 0.3 s and has ended after 0.6 s, when the
    // queued clip takes over and the queue is empty.
    StepSeconds(0.3);
    EXPECT_TRUE(p->IsPlaying("Shoot"));
    EXPECT_FALSE(p->IsPlaying("Idle"));
    StepSeconds(0.3);
    EXPECT_FALSE(p->IsPlaying("Shoot"));
    EXPECT_FLOAT_EQ(p->GetNormalizedTime("Shoot"), 1.0f) << "a finished clip rests on its end";
    EXPECT_TRUE(p->IsPlaying("Idle"));
    EXPECT_EQ(p->queuedCount(), 0u);
}

// Play without a name uses the clip field, and calling it while that clip runs must not restart
// it. Fifteen frames of 1/60 s are 0.25 s, half of the 0.5 s clip; a rewind on each call would
// keep the time near 0. Stop, in contrast, does put it back to 0.
TEST_F(ClipPlayerTest, PlayEveryFrameDoesNotRewind) {
    ClipPlayer* p = MakePlayer(false);
    p->clip = "Shoot";
    for (int i = 0; i < 15; ++i) {
        p->Play();
        Step();
    }
    EXPECT_NEAR(p->GetNormalizedTime("Shoot"), 0.5f, 0.01f);
    p->Stop();
    EXPECT_FALSE(p->isPlaying());
    EXPECT_FLOAT_EQ(p->GetNormalizedTime("Shoot"), 0.0f);
}

TEST_F(ClipPlayerTest, UnknownClipIsReportedOnceAndSkipped) {
    ClipPlayer* p = MakePlayer(false);
    // Each call returns false, but only the first may write to the log.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(p->Play("Reload"));
    int n = 0;
    for (auto& [l, m] : logs.lines())
        if (m.find("no clip named \"Reload\"") != std::string::npos) ++n;
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(p->isPlaying());
}

// The clip was started before the player was disabled, so its time has to stay at 0 through the
// half second.
TEST_F(ClipPlayerTest, DisabledPlayerDoesNotAdvance) {
    ClipPlayer* p = MakePlayer(false);
    p->Play("Run");
    p->SetEnabled(false);
    StepSeconds(0.5);
    EXPECT_FLOAT_EQ(p->GetNormalizedTime("Run"), 0.0f);
}

}  // namespace

namespace {

// The check returns nothing when the condition holds and a message when it does not, so
// EXPECT_FALSE here means that the check passed.
TEST_F(AnimatorTest, ScenarioCheckReadsStateAndKillSignal) {
    GameObject* root = GameObject::Create("Stage");
    // The actor is a child of Stage, which gives it the path "Stage/Actor" used in the checks
    // below.
    GameObject* target = GameObject::Create("Actor", root->transform());
    Animator* a = target->AddComponent<Animator>();
    a->controller = AnimatorController::Load("animators/humanoid.json");
    EXPECT_FALSE(animation::CheckAnimatorState({{"path", "Stage/Actor"}, {"state", "idle"}}));
    a->SetBool("Die", true);
    Step();
    // After one step the animator is still fading, so "die" is not yet the current state. The
    // check fails, and its message names the state being faded to.
    auto seen = animation::CheckAnimatorState({{"path", "Stage/Actor"}, {"state", "die"}});
    ASSERT_TRUE(seen);
    EXPECT_NE(seen->find("fading to \"die\""), std::string::npos) << *seen;
    // With includeNext, the state being faded to counts as a match as well.
    EXPECT_FALSE(animation::CheckAnimatorState({{"path", "Stage/Actor"}, {"state", "die"}, {"includeNext", true}}));
    a->SetEnabled(false);
    // The condition can also ask for a disabled animator: false now passes, and true gives a
    // message.
    EXPECT_FALSE(animation::CheckAnimatorState({{"path", "Stage/Actor"}, {"activeAndEnabled", false}}));
    EXPECT_TRUE(animation::CheckAnimatorState({{"path", "Stage/Actor"}, {"activeAndEnabled", true}}));
    // A path that leads to no object is reported as a failure that names the path, and does not
    // pass unnoticed.
    auto missing = animation::CheckAnimatorState({{"path", "Stage/Nobody"}, {"state", "idle"}});
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("Stage/Nobody"), std::string::npos);
}

}  // namespace
