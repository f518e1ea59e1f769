// Tween timing on the runner alone, then tweens on objects in the frame loop.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/tween/TweenRunner.h"
#include "engine/ui/RichText.h"
#include "platform/Time.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "support/EngineTest.h"

namespace {

// At this step frame counts turn straight into seconds: 30 frames are half a second, 120 are two.
constexpr float kFrame = 1.0f / 60.0f;

// Drives the shared runner directly, with no world or frame loop. The runner is global, so tweens
// are killed before and after each test; one left over would go on calling a lambda whose captured
// locals are gone.
class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override { Tween::KillAll(); }
    void TearDown() override { Tween::KillAll(); }
    // Game and real time go in separately, so a test can stop or slow one clock while the other
    // runs on.
    void Frames(int n, float gameDt = kFrame, float realDt = kFrame) {
        for (int i = 0; i < n; ++i) tween::Runner().Advance(gameDt, realDt);
    }
};

TEST_F(RunnerTest, EaseCurvesStartAtZeroAndEndAtOne) {
    for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
                   Ease::InOutCubic, Ease::InSine, Ease::OutSine, Ease::InOutSine, Ease::OutBack}) {
        EXPECT_NEAR(EaseProgress(e, 0), 0.0f, 1e-6f) << (int)e;
        EXPECT_NEAR(EaseProgress(e, 1), 1.0f, 1e-6f) << (int)e;
    }
    EXPECT_FLOAT_EQ(EaseProgress(Ease::Linear, 0.25f), 0.25f);
    // OutQuad mirrors InQuad: 1 - (1 - 0.5)^2 = 0.75 against 0.5^2 = 0.25.
    EXPECT_FLOAT_EQ(EaseProgress(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(EaseProgress(Ease::InQuad, 0.5f), 0.25f);
    EXPECT_GT(EaseProgress(Ease::OutBack, 0.8f), 1.0f) << "overshoots before settling";
}

TEST_F(RunnerTest, ReachesTheEndExactlyAtItsDuration) {
    float value = -1;
    int completed = 0;
    Tween::Float(0, 10, 2.0f, [&](float v) { value = v; }).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    Frames(60);
    EXPECT_NEAR(value, 5.0f, 1e-3f);
    // Frame 119 is at about 1.98 s of 2, so a linear value stands near 9.92 and the action must
    // not have run.
    Frames(59);
    EXPECT_LT(value, 10.0f);
    EXPECT_EQ(completed, 0);
    // Adding 1/60 up 120 times in floats need not give exactly 2, yet the tween has to finish on
    // this frame and not one later.
    Frames(1);  // frame 120: two seconds
    EXPECT_EQ(value, 10.0f) << "the end value exactly, not an interpolation near it";
    EXPECT_EQ(completed, 1);
    Frames(10);
    EXPECT_EQ(completed, 1) << "completes once";
    EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(RunnerTest, DelayWaitsThenStartsFromTheValueAtThatTime) {
    float x = 3;
    // The start value is read through the getter, and only when the delay is over. Read at
    // creation it would be 3, and the halfway value below would be 5 instead of 6.
    TweenHandle h = Tween::To([&] { return x; }, [&](float v) { x = v; }, 7, 1.0f).SetDelay(0.5f).SetEase(Ease::Linear);
    Frames(15);
    EXPECT_FALSE(h.IsStarted());
    x = 5;  // changed during the delay: the tween starts from here
    Frames(15);
    EXPECT_TRUE(h.IsStarted());
    // Half of the one-second run from 5 to 7. A frame moves x by about 0.033, so the tolerance of
    // 0.05 allows a slip of one frame at most.
    Frames(30);
    EXPECT_NEAR(x, 6.0f, 0.05f);
    Frames(30);
    EXPECT_EQ(x, 7.0f);
    EXPECT_FALSE(h.IsActive());
}

TEST_F(RunnerTest, CompleteJumpsToTheEndAndRunsTheAction) {
    float v = 0;
    int done = 0;
    TweenHandle h = Tween::Float(0, 1, 5, [&](float x) { v = x; }).SetDelay(1).OnComplete([&] { ++done; });
    // Three frames are well inside the one-second delay, so Complete has to skip the rest of the
    // delay as well as the whole run.
    Frames(3);
    h.Complete();
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(h.IsActive());
    h.Complete();
    h.Kill();
    EXPECT_EQ(done, 1) << "a finished tween ignores its handle";
}

TEST_F(RunnerTest, KillStopsWhereItIsWithoutTheAction) {
    float v = 0;
    int done = 0;
    TweenHandle h = Tween::Float(0, 1, 1, [&](float x) { v = x; }).SetEase(Ease::Linear).OnComplete([&] { ++done; });
    Frames(30);
    h.Kill();
    // Kill leaves the last written value in place: 30 of 60 linear frames give about 0.5, and the
    // next 60 frames must not move it.
    float at = v;
    Frames(60);
    EXPECT_EQ(v, at);
    EXPECT_NEAR(at, 0.5f, 0.02f);
    EXPECT_EQ(done, 0);
    TweenHandle none;
    none.Complete();  // a default handle does nothing
    EXPECT_FALSE(none);
}

TEST_F(RunnerTest, GameTimeAndRealTimeClocks) {
    float game = 0, real = 0;
    Tween::Float(0, 1, 1, [&](float x) { game = x; }).SetEase(Ease::Linear);
    Tween::Float(0, 1, 1, [&](float x) { real = x; }).SetEase(Ease::Linear).SetRealTime();
    Frames(30, 0.0f, kFrame);  // time scale 0: game time stands still
    EXPECT_EQ(game, 0.0f);
    EXPECT_NEAR(real, 0.5f, 0.02f);
    // Thirty half-length steps add 0.25 s of game time, while the same frames bring the real clock
    // to its full second and end that tween.
    Frames(30, kFrame * 0.5f, kFrame);  // slow motion
    EXPECT_NEAR(game, 0.25f, 0.02f);
    EXPECT_EQ(real, 1.0f);
}

TEST_F(RunnerTest, ActionsMayChainNewTweens) {
    // Fade in, stay, fade out: each step starts the next from its completion action.
    float alpha = 0;
    bool hidden = false;
    Tween::Float(0, 1, 0.3f, [&](float a) { alpha = a; }).OnComplete([&] {
        // This tween is created while the runner is still inside Advance, so the runner has to
        // accept additions during its own pass.
        Tween::Float(1, 0, 0.3f, [&](float a) { alpha = a; }).SetDelay(2.0f).OnComplete([&] { hidden = true; });
    });
    // 0.3 s is 18 frames. No ease is set, so the test checks only the values at the ends of the
    // fades.
    Frames(18);
    EXPECT_EQ(alpha, 1.0f);
    // The stay lasts 120 frames, so 119 stop just short of its end. One more frame and 18 of
    // fading make 19, which leaves one spare in the 20 below.
    Frames(119);
    EXPECT_EQ(alpha, 1.0f) << "holds for the stay";
    EXPECT_FALSE(hidden);
    Frames(20);
    EXPECT_EQ(alpha, 0.0f);
    EXPECT_TRUE(hidden);
}

TEST_F(RunnerTest, CallRunsAfterItsDelay) {
    int calls = 0;
    Tween::Call(0.5f, [&] { ++calls; });
    Frames(29);
    EXPECT_EQ(calls, 0);
    Frames(1);
    EXPECT_EQ(calls, 1);
}

// ---- on objects ----

class TweenObjectTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Tween::KillAll();
    }
    void TearDown() override {
        // The reverse of SetUp: tweens go first, while what the base fixture set up is still
        // there.
        Tween::KillAll();
        EngineTest::TearDown();
    }
    Text* MakeText() {
        GameObject* go = GameObject::Create("Briefing");
        return go->AddComponent<Text>();
    }
};

TEST_F(TweenObjectTest, TypedTextIsCompleteExactlyAtItsDurationAndNeverShowsHalfATag) {
    Text* t = MakeText();
    t->text = "old";
    const std::string message = "Shoot the <color=#ff0000>thief</color> before he <b>escapes</b>.";
    TweenHandle h = Tween::Text(t, message, 2.0f);
    const std::string plain = ui::StripRichText(message);
    size_t lastShown = 0;
    // Frames 1 to 119 all lie before the two seconds; the single Step after the loop is frame 120.
    for (int frame = 1; frame < 120; ++frame) {
        Step();
        std::string shownPlain = ui::StripRichText(t->text);
        // Stripping hides whole tags only, so a cut tag such as "<col" would stay as text and
        // break the match. The old text must also be gone on the first frame, since "old" is no
        // prefix of the message.
        ASSERT_EQ(shownPlain, plain.substr(0, shownPlain.size())) << "frame " << frame << ": " << t->text;
        EXPECT_GE(shownPlain.size(), lastShown) << "characters only ever appear";
        lastShown = shownPlain.size();
        ASSERT_NE(t->text, message) << "not complete before two seconds (frame " << frame << ")";
    }
    // The plain message has 34 characters, so more than 30 must be showing on frame 119. Text that
    // appeared all at once at the end would fail here.
    EXPECT_GT(lastShown, plain.size() * 9 / 10);
    Step();
    EXPECT_EQ(t->text, message);
    EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenObjectTest, TimeScaleZeroFreezesTyping) {
    Text* t = MakeText();
    Tween::Text(t, "Hold your breath", 1.0f);
    StepSeconds(0.5);
    std::string half = t->text;
    EXPECT_FALSE(half.empty());
    Time::SetTimeScale(0);
    // Two seconds is longer than the whole typing, so a tween running on real time would have
    // finished here.
    StepSeconds(2.0);
    EXPECT_EQ(t->text, half) << "a paused game does not type";
    Time::SetTimeScale(1);
    // Half a second of typing is left; the extra tenth is slack.
    StepSeconds(0.6);
    EXPECT_EQ(t->text, "Hold your breath");
}

TEST_F(TweenObjectTest, CompletingATypingShowsTheWholeText) {
    Text* t = MakeText();
    TweenHandle h = Tween::Text(t, "<b>Level 2</b>: reach the roof", 2.0f);
    StepSeconds(0.3);
    h.Complete();
    EXPECT_EQ(t->text, "<b>Level 2</b>: reach the roof");
    // Emptying the text by hand makes a late write visible: a typing that was still running would
    // fill it again during the next second.
    t->text.clear();
    StepSeconds(1.0);
    EXPECT_EQ(t->text, "") << "a completed typing writes nothing more";
}

TEST_F(TweenObjectTest, DestroyedTargetEndsSilently) {
    Text* t = MakeText();
    int done = 0;
    TweenHandle h = Tween::Text(t, "gone", 1.0f).OnComplete([&] { ++done; });
    StepSeconds(0.2);
    Object::Destroy(t->gameObject());
    // Long enough to pass the original end, so the action would have run if the tween had outlived
    // its target. Complete on the dead handle must not run it either.
    StepSeconds(1.5);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(done, 0);
    h.Complete();
    EXPECT_EQ(done, 0);

    // A linked object works the same for a tween without a target of its own.
    GameObject* owner = GameObject::Create("Owner");
    float v = 0;
    // A Float tween knows only its callback. SetLink gives it an object to end with.
    TweenHandle linked = Tween::Float(0, 1, 1, [&](float x) { v = x; }).SetLink(owner).OnComplete([&] { ++done; });
    Step();
    Object::Destroy(owner);
    StepSeconds(1.5);
    EXPECT_FALSE(linked.IsActive());
    EXPECT_EQ(done, 0);
}

TEST_F(TweenObjectTest, MoveReachesTheEndAndFollowsTheClock) {
    GameObject* cam = GameObject::Create("CamerPos");
    cam->transform()->SetPosition({0, 0, 0});
    Tween::Move(cam->transform(), {10, 0, 0}, 0.5f).SetEase(Ease::Linear);
    StepSeconds(0.25);
    // Linear motion covers a third of a unit per frame, so a tolerance of 0.2 does not forgive
    // even one frame of slip.
    EXPECT_NEAR(cam->transform()->position().x, 5.0f, 0.2f);
    StepSeconds(0.25);
    EXPECT_EQ(cam->transform()->position(), Vector3(10, 0, 0));

    GameObject* child = GameObject::Create("Child", cam->transform());
    Tween::LocalMove(child->transform(), {0, 2, 0}, 0.2f);
    StepSeconds(0.2);
    EXPECT_EQ(child->transform()->localPosition(), Vector3(0, 2, 0));
    // LocalMove changes only the offset from the parent, so the world x is still the parent's 10.
    EXPECT_NEAR(child->transform()->position().x, 10.0f, 1e-4f);
}

TEST_F(TweenObjectTest, AlphaOfAGraphicAndACanvasGroup) {
    Text* t = MakeText();
    t->color = Color(1, 0, 0, 0);
    CanvasGroup* g = t->gameObject()->AddComponent<CanvasGroup>();
    Tween::Alpha(t, 1, 0.3f);
    // Text and group sit on the same object, yet each has its own alpha and its own tween.
    Tween::Alpha(g, 0.25f, 0.3f);
    StepSeconds(0.3);
    EXPECT_EQ(t->color.a, 1.0f);
    EXPECT_EQ(t->color.r, 1.0f) << "only alpha changes";
    EXPECT_EQ(g->alpha, 0.25f);
}

TEST_F(TweenObjectTest, ToastFadesInStaysAndHides) {
    Text* t = MakeText();
    GameObject* go = t->gameObject();
    t->color = Color(1, 1, 1, 0);
    // The fade in ends at 0.3 s, the stay at 2.3 s and the fade out at 2.6 s. The checks fall at
    // 0.35, 2.25 and 2.65 s. Pointers are captured by value because the inner action runs long
    // after the outer one has returned.
    Tween::Alpha(t, 1, 0.3f).OnComplete([t, go] {
        Tween::Alpha(t, 0, 0.3f).SetDelay(2.0f).OnComplete([go] { go->SetActive(false); });
    });
    StepSeconds(0.35);
    EXPECT_EQ(t->color.a, 1.0f);
    StepSeconds(1.9);
    EXPECT_EQ(t->color.a, 1.0f);
    EXPECT_TRUE(go->activeSelf());
    StepSeconds(0.4);
    EXPECT_FALSE(go->activeSelf());
    EXPECT_EQ(t->color.a, 0.0f);
}

TEST_F(TweenObjectTest, RealTimeTweenRunsWhileTheGameIsPaused) {
    GameObject* go = GameObject::Create("Panel");
    Time::SetTimeScale(0);
    Tween::LocalMove(go->transform(), {0, 1, 0}, 0.5f).SetRealTime();
    StepSeconds(0.5);
    EXPECT_EQ(go->transform()->localPosition(), Vector3(0, 1, 0));
}

TEST_F(TweenObjectTest, KillByTargetAndNullTargets) {
    GameObject* go = GameObject::Create("Panel");
    Tween::LocalMove(go->transform(), {5, 0, 0}, 1.0f);
    Tween::LocalScale(go->transform(), {2, 2, 2}, 1.0f);
    // Passing true finishes the tweens instead of dropping them. Both end values are written at
    // once, without a frame, and the result counts the tweens ended.
    EXPECT_EQ(Tween::Kill(go->transform(), true), 2);
    EXPECT_EQ(go->transform()->localPosition(), Vector3(5, 0, 0)) << "killed with completion";
    EXPECT_EQ(go->transform()->localScale(), Vector3(2, 2, 2));
    // A null target gives an inactive handle and a logged error instead of a crash.
    TweenHandle h = Tween::Text(nullptr, "x", 1);
    EXPECT_FALSE(h.IsActive());
    EXPECT_TRUE(Logged("no target", LogLevel::Error));
}

TEST_F(TweenObjectTest, SceneUnloadEndsSceneTweens) {
    GameObject* kept = GameObject::Create("Kept");
    Object::DontDestroyOnLoad(kept);
    GameObject* local = GameObject::Create("Local");
    TweenHandle a = Tween::LocalMove(kept->transform(), {1, 0, 0}, 5);
    TweenHandle b = Tween::LocalMove(local->transform(), {1, 0, 0}, 5);
    // This call has neither target nor link, so nothing marks it as kept and it ends with the
    // scene. The first tween survives because its object is marked DontDestroyOnLoad.
    TweenHandle c = Tween::Call(3, [] {});
    World::Get().NotifySceneUnloading();
    EXPECT_TRUE(a.IsActive());
    EXPECT_FALSE(b.IsActive());
    EXPECT_FALSE(c.IsActive());
}

}  // namespace
