// Goal lines for `make bench`: every benchmark program reports the goals it measures.
#pragma once
#include <cstdint>
#include <string>

/// Records one goal: prints "goal <name>: <measured> (goal <bound>) ok|over" and appends it to
/// the file named by LONGSHOT_GOALS_FILE so that `make bench` can repeat it after all tables.
void ReportGoal(const std::string& name, const std::string& measured, const std::string& bound, bool ok);

/// Heap allocations made by the process so far (every benchmark program counts them).
uint64_t HeapAllocations();
