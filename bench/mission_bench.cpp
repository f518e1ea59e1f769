// A mission as it is played, headless: the bot's whole run against the clock (game seconds per
// wall-clock second) on level 1 and on the busiest level, what one frame of the busiest level
// costs with its crowd, cars, wanderers and targets all out, and the heap allocations of the
// frames of play — aiming, scoped with the breath held, and with a bullet-time bullet in flight.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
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
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/Traffic.h"
#include "platform/UI.h"
#include "town/PedestrianSystemManager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDt = 1.0 / 60.0;
constexpr int kMaxBotFrames = 60 * 600;
constexpr int kLevels = 30;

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

BotRun RunBot(int level, const std::string& goal) {
    BotRun r;
    const auto l0 = Clock::now();
    StartMission(level);
    // The run is the mission's frames, from its first to the one the bot ends; the scene load
    // before them is said apart.
    const auto t0 = Clock::now();
    r.load = std::chrono::duration<double>(t0 - l0).count();
    const double g0 = Time::timeAsDouble(), u0 = Time::unscaledTimeAsDouble();
    GameLifecycleRunner::SetAutoPlayGoal(goal);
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
        BotRun r = RunBot(1, "win");
        state.counters["game_s"] = r.game;
        state.counters["x_real_time"] = r.ratio();
    }
}
BENCHMARK(BM_BotPlaysLevel1)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the busiest level -----------------------------------------------------------------------

// What a level puts on the streets at most: the walkers its pedestrian networks may have out at
// once, the characters it places (wanderers, targets, anyone posed), and the cars of its traffic.
struct Census {
    int walkers = 0, characters = 0, cars = 0;
    int total() const { return walkers + characters + cars; }
};

template <class T>
std::vector<T*> Running() {
    std::vector<T*> out;
    for (GameObject* go : World::Get().objects())
        if (!go->destroyRequested() && go->activeInHierarchy())
            for (T* c : go->GetComponents<T>())
                if (c->isActiveAndEnabled()) out.push_back(c);
    return out;
}

Census CountStreets() {
    Census c;
    for (PedestrianSystem::PedestrianSystemManager* m : Running<PedestrianSystem::PedestrianSystemManager>())
        c.walkers += m->maxSpawnLimit;
    c.characters = (int)Running<HumanoidPoser>().size();
    for (TrafficManager* t : Running<TrafficManager>()) c.cars += t->maxCars;
    return c;
}

// Live count of what walks and drives now.
Census CountLive() {
    Census c;
    for (PedestrianSystem::PedestrianSystemManager* m : Running<PedestrianSystem::PedestrianSystemManager>())
        c.walkers += m->curPedestiansSpawned;
    c.characters = (int)Running<HumanoidPoser>().size() - c.walkers;
    for (TrafficManager* t : Running<TrafficManager>()) c.cars += t->carCount();
    return c;
}

struct Busiest {
    int level = 0;
    Census census;
};

// Loads every level and counts; the last of equals wins (later levels are the harder ones).
const Busiest& BusiestLevel() {
    static Busiest best;
    if (best.level) return best;
    for (int level = 1; level <= kLevels; ++level) {
        StartMission(level);
        Frames(1);
        const Census c = CountStreets();
        if (c.total() >= best.census.total()) best = {level, c};
    }
    return best;
}

struct FrameCost {
    double meanMs = 0, medianMs = 0, worstMs = 0, cpuShare = 0;
    Census live;
    int frames = 0;
    double fillGame = 0;
};

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The busiest level with nobody playing: once its networks are full (or half a minute has
// passed), the cost of each of the next frames.
FrameCost MeasureBusiestFrames(int level, int frames) {
    FrameCost f;
    StartMission(level);
    Frames(1);
    const Census most = CountStreets();
    const double g0 = Time::timeAsDouble();
    for (int i = 0; i < 60 * 30 && CountLive().walkers < most.walkers; ++i) Frames(1);
    f.fillGame = Time::timeAsDouble() - g0;
    std::vector<double> ms;
    ms.reserve((size_t)frames);
    const double cpu0 = ProcessCpuSeconds();
    const auto w0 = Clock::now();
    for (int i = 0; i < frames && !Application::isQuitting(); ++i) {
        const auto t0 = Clock::now();
        World::Get().RunFrame(kDt, false);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    f.cpuShare = wall > 0 ? (ProcessCpuSeconds() - cpu0) / wall : 0;
    f.live = CountLive();
    f.frames = (int)ms.size();
    if (ms.empty()) return f;
    double sum = 0;
    for (double m : ms) sum += m;
    f.meanMs = sum / ms.size();
    std::sort(ms.begin(), ms.end());
    f.medianMs = ms[ms.size() / 2];
    f.worstMs = ms.back();
    EngineContext::Get().quitting = false;
    return f;
}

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

// Three bot runs, sorted by speed; each printed.
std::vector<BotRun> BotRuns(int level, const std::string& goal) {
    std::vector<BotRun> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(RunBot(level, goal));
    std::sort(runs.begin(), runs.end(), [](const BotRun& a, const BotRun& b) { return a.ratio() < b.ratio(); });
    for (const BotRun& r : runs)
        std::printf("bot run, level %d (%s): %d frames, %.2f game s (%.2f s of frame time), %.3f wall s, %.3f ms a "
                    "frame, %.1fx; the load before: %.0f ms\n",
                    level, goal.c_str(), r.frames, r.game, r.onScreen, r.wall, r.wall * 1000 / std::max(r.frames, 1),
                    r.ratio(), r.load * 1000);
    return runs;
}

void ReportGoals() {
    Setup();
    std::printf("\n");
    char buf[300];
    const std::vector<BotRun> first = BotRuns(1, "win");
    std::printf("level 1, the bot's win: %.1fx real time (median of 3)\n", first[1].ratio());

    const Busiest& busiest = BusiestLevel();
    const Census& most = busiest.census;
    std::printf("busiest level: %d (at most %d walkers of its networks, %d characters placed, %d cars)\n",
                busiest.level, most.walkers, most.characters, most.cars);

    std::vector<FrameCost> costs;
    for (int i = 0; i < 3; ++i) costs.push_back(MeasureBusiestFrames(busiest.level, 600));
    for (const FrameCost& f : costs)
        std::printf("level %d frames: %d frames, mean %.3f ms, median %.3f ms, worst %.3f ms, cpu %.2f of one core; "
                    "out: %d walkers, %d other characters, %d cars (after %.1f game s)\n",
                    busiest.level, f.frames, f.meanMs, f.medianMs, f.worstMs, f.cpuShare, f.live.walkers,
                    f.live.characters, f.live.cars, f.fillGame);
    std::sort(costs.begin(), costs.end(), [](const FrameCost& a, const FrameCost& b) { return a.meanMs < b.meanMs; });
    const FrameCost& mid = costs[1];
    std::snprintf(buf, sizeof buf,
                  "%.3f ms a frame on level %d (mean of %d frames, median of 3 runs; %d walkers, %d other characters, "
                  "%d cars out)",
                  mid.meanMs, busiest.level, mid.frames, mid.live.walkers, mid.live.characters, mid.live.cars);
    ReportGoal("mission_frame", buf, "at most 2 ms", mid.frames > 0 && mid.meanMs <= 2.0);

    // The bot plays the whole clock out (it never takes the last target): every frame of the
    // level is played, its shots and their slow motion among them.
    const std::vector<BotRun> runs = BotRuns(busiest.level, "lose:0");
    const BotRun& median = runs[1];
    bool allLost = true;
    for (const BotRun& r : runs) allLost = allLost && r.exitCode == 0;
    std::snprintf(buf, sizeof buf, "%.1fx real time on level %d (%.1f game s in %.2f wall s, median of 3%s)",
                  median.ratio(), busiest.level, median.game, median.wall,
                  allLost ? "" : "; the bot did not reach its goal every run");
    ReportGoal("mission_headless", buf, "at least 100x", allLost && median.ratio() >= 100.0);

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
