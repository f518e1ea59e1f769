// Goal lines for `make bench`: every benchmark program reports the goals it measures.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

/// Records one goal: prints "goal <name>: <measured> (goal <bound>) ok|over" and appends it to
/// the file named by LONGSHOT_GOALS_FILE so that `make bench` can repeat it after all tables.
void ReportGoal(const std::string& name, const std::string& measured, const std::string& bound, bool ok);

/// Heap allocations made by the process so far (every benchmark program counts them).
uint64_t HeapAllocations();

/// Points the engine at a scratch data folder and the content folder, headless, once.
void SetupHeadlessEngine();
/// Starts every engine system headless on a fresh scratch data folder named folder (under the
/// temporary folder) and the content folder; ads off when noAds.
void StartHeadlessSystems(const std::string& folder, bool noAds = false);

/// Average nanoseconds of one call of f over runs calls (after one warm-up call).
template <class F>
double NsPerRun(F&& f, int runs) {
    f();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) f();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / runs;
}
