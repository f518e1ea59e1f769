#include "bench_goal.h"

#include <cstdio>
#include <cstdlib>

void ReportGoal(const std::string& name, const std::string& measured, const std::string& bound, bool ok) {
    std::string line = "goal " + name + ": " + measured + " (goal " + bound + ") " + (ok ? "ok" : "over");
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (const char* path = std::getenv("LONGSHOT_GOALS_FILE")) {
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
}
