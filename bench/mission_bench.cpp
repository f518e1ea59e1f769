// A mission as it is played, headless: the bot's whole run of level 1 against the clock
// (game seconds per wall-clock second), and the heap allocations of the frames of play —
// aiming, scoped with the breath held, and with a bullet-time bullet in flight.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_goal.h"
#include "engine/Scenario.h"
#include "engine/core/EngineContext.h"
#include "engine/core/GameLifecycleRunner.h"
#include "engine/core/ScenarioRunner.h"
#include "engine/core/World.h"
#include "gameplay/Move_SlowMo.h"
#include "platform/Application.h"
#include "platform/Input.h"
#include "platform/Object.h"
#include "platform/Time.h"
#include "platform/UI.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDt = 1.0 / 60.0;
constexpr int kMaxBotFrames = 60 * 600;

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    StartHeadlessSystems("longshot-missionbench", /*noAds=*/false);
    GameLifecycleRunner::Start();
    // The first load builds the town's navmesh and fills the cache; it is not measured.
    World::Get().LoadSceneNow("Sample");
    GameLifecycleRunner::DirectMission(1, 0);
    World::Get().LoadSceneNow("GamePlay");
    World::Get().RunFrame(kDt, false);
    World::Get().LoadSceneNow("Sample");
}

void Frames(int n) {
    for (int i = 0; i < n; ++i) World::Get().RunFrame(kDt, false);
}

// Leaves the last run's mission and bot behind and starts the mission of level on rifle 0.
void StartMission(int level) {
    World& w = World::Get();
    EngineContext::Get().quitting = false;
    EngineContext::Get().exitCode = 0;
    Time::SetTimeScale(1);
    if (GameObject* bot = GameObject::Find("AutoPlay")) Object::Destroy(bot);
    w.LoadSceneNow("Sample");
    Frames(1);
    GameLifecycleRunner::DirectMission(level, 0);
    w.LoadSceneNow("GamePlay");
}

// ---- the bot's run -------------------------------------------------------------------------

struct BotRun {
    double game = 0, wall = 0, onScreen = 0, load = 0;
    int exitCode = -1;
    int frames = 0;
    double ratio() const { return wall > 0 ? game / wall : 0; }
};

BotRun RunBot() {
    BotRun r;
    const auto l0 = Clock::now();
    StartMission(1);
    // The run is the mission's frames, from its first to the one the bot ends; the scene load
    // before them is said apart.
    const auto t0 = Clock::now();
    r.load = std::chrono::duration<double>(t0 - l0).count();
    const double g0 = Time::timeAsDouble(), u0 = Time::unscaledTimeAsDouble();
    GameLifecycleRunner::AutoPlay(true);
    while (!Application::isQuitting() && r.frames < kMaxBotFrames) {
        World::Get().RunFrame(kDt, false);
        ++r.frames;
    }
    r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    r.game = Time::timeAsDouble() - g0;
    r.onScreen = Time::unscaledTimeAsDouble() - u0;
    r.exitCode = Application::isQuitting() ? EngineContext::Get().exitCode : -1;
    EngineContext::Get().quitting = false;
    return r;
}

void BM_BotPlaysLevel1(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        BotRun r = RunBot();
        state.counters["game_s"] = r.game;
        state.counters["x_real_time"] = r.ratio();
    }
}
BENCHMARK(BM_BotPlaysLevel1)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the frames of play ----------------------------------------------------------------------

GameObject* FindActive(Transform* t, const std::string& name) {
    if (!t->gameObject()->activeInHierarchy()) return nullptr;
    if (t->gameObject()->name() == name) return t->gameObject();
    for (int i = 0; i < t->childCount(); ++i)
        if (GameObject* found = FindActive(t->GetChild(i), name)) return found;
    return nullptr;
}

GameObject* FindActive(const std::string& name) {
    for (GameObject* go : World::Get().objects())
        if (!go->destroyRequested() && !go->transform()->parent())
            if (GameObject* found = FindActive(go->transform(), name)) return found;
    return nullptr;
}

std::string PathOf(const GameObject* go) {
    std::string p = go->name();
    for (const Transform* t = go->transform()->parent(); t; t = t->parent()) p = t->gameObject()->name() + "/" + p;
    return p;
}

// Runs scenario steps to their end (not measured); false with the failure said when one fails.
bool Steps(const nlohmann::json& steps) {
    ScenarioRunner& r = ScenarioRunner::Get();
    r.LoadSteps(steps, "mission_bench");
    for (int i = 0; i < 60 * 60 && r.active(); ++i) Frames(1);
    r.StopCapturingLog();  // the steps' log checks are done; the frames of play keep no lines
    if (r.passed()) return true;
    std::printf("frames of play: %s\n", r.failure().empty() ? "the steps did not end" : r.failure().c_str());
    return false;
}

void Tap(GameObject* control) {
    if (!control) return;
    const Vector2 p = control->GetComponent<RectTransform>()->screenCenter();
    InputInjection::PointerDown(InputInjection::kFirstPointer + 2, p);
    InputInjection::PointerUp(InputInjection::kFirstPointer + 2, p);
    Frames(1);
}

Vector2 OpenGround() {
    for (float y : {0.5f, 0.65f, 0.35f, 0.8f})
        for (float x : {0.5f, 0.4f, 0.6f}) {
            const Vector2 p{x * (float)Screen::width(), y * (float)Screen::height()};
            if (!InputInjection::LandsOnControl(p)) return p;
        }
    return {Screen::width() * 0.5f, Screen::height() * 0.5f};
}

struct Counted {
    uint64_t allocs = 0;
    int frames = 0;
};

// Frames with a finger sweeping the view gently; the heap allocations of each frame are summed.
// keepGoing (checked after each frame, outside the count) may end the phase early.
template <class KeepGoing>
Counted SweepFrames(int n, int finger, Vector2 from, float reach, KeepGoing keepGoing) {
    Counted c;
    for (int i = 1; i <= n; ++i) {
        const Vector2 at = from + Vector2{reach * std::sin(i * 0.15f), 0.3f * reach * std::sin(i * 0.1f)};
        const uint64_t before = HeapAllocations();
        InputInjection::PointerMove(finger, at);
        World::Get().RunFrame(kDt, false);
        c.allocs += HeapAllocations() - before;
        ++c.frames;
        if (!keepGoing()) break;
    }
    return c;
}

struct Play {
    Counted aiming, scoped, flying;
    std::string fault;
};

Play FramesOfPlay() {
    Play play;
    auto fail = [&play](const std::string& why) {
        play.fault = why;
        return play;
    };
    // The push service reads its folder again while it changed in the last two seconds (a
    // coarse file clock could hide a second change); a player's folder is older than that,
    // this run's was made a moment ago.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    StartMission(1);
    Frames(30);
    if (GameObject* tutorial = FindActive("Tutorial"))
        for (Button* b : tutorial->GetComponentsInChildren<Button>())
            if (b->IsInteractable()) Tap(b->gameObject());
    Frames(10);
    GameObject* head = nullptr;
    if (GameObject* target = FindActive("Target_1")) head = FindActive(target->transform(), "Head");
    if (!head) return fail("no \"Target_1\" with a \"Head\" in the mission");
    const nlohmann::json aim = {{"do", "aim"}, {"path", PathOf(head)}, {"timeout", 20}};
    if (!Steps(nlohmann::json::array({aim}))) return fail("the view could not be aimed at the target");
    auto always = [] { return true; };

    // Aiming: a finger on open ground moves the view about.
    const int steer = InputInjection::kFirstPointer;
    const Vector2 ground = OpenGround();
    InputInjection::PointerDown(steer, ground);
    Frames(5);
    play.aiming = SweepFrames(100, steer, ground, 60, always);
    InputInjection::PointerUp(steer, ground);
    Frames(5);

    // Scoped, breath held, the finger still steering a little.
    Tap(FindActive("ScopeButton"));
    Frames(60);
    if (!Steps(nlohmann::json::array({aim}))) return fail("the scoped view could not be aimed at the target");
    GameObject* breath = FindActive("HoldBreathButton");
    if (!breath) return fail("no \"HoldBreathButton\" while scoped");
    const Vector2 breathAt = breath->GetComponent<RectTransform>()->screenCenter();
    InputInjection::PointerDown(InputInjection::kFirstPointer + 1, breathAt);
    InputInjection::PointerDown(steer, ground);
    Frames(5);
    play.scoped = SweepFrames(100, steer, ground, 4, always);
    InputInjection::PointerUp(steer, ground);
    Frames(5);

    // The deciding shot: from the frame after the bullet appears, while it flies.
    if (!Steps(nlohmann::json::array({aim, {{"do", "fire"}}}))) return fail("the shot could not be fired");
    auto flying = [] { return Object::FindObjectOfType<Move_SlowMo>() != nullptr; };
    for (int i = 0; i < 30 && !flying(); ++i) Frames(1);
    if (!flying()) return fail("no bullet-time bullet flew after the shot");
    Frames(1);
    play.flying = SweepFrames(100, steer, ground, 0, flying);
    InputInjection::PointerUp(InputInjection::kFirstPointer + 1, breathAt);
    Frames(1);
    return play;
}

void ReportGoals() {
    Setup();
    std::printf("\n");
    std::vector<BotRun> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(RunBot());
    std::sort(runs.begin(), runs.end(), [](const BotRun& a, const BotRun& b) { return a.ratio() < b.ratio(); });
    const BotRun& median = runs[1];
    for (const BotRun& r : runs)
        std::printf("bot run: %d frames, %.2f game s (%.2f s of frame time), %.3f wall s, %.3f ms a frame; the load before: %.0f ms\n",
                    r.frames, r.game, r.onScreen, r.wall, r.wall * 1000 / std::max(r.frames, 1), r.load * 1000);
    bool allWon = true;
    for (const BotRun& r : runs) allWon = allWon && r.exitCode == 0;
    char buf[200];
    std::snprintf(buf, sizeof buf, "%.1fx real time (%.1f game s in %.2f wall s, median of 3%s)", median.ratio(),
                  median.game, median.wall, allWon ? "" : "; the bot did not win every run");
    ReportGoal("mission_headless", buf, "at least 20x", allWon && median.ratio() >= 20.0);

    const Play play = FramesOfPlay();
    const int frames = play.aiming.frames + play.scoped.frames + play.flying.frames;
    const uint64_t allocs = play.aiming.allocs + play.scoped.allocs + play.flying.allocs;
    if (play.fault.empty()) {
        std::snprintf(buf, sizeof buf,
                      "%llu allocations over %d frames (aiming %d: %llu, scoped %d: %llu, bullet flying %d: %llu)",
                      (unsigned long long)allocs, frames, play.aiming.frames, (unsigned long long)play.aiming.allocs,
                      play.scoped.frames, (unsigned long long)play.scoped.allocs, play.flying.frames,
                      (unsigned long long)play.flying.allocs);
    } else {
        std::snprintf(buf, sizeof buf, "not measured: %s", play.fault.c_str());
    }
    ReportGoal("gameplay_frame_allocs", buf, "0 over 300 frames", play.fault.empty() && frames >= 300 && allocs == 0);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportGoals();
    GameLifecycleRunner::Stop();
    World::Get().DestroyAll();
    World::Get().ShutdownSystems();
    return 0;
}
