// The scheduler's bookkeeping around a running step: sequences stopped while they are on the
// stack, game code run from condition checks, and the one-frame arming of every resume.
#include "engine/core/Scheduler.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <exception>

#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"
#include "platform/Time.h"
#include "support/EngineTest.h"

namespace {
class Stepper : public Behaviour {
public:
    SequenceHandle self, victim;
    int steps = 0, childSteps = 0, spawned = 0;
    std::vector<uint64_t> frames;  // frame of each resume

    // Stops itself on its third step, then goes on to the end of that step.
    Sequence StopsItself() {
        for (;;) {
            ++steps;
            if (steps == 3) StopSequence(self);
            co_await NextFrame();
        }
    }
    // Turns its own object off on its second step.
    Sequence DeactivatesItsObject() {
        for (;;) {
            ++steps;
            if (steps == 2) gameObject()->SetActive(false);
            co_await NextFrame();
        }
    }
    // Each step starts a child that stops its parent during its first part.
    Sequence StartsItsOwnStopper() {
        for (;;) {
            ++steps;
            if (steps == 2) StartSequence(StopsParent());
            co_await NextFrame();
        }
    }
    Sequence StopsParent() {
        ++childSteps;
        StopSequence(self);
        co_await NextFrame();
        ++childSteps;
    }
    Sequence Forever() {
        for (;;) {
            ++steps;
            co_await NextFrame();
        }
    }
    // A condition that starts enough sequences to move the scheduler's arrays, then holds.
    Sequence WaitsOnABusyCondition() {
        co_await WaitUntil([this] {
            for (int i = 0; i < 300; ++i) StartSequence(Forever());
            spawned += 300;
            return true;
        });
        ++steps;
        co_await NextFrame();
        ++steps;
    }
    // A condition that stops another sequence (the one resumed just before in the scan).
    Sequence StopsAnotherFromACondition() {
        co_await WaitUntil([this] {
            StopSequence(victim);
            return false;
        });
    }
    // A timed wait, then frame waits: every wait after the timed one counts frames again.
    Sequence TimedThenFrames() {
        co_await Wait(0.05f);
        frames.push_back(Time::frameCount());
        co_await NextFrame();
        frames.push_back(Time::frameCount());
        co_await WaitFrames(3);
        frames.push_back(Time::frameCount());
        co_await NextFrame();
        frames.push_back(Time::frameCount());
    }
};

class SchedulerTest : public EngineTest {};

TEST_F(SchedulerTest, ASequenceStoppingItselfEndsAfterItsStep) {
    auto* s = GameObject::Create("S")->AddComponent<Stepper>();
    s->self = s->StartSequence(s->StopsItself());
    Step(5);
    EXPECT_EQ(s->steps, 3) << "the step that stopped it runs to its end, and nothing after";
    EXPECT_FALSE(Sequences::IsRunning(s->self));
    EXPECT_EQ(Sequences::Count(), 0u);
}

TEST_F(SchedulerTest, ASequenceDeactivatingItsObjectEndsAfterItsStep) {
    auto* s = GameObject::Create("S")->AddComponent<Stepper>();
    s->self = s->StartSequence(s->DeactivatesItsObject());
    Step(4);
    EXPECT_EQ(s->steps, 2);
    EXPECT_EQ(Sequences::Count(), 0u);
    s->gameObject()->SetActive(true);
    Step(2);
    EXPECT_EQ(s->steps, 2) << "reactivation does not bring it back";
}

TEST_F(SchedulerTest, AChildStoppingItsParentLeavesBothWhole) {
    auto* s = GameObject::Create("S")->AddComponent<Stepper>();
    s->self = s->StartSequence(s->StartsItsOwnStopper());
    Step(4);
    EXPECT_EQ(s->steps, 2) << "the parent ends with the step that started the child";
    EXPECT_EQ(s->childSteps, 2) << "the child is its own sequence and goes on";
    EXPECT_FALSE(Sequences::IsRunning(s->self));
    EXPECT_EQ(Sequences::Count(), 0u);
}

TEST_F(SchedulerTest, AConditionMayStartManySequences) {
    auto* s = GameObject::Create("S")->AddComponent<Stepper>();
    s->StartSequence(s->WaitsOnABusyCondition());
    Step();
    EXPECT_EQ(s->spawned, 300);
    EXPECT_EQ(s->steps, 1 + 300) << "resumed after its condition, and every new one ran its first part";
    Step();
    EXPECT_EQ(s->steps, 1 + 300 + 1 + 300);
    EXPECT_EQ(Sequences::Count(), 300u) << "the waiting one has ended";
}

TEST_F(SchedulerTest, AConditionStoppingAnotherSequenceEndsIt) {
    auto* s = GameObject::Create("S")->AddComponent<Stepper>();
    s->victim = s->StartSequence(s->Forever());         // scanned first
    s->StartSequence(s->StopsAnotherFromACondition());  // its condition runs right after
    Step(2);
    EXPECT_FALSE(Sequences::IsRunning(s->victim));
    EXPECT_EQ(Sequences::Count(), 1u) << "the stopped one is gone, not left marked";
    const int steps = s->steps;
    Step(3);
    EXPECT_EQ(s->steps, steps);
}

TEST_F(SchedulerTest, AnOldHandleNeverReachesTheSequenceInItsSlot) {
    auto* s = GameObject::Create("S")->AddComponent<Stepper>();
    std::vector<SequenceHandle> old;
    for (int i = 0; i < 50; ++i) old.push_back(s->StartSequence(s->Forever()));
    for (SequenceHandle h : old) s->StopSequence(h);
    std::vector<SequenceHandle> fresh;
    for (int i = 0; i < 50; ++i) fresh.push_back(s->StartSequence(s->Forever()));
    for (SequenceHandle h : old) {
        EXPECT_FALSE(Sequences::IsRunning(h));
        s->StopSequence(h);  // must not stop whatever took its slot
    }
    for (SequenceHandle h : fresh) EXPECT_TRUE(Sequences::IsRunning(h));
    s->steps = 0;
    Step();
    EXPECT_EQ(s->steps, 50);
}

TEST_F(SchedulerTest, FrameWaitsAfterATimedWaitCountFrames) {
    auto* s = GameObject::Create("S")->AddComponent<Stepper>();
    s->StartSequence(s->TimedThenFrames());
    StepSeconds(1);
    ASSERT_EQ(s->frames.size(), 4u);
    EXPECT_EQ(s->frames[1], s->frames[0] + 1);
    EXPECT_EQ(s->frames[2], s->frames[1] + 3);
    EXPECT_EQ(s->frames[3], s->frames[2] + 1);
}

// A coroutine the scheduler does not run: its waits do not suspend, and the next pass says so.
struct Eager {
    struct promise_type {
        Eager get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
};

Eager StrayWaits(int& after) {
    co_await NextFrame();
    co_await Wait(1.0f);
    after = 1;
}

TEST_F(SchedulerTest, AWaitOutsideASequenceDoesNotSuspendAndIsReported) {
    int after = 0;
    StrayWaits(after);
    EXPECT_EQ(after, 1) << "neither wait suspended";
    Step();
    EXPECT_TRUE(Logged("2 waits were awaited outside a running sequence", LogLevel::Error));
}

// A helper coroutine run from inside a sequence's step must not be taken for that sequence:
// its frame wait does not suspend it (it would never be resumed, and its frame would leak).
Eager StrayFrameWait(int& after) {
    co_await NextFrame();
    ++after;
}

class HelperCaller : public Behaviour {
public:
    int helped = 0, steps = 0;
    Sequence CallsAHelperThenEnds() {
        ++steps;
        StrayFrameWait(helped);
        co_return;
    }
    Sequence CallsAHelperEachStep() {
        for (;;) {
            ++steps;
            StrayFrameWait(helped);
            co_await Wait(0.05f);
        }
    }
    // A sequence awaited by a helper: it runs through at once, each wait ending at once.
    Sequence Inner() {
        co_await NextFrame();
        co_await Wait(10.0f);
        co_await WaitUntil([] { return false; }, 10.0f);
        ++helped;
    }
    ValueSequence<int> InnerValue() {
        co_await Inner();
        co_return 5;
    }
};

Eager AwaitsASequence(HelperCaller* c, int& got) {
    got = co_await c->InnerValue();
}

Eager AwaitsAGroup(HelperCaller* c, int& index) {
    auto r = co_await WaitForAny(c->Inner(), Wait(1.0f));
    index = r.index;
}

TEST_F(SchedulerTest, AHelperCoroutineInsideAStepNeitherWaitsNorTakesTheSequenceOver) {
    auto* c = GameObject::Create("C")->AddComponent<HelperCaller>();
    const size_t frames = Scheduler::FramesInUse();
    c->StartSequence(c->CallsAHelperThenEnds());
    SequenceHandle h = c->StartSequence(c->CallsAHelperEachStep());
    EXPECT_EQ(c->helped, 2) << "the helpers ran through";
    EXPECT_EQ(Sequences::Count(), 1u) << "the first sequence ended with its step";
    StepSeconds(0.5);
    EXPECT_GE(c->steps, 1 + 6) << "the second kept its own timed wait";
    EXPECT_EQ(c->helped, c->steps);
    EXPECT_TRUE(Logged("waits were awaited outside a running sequence", LogLevel::Error));
    c->StopSequence(h);
    EXPECT_EQ(Scheduler::FramesInUse(), frames);
}

TEST_F(SchedulerTest, ASequenceAwaitedOutsideTheSchedulerRunsThroughAtOnce) {
    auto* c = GameObject::Create("C")->AddComponent<HelperCaller>();
    const size_t frames = Scheduler::FramesInUse();
    int got = 0;
    AwaitsASequence(c, got);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(c->helped, 1);
    int index = -2;
    AwaitsAGroup(c, index);
    EXPECT_EQ(index, -1) << "the group did not run";
    EXPECT_EQ(c->helped, 1) << "its operands never started";
    EXPECT_EQ(Sequences::Count(), 0u);
    EXPECT_EQ(Scheduler::FramesInUse(), frames);
    Step();
    EXPECT_TRUE(Logged("4 waits were awaited outside a running sequence", LogLevel::Error));
}
}  // namespace
