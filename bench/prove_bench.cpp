// The proof of every level (`longshot --prove`, all levels, four games at a time): wall-clock
// time of the whole run, goal at most five minutes on four cores.
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_goal.h"

namespace fs = std::filesystem;

namespace {

// Runs the game's whole proof as one child process through the shell, times it from start to exit,
// and holds the result against a 300-second goal. The benchmark leaves its result in g_run, which
// main reads once the benchmarks have finished. Only exit code 0 counts as passed, so a run that
// fails quickly cannot meet the goal.
struct Run {
    double seconds = 0;
    bool passed = false;
    std::string fault;
};

// The game next to this program's folder (build/<preset>/longshot beside build/<preset>/bench).
std::string Game() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "longshot").string();
}

Run ProveAll() {
    Run r;
    const std::string game = Game();
    if (!fs::exists(game)) {
        r.fault = game + " is not built";
        return r;
    }
    const fs::path work = fs::temp_directory_path() / ("longshot-prove-bench-" + std::to_string(getpid()));
    const std::string out = (work.string() + ".txt");
    const std::string cmd = "'" + game + "' --prove --jobs 4 --data-dir '" + work.string() + "' > '" + out + "' 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    const int status = std::system(cmd.c_str());
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // std::system returns a wait status, not the exit code: on Linux an exit with 1 arrives as
    // 256, hence the macros. -1 means no child could be started.
    r.passed = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!r.passed) r.fault = "a proof failed (see " + out + ")";
    std::error_code ec;
    // After a failure the data folder and log stay on disk, because the fault text points to the
    // log.
    if (r.passed) {
        fs::remove_all(work, ec);
        fs::remove(out, ec);
    }
    return r;
}

Run g_run;

void BM_ProveAllLevels(benchmark::State& state) {
    for (auto _ : state) g_run = ProveAll();
    state.counters["wall_s"] = g_run.seconds;
    if (!g_run.fault.empty()) state.SkipWithError(g_run.fault.c_str());
}
BENCHMARK(BM_ProveAllLevels)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.1f s wall for every level's proofs, 4 games at a time%s", g_run.seconds,
                  g_run.passed ? "" : " (a proof failed)");
    // If a filter skips the benchmark, g_run keeps its defaults and the goal is reported as
    // missed.
    ReportGoal("prove_all", buf, "at most 300 s", g_run.passed && g_run.seconds <= 300.0);
    return 0;
}
