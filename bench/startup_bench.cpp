// Start-up: the whole `longshot --headless --frames 1` process, from exec to exit, as a player's
// machine runs it the second time (the data folder and its sound cache already made).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_goal.h"

// Launches the game twelve times, one process after another, and compares the median wall time of
// the last eleven with a 25 ms goal. The first launch fills an emptied data folder that the others
// reuse, so it must come before them and stays out of the median. Its success still counts: one
// failed launch misses the goal.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    bool ok = false;
    double wallMs = 0, cpuMs = 0;
};

// One run of the game with its output thrown away.
Run Launch(const std::string& exe, const std::string& data) {
    std::vector<std::string> args = {exe, "--headless", "--frames", "1", "--data-dir", data};
    std::vector<char*> argv;
    // These pointers reach into the strings of args, so args must stay alive and unchanged until
    // the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &io, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage use{};
        // wait4 reports the usage of this one child, so CPU time does not add up across launches.
        if (wait4(pid, &status, 0, &use) == pid) {
            r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            // Seconds and microseconds both become milliseconds: 0 s and 18500 us give 18.5.
            r.cpuMs = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
                      (use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-3;
            r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&io);
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Eleven samples give index 5, the sixth smallest; an even count takes the upper of the middle
    // two.
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const std::string exe = (self.parent_path().parent_path() / "longshot").string();
    if (ec || !fs::exists(exe)) {
        ReportGoal("first_frame", "no longshot beside the benchmarks (" + exe + ")", "at most 25 ms", false);
        return 1;
    }
    const std::string data = (fs::temp_directory_path() / "longshot-startupbench").string();
    fs::remove_all(data, ec);
    const Run first = Launch(exe, data);  // the first launch makes the save, prefs and sounds
    std::vector<double> wall, cpu;
    bool ok = first.ok;
    for (int i = 0; i < 11; ++i) {
        const Run r = Launch(exe, data);
        // A launch that could not start still adds 0 ms to the samples and can lower the median,
        // so ok must hold as well.
        ok = ok && r.ok;
        wall.push_back(r.wallMs);
        cpu.push_back(r.cpuMs);
    }
    std::printf("first launch on an empty data folder (sounds made and kept): %.1f ms\n", first.wallMs);
    char buf[160];
    const double w = Median(wall);
    std::snprintf(buf, sizeof buf, "%.1f ms whole process, median of %zu (%.1f ms CPU)%s", w, wall.size(),
                  Median(cpu), ok ? "" : "; a run failed");
    ReportGoal("first_frame", buf, "at most 25 ms", ok && w <= 25.0);
    fs::remove_all(data, ec);
    return 0;
}
