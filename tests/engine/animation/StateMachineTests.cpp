// The animator's state machine on controllers written inline: transitions on conditions and
// exit times, trigger consumption, any-state rules, time growth and cross-fade weights.
#include <gtest/gtest.h>

#include "engine/animation/StateMachine.h"

namespace {

// Parses the JSON and reports a parse failure in the calling test together with the parser's
// message. It uses EXPECT because gtest's ASSERT macros need a function returning void, so after a
// failure the null pointer is still returned. A test that reads through the pointer itself should
// check it first.
std::shared_ptr<const AnimatorController> Make(const std::string& json) {
    std::string error;
    auto c = AnimatorController::Parse(json, "test.json", error);
    EXPECT_TRUE(c) << error;
    return c;
}

// Goes by current(), which during a cross-fade is still the source state. A test that wants the
// target of a running fade has to ask for next() instead.
std::string StateName(const AnimatorStateMachine& m) { return m.Info(m.current()).name; }

// Two looping states a (2 s) and b (1 s), one transition a -> b guarded by a condition.
std::string TwoStates(const std::string& params, const std::string& condition) {
    // The two arguments are pasted between the square brackets, so each must be the inside of a
    // JSON array: one object, or several joined by commas. The transition has no duration, so b is
    // current as soon as it is taken.
    return R"({"parameters": [)" + params + R"(],
      "states": [{"name": "a", "length": 2, "loop": true}, {"name": "b", "length": 1, "loop": true}],
      "transitions": [{"from": "a", "to": "b", "conditions": [)" + condition + R"(]}]})";
}

// One row of the condition table. The parameter's declared type decides whether setBool or
// setNumber is used, and the other one is ignored in that row.
struct ConditionCase {
    const char* label;
    const char* param;      // parameter declaration
    const char* condition;  // condition of a -> b
    bool setBool;           // value given before the update (for bool parameters)
    float setNumber;        // value given before the update (for numeric parameters)
    bool expectB;           // whether a -> b is taken
};

// Empty on purpose: it ties the row type to a suite name, which TEST_P and the instantiation below
// both refer to.
class ConditionTable : public ::testing::TestWithParam<ConditionCase> {};

// Each row builds its own controller and machine, sets the single parameter, runs one short update
// and looks at which state is current. Rows therefore can't affect each other.
TEST_P(ConditionTable, TakesTransitionOnlyWhenConditionHolds) {
    const ConditionCase& k = GetParam();
    auto c = Make(TwoStates(k.param, k.condition));
    ASSERT_TRUE(c);
    AnimatorStateMachine m(c);
    // Parameters are addressed by their position in the JSON, and the single one here is 0. The
    // reference matters: the writes below must reach the machine's own value, not a copy.
    auto& v = m.value(0);
    if (c->parameters[0].type == AnimatorParameterType::Bool ||
        c->parameters[0].type == AnimatorParameterType::Trigger) {
        // Bool and Trigger parameters share the b member, hence the joint branch.
        v.b = k.setBool;
    } else {
        // Both numeric members are written so that a row need not say which one its type reads. An
        // Int row with 2 gives i = 2, while a Float row with 0.75 depends on f, since the cast
        // leaves 0 in i.
        v.f = k.setNumber;
        v.i = (int)k.setNumber;
    }
    m.Update(0.01f);
    EXPECT_EQ(StateName(m), k.expectB ? "b" : "a") << k.label;
}

// All three declare the same name, p, because the conditions in the table refer to it. A different
// name would make the controller fail to load.
const char* kBool = R"({"name": "p", "type": "Bool"})";
const char* kInt = R"({"name": "p", "type": "Int"})";
const char* kFloat = R"({"name": "p", "type": "Float"})";

// The rows at the threshold itself pin Greater and Less as strict: a value of 1 against threshold
// 1 stays in a for both. The last row shows that If also accepts an Int and holds for a nonzero
// value, here 3.
INSTANTIATE_TEST_SUITE_P(
    Modes, ConditionTable,
    ::testing::Values(
        ConditionCase{"If true", kBool, R"({"parameter": "p", "mode": "If"})", true, 0, true},
        ConditionCase{"If false", kBool, R"({"parameter": "p", "mode": "If"})", false, 0, false},
        ConditionCase{"IfNot false", kBool, R"({"parameter": "p", "mode": "IfNot"})", false, 0, true},
        ConditionCase{"IfNot true", kBool, R"({"parameter": "p", "mode": "IfNot"})", true, 0, false},
        ConditionCase{"int Greater above", kInt, R"({"parameter": "p", "mode": "Greater", "threshold": 1})", false, 2,
                      true},
        ConditionCase{"int Greater equal", kInt, R"({"parameter": "p", "mode": "Greater", "threshold": 1})", false, 1,
                      false},
        ConditionCase{"int Less below", kInt, R"({"parameter": "p", "mode": "Less", "threshold": 1})", false, 0, true},
        ConditionCase{"int Less equal", kInt, R"({"parameter": "p", "mode": "Less", "threshold": 1})", false, 1, false},
        ConditionCase{"int Equals", kInt, R"({"parameter": "p", "mode": "Equals", "threshold": 2})", false, 2, true},
        ConditionCase{"int Equals other", kInt, R"({"parameter": "p", "mode": "Equals", "threshold": 2})", false, 1,
                      false},
        ConditionCase{"int NotEqual", kInt, R"({"parameter": "p", "mode": "NotEqual", "threshold": 2})", false, 1,
                      true},
        ConditionCase{"int NotEqual same", kInt, R"({"parameter": "p", "mode": "NotEqual", "threshold": 2})", false, 2,
                      false},
        ConditionCase{"float Greater", kFloat, R"({"parameter": "p", "mode": "Greater", "threshold": 0.5})", false,
                      0.75f, true},
        ConditionCase{"float Less", kFloat, R"({"parameter": "p", "mode": "Less", "threshold": 0.5})", false, 0.75f,
                      false},
        ConditionCase{"int If nonzero", kInt, R"({"parameter": "p", "mode": "If"})", false, 3, true}));

TEST(StateMachine, AllConditionsMustHold) {
    auto c = Make(R"({"parameters": [{"name": "x", "type": "Bool"}, {"name": "n", "type": "Int"}],
      "states": [{"name": "a"}, {"name": "b"}],
      "transitions": [{"from": "a", "to": "b", "conditions": [
        {"parameter": "x", "mode": "If"}, {"parameter": "n", "mode": "Greater", "threshold": 0}]}]})");
    // With x set and n still 0, the second condition asks 0 > 0 and fails, so one true condition
    // out of two is not enough.
    AnimatorStateMachine m(c);
    m.value(0).b = true;
    m.Update(0.01f);
    EXPECT_EQ(StateName(m), "a");
    // Only n changes here. x is a Bool and keeps its value across updates, unlike a trigger, so
    // both conditions now hold.
    m.value(1).i = 1;
    m.Update(0.01f);
    EXPECT_EQ(StateName(m), "b");
}

struct ExitCase {
    bool loop;
    float exitTime;
    float prev, now;
    bool reached;
};

class ExitTimeTable : public ::testing::TestWithParam<ExitCase> {};

// Calls the static rule directly with a transition built by hand, so no controller or running
// machine is involved and the exact frame boundaries can be chosen freely.
TEST_P(ExitTimeTable, Reached) {
    const ExitCase& k = GetParam();
    AnimatorTransition t;
    t.hasExitTime = true;
    t.exitTime = k.exitTime;
    EXPECT_EQ(AnimatorStateMachine::ExitTimeReached(t, k.loop, k.prev, k.now), k.reached)
        << "loop " << k.loop << " exit " << k.exitTime << " from " << k.prev << " to " << k.now;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitTimeTable,
    ::testing::Values(
        // A one-shot state may leave at any time once its exit time is reached.
        ExitCase{false, 1.0f, 0.90f, 0.99f, false}, ExitCase{false, 1.0f, 0.95f, 1.01f, true},
        ExitCase{false, 1.0f, 1.50f, 1.60f, true}, ExitCase{false, 0.5f, 0.40f, 0.45f, false},
        // A looping state offers an exit below 1 once per loop, in the frame that passes it.
        ExitCase{true, 0.9f, 0.85f, 0.92f, true}, ExitCase{true, 0.9f, 0.92f, 0.95f, false},
        ExitCase{true, 0.9f, 1.85f, 1.91f, true}, ExitCase{true, 0.9f, 1.20f, 1.30f, false},
        ExitCase{true, 0.9f, 0.50f, 2.10f, true},
        // An exit time of 1 or more on a loop counts whole loops.
        ExitCase{true, 2.0f, 1.90f, 1.99f, false}, ExitCase{true, 2.0f, 1.99f, 2.01f, true}));

TEST(StateMachine, ExitTimeTransitionWaitsForTheSourceClip) {
    // shoot (0.4 s, once) returns to idle by exit time.
    auto c = Make(R"({"states": [{"name": "idle", "loop": true}, {"name": "shoot", "length": 0.4}],
      "transitions": [{"from": "shoot", "to": "idle", "exitTime": 1.0}]})");
    AnimatorStateMachine m(c);
    // idle is listed first and is the starting state, so the machine is moved to index 1, shoot,
    // before the clock runs.
    m.Jump(1, 0);
    // 23 frames of 1/60 s give 0.383 s, or 0.958 of the 0.4 s clip, just short of the exit time of
    // 1.0.
    for (int i = 0; i < 23; ++i) m.Update(1.0f / 60);  // 0.383 s
    EXPECT_EQ(StateName(m), "shoot");
    // The 24th frame lands on 0.4 s, where float rounding decides whether the exit is reached. The
    // state is therefore checked after the 25th, when the result no longer depends on rounding.
    m.Update(1.0f / 60);
    m.Update(1.0f / 60);  // 0.417 s
    EXPECT_EQ(StateName(m), "idle");
}

TEST(StateMachine, TriggerIsConsumedByTheTransitionThatUsesIt) {
    auto c = Make(R"({"parameters": [{"name": "Fire", "type": "Trigger"}],
      "states": [{"name": "idle", "loop": true}, {"name": "fire", "length": 0.2}],
      "transitions": [{"from": "Any State", "to": "fire", "canTransitionToSelf": true,
                        "conditions": [{"parameter": "Fire", "mode": "If"}]},
                      {"from": "fire", "to": "idle", "exitTime": 1.0}]})");
    AnimatorStateMachine m(c);
    m.value(0).b = true;
    m.Update(0.01f);
    EXPECT_EQ(StateName(m), "fire");
    // The any-state rule may re-enter fire, so a trigger left set would restart the state on each
    // update and it would never reach its exit time.
    EXPECT_FALSE(m.value(0).b) << "the trigger must be consumed";
    // A consumed trigger does not restart the state on the next frames.
    m.Update(0.05f);
    // Two steps of 0.05 s make 0.1 s of a 0.2 s clip, hence 0.5 below. The 0.01 s of the update
    // that entered fire isn't counted; with it the value would be 0.55.
    m.Update(0.05f);
    EXPECT_EQ(StateName(m), "fire");
    EXPECT_NEAR(m.current().normalized, 0.5f, 1e-4f);
}

TEST(StateMachine, TriggerWaitsUntilAStateCanUseIt) {
    // Bolt is only reachable from idle: set while shooting, it fires once idle is reached.
    auto c = Make(R"({"parameters": [{"name": "Bolt", "type": "Trigger"}],
      "states": [{"name": "idle", "loop": true}, {"name": "shoot", "length": 0.4}, {"name": "bolt", "length": 0.8}],
      "transitions": [{"from": "idle", "to": "bolt", "conditions": [{"parameter": "Bolt", "mode": "If"}]},
                      {"from": "shoot", "to": "idle", "exitTime": 1.0}]})");
    AnimatorStateMachine m(c);
    m.Jump(1, 0);
    m.value(0).b = true;
    // Half of shoot has played. Its one way out depends on exit time and doesn't look at Bolt, so
    // the trigger must survive this update.
    m.Update(0.2f);
    EXPECT_EQ(StateName(m), "shoot");
    EXPECT_TRUE(m.value(0).b);
    // 0.45 s in total is 1.125 of the clip, past the exit. Although Bolt is already set, idle is
    // reported here: the machine doesn't go on through idle to bolt in the same update.
    m.Update(0.25f);  // shoot ends: idle
    EXPECT_EQ(StateName(m), "idle");
    m.Update(0.01f);
    EXPECT_EQ(StateName(m), "bolt");
    EXPECT_FALSE(m.value(0).b);
}

TEST(StateMachine, AnyStateTransitionToSelfOnlyWhenAllowed) {
    // Same controller and same steps for both settings, so the different outcome can come from
    // canTransitionToSelf alone.
    for (bool allowSelf : {false, true}) {
        auto c = Make(std::string(R"({"parameters": [{"name": "Hit", "type": "Trigger"}],
          "states": [{"name": "idle", "loop": true}, {"name": "hit", "length": 1}],
          "transitions": [{"from": "Any State", "to": "hit", "canTransitionToSelf": )") +
                      (allowSelf ? "true" : "false") + R"(, "conditions": [{"parameter": "Hit", "mode": "If"}]}]})");
        AnimatorStateMachine m(c);
        m.value(0).b = true;
        m.Update(0.1f);
        ASSERT_EQ(StateName(m), "hit");
        // Plays hit to 0.5 of its 1 s length. The 0.1 s of the update that entered it doesn't
        // count, as the 0.6 expected below shows.
        m.Update(0.5f);
        m.value(0).b = true;
        // The state's name is hit either way, so the normalized time tells the cases apart: 0
        // after a restart, 0.5 + 0.1 = 0.6 when it simply plays on.
        m.Update(0.1f);
        EXPECT_EQ(StateName(m), "hit");
        if (allowSelf) {
            EXPECT_NEAR(m.current().normalized, 0.0f, 1e-5f) << "restarted";
            EXPECT_FALSE(m.value(0).b);
        } else {
            EXPECT_NEAR(m.current().normalized, 0.6f, 1e-4f) << "kept playing";
            EXPECT_TRUE(m.value(0).b) << "an unused trigger stays set";
        }
    }
}

// Both transitions become possible in the same update, and the state's own is listed first in the
// JSON. Reaching any proves that the precedence does not follow the order in the file.
TEST(StateMachine, AnyStateTransitionsComeBeforeTheStatesOwn) {
    auto c = Make(R"({"parameters": [{"name": "go", "type": "Bool"}],
      "states": [{"name": "a"}, {"name": "own"}, {"name": "any"}],
      "transitions": [{"from": "a", "to": "own", "conditions": [{"parameter": "go", "mode": "If"}]},
                      {"from": "Any State", "to": "any", "conditions": [{"parameter": "go", "mode": "If"}]}]})");
    AnimatorStateMachine m(c);
    m.value(0).b = true;
    m.Update(0.01f);
    EXPECT_EQ(StateName(m), "any");
}

TEST(StateMachine, NormalizedTimeKeepsGrowingAcrossLoops) {
    auto c = Make(R"({"parameters": [{"name": "mult", "type": "Float", "default": 1}],
      "states": [{"name": "walk", "length": 2, "loop": true, "speed": 1, "speedParameter": "mult"}]})");
    AnimatorStateMachine m(c);
    // 3 s of a 2 s clip is 1.5. The time isn't wrapped to 0.5, because exit times of 1 or more on
    // a loop need the number of whole loops.
    m.Update(3.0f);
    auto info = m.Info(m.current());
    EXPECT_NEAR(info.normalizedTime, 1.5f, 1e-5f) << "halfway through the second loop";
    EXPECT_TRUE(info.loop);
    EXPECT_FLOAT_EQ(info.length, 2.0f);
    m.value(0).f = 2.0f;  // the speed parameter doubles the state's pace
    // 1 s at double speed covers 2 s of clip, one full loop, taking the time from 1.5 to 2.5. The
    // new speed applies from here on and doesn't rescale the time already played.
    m.Update(1.0f);
    EXPECT_NEAR(m.Info(m.current()).normalizedTime, 2.5f, 1e-5f);
    // The reported speed is the state's own speed times the parameter, 1 x 2.
    EXPECT_FLOAT_EQ(m.Info(m.current()).speed, 2.0f);
}

TEST(StateMachine, CrossFadeBlendsThenHandsOver) {
    auto c = Make(R"({"parameters": [{"name": "Walk", "type": "Bool"}],
      "states": [{"name": "idle", "length": 2, "loop": true}, {"name": "walk", "length": 1, "loop": true}],
      "transitions": [{"from": "idle", "to": "walk", "duration": 0.2,
                        "conditions": [{"parameter": "Walk", "mode": "If"}]}]})");
    AnimatorStateMachine m(c);
    m.Update(0.5f);
    m.value(0).b = true;
    // This update first advances idle to 0.51 s and then starts the fade, so the weight is still 0
    // and walk hasn't played yet.
    m.Update(0.01f);
    ASSERT_TRUE(m.inTransition());
    EXPECT_EQ(StateName(m), "idle") << "the source stays current while fading";
    EXPECT_EQ(m.Info(m.next()).name, "walk");
    EXPECT_NEAR(m.blendWeight(), 0.0f, 1e-5f);
    // The duration is in seconds, not in lengths of the source: 0.1 of 0.2 s gives a weight of
    // 0.5. Both states advance meanwhile, walk to 0.1 of its 1 s and idle to 0.61 s of its 2 s.
    m.Update(0.1f);
    EXPECT_NEAR(m.blendWeight(), 0.5f, 1e-4f);
    EXPECT_NEAR(m.Info(m.next()).normalizedTime, 0.1f, 1e-4f) << "the next state plays during the fade";
    EXPECT_NEAR(m.Info(m.current()).normalizedTime, (0.51f + 0.1f) / 2, 1e-4f);
    m.Update(0.1f);
    EXPECT_FALSE(m.inTransition());
    EXPECT_EQ(StateName(m), "walk");
    // walk keeps the 0.2 s it played during the fade. Restarting it at the handover would make the
    // animation jump.
    EXPECT_NEAR(m.current().normalized, 0.2f, 1e-4f);
    // Outside a fade the weight goes back to exactly 0, not to 1, since the former target is now
    // the current state.
    EXPECT_EQ(m.blendWeight(), 0.0f);
}

TEST(StateMachine, NoTransitionIsTakenDuringAFade) {
    auto c = Make(R"({"parameters": [{"name": "t", "type": "Trigger"}],
      "states": [{"name": "a", "loop": true}, {"name": "b", "loop": true}, {"name": "c", "loop": true}],
      "transitions": [{"from": "a", "to": "b", "duration": 0.3, "conditions": [{"parameter": "t", "mode": "If"}]},
                      {"from": "b", "to": "c", "conditions": [{"parameter": "t", "mode": "If"}]}]})");
    AnimatorStateMachine m(c);
    m.value(0).b = true;
    m.Update(0.01f);
    ASSERT_TRUE(m.inTransition());
    // Taking a -> b consumed the trigger, so it is set again to make b -> c possible while the
    // fade is still running.
    m.value(0).b = true;
    m.Update(0.1f);
    EXPECT_TRUE(m.inTransition());
    EXPECT_TRUE(m.value(0).b) << "waits for the fade to end";
    // 0.1 + 0.25 = 0.35 s exceeds the 0.3 s fade. b becomes current first and its transitions are
    // then checked, and as b -> c has no duration, c is current when the update returns.
    m.Update(0.25f);  // the fade ends and b may leave in the same frame
    EXPECT_EQ(StateName(m), "c");
}

TEST(StateMachine, ResetRestoresDefaults) {
    auto c = Make(R"({"parameters": [{"name": "n", "type": "Int", "default": 4}, {"name": "f", "type": "Float", "default": 0.5},
      {"name": "b", "type": "Bool", "default": true}],
      "states": [{"name": "x"}, {"name": "y"}], "defaultState": "y"})");
    // Construction alone must supply the defaults, as nothing is written or updated before the
    // checks. Starting in y shows that defaultState overrides the first listed state.
    AnimatorStateMachine m(c);
    EXPECT_EQ(m.value(0).i, 4);
    EXPECT_FLOAT_EQ(m.value(1).f, 0.5f);
    EXPECT_TRUE(m.value(2).b);
    EXPECT_EQ(StateName(m), "y");
}

struct BadController {
    const char* json;
    const char* message;  // part of the expected error
};

class BadControllers : public ::testing::TestWithParam<BadController> {};

// A rejected controller yields a null pointer and an error that names both the file and the fault,
// so whoever edits the content can find it.
TEST_P(BadControllers, AreRejectedWithAClearError) {
    std::string error;
    auto c = AnimatorController::Parse(GetParam().json, "animators/bad.json", error);
    EXPECT_FALSE(c);
    EXPECT_NE(error.find("animators/bad.json"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// Each row holds a fault and a fragment of the error that identifies it, so rejection for another
// reason fails the test. A transition with neither conditions nor an exit time is refused because
// it could be taken on every frame. Greater on a Bool is refused too, although If on an Int is
// accepted in the condition table.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadControllers,
    ::testing::Values(
        BadController{"{not json", "not valid JSON"}, BadController{R"({"states": []})", "non-empty"},
        BadController{R"({"states": [{"name": "a", "length": 0}]})", "length"},
        BadController{R"({"states": [{"name": "a"}, {"name": "a"}]})", "twice"},
        BadController{R"({"states": [{"name": "a"}], "defaultState": "zz"})", "zz"},
        BadController{R"({"parameters": [{"name": "p", "type": "Colour"}], "states": [{"name": "a"}]})", "type"},
        BadController{R"({"states": [{"name": "a"}], "transitions": [{"from": "a", "to": "nowhere", "exitTime": 1}]})",
                      "nowhere"},
        BadController{R"({"states": [{"name": "a"}], "transitions": [{"from": "a", "to": "a",
            "conditions": [{"parameter": "ghost", "mode": "If"}]}]})",
                      "ghost"},
        BadController{R"({"parameters": [{"name": "p", "type": "Bool"}], "states": [{"name": "a"}],
            "transitions": [{"from": "a", "to": "a", "conditions": [{"parameter": "p", "mode": "Greater", "threshold": 1}]}]})",
                      "use If or IfNot"},
        BadController{R"({"states": [{"name": "a"}, {"name": "b"}], "transitions": [{"from": "a", "to": "b"}]})",
                      "every frame"},
        BadController{R"({"states": [{"name": "a", "speedParameter": "s"}]})", "speed parameter"},
        BadController{R"({"states": [{"name": "idle"}, {"name": "wave", "pose": "fly"}]})",
                      R"(state "wave": "pose" must be one of "idle", "walk", "run", "shoot", "dead", "bolt", "reload", not "fly")"},
        BadController{R"({"states": [{"name": "wave", "pose": 2}]})", R"(state "wave": "pose" must be one of)"},
        BadController{R"({"states": [{"name": "wave", "pose": ""}]})", R"(state "wave": "pose" must be one of)"}));

// Generated controllers past the bounds of any real one: refused with the reason, never slow.
TEST(StateMachine, OversizedAndDeepControllersAreRefused) {
    // The separator goes before each item but the first, because JSON allows no trailing comma.
    // The two helpers below do the same.
    auto repeat = [](size_t n, const std::string& item) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += (i ? ", " : "") + item;
        return out;
    };
    // Numbered names, s0, s1 and so on, are needed because a repeated state name is an error of
    // its own and would hide the limit under test.
    auto states = [](size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += (i ? ", " : "") + std::string(R"({"name": "s)") + std::to_string(i) + "\"}";
        return out;
    };
    auto params = [](size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += (i ? ", " : "") + std::string(R"({"name": "p)") + std::to_string(i) + R"(", "type": "Bool"})";
        return out;
    };
    // 64 arrays inside the root object make 65 levels, one more than the limit of 64.
    const std::string nested = std::string(64, '[') + std::string(64, ']');
    struct Case {
        std::string json;
        std::string message;  // part of the expected error; empty: the controller loads
    };
    // 1000 states load and 1001 are refused, which fixes the limit as inclusive. The repeated
    // transitions carry an exit time so that their number is the fault reported. The 8u << 20
    // filler characters alone are exactly 8 MiB, and the JSON around them takes the text over. The
    // truncated last text is 27 characters long, so its error is at column 28.
    const Case cases[] = {
        {R"({"states": [)" + states(1000) + "]}", ""},
        {R"({"states": [)" + states(1001) + "]}", R"("states" has 1001 entries, at most 1000)"},
        {R"({"parameters": [)" + params(100000) + R"(], "states": [{"name": "a"}]})",
         R"("parameters" has 100000 entries, at most 1000)"},
        {R"({"parameters": [{"name": "p", "type": "Bool"}], "states": [{"name": "a"}], "transitions": [)" +
             repeat(1001, R"({"from": "a", "to": "a", "exitTime": 1})") + "]}",
         R"("transitions" has 1001 entries, at most 1000)"},
        {R"({"parameters": [{"name": "p", "type": "Bool"}], "states": [{"name": "a"}], "transitions": [{"from": "a", "to": "a", "conditions": [)" +
             repeat(1001, R"({"parameter": "p", "mode": "If"})") + "]}]}",
         R"(transition 0: "conditions" has 1001 entries, at most 1000)"},
        {R"({"states": [{"name": "a"}], "notes": )" + nested + "}", "not valid JSON (nesting deeper than 64 levels)"},
        {R"({"states": [{"name": "a"}], "notes": ")" + std::string(8u << 20, 'x') + "\"}",
         "bytes is over the limit of 8 MiB for a content file"},
        {R"({"states": [{"name": "a"}],)", "not valid JSON ([json.exception.parse_error.101] parse error at line 1, column 28"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto controller = AnimatorController::Parse(c.json, "animators/big.json", error);
        if (c.message.empty()) {
            EXPECT_TRUE(controller) << error;
            continue;
        }
        EXPECT_FALSE(controller) << c.message;
        // rfind with start position 0 can match only at the beginning, so this checks that the
        // error starts with the path. The message is cut short to keep a failure readable if the
        // error should be very long.
        EXPECT_EQ(error.rfind("animators/big.json: ", 0), 0u) << error.substr(0, 200);
        EXPECT_NE(error.find(c.message), std::string::npos) << error.substr(0, 300);
    }
}

// The pose is what the state says, in any letter case, and never read from its name.
TEST(StateMachine, StatesCarryThePoseTheyName) {
    auto c = Make(R"({"states": [
      {"name": "run"}, {"name": "a", "pose": "walk"}, {"name": "b", "pose": "Run"}, {"name": "c", "pose": "SHOOT"},
      {"name": "d", "pose": "dead"}, {"name": "e", "pose": "bolt"}, {"name": "f", "pose": "reload"},
      {"name": "g", "pose": "idle"}]})");
    ASSERT_TRUE(c);
    // In the order of the states above. The first entry is Idle because the state named run gives
    // no pose.
    const AnimatorPose expected[] = {AnimatorPose::Idle,  AnimatorPose::Walk, AnimatorPose::Run,    AnimatorPose::Shoot,
                                     AnimatorPose::Dead,  AnimatorPose::Bolt, AnimatorPose::Reload, AnimatorPose::Idle};
    // Must be an ASSERT: the loop below indexes expected by state number and would read past its
    // end if there were more states.
    ASSERT_EQ(c->states.size(), std::size(expected));
    for (size_t i = 0; i < c->states.size(); ++i) EXPECT_EQ(c->states[i].pose, expected[i]) << c->states[i].name;
    AnimatorStateMachine m(c);
    EXPECT_EQ(m.Info(m.current()).pose, AnimatorPose::Idle) << "a state called run is idle without a pose";
    // Index 2 is the state b, whose pose is written "Run". This checks that the pose also reaches
    // Info and isn't just stored in the controller.
    m.Jump(2, 0);
    EXPECT_EQ(m.Info(m.current()).pose, AnimatorPose::Run);
}

}  // namespace
