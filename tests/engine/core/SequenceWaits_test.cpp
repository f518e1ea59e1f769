// Waiting on several things at once, value sequences, timed conditions, and what a stopped
// sequence does to the one waiting on it. Every test ends by checking that no coroutine frame
// is left behind.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Scheduler.h"
#include "engine/core/World.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"
#include "platform/Time.h"
#include "support/EngineTest.h"

namespace {
// One frame at 60 frames a second. A wait is noticed only when a frame is stepped, so resume times
// are compared within this much plus 1e-6 for rounding.
constexpr double kFrame = 1.0 / 60;

// A sequence started by another object, watched by handle ("the bullet").
class Flier : public Behaviour {
public:
    bool landed = false;
    Sequence Fly(float seconds) {
        co_await Wait(seconds);
        landed = true;
    }
    // Has no end of its own: it holds its slot and its coroutine frame until something stops it.
    Sequence Forever() {
        for (;;) co_await NextFrame();
    }
};

class Script : public Behaviour {
public:
    // What the waiting sequence saw when it went on.
    int index = -2;
    // One entry per operand, in the order the operands were passed; empty until a wait has
    // resumed.
    std::vector<BranchEnd> ends;
    double resumedAt = -1;      // game time
    double resumedAtReal = -1;  // real time
    uint64_t resumedFrame = 0;
    // Counts resumptions over all sequences of this component, while the fields above keep just
    // the latest one's result.
    int resumes = 0;
    bool after = false;  // code after the wait ran
    std::vector<std::string> done;  // operands that ran to their end, in order
    std::vector<int> values;

    // A template because the result type depends on the operands. Call it straight after the
    // co_await, with no wait between, or the times and the frame number recorded are not those of
    // the resumption.
    template <class R>
    void Saw(const R& r) {
        index = r.index;
        ends.assign(r.ends.begin(), r.ends.end());
        resumedAt = Time::timeAsDouble();
        resumedAtReal = Time::unscaledTimeAsDouble();
        resumedFrame = Time::frameCount();
        ++resumes;
    }

    // The name is taken by value so that the coroutine frame owns a copy; a reference to the
    // caller's temporary would dangle after the first suspension. The name is recorded after the
    // wait, so a child that was stopped leaves no trace in done.
    Sequence Named(std::string name, float seconds) {
        co_await Wait(seconds);
        done.push_back(name);
    }
    ValueSequence<int> Value(int v, float seconds) {
        co_await Wait(seconds);
        co_return v;
    }

    Sequence AnyOfChildAndTimeout(float childSeconds, float timeout) {
        // The order of the operands fixes the index: 0 means the child ended first, 1 the timeout.
        auto r = co_await WaitForAny(Named("child", childSeconds), Wait(timeout));
        Saw(r);
    }
    Sequence AnyOfGameAndReal(float game, float real) {
        // A thousand frames are more than 16 s at 60 frames a second, far beyond the 3 s the test
        // steps, so the third operand cannot win.
        auto r = co_await WaitForAny(Wait(game), WaitRealtime(real), WaitFrames(1000));
        Saw(r);
    }
    Sequence AllOfValues() {
        auto r = co_await WaitForAll(Value(7, 1.0f), Value(8, 2.0f), Wait(0.5f));
        Saw(r);
        // An operand can end without giving a value, so the result is tested before it is
        // dereferenced. The plain Wait, operand 2, has no value to read.
        if (r.value<0>()) values.push_back(*r.value<0>());
        if (r.value<1>()) values.push_back(*r.value<1>());
    }
    Sequence AnyOfHandleAndTimeout(SequenceHandle h, float timeout) {
        auto r = co_await WaitForAny(h, Wait(timeout));
        Saw(r);
    }
    Sequence ForHandle(SequenceHandle h) {
        auto r = co_await WaitFor(h);
        Saw(r);
    }
    // Waits on things that never end unless stopped: its own child, a condition, and another
    // object's sequence.
    Sequence WaitsOnMuch(SequenceHandle other) {
        auto r = co_await WaitForAll(Named("child", 100.0f), WaitUntil([] { return false; }), other);
        Saw(r);
        after = true;
    }
    Sequence Nested() {
        // The inner group needs 2 s because of b, so the outer 1.5 s timer wins with index 1. By
        // then a has ended at 1 s, and b has to be stopped through the inner group, which is
        // itself an operand.
        auto r = co_await WaitForAny(WaitForAll(Named("a", 1.0f), Named("b", 2.0f)), Wait(1.5f));
        Saw(r);
    }
    // An operand whose first part turns its own object off: the parent ends, the next operand
    // never starts.
    Sequence DeactivatesAtOnce() {
        gameObject()->SetActive(false);
        // A coroutine cannot be destroyed while it is running, so the operand suspends here after
        // switching its object off. The push below would show that it had been resumed all the
        // same.
        co_await NextFrame();
        done.push_back("deactivator");
    }
    Sequence OperandStopsParentAtOnce() {
        // If "second" were started it would need about six frames, and would still be counted as
        // running after the two frames the test steps.
        auto r = co_await WaitForAll(DeactivatesAtOnce(), Named("second", 0.1f));
        Saw(r);
        after = true;
    }
    Sequence DeactivatesLater() {
        // Half a second is 30 frames, about halfway through the 62 the test steps, so the stop
        // comes while the parent is suspended in its wait.
        co_await Wait(0.5f);
        gameObject()->SetActive(false);
        co_await NextFrame();
        done.push_back("deactivator");
    }
    Sequence OperandStopsParentLater() {
        auto r = co_await WaitForAny(DeactivatesLater(), Named("other", 10.0f));
        Saw(r);
        after = true;
    }
    Sequence EndsInFrames(int frames) {
        co_await WaitFrames(frames);
        // Noted just before the sequence ends, to be compared with the frame in which the waiting
        // sequence goes on.
        endedFrame = Time::frameCount();
    }
    Sequence WaitsANextFrameThenOnAChild() {
        // This frame of delay lets the test free the first slot before the child below is started
        // and takes a slot.
        co_await NextFrame();
        auto r = co_await WaitForAll(EndsInFrames(2));
        Saw(r);
    }
    Sequence Forever() {
        for (;;) co_await NextFrame();
    }
    // Has no co_await, so it runs to its end while the group is still starting its operands.
    Sequence EndsAtOnce() {
        done.push_back("instant");
        co_return;
    }
    Sequence AnyWithAnInstantOperand() {
        auto r = co_await WaitForAny(Named("slow", 1.0f), EndsAtOnce(), Named("never started", 0.0f));
        Saw(r);
    }
    uint64_t endedFrame = 0;
};

class SequenceWaitsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Taken after the base set-up, so coroutine frames already in use by then are not counted
        // as left behind.
        framesBefore_ = Scheduler::FramesInUse();
    }
    // Nothing runs and no coroutine frame is left, but the given number of other sequences.
    void ExpectNothingLeft(size_t running = 0) {
        EXPECT_EQ(Sequences::Count(), running);
        // Allows one coroutine frame per running sequence, so pass a count only for sequences that
        // are not awaiting a child of their own.
        EXPECT_EQ(Scheduler::FramesInUse(), framesBefore_ + running) << "a coroutine frame was left behind";
    }
    Script* NewScript() { return GameObject::Create("Script")->AddComponent<Script>(); }

private:
    size_t framesBefore_ = 0;
};

// With a child of 1 s and a timeout of 3 s, operand 0 ends at 1.0 and the timeout reads NotEnded.
// With a child of 5 s the timeout wins at 3.0 and the child reads NotEnded.
TEST_F(SequenceWaitsTest, AnyEndsWithTheFirstOperandAndStopsTheOthers) {
    struct Case {
        float child, timeout;
        int index;
        double at;
        std::vector<BranchEnd> ends;
        bool childRan;
    };
    const Case cases[] = {
        {1.0f, 3.0f, 0, 1.0, {BranchEnd::Finished, BranchEnd::NotEnded}, true},
        {5.0f, 3.0f, 1, 3.0, {BranchEnd::NotEnded, BranchEnd::Finished}, false},
    };
    for (const Case& c : cases) {
        // Objects and clocks start afresh for every case, because the expected times are counted
        // from zero.
        World::Get().DestroyAll();
        World::Get().ResetTime();
        Script* s = NewScript();
        s->StartSequence(s->AnyOfChildAndTimeout(c.child, c.timeout));
        // Checked before any step: StartSequence runs the parent up to its co_await, and the
        // operands are started within that same call.
        EXPECT_EQ(Sequences::Count(), 3u) << "the parent and one sequence per operand";
        // Eight seconds go past the longer child's 5 s, so a loser left running would have put its
        // name in done.
        StepSeconds(8);
        EXPECT_EQ(s->resumes, 1);
        EXPECT_EQ(s->index, c.index) << "child " << c.child;
        EXPECT_NEAR(s->resumedAt, c.at, kFrame + 1e-6);
        EXPECT_EQ(s->ends, c.ends);
        EXPECT_EQ(!s->done.empty(), c.childRan) << "a losing child is stopped, not left to finish";
        ExpectNothingLeft();
    }
}

// The game wait lasts game / scale in real time: 1 / 0.5 = 2 s loses to the 1.5 s real wait, 1 / 2
// = 0.5 s beats it, and at scale 0 it does not end. The comparison is therefore made in real time.
TEST_F(SequenceWaitsTest, EachOperandCountsOnItsOwnClock) {
    struct Case {
        float scale, game, real;
        int index;
        double realAt;
    };
    // WaitForAny(Wait(game), WaitRealtime(real), WaitFrames(1000)).
    const Case cases[] = {
        {0.5f, 1.0f, 1.5f, 1, 1.5},  // 1 s of game time takes 2 s at half speed
        {2.0f, 1.0f, 1.5f, 0, 0.5},
        {0.0f, 1.0f, 1.5f, 1, 1.5},  // game time stands still
    };
    for (const Case& c : cases) {
        World::Get().DestroyAll();
        World::Get().ResetTime();
        Time::SetTimeScale(c.scale);
        Script* s = NewScript();
        s->StartSequence(s->AnyOfGameAndReal(c.game, c.real));
        StepSeconds(3);
        EXPECT_EQ(s->index, c.index) << "scale " << c.scale;
        EXPECT_NEAR(s->resumedAtReal, c.realAt, kFrame + 1e-6) << "scale " << c.scale;
        ExpectNothingLeft();
    }
}

TEST_F(SequenceWaitsTest, AllEndsWithTheLastOperandAndGivesTheValues) {
    Script* s = NewScript();
    s->StartSequence(s->AllOfValues());
    // At 1.5 s operands 0 and 2 have ended, at 1 s and 0.5 s, but operand 1 needs 2 s, so the
    // parent must still be waiting.
    StepSeconds(1.5);
    EXPECT_EQ(s->resumes, 0);
    StepSeconds(1);
    EXPECT_EQ(s->resumes, 1);
    EXPECT_NEAR(s->resumedAt, 2.0, kFrame + 1e-6);
    // The index follows the order of ending, not the order of listing: operand 1 is the last to
    // end although operand 2 stands last.
    EXPECT_EQ(s->index, 1) << "the last to end";
    EXPECT_EQ(s->ends, (std::vector<BranchEnd>{BranchEnd::Finished, BranchEnd::Finished, BranchEnd::Finished}));
    EXPECT_EQ(s->values, (std::vector<int>{7, 8}));
    ExpectNothingLeft();
}

TEST_F(SequenceWaitsTest, AnOperandEndingInItsFirstPartEndsAnyAtOnce) {
    Script* s = NewScript();
    s->StartSequence(s->AnyWithAnInstantOperand());
    // Checked before the first step, so the whole wait has begun and ended inside StartSequence.
    EXPECT_EQ(s->resumes, 1) << "no wait: the parent went on within the same step";
    EXPECT_EQ(s->index, 1);
    EXPECT_EQ(s->ends, (std::vector<BranchEnd>{BranchEnd::NotEnded, BranchEnd::Finished, BranchEnd::NotEnded}));
    // Two seconds go past the slow operand's 1 s, so it would appear in done if it had survived.
    StepSeconds(2);
    EXPECT_EQ(s->done, (std::vector<std::string>{"instant"})) << "the first is stopped, the third never starts";
    ExpectNothingLeft();
}

TEST_F(SequenceWaitsTest, NestedGroupsStopWhatTheyStarted) {
    Script* s = NewScript();
    s->StartSequence(s->Nested());
    // Runs past the 2 s that b would need, so its absence from done means it was stopped.
    StepSeconds(4);
    EXPECT_EQ(s->index, 1);
    EXPECT_NEAR(s->resumedAt, 1.5, kFrame + 1e-6);
    EXPECT_EQ(s->done, (std::vector<std::string>{"a"})) << "b belonged to the inner wait, stopped with it";
    ExpectNothingLeft();
}

// Wherever the operand's slot lies in the scan, before or after the waiting sequence's, the
// waiting one goes on in the very pass in which the operand ended.
TEST_F(SequenceWaitsTest, TheWaitingSequenceGoesOnRightAfterTheOperandEnds) {
    for (bool operandScannedFirst : {false, true}) {
        World::Get().DestroyAll();
        World::Get().ResetTime();
        Script* s = NewScript();
        SequenceHandle filler = s->StartSequence(s->Forever());  // takes the first slot
        s->StartSequence(s->WaitsANextFrameThenOnAChild());
        // Has to come while the other sequence is still in its first NextFrame: the slot must be
        // free before the operand is started. Without the stop, the operand gets a slot behind the
        // waiting sequence.
        if (operandScannedFirst) s->StopSequence(filler);  // the operand will take the freed first slot
        Step(5);
        // Must end the test on failure: both frame numbers start at 0, so the comparison below
        // would pass if nothing had run.
        ASSERT_EQ(s->resumes, 1) << "operand first: " << operandScannedFirst;
        EXPECT_EQ(s->resumedFrame, s->endedFrame) << "operand first: " << operandScannedFirst;
        // The filler is still running in the first round and would otherwise be counted as left
        // over.
        s->StopAllSequences();
        ExpectNothingLeft();
    }
}

// ---- value sequences ----

struct Pair {
    int a;
    std::string b;
};

class Calculator : public Behaviour {
public:
    std::vector<std::string> seen;
    bool after = false;
    ValueSequence<int> Add(int a, int b) {
        co_await NextFrame();
        co_return a + b;
    }
    // Awaits one value sequence twice with a timed wait between; x lives in the coroutine frame
    // across both suspensions. For 2 and 3 it gives 5 + 5 = 10.
    ValueSequence<int> AddTwice(int a, int b) {
        const int x = co_await Add(a, b);
        co_await Wait(0.1f);
        co_return x + co_await Add(a, b);
    }
    // A unique_ptr cannot be copied, so this compiles only if the value is moved all the way to
    // the awaiting sequence.
    ValueSequence<std::unique_ptr<int>> MoveOnly() {
        co_await NextFrame();
        co_return std::make_unique<int>(42);
    }
    // A braced list has no type to deduce, so this needs a promise that takes the value as a Pair.
    // It also ends without suspending once.
    ValueSequence<Pair> Braced() { co_return {3, "three"}; }
    // A group wait inside a child: the child, not the outer sequence, is what resumes.
    ValueSequence<int> Race() {
        auto r = co_await WaitForAny(Wait(1.0f), Wait(0.2f));
        co_return r.index;
    }
    Sequence Uses() {
        seen.push_back(std::to_string(co_await AddTwice(2, 3)));
        std::unique_ptr<int> p = co_await MoveOnly();
        seen.push_back(std::to_string(*p));
        Pair q = co_await Braced();
        seen.push_back(q.b);
        seen.push_back(std::to_string(co_await Race()));
    }
    ValueSequence<int> Throws() {
        // Suspends first, so the exception is thrown in a later step and not inside StartSequence.
        co_await NextFrame();
        throw std::runtime_error("boom");
    }
    Sequence UsesAFailingValue() {
        co_await Throws();
        after = true;
    }
    Sequence UsesAnEmptyValue() {
        ValueSequence<int> empty;
        co_await std::move(empty);
        after = true;
    }
    Sequence RacesAFailingValue() {
        // Unlike a direct co_await, a group has a way to report a missing value, so the parent can
        // go on after the failure.
        auto r = co_await WaitForAny(Throws());
        seen.push_back(r.value<0>() ? "value" : "no value");
        seen.push_back(r.ends[0] == BranchEnd::Finished ? "finished" : "not finished");
    }
};

TEST_F(SequenceWaitsTest, ValueSequencesHandTheirValueToTheAwaitingSequence) {
    auto* c = GameObject::Create("C")->AddComponent<Calculator>();
    const size_t before = Scheduler::FramesInUse();
    c->StartSequence(c->Uses());
    // The waits add up to some 21 frames: one for each Add, about six for 0.1 s, one for MoveOnly
    // and about twelve for 0.2 s. Forty leave room to spare.
    Step(40);
    EXPECT_EQ(c->seen, (std::vector<std::string>{"10", "42", "three", "1"}));
    EXPECT_EQ(Sequences::Count(), 0u);
    EXPECT_EQ(Scheduler::FramesInUse(), before);
}

TEST_F(SequenceWaitsTest, AValueSequenceWithoutAValueEndsTheSequenceAwaitingIt) {
    struct Case {
        const char* what;
        Sequence (Calculator::*run)();
        // Part of the message particular to this case; the error about the awaiting sequence is
        // common to both and is checked separately.
        const char* logged;
    };
    const Case cases[] = {
        {"failed", &Calculator::UsesAFailingValue, "A timed sequence failed: boom"},
        {"empty", &Calculator::UsesAnEmptyValue, "gave no value"},
    };
    for (const Case& k : cases) {
        // Otherwise the second case could pass on the messages of the first.
        logs.Clear();
        auto* c = GameObject::Create("C")->AddComponent<Calculator>();
        c->StartSequence((c->*k.run)());
        Step(3);
        EXPECT_FALSE(c->after) << k.what;
        EXPECT_TRUE(Logged(k.logged, LogLevel::Error)) << k.what;
        EXPECT_TRUE(Logged("A sequence awaited a value sequence that gave no value; it ends", LogLevel::Error)) << k.what;
        ExpectNothingLeft();
    }
}

TEST_F(SequenceWaitsTest, AFailingValueSequenceInAGroupEndsFinishedWithoutAValue) {
    auto* c = GameObject::Create("C")->AddComponent<Calculator>();
    c->StartSequence(c->RacesAFailingValue());
    Step(3);
    // Finished says only that the operand came to its end, which a throw does too; the absent
    // value is what tells the failure apart.
    EXPECT_EQ(c->seen, (std::vector<std::string>{"no value", "finished"})) << "the parent goes on";
    ExpectNothingLeft();
}

// ---- conditions with a timeout ----

class Conditional : public Behaviour {
public:
    int result = -1;  // 1 held, 0 timed out
    double at = -1, realAt = -1;
    Sequence Until(std::function<bool()> cond, float timeout, bool realtime) {
        // Each branch has its own co_await, so only the chosen wait is made, and both give a plain
        // bool: true if the condition held, false if time ran out.
        const bool held = realtime ? co_await WaitUntilRealtime(std::move(cond), timeout)
                                   : co_await WaitUntil(std::move(cond), timeout);
        result = held ? 1 : 0;
        at = Time::timeAsDouble();
        realAt = Time::unscaledTimeAsDouble();
    }
};

TEST_F(SequenceWaitsTest, WaitUntilGivesUpWhenItsTimeoutRunsOut) {
    struct Case {
        const char* what;
        double holdsFrom;  // game time the condition holds from (negative: never)
        float timeout;
        bool realtime;
        float scale;
        int result;      // -1 still waiting after 3 s of real time
        double realAt;
    };
    // When the condition starts to hold on the frame the timeout expires, as in the third case at
    // 1.0, the condition wins. A timeout of 0 still takes one frame to give up, and a game-time
    // timeout does not run out while the time scale is 0.
    const Case cases[] = {
        {"holds first", 0.5, 1.0f, false, 1.0f, 1, 0.5},
        {"never holds", -1, 1.0f, false, 1.0f, 0, 1.0},
        {"holds on the last frame", 1.0, 1.0f, false, 1.0f, 1, 1.0},
        {"game time frozen", -1, 1.0f, false, 0.0f, -1, -1},
        {"real time goes on", -1, 1.0f, true, 0.0f, 0, 1.0},
        {"no time at all", -1, 0.0f, false, 1.0f, 0, kFrame},
    };
    for (const Case& c : cases) {
        World::Get().DestroyAll();
        World::Get().ResetTime();
        Time::SetTimeScale(c.scale);
        auto* w = GameObject::Create("W")->AddComponent<Conditional>();
        const double from = c.holdsFrom;
        // The start time is captured by value because the condition is called in later frames. The
        // 1e-9 absorbs the rounding of summed frame times: a clock reading a hair under 1.0 must
        // still count as 1.0, or the last-frame case would time out.
        w->StartSequence(w->Until([from] { return from >= 0 && Time::timeAsDouble() + 1e-9 >= from; }, c.timeout, c.realtime));
        StepSeconds(3);
        EXPECT_EQ(w->result, c.result) << c.what;
        if (c.result >= 0) {
            EXPECT_NEAR(w->realAt, c.realAt, kFrame + 1e-6) << c.what;
        }
        // The frozen case is still waiting here, so its object has to go before the check that
        // nothing is left.
        World::Get().DestroyAll();
        ExpectNothingLeft();
    }
}

// ---- what a stop does to a waiting sequence ----

TEST_F(SequenceWaitsTest, AWatchedSequenceEndingOrStoppedEndsTheWait) {
    enum How { Lands, StopSequence, Deactivate, Destroy, Outlives };
    struct Case {
        const char* what;
        How how;
        int index;
        BranchEnd end;
        // Compared only for the three ways of stopping: the landing is checked by time instead,
        // and -1 leaves the check out.
        int framesToResume;  // after the event, made between two frames
    };
    const Case cases[] = {
        {"it lands", Lands, 0, BranchEnd::Finished, 0},
        {"StopSequence", StopSequence, 0, BranchEnd::Stopped, 1},
        {"its object deactivated", Deactivate, 0, BranchEnd::Stopped, 1},
        // Destruction takes effect at the end of the next frame; the wait ends in the pass after.
        {"its object destroyed", Destroy, 0, BranchEnd::Stopped, 2},
        {"the timeout comes first", Outlives, 1, BranchEnd::NotEnded, -1},
    };
    for (const Case& c : cases) {
        World::Get().DestroyAll();
        World::Get().ResetTime();
        auto* bullet = GameObject::Create("Bullet")->AddComponent<Flier>();
        // Ten seconds exceed both the 3 s timeout and the 5 s stepped in all, so outside the
        // landing case the flight cannot end by itself.
        SequenceHandle flight = bullet->StartSequence(bullet->Fly(c.how == Lands ? 1.0f : 10.0f));
        Script* s = NewScript();
        s->StartSequence(s->AnyOfHandleAndTimeout(flight, 3.0f));
        StepSeconds(1.0);
        // Read between two frames and before the event, so the next frame to run is eventFrame +
        // 1.
        const uint64_t eventFrame = Time::frameCount();
        switch (c.how) {
            case StopSequence: bullet->StopSequence(flight); break;
            case Deactivate: bullet->gameObject()->SetActive(false); break;
            case Destroy: Object::Destroy(bullet->gameObject()); break;
            default: break;
        }
        StepSeconds(4);
        EXPECT_EQ(s->resumes, 1) << c.what;
        EXPECT_EQ(s->index, c.index) << c.what;
        // Must end the test on failure, since the first element is read next.
        ASSERT_EQ(s->ends.size(), 2u) << c.what;
        EXPECT_EQ(s->ends[0], c.end) << c.what;
        if (c.how == Lands) {
            EXPECT_NEAR(s->resumedAt, 1.0, kFrame + 1e-6);
        } else if (c.framesToResume >= 0) {
            EXPECT_EQ(s->resumedFrame, eventFrame + (uint64_t)c.framesToResume) << c.what;
        }
        const bool bulletFlies = c.how == Outlives;
        EXPECT_EQ(Sequences::IsRunning(flight), bulletFlies) << c.what << ": a watched sequence is not the wait's to stop";
        World::Get().DestroyAll();
        Step();
        ExpectNothingLeft();
    }
}

TEST_F(SequenceWaitsTest, WaitForAHandleThatNamesNothingDoesNotSuspend) {
    auto* bullet = GameObject::Create("Bullet")->AddComponent<Flier>();
    SequenceHandle ended = bullet->StartSequence(bullet->Fly(0.0f));
    Step(2);
    ASSERT_FALSE(Sequences::IsRunning(ended));
    // One handle names a sequence that has ended, the other is default-made; both read as Finished
    // with no frame stepped in between.
    for (SequenceHandle h : {ended, SequenceHandle{}}) {
        Script* s = NewScript();
        s->StartSequence(s->ForHandle(h));
        EXPECT_EQ(s->resumes, 1);
        EXPECT_EQ(s->ends, (std::vector<BranchEnd>{BranchEnd::Finished}));
    }
    ExpectNothingLeft();
}

TEST_F(SequenceWaitsTest, SeveralSequencesMayWaitOnTheSameOne) {
    auto* bullet = GameObject::Create("Bullet")->AddComponent<Flier>();
    SequenceHandle flight = bullet->StartSequence(bullet->Fly(1.0f));
    Script* a = NewScript();
    Script* b = NewScript();
    a->StartSequence(a->ForHandle(flight));
    b->StartSequence(b->AnyOfHandleAndTimeout(flight, 5.0f));
    b->StartSequence(b->ForHandle(flight));
    StepSeconds(2);
    EXPECT_EQ(a->resumes, 1);
    // Script b has two waits on the same flight, one in a group and one alone, and both have to
    // resume.
    EXPECT_EQ(b->resumes, 2);
    EXPECT_EQ(b->index, 0);
    ExpectNothingLeft();
}

TEST_F(SequenceWaitsTest, AWaitingSequenceStoppedTakesWhatItStartedAlong) {
    enum How { StopIt, StopAll, Deactivate, Destroy };
    for (How how : {StopIt, StopAll, Deactivate, Destroy}) {
        World::Get().DestroyAll();
        World::Get().ResetTime();
        auto* other = GameObject::Create("Other")->AddComponent<Flier>();
        SequenceHandle elsewhere = other->StartSequence(other->Forever());
        Script* s = NewScript();
        SequenceHandle waiting = s->StartSequence(s->WaitsOnMuch(elsewhere));
        Step(3);
        // A condition is run as a sequence of its own, as the child is, but a handle adds none:
        // the sequence it names was counted already.
        EXPECT_EQ(Sequences::Count(), 4u) << "the other's, the waiting one and its two operands";
        switch (how) {
            case StopIt: s->StopSequence(waiting); break;
            case StopAll: s->StopAllSequences(); break;
            case Deactivate: s->gameObject()->SetActive(false); break;
            case Destroy: Object::Destroy(s->gameObject()); break;
        }
        // Destruction takes effect at the end of a frame, so the counts are right only after
        // stepping.
        Step(3);
        // Switching the object on again shows that deactivation ended the sequences for good and
        // did not just pause them.
        if (how == Deactivate) {
            s->gameObject()->SetActive(true);
            Step(2);
        }
        // After Destroy and the steps above the script is gone, so it must not be read.
        if (how != Destroy) {
            EXPECT_FALSE(s->after) << how;
            EXPECT_TRUE(s->done.empty()) << how;
        }
        EXPECT_TRUE(Sequences::IsRunning(elsewhere)) << how << ": only watched, so it goes on";
        ExpectNothingLeft(1);
    }
}

TEST_F(SequenceWaitsTest, AnOperandStoppingTheWaitingSequenceEndsItCleanly) {
    struct Case {
        const char* what;
        Sequence (Script::*run)();
        int steps;
    };
    const Case cases[] = {
        {"in its first part", &Script::OperandStopsParentAtOnce, 0},
        {"in a later step", &Script::OperandStopsParentLater, 60},
    };
    for (const Case& c : cases) {
        World::Get().DestroyAll();
        Script* s = NewScript();
        s->StartSequence((s->*c.run)());
        Step(c.steps + 2);
        // Shows that the operand did run as far as switching its object off; the checks below
        // would also hold if nothing had started.
        EXPECT_FALSE(s->gameObject()->activeSelf()) << c.what;
        EXPECT_EQ(s->resumes, 0) << c.what;
        EXPECT_FALSE(s->after) << c.what;
        EXPECT_TRUE(s->done.empty()) << c.what << ": every operand ended with its object";
        ExpectNothingLeft();
    }
}
}  // namespace
