/*
 * Advances the engine frame by frame and checks which work follows the scaled game clock and which
 * follows real time. A test adds a Counter or Waiter to a new object, sets the time scale, moves
 * on with Step or StepSeconds, and reads what the component noted. Waiter notes its resume moments
 * on the unscaled clock for both kinds of wait, so game and real waits can be compared in the same
 * seconds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/World.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"
#include "platform/Time.h"
#include "support/EngineTest.h"

namespace {
class Counter : public Behaviour {
public:
    int fixed = 0;
    int invoked = 0;
    void FixedUpdate() override { ++fixed; }
    void Ping() { ++invoked; }
    // Invoke takes the method as a string, so Ping has to be registered here under the name the
    // test passes.
    static void Reflect(Reflector<Counter>& r) { r.method("Ping", &Counter::Ping); }
};
LONGSHOT_COMPONENT(Counter)

class Waiter : public Behaviour {
public:
    // -1 means the wait has not ended; the tests check this with "less than 0".
    double gameDoneAt = -1, realDoneAt = -1;
    int stage = 0;
    Sequence GameWait(float s) {
        co_await Wait(s);
        gameDoneAt = Time::unscaledTimeAsDouble();
    }
    Sequence RealWait(float s) {
        co_await WaitRealtime(s);
        realDoneAt = Time::unscaledTimeAsDouble();
    }
    Sequence Child() {
        stage = 1;
        co_await NextFrame();
        stage = 2;
    }
    Sequence Parent() {
        co_await Child();
        stage = 3;
        co_await WaitUntil([this] { return flag; });
        stage = 4;
    }
    bool flag = false;
};

class TimeTest : public EngineTest {};

TEST_F(TimeTest, FixedStepsFollowScaledTime) {
    struct Case {
        float scale;
        double realSeconds;
        int expectedSteps;
    };
    // The counts come from 50 fixed steps per game second: 2 real seconds at scale 0.1 are 0.2
    // game seconds, hence 10 steps.
    for (Case c : {Case{1.0f, 1.0, 50}, Case{0.5f, 1.0, 25}, Case{0.1f, 2.0, 10}, Case{0.0f, 3.0, 0}}) {
        World::Get().ResetTime();
        GameObject* go = GameObject::Create("F");
        auto* counter = go->AddComponent<Counter>();
        Time::SetTimeScale(c.scale);
        StepSeconds(c.realSeconds);
        EXPECT_NEAR(counter->fixed, c.expectedSteps, 1) << "scale " << c.scale;
        World::Get().DestroyAll();
    }
}

TEST_F(TimeTest, GameWaitsStretchWithTimeScaleRealWaitsDoNot) {
    GameObject* go = GameObject::Create("W");
    auto* w = go->AddComponent<Waiter>();
    Time::SetTimeScale(0.1f);
    w->StartSequence(w->GameWait(0.2f));
    w->StartSequence(w->RealWait(0.2f));
    StepSeconds(0.5);
    EXPECT_NEAR(w->realDoneAt, 0.2, 1.0 / 60 + 1e-6);
    EXPECT_LT(w->gameDoneAt, 0) << "0.2 s of game time at scale 0.1 takes 2 s";
    // The total is now 2.1 real seconds, or 0.21 of game time, just past the 0.2 waited for.
    StepSeconds(1.6);
    EXPECT_NEAR(w->gameDoneAt, 2.0, 2.0 / 60);
}

TEST_F(TimeTest, TimeScaleZeroFreezesGameWaitsOnly) {
    GameObject* go = GameObject::Create("W");
    auto* w = go->AddComponent<Waiter>();
    Time::SetTimeScale(0.0f);
    w->StartSequence(w->GameWait(0.1f));
    w->StartSequence(w->RealWait(0.1f));
    StepSeconds(5);
    EXPECT_LT(w->gameDoneAt, 0);
    EXPECT_GT(w->realDoneAt, 0);
    EXPECT_EQ(Time::time(), 0.0f);
    Time::SetTimeScale(1.0f);
    // The game wait was held, not dropped: 0.2 s at scale 1 covers its whole 0.1 s.
    StepSeconds(0.2);
    EXPECT_GT(w->gameDoneAt, 0);
}

TEST_F(TimeTest, WaitZeroResumesOnTheNextFrame) {
    GameObject* go = GameObject::Create("W");
    auto* w = go->AddComponent<Waiter>();
    w->StartSequence(w->GameWait(0.0f));
    EXPECT_LT(w->gameDoneAt, 0) << "never within the frame that started it";
    Step();
    EXPECT_GT(w->gameDoneAt, 0);
}

TEST_F(TimeTest, NestedSequencesAndConditions) {
    GameObject* go = GameObject::Create("W");
    auto* w = go->AddComponent<Waiter>();
    w->StartSequence(w->Parent());
    EXPECT_EQ(w->stage, 1) << "runs at once up to its first wait";
    // One frame ends Child's wait and also carries Parent on to its next wait, so stage 2 is
    // passed within the step and the test sees 3.
    Step();
    EXPECT_EQ(w->stage, 3);
    Step(3);
    EXPECT_EQ(w->stage, 3);
    w->flag = true;
    Step();
    EXPECT_EQ(w->stage, 4);
}

TEST_F(TimeTest, StoppedAndDeactivatedSequencesNeverResume) {
    GameObject* go = GameObject::Create("W");
    auto* w = go->AddComponent<Waiter>();
    SequenceHandle h = w->StartSequence(w->GameWait(0.1f));
    EXPECT_TRUE(Sequences::IsRunning(h));
    w->StopSequence(h);
    EXPECT_FALSE(Sequences::IsRunning(h));
    w->StartSequence(w->RealWait(0.1f));
    // Deactivating ends the sequence for good; activating again does not bring it back.
    go->SetActive(false);
    go->SetActive(true);
    StepSeconds(1);
    EXPECT_LT(w->gameDoneAt, 0);
    EXPECT_LT(w->realDoneAt, 0);
    EXPECT_EQ(Sequences::Count(), 0u);
    // A sequence on a destroyed object ends with it.
    w->StartSequence(w->GameWait(0.1f));
    Object::Destroy(go);
    Step();
    EXPECT_EQ(Sequences::Count(), 0u);
}

TEST_F(TimeTest, InvokeAndInvokeRepeatingCountGameTime) {
    GameObject* go = GameObject::Create("I");
    auto* c = go->AddComponent<Counter>();
    c->Invoke("Ping", 0.5f);
    EXPECT_TRUE(c->IsInvoking("Ping"));
    StepSeconds(0.45);
    EXPECT_EQ(c->invoked, 0);
    StepSeconds(0.1);
    EXPECT_EQ(c->invoked, 1);
    EXPECT_FALSE(c->IsInvoking());
    c->InvokeRepeating("Ping", 0.0f, 0.25f);
    // Calls fall at 0, 0.25, 0.5, 0.75 and 1.0 s, five in all; the extra 0.01 s takes the run past
    // the last one.
    StepSeconds(1.01);
    EXPECT_EQ(c->invoked, 1 + 5);
    c->CancelInvoke("Ping");
    StepSeconds(1);
    EXPECT_EQ(c->invoked, 6);
    c->Invoke("Missing", 0);
    Step();
    EXPECT_TRUE(Logged("no method named Missing", LogLevel::Error));
}
}  // namespace
