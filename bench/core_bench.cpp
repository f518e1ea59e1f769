// Frame-loop overhead: behaviour updates and sequence resumption against plain virtual calls,
// and heap allocations of a steady-state frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "bench_goal.h"
#include "engine/core/EngineContext.h"
#include "engine/core/World.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"
#include "platform/Time.h"


// A behaviour with one more virtual method, declared where other files could derive from it, so
// that a call through it stays a real virtual call.
struct SteppedBehaviour : Behaviour {
    virtual void Step() = 0;
};

namespace {
constexpr int kCount = 10000;

// The same work behind a plain virtual call, as a baseline.
struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void Update() = 0;
};
struct PlainMover final : PlainBase {
    float x = 0;
    void Update() override { x += 0.016f; }
};

class Mover final : public Behaviour {
public:
    float x = 0;
    void Update() override { x += Time::deltaTime(); }
};

class Looper final : public SteppedBehaviour {
public:
    float x = 0;
    // The step of Loop as a plain virtual method, for the baseline.
    void Step() override { x += Time::deltaTime(); }
    Sequence Loop() {
        for (;;) {
            x += Time::deltaTime();
            co_await NextFrame();
        }
    }
};

// A sequence racing a frame wait against a long timeout every frame: the cost of a group wait
// (two operands started, one stopped, the parent woken), far above a plain step.
class Racer final : public Behaviour {
public:
    int x = 0;
    Sequence Race() {
        for (;;) {
            auto r = co_await WaitForAny(NextFrame(), Wait(10.0f));
            x += r.index;
        }
    }
};
constexpr int kRacers = 1000;

void Setup() {
    SetupHeadlessEngine();
}

std::vector<PlainBase*> MakePlain() {
    std::vector<PlainBase*> v;
    for (int i = 0; i < kCount; ++i) v.push_back(new PlainMover());
    return v;
}

void BM_PlainVirtualLoop(benchmark::State& state) {
    auto v = MakePlain();
    for (auto _ : state) {
        for (PlainBase* p : v) p->Update();
        benchmark::ClobberMemory();
    }
    for (auto* p : v) delete p;
}
BENCHMARK(BM_PlainVirtualLoop);

void BM_BehaviourUpdate(benchmark::State& state) {
    Setup();
    World& w = World::Get();
    for (int i = 0; i < kCount; ++i) GameObject::Create("m")->AddComponent<Mover>();
    w.RunFrame(1.0 / 60, false);
    for (auto _ : state) {
        w.RunFrame(1.0 / 60, false);
        benchmark::ClobberMemory();
    }
    w.DestroyAll();
}
BENCHMARK(BM_BehaviourUpdate);

// Frames of count objects each running one sequence started by start.
template <class T>
void ResumeFrames(benchmark::State& state, int count, Sequence (T::*start)()) {
    Setup();
    World& w = World::Get();
    for (int i = 0; i < count; ++i) {
        auto* o = GameObject::Create("s")->AddComponent<T>();
        o->StartSequence((o->*start)());
    }
    w.RunFrame(1.0 / 60, false);
    for (auto _ : state) {
        w.RunFrame(1.0 / 60, false);
        benchmark::ClobberMemory();
    }
    w.DestroyAll();
}

void BM_SequenceResume(benchmark::State& state) { ResumeFrames(state, kCount, &Looper::Loop); }
BENCHMARK(BM_SequenceResume);

void BM_GroupWaitResume(benchmark::State& state) { ResumeFrames(state, kRacers, &Racer::Race); }
BENCHMARK(BM_GroupWaitResume);

// The baselines make a real virtual call per object, as a game's update loop over many types
// does. Left alone, GCC guesses the one override it can see in this file, compares the vtable
// entry and inlines it, which measures no virtual call at all.
__attribute__((noinline, optimize("no-devirtualize-speculatively"))) void CallUpdates(const std::vector<Behaviour*>& v) {
    for (Behaviour* b : v) b->Update();
}
__attribute__((noinline, optimize("no-devirtualize-speculatively"))) void CallSteps(const std::vector<SteppedBehaviour*>& v) {
    for (SteppedBehaviour* l : v) l->Step();
}

// Side-by-side measurements for the goal lines: the engine's frame against a plain loop of
// virtual calls over the very same objects (best of several rounds to dampen noise).
template <class T, class Base>
void Measure(const char* what, void (*plainLoopOver)(const std::vector<Base*>&), double& bestPlain, double& bestFrame,
             uint64_t& allocs) {
    World& w = World::Get();
    std::vector<T*> objs;
    for (int i = 0; i < kCount; ++i) objs.push_back(GameObject::Create("o")->AddComponent<T>());
    const std::vector<Base*> bases(objs.begin(), objs.end());
    for (T* o : objs)
        if constexpr (std::is_same_v<T, Looper>) o->StartSequence(o->Loop());
    w.RunFrame(1.0 / 60, false);
    auto plainLoop = [&] {
        plainLoopOver(bases);
        benchmark::ClobberMemory();
    };
    auto frame = [&] { w.RunFrame(1.0 / 60, false); };
    bestPlain = bestFrame = 1e18;
    for (int r = 0; r < 15; ++r) {
        bestPlain = std::min(bestPlain, NsPerRun(plainLoop, 200));
        bestFrame = std::min(bestFrame, NsPerRun(frame, 200));
    }
    uint64_t before = HeapAllocations();
    for (int i = 0; i < 100; ++i) frame();
    allocs = HeapAllocations() - before;
    std::printf("%s: plain loop %.1f us, engine frame %.1f us per 10,000 (%.2fx)\n", what, bestPlain / 1000,
                bestFrame / 1000, bestFrame / bestPlain);
    w.DestroyAll();
}

// Not a goal: what a group wait costs, and that steady frames of them allocate nothing.
void ReportGroupWaits() {
    World& w = World::Get();
    for (int i = 0; i < kRacers; ++i) {
        auto* r = GameObject::Create("r")->AddComponent<Racer>();
        r->StartSequence(r->Race());
    }
    auto frame = [&] { w.RunFrame(1.0 / 60, false); };
    for (int i = 0; i < 10; ++i) frame();
    double best = 1e18;
    for (int r = 0; r < 15; ++r) best = std::min(best, NsPerRun(frame, 50));
    const uint64_t before = HeapAllocations();
    for (int i = 0; i < 100; ++i) frame();
    std::printf("group waits: WaitForAny(NextFrame(), Wait(10)) %.1f us per 1,000 a frame, %llu allocations in 100 steady frames\n",
                best / 1000, (unsigned long long)(HeapAllocations() - before));
    w.DestroyAll();
}

void ReportGoals() {
    Setup();
    double pu, fu, ps, fs;
    uint64_t au, as;
    std::printf("\n");
    Measure<Mover>("behaviour updates", CallUpdates, pu, fu, au);
    Measure<Looper>("sequence resumes", CallSteps, ps, fs, as);
    ReportGroupWaits();
    char buf[160];
    double ru = fu / pu, rs = fs / ps;
    std::snprintf(buf, sizeof buf, "%.2fx plain virtual loop (%.1f us vs %.1f us per 10,000)", ru, fu / 1000, pu / 1000);
    ReportGoal("update_loop", buf, "at most 1.5x", ru <= 1.5);
    std::snprintf(buf, sizeof buf, "%.2fx plain virtual loop (%.1f us vs %.1f us per 10,000)", rs, fs / 1000, ps / 1000);
    ReportGoal("sequences", buf, "at most 2x", rs <= 2.0);
    std::snprintf(buf, sizeof buf, "%llu allocations in 200 steady frames", (unsigned long long)(au + as));
    ReportGoal("frame_allocs", buf, "0", au + as == 0);
}
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportGoals();
    return 0;
}
